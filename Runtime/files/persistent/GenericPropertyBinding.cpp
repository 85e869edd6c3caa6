/*
 * Gives float access to properties by path, through parallel arrays that share one index per
 * property. Register stores an entry under its path's hash, GenerateBinding puts that hash into a
 * binding, and BindValue turns it into the entry's index, which the float accessors read back from
 * the target's address. Object references are not supported: their accessors do nothing or answer
 * 0.
 */
#include "Runtime/files/persistent/GenericPropertyBinding.h"

#include <cstdint>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"

uint32_t GenericPropertyBinding::HashPath(const char* path)
{
    return Crc32End(Crc32Update(Crc32Begin(), path, std::strlen(path)));
}

bool GenericPropertyBinding::Register(const char* path, const RuntimeClassInfo* valueType, Getter getter, Setter setter)
{
    if (m_Count >= kMaxProperties)
    {
        VELTO_LOG_ERROR("GenericPropertyBinding::Register(): cannot register '%s', the table already holds %u "
                        "properties",
                        path, m_Count);
        return false;
    }
    // All four arrays are filled at the same index before the count grows, so indices below
    // m_Count always name complete entries.
    m_Hashes[m_Count] = HashPath(path);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueTypes[m_Count] = valueType;
    ++m_Count;
    return true;
}

int32_t GenericPropertyBinding::EntryOf(const CurveTarget& target, const char* caller) const
{
    // The address holds an entry number, not a pointer. It is unsigned, so one comparison is
    // enough: with 3 properties, 0 to 2 pass and 3 is logged and gives -1.
    const uintptr_t index = reinterpret_cast<uintptr_t>(target.address);
    if (index >= m_Count)
    {
        VELTO_LOG_ERROR("GenericPropertyBinding::%s(): entry %llu out of range (%u properties)", caller,
                        static_cast<unsigned long long>(index), m_Count);
        return -1;
    }
    return static_cast<int32_t>(index);
}

float GenericPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    const int32_t index = EntryOf(target, "GetFloatValue");
    if (index < 0 || m_Getters[index] == nullptr)
        return 0.0f;
    return m_Getters[index](target.target, target);
}

void GenericPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    const int32_t index = EntryOf(target, "SetFloatValue");
    if (index >= 0 && m_Setters[index] != nullptr)
        m_Setters[index](target.target, target, value);
}

void GenericPropertyBinding::SetPPtrValue(const CurveTarget& target, int32_t instanceID) const
{
    (void)target;
    (void)instanceID;
}

int32_t GenericPropertyBinding::GetPPtrValue(const CurveTarget& target) const
{
    (void)target;
    return 0;
}

bool GenericPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                             GenericBinding& out) const
{
    if (isObjectReference)
        return false;
    const uint32_t hash = HashPath(attribute.c_str());
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        // The search starts at the oldest entry; BindValue does the same, so both settle on the
        // first of equal hashes.
        if (m_Hashes[i] == hash)
        {
            out.attribute = hash;
            return true;
        }
    }
    return false;
}

const RuntimeClassInfo* GenericPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                          CurveTarget& inOut) const
{
    (void)target;
    if (binding.isPPtrCurve != 0)
        return nullptr;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Hashes[i] == binding.attribute)
        {
            // Entry 0 is stored as a null address, so a null address does not mean that binding
            // failed.
            inOut.address = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
            return m_ValueTypes[i];
        }
    }
    return nullptr;
}
