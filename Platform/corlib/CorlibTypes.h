#pragma once
// Small class-library types: attributes, the disposal and enumeration
// interfaces, and the equality and hashing rules the containers use.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedObject.h"

namespace System
{
class Attribute : public Object
{
};

class IDisposable
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void Dispose() = 0;
};

namespace Collections
{
class IEnumerator
{
public:
    static constexpr bool kScriptInterface = true;
    virtual bool MoveNext() = 0;
    virtual Ref<Object> get_Current() = 0;
    virtual void Reset() = 0;
};
} // namespace Collections
} // namespace System

namespace corlib
{
// Equality as the containers see it: strings by content, other references
// through Equals (identity unless overridden), values bit for bit unless the
// type has operator==.
template <typename V>
bool ValueEquals(const V& a, const V& b)
{
    if constexpr (ambrel::IsRef<V>::value)
    {
        System::Object* left = a.GetObject();
        System::Object* right = b.GetObject();
        if (left == nullptr || right == nullptr)
            return left == right;
        return left == right || left->Equals(Ref<System::Object>(right));
    }
    else if constexpr (requires { a == b; })
    {
        return static_cast<bool>(a == b);
    }
    else
    {
        return std::memcmp(&a, &b, sizeof(V)) == 0;
    }
}

template <typename V>
int32_t ValueHash(const V& value)
{
    if constexpr (ambrel::IsRef<V>::value)
    {
        System::Object* object = value.GetObject();
        return object != nullptr ? object->GetHashCode() : 0;
    }
    else if constexpr (requires { value.GetHashCode(); })
    {
        return value.GetHashCode();
    }
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    {
        uint64_t bits = static_cast<uint64_t>(value);
        return static_cast<int32_t>(bits ^ (bits >> 32));
    }
    else
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < sizeof(V); ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(hash);
    }
}
} // namespace corlib
