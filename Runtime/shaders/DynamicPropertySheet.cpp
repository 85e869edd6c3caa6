/*
 * Collects shader property values in one byte buffer, with names and descriptors kept in parallel
 * arrays grouped by type. Setters overwrite a value that is already present, or append its bytes
 * and queue an entry in m_Pending. Apply merges the queued entries into their groups, hands the
 * sheet to the device and empties it. DevicePropertyWriter wraps such a sheet and also writes
 * builtin vectors straight into the device's builtin state. Init must supply the device before
 * Apply can deliver anything.
 */
#include "Runtime/shaders/DynamicPropertySheet.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

void DynamicPropertySheet::Init(GfxDevice* device)
{
    m_Device = device;
    m_Builtins = device != nullptr ? &device->GetBuiltinState() : nullptr;
}

// Returns the descriptor of the slot written, or -1 when a new value cannot be added. Replacement
// writes at the old offset without resizing, so a type must keep one size: the setters here pass 4
// bytes for a float, 16 for a vector and 64 for a matrix.
int32_t DynamicPropertySheet::SetPendingValue(FastPropertyName name, uint32_t type, const void* value, uint32_t bytes)
{
    // A value already merged or already pending is replaced in place.
    const int32_t merged = FindProperty(name, static_cast<int32_t>(type));
    if (merged >= 0)
    {
        std::memcpy(m_Data.data() + OffsetAt(merged), value, bytes);
        return static_cast<int32_t>(m_Descriptors[static_cast<size_t>(merged)]);
    }
    for (DynamicPropertyEntry& entry : m_Pending)
    {
        if (entry.type == type && entry.name == name.index)
        {
            std::memcpy(m_Data.data() + (entry.descriptor & kShaderPropertyOffsetMask), value, bytes);
            return static_cast<int32_t>(entry.descriptor);
        }
    }
    return AppendPendingValue(name, type, value, bytes, 0);
}

int32_t DynamicPropertySheet::AppendPendingValue(FastPropertyName name, uint32_t type, const void* value,
                                                 uint32_t bytes, uint32_t descriptorFlags)
{
    // The current buffer size becomes the new value's offset, which must fit the descriptor's
    // offset bits; beyond them the value is dropped.
    if (m_Data.size() > kShaderPropertyOffsetMask)
        return -1;
    DynamicPropertyEntry entry;
    entry.type = type;
    entry.name = name.index;
    // With 32 bytes already stored, a vector without extra flags gets descriptor 0x100020 (offset
    // 32 plus bit 20) and the buffer grows to 48.
    entry.descriptor = static_cast<uint32_t>(m_Data.size()) | (1u << 20) | descriptorFlags;
    m_Data.resize(m_Data.size() + bytes);
    // The address is taken after the resize, which may have moved the buffer.
    std::memcpy(m_Data.data() + (entry.descriptor & kShaderPropertyOffsetMask), value, bytes);
    m_Pending.push_back(entry);
    return static_cast<int32_t>(entry.descriptor);
}

void DynamicPropertySheet::SetVector(FastPropertyName name, const float value[4], uint32_t flags)
{
    const bool colour = (flags & kVectorColor) != 0;
    float stored[4] = {value[0], value[1], value[2], value[3]};
    // Only the first three components are converted; alpha is stored as given.
    if (colour && ShaderPropertySheetProjectIsLinear())
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinearChannel(stored[c]);
    const uint32_t colourBit = colour ? (1u << 30) : 0u;
    // Appending skips both searches, so the same name can occur more than once in its group.
    if ((flags & kVectorAppend) != 0)
    {
        AppendPendingValue(name, kShaderPropVector, stored, 16, colourBit);
        return;
    }
    const int32_t merged = FindProperty(name, kShaderPropVector);
    if (merged >= 0)
    {
        std::memcpy(m_Data.data() + OffsetAt(merged), stored, 16);
        m_Descriptors[static_cast<size_t>(merged)] |= colourBit;
        return;
    }
    for (DynamicPropertyEntry& entry : m_Pending)
    {
        if (entry.type == kShaderPropVector && entry.name == name.index)
        {
            std::memcpy(m_Data.data() + (entry.descriptor & kShaderPropertyOffsetMask), stored, 16);
            entry.descriptor |= colourBit;
            return;
        }
    }
    AppendPendingValue(name, kShaderPropVector, stored, 16, colourBit);
}

void DynamicPropertySheet::SetFloatValue(FastPropertyName name, float value)
{
    SetPendingValue(name, kShaderPropFloat, &value, 4);
}

void DynamicPropertySheet::SetVectorValue(FastPropertyName name, const float value[4], bool colour)
{
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if (colour && ShaderPropertySheetProjectIsLinear())
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinearChannel(stored[c]);
    // Unlike SetVector, this path does not mark the descriptor with bit 30 for a colour.
    SetPendingValue(name, kShaderPropVector, stored, 16);
}

void DynamicPropertySheet::SetMatrixValue(FastPropertyName name, const Matrix4x4f& value)
{
    SetPendingValue(name, kShaderPropMatrix, &value, 64);
}

void DynamicPropertySheet::SetBuiltinVector(FastPropertyName name, const float value[4])
{
    if (m_Builtins != nullptr && name.IsBuiltin() && name.Tag() == 1)
    {
        // Masking off the top two bits leaves the position in the device's vector array.
        const uint32_t index = static_cast<uint32_t>(name.index) & 0x3FFFFFFFu;
        if (index < static_cast<uint32_t>(kBuiltinVectorCount))
        {
            BuiltinVector4& v = m_Builtins->vectors[index];
            v.x = value[0];
            v.y = value[1];
            v.z = value[2];
            v.w = value[3];
        }
    }
    // The sheet receives the value as well, even when the name is not a builtin one.
    SetVectorValue(name, value);
}

