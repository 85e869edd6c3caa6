/*
 * Compares and hashes script references by the native pointer they hold, not by the identity of
 * the script object. Equals and AreNotEqual both go through AreEqual, so the null rules live in
 * one place.
 */
#include "Scripts/VeltoEngine/TrackedReference.h"

namespace VeltoEngine
{
bool TrackedReference::AreEqual(Ref<TrackedReference> x, Ref<TrackedReference> y)
{
    TrackedReference* left = x.Get();
    TrackedReference* right = y.Get();
    if (left == nullptr && right == nullptr)
        return true;
    // Here right cannot be null, since the case of both being null has already returned.
    if (left == nullptr)
        return right->m_Ptr == nullptr;
    if (right == nullptr)
        return left->m_Ptr == nullptr;
    return left->m_Ptr == right->m_Ptr;
}

bool TrackedReference::Equals(Ref<System::Object> other)
{
    return AreEqual(this, As<TrackedReference>(other));
}

int32_t TrackedReference::GetHashCode()
{
    // The pointer-sized integer's own hash: its two 32-bit halves combined.
    const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_Ptr));
    // References that share a pointer get the same hash, in step with Equals. A value of
    // 0x0000000100000002 gives 2 ^ 1 = 3, and a null pointer gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(value) ^ static_cast<uint32_t>(value >> 32));
}

void TrackedReference::DescribeClass(ambrel::ClassBuilder<TrackedReference>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Field("m_Ptr", &TrackedReference::m_Ptr, ambrel::kFieldPrivate)
        .Method<&TrackedReference::Equals>("Equals", kVirtual)
        .Method<&TrackedReference::GetHashCode>("GetHashCode", kVirtual)
        .Method<&TrackedReference::AreEqual>("AreEqual", kStatic)
        .Method<&TrackedReference::AreNotEqual>("AreNotEqual", kStatic);
}
} // namespace VeltoEngine
