/*
 * Stores shader property values of five types in flat arrays. Names and descriptors are parallel
 * and grouped by type, with m_GroupStart marking where each group begins; a descriptor packs a
 * value's byte offset into m_Data, its array size and a gamma flag. Setters find or add the
 * property and write its bytes, converting flagged floats and vectors to linear space when the
 * project is linear, and the getters convert back. Changing a sheet doesn't refresh its hashes:
 * ComputeHashes has to run before they are read or serialized.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/XxHash32.h"

namespace
{
class NullShaderColorSpaceService final : public IShaderColorSpaceService
{
public:
    // An answer other than 1 counts as not linear, so while this service is in the slot no gamma
    // conversion happens.
    int32_t GetActiveColorSpace() override { return -1; }
};
NullShaderColorSpaceService s_NullShaderColorSpace;
OwnerServiceSlot<IShaderColorSpaceService> s_ShaderColorSpaceSlot("ShaderColorSpace", s_NullShaderColorSpace);

bool SheetProjectIsLinear()
{
    return s_ShaderColorSpaceSlot.Get().GetActiveColorSpace() == 1;
}

constexpr uint32_t kSheetGammaBit = 1u << 30;
} // namespace

OwnerServiceSlot<IShaderColorSpaceService>& ShaderColorSpaceServiceSlot()
{
    return s_ShaderColorSpaceSlot;
}
bool ShaderPropertySheetProjectIsLinear()
{
    return SheetProjectIsLinear();
}

// The sRGB decoding curve up to 1, then a plain 2.2 power for brighter values: 0.5 gives about
// 0.214 and 2.0 about 4.59. Exactly 1 is returned as is, free of rounding. Negative input takes
// the linear branch and stays negative.
float GammaToLinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Inverse of GammaToLinearChannel from 0 upwards, so 0.214 gives about 0.5. Negative input becomes
// 0 and doesn't survive a round trip.
float LinearToGammaChannel(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 0.41666669f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 0.45454547f);
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other)
    : ThreadSharedObject()
    , m_Names(other.m_Names)
    , m_Descriptors(other.m_Descriptors)
    , m_Data(other.m_Data)
    , m_ContentHash(other.m_ContentHash)
    , m_LayoutHash(other.m_LayoutHash)
{
    std::memcpy(m_GroupStart, other.m_GroupStart, sizeof(m_GroupStart));
}

int32_t ShaderPropertySheet::ElementSize(int32_t type)
{
    static const int32_t kSizes[5] = {4, 16, 64, 32, 4};
    return type >= 0 && type < 5 ? kSizes[type] : 0;
}

void ShaderPropertySheet::Clear()
{
    std::memset(m_GroupStart, 0, sizeof(m_GroupStart));
    m_Names.clear();
    m_Descriptors.clear();
    m_Data.clear();
    m_ContentHash = m_LayoutHash = 0;
}

void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveData(size_t bytes)
{
    m_Data.reserve(bytes);
}

// Scans only the group of the given type, so one name can exist under several types at once. An
// index returned here can go stale with the next insertion.
int32_t ShaderPropertySheet::FindProperty(FastPropertyName name, int32_t type) const
{
    if (type < 0 || type > 4)
        return -1;
    for (int32_t i = m_GroupStart[type]; i < m_GroupStart[type + 1]; ++i)
    {
        if (m_Names[i] == name.index)
            return i;
    }
    return -1;
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    for (int32_t i = 0; i < m_GroupStart[5]; ++i)
    {
        if (m_Names[i] == name.index)
            return true;
    }
    return false;
}

int32_t ShaderPropertySheet::FindValueOffset(FastPropertyName name, int32_t type) const
{
    const int32_t index = FindProperty(name, type);
    return index < 0 ? -1 : static_cast<int32_t>(OffsetAt(index));
}

// Doesn't look for duplicates; callers check with FindProperty first. Inserts at the end of the
// type's group, which shifts the indices of later groups, while value offsets stay put because
// data is appended. With starts {0, 2, 3, 3, 3, 3}, adding type 0 returns index 2 and leaves {0,
// 3, 4, 4, 4, 4}.
int32_t ShaderPropertySheet::AddProperty(FastPropertyName name, int32_t type, int32_t arraySize)
{
    if (type < 0 || type > 4)
        return -1;
    arraySize = arraySize < 1 ? 1 : arraySize > kShaderPropertyMaxArraySize ? kShaderPropertyMaxArraySize : arraySize;
    // The descriptor keeps 20 bits of offset: a property starting past them
    // could not be found again, so the sheet refuses it whole.
    if (m_Data.size() > kShaderPropertyOffsetMask)
    {
        VELTO_LOG_ERROR("ShaderPropertySheet::AddProperty(): property '%s' would start at byte %zu, past the %u bytes "
                        "a sheet can address",
                        FastPropertyName::GetName(name), m_Data.size(), kShaderPropertyOffsetMask + 1);
        return -1;
    }
    const int32_t index = m_GroupStart[type + 1];
    for (int32_t t = type + 1; t <= 5; ++t)
        ++m_GroupStart[t];
    // With 48 data bytes and an array size of 3 this is 0x300030. The offset must be taken before
    // m_Data grows.
    const uint32_t descriptor = static_cast<uint32_t>(m_Data.size()) | (static_cast<uint32_t>(arraySize) << 20);
    m_Names.insert(m_Names.begin() + index, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    // resize fills the new bytes with zeros, so an added property reads as zero until set. It may
    // also move the buffer, which makes older pointers into m_Data invalid.
    m_Data.resize(m_Data.size() + size_t(arraySize) * ElementSize(type));
    return index;
}

int32_t ShaderPropertySheet::FindOrAddProperty(FastPropertyName name, int32_t type, int32_t arraySize, uint32_t)
{
    const int32_t index = FindProperty(name, type);
    return index >= 0 ? index : AddProperty(name, type, arraySize);
}

namespace
{
int32_t SheetCapArrayCount(FastPropertyName name, int32_t count)
{
    if (count >= kShaderPropertyMaxArraySize + 1)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
                        FastPropertyName::GetName(name), count, kShaderPropertyMaxArraySize);
        return kShaderPropertyMaxArraySize;
    }
    return count;
}
} // namespace

void ShaderPropertySheet::AddArrayProperty(FastPropertyName name, int32_t type, int32_t count)
{
    if (count <= 0 || FindProperty(name, type) >= 0)
        return;
    AddProperty(name, type, SheetCapArrayCount(name, count));
}

// The first call fixes the array size. After one with 4 elements, a call with 10 writes 4 and
// warns, and a call with 2 replaces the first two and leaves the rest. Elements are stored without
// gamma conversion.
int32_t ShaderPropertySheet::SetArray(FastPropertyName name, int32_t type, const void* source, int32_t count)
{
    if (count <= 0)
        return -1;
    count = SheetCapArrayCount(name, count);
    const int32_t index = FindOrAddProperty(name, type, count, 0);
    const int32_t existing = index >= 0 ? ArraySizeAt(index) : 0;
    if (existing < count)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
                        FastPropertyName::GetName(name), count, existing);
        count = existing;
    }
    if (index < 0)
        return -1;
    const size_t bytes = size_t(count) * ElementSize(type);
    uint8_t* destination = m_Data.data() + OffsetAt(index);
    if (source != nullptr)
        std::memcpy(destination, source, bytes);
    else
        std::memset(destination, 0, bytes);
    return index;
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, uint32_t flags, float value)
{
    const int32_t index = FindOrAddProperty(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    // The flag sticks: once set, later calls convert even without it. In a linear project 0.5 is
    // stored as about 0.214, and GetFloat gives back about 0.5.
    if ((flags & 1) != 0)
        m_Descriptors[index] |= kSheetGammaBit;
    if ((m_Descriptors[index] & kSheetGammaBit) != 0 && SheetProjectIsLinear())
        value = GammaToLinearChannel(value);
    std::memcpy(m_Data.data() + OffsetAt(index), &value, 4);
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const float value[4], uint32_t flags)
{
    const int32_t index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & 1) != 0)
        m_Descriptors[index] |= kSheetGammaBit;
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descriptors[index] & kSheetGammaBit) != 0 && SheetProjectIsLinear())
    {
        for (int32_t c = 0; c < 3; ++c)
            stored[c] = GammaToLinearChannel(stored[c]);
    }
    std::memcpy(m_Data.data() + OffsetAt(index), stored, 16);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int32_t component, const float defaultValue[4],
                                             uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    const bool linear = SheetProjectIsLinear();
    float stored[4];
    // Looked up before FindOrAddProperty, which would otherwise create a zeroed vector and hide
    // that the defaults are needed. Existing channels are already in stored form, so they are
    // copied unconverted, and only the new component goes through the curve below.
    const int32_t existing = FindProperty(name, kShaderPropVector);
    if (existing >= 0)
        std::memcpy(stored, m_Data.data() + OffsetAt(existing), 16);
    else
    {
        for (int32_t c = 0; c < 4; ++c)
            stored[c] = (flags & 1) != 0 && linear && c < 3 ? GammaToLinearChannel(defaultValue[c]) : defaultValue[c];
    }
    const int32_t index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & 1) != 0)
        m_Descriptors[index] |= kSheetGammaBit;
    // Alpha is never gamma-encoded, as in SetVector.
    if ((m_Descriptors[index] & kSheetGammaBit) != 0 && linear && component < 3)
        value = GammaToLinearChannel(value);
    stored[component] = value;
    std::memcpy(m_Data.data() + OffsetAt(index), stored, 16);
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    const int32_t index = FindOrAddProperty(name, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(m_Data.data() + OffsetAt(index), &value, 64);
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags)
{
    const int32_t index = FindOrAddProperty(name, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(m_Data.data() + OffsetAt(index), &handle, 4);
}

// The index must come from FindProperty or an add; it is not checked. Conversion depends on the
// colour space at the time of the read, not of the write.
float ShaderPropertySheet::GetFloat(int32_t index) const
{
    float value = 0.0f;
    std::memcpy(&value, m_Data.data() + OffsetAt(index), 4);
    if ((m_Descriptors[index] & kSheetGammaBit) != 0 && SheetProjectIsLinear())
        value = LinearToGammaChannel(value);
    return value;
}

void ShaderPropertySheet::GetVector(int32_t index, float out[4]) const
{
    std::memcpy(out, m_Data.data() + OffsetAt(index), 16);
    if ((m_Descriptors[index] & kSheetGammaBit) != 0 && SheetProjectIsLinear())
    {
        for (int32_t c = 0; c < 3; ++c)
            out[c] = LinearToGammaChannel(out[c]);
    }
}

void ShaderPropertySheet::ComputeHashes()
{
    if (m_GroupStart[5] == 0)
    {
        m_ContentHash = m_LayoutHash = 0;
        return;
    }
    uint32_t h = ComputeXxHash32(m_Names.data(), m_Names.size() * 4, 0x8F37154Bu);
    // The seeds are chained: descriptors continue from the names, and the data from the layout, so
    // the layout feeds into the content hash too. The gamma flag is part of the descriptor and so
    // of the layout.
    h = ComputeXxHash32(m_Descriptors.data(), m_Descriptors.size() * 4, h);
    m_LayoutHash = h;
    m_ContentHash = ComputeXxHash32(m_Data.data(), m_Data.size(), h);
}

namespace
{
void SheetAppend(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
} // namespace

// Layout: 6 group starts, names, descriptors (count = last group start), the
// two hashes, the data size and the data; all 32-bit little-endian words.
void ShaderPropertySheet::AppendSerialized(std::vector<uint8_t>& out) const
{
    // Appends after whatever out already holds. A sheet with one float takes 24 + 4 + 4 + 12 + 4 =
    // 48 bytes.
    SheetAppend(out, m_GroupStart, sizeof(m_GroupStart));
    SheetAppend(out, m_Names.data(), m_Names.size() * 4);
    SheetAppend(out, m_Descriptors.data(), m_Descriptors.size() * 4);
    const uint32_t tail[3] = {m_ContentHash, m_LayoutHash, static_cast<uint32_t>(m_Data.size())};
    SheetAppend(out, tail, sizeof(tail));
    SheetAppend(out, m_Data.data(), m_Data.size());
}

// Clears first and fills the members only after the checks, so a rejected block leaves an empty
// sheet. The stored hashes are taken over without recomputing them.
bool ShaderPropertySheet::ReadSerialized(const void* block, size_t size)
{
    Clear();
    const auto* bytes = static_cast<const uint8_t*>(block);
    int32_t starts[6];
    if (bytes == nullptr || size < sizeof(starts))
        return false;
    std::memcpy(starts, bytes, sizeof(starts));
    if (starts[0] != 0)
        return false;
    // Starting from 0 and not falling, no start can be negative, so the last one keeps its value
    // when cast to size_t.
    for (int32_t i = 1; i < 6; ++i)
    {
        if (starts[i] < starts[i - 1])
            return false;
    }
    const size_t count = static_cast<size_t>(starts[5]);
    const size_t head = sizeof(starts) + count * 8 + 12;
    if (count > size || head > size)
        return false;
    uint32_t tail[3];
    std::memcpy(tail, bytes + sizeof(starts) + count * 8, sizeof(tail));
    // The data must fill the block exactly; missing and trailing bytes are both refused.
    if (tail[2] != size - head)
        return false;
    std::vector<uint32_t> descriptors(count);
    std::memcpy(descriptors.data(), bytes + sizeof(starts) + count * 4, count * 4);
    for (int32_t type = 0; type < 5; ++type)
    {
        // Every property's values lie inside the data.
        for (int32_t i = starts[type]; i < starts[type + 1]; ++i)
        {
            const uint32_t d = descriptors[size_t(i)];
            // An array size of 0 is checked as one element. The sum below is done in 64 bits and
            // can't wrap: for a 16-byte type, offset 32 with 2 elements ends at 64, so at least 64
            // data bytes are needed.
            const uint64_t arraySize = std::max<uint32_t>((d >> 20) & 0x3FF, 1);
            if ((d & kShaderPropertyOffsetMask) + arraySize * uint64_t(ElementSize(type)) > tail[2])
                return false;
        }
    }
    std::memcpy(m_GroupStart, starts, sizeof(starts));
    m_Names.resize(count);
    std::memcpy(m_Names.data(), bytes + sizeof(starts), count * 4);
    m_Descriptors = std::move(descriptors);
    m_Data.assign(bytes + head, bytes + size);
    m_ContentHash = tail[0];
    m_LayoutHash = tail[1];
    return true;
}