void DynamicPropertySheet::SetBuiltinMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    if (m_Builtins != nullptr && name.IsBuiltin() && name.Tag() == 2)
    {
        const uint32_t index = static_cast<uint32_t>(name.index) & 0x3FFFFFFFu;
        if (index < static_cast<uint32_t>(kBuiltinMatrixCount))
            m_Builtins->matrices[index] = value;
    }
    SetMatrixValue(name, value);
}

void DynamicPropertySheet::MergeDynamicProperties()
{
    if (m_Pending.empty())
        return;
    // Example: group starts 0, 2, 3, 3, 3, 3 with one pending entry each of types 0 and 1 become
    // 0, 3, 5, 5, 5, 5. The type 1 member moves from slot 2 to 3, and the new entries land in
    // slots 2 and 4.
    int32_t added[5] = {};
    for (const DynamicPropertyEntry& entry : m_Pending)
        ++added[entry.type];
    const int32_t oldTotal = m_GroupStart[5];
    const int32_t newTotal = oldTotal + static_cast<int32_t>(m_Pending.size());
    m_Names.resize(static_cast<size_t>(newTotal));
    m_Descriptors.resize(static_cast<size_t>(newTotal));
    // New starts: each group moves up by the pending entries of the groups
    // before it; members move from the last group to the first, each copied
    // from its end backwards, so nothing is overwritten before it moves.
    int32_t newStart[6];
    int32_t shift = 0;
    for (int32_t t = 0; t < 6; ++t)
    {
        newStart[t] = m_GroupStart[t] + shift;
        if (t < 5)
            shift += added[t];
    }
    for (int32_t t = 4; t >= 0; --t)
    {
        const int32_t delta = newStart[t] - m_GroupStart[t];
        if (delta == 0)
            continue;
        for (int32_t i = m_GroupStart[t + 1] - 1; i >= m_GroupStart[t]; --i)
        {
            m_Names[static_cast<size_t>(i + delta)] = m_Names[static_cast<size_t>(i)];
            m_Descriptors[static_cast<size_t>(i + delta)] = m_Descriptors[static_cast<size_t>(i)];
        }
    }
    int32_t cursor[3];
    // Each cursor starts just past the group's existing members, so pending entries fill the gap
    // in the order they were queued. The old starts are still needed here and are replaced
    // afterwards.
    for (int32_t t = 0; t < 3; ++t)
        cursor[t] = newStart[t] + (m_GroupStart[t + 1] - m_GroupStart[t]);
    for (int32_t t = 0; t < 6; ++t)
        m_GroupStart[t] = newStart[t];
    for (const DynamicPropertyEntry& entry : m_Pending)
    {
        const size_t at = static_cast<size_t>(cursor[entry.type]++);
        m_Names[at] = entry.name;
        m_Descriptors[at] = entry.descriptor;
    }
    m_Pending.clear();
}

void DynamicPropertySheet::Apply()
{
    if (!HasValues())
        return;
    // Merging comes before the hand-over because pending entries are not yet in the grouped
    // arrays. With no device the values are still cleared below.
    MergeDynamicProperties();
    if (m_Device != nullptr)
        m_Device->SetShaderPropertiesCopied(*this);
    ClearValues();
}

void DynamicPropertySheet::ClearValues()
{
    Clear();
    m_Pending.clear();
}

void DevicePropertyWriter::Init(GfxDevice* target)
{
    // Values gathered for an earlier target are dropped first, so they do not reach the new one.
    sheet.ClearValues();
    sheet.Init(target);
    device = target;
    builtinVectors = target != nullptr ? &target->GetBuiltinState() : nullptr;
}

void DevicePropertyWriter::SetBuiltinVector(int32_t index, const float value[4])
{
    if (index < 0 || index >= kBuiltinVectorCount)
        return;
    if (builtinVectors != nullptr)
    {
        BuiltinVector4& v = builtinVectors->vectors[index];
        v.x = value[0];
        v.y = value[1];
        v.z = value[2];
        v.w = value[3];
    }
    // Because this appends, setting one index twice before Apply leaves two entries, the later one
    // after the earlier.
    sheet.SetVector(FastPropertyName::FromIndex(static_cast<int32_t>(kBuiltinVectorTag | static_cast<uint32_t>(index))),
                    value, DynamicPropertySheet::kVectorAppend);
}

void DevicePropertyWriter::SetSHConstants(const float coefficients[27])
{
    // Looked up once, on the first call, and kept from then on. The loop below relies on the seven
    // vectors having consecutive indices from this one.
    static const int32_t s_First = []
    {
        int32_t index = -1;
        FindBuiltinVector("velto_SHAr", index);
        return index;
    }();
    SphericalHarmonicsL2 sh;
    // The 27 floats are nine coefficients for each of three colour channels, copied bytewise, so
    // their order must match the layout of SphericalHarmonicsL2.
    std::memcpy(&sh, coefficients, sizeof(float) * 27);
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    // Counts merged, pending and new entries together: with 3 merged and 2 pending, it reserves
    // 12.
    sheet.ReserveProperties(static_cast<size_t>(sheet.PropertyCount()) + sheet.PendingCount() + 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        const float v[4] = {constants[i].x, constants[i].y, constants[i].z, constants[i].w};
        SetBuiltinVector(s_First + i, v);
    }
}

void DevicePropertyWriter::Apply()
{
    sheet.Apply();
}
