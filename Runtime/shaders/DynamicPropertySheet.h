#pragma once
// DynamicPropertySheet: a property sheet for values a render loop sets many
// times per frame. New floats, vectors and matrices go to a pending list (the
// value already in the data block) and are merged into the type groups in one
// pass before the sheet reaches the device, instead of shifting every later
// entry on each insertion. Built-in vectors and matrices set through it are
// also written to the device's built-in table at once.
// One owner thread (a draw job) at a time.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"

class GfxDevice;
struct BuiltinShaderState;

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct DynamicPropertyEntry
    {
        uint32_t type = 0; // 0 float, 1 vector, 2 matrix
        int32_t name = -1;
        uint32_t descriptor = 0;
    };

    DynamicPropertySheet() = default;

    // Points the sheet at the device and its built-in table (null: none).
    void Init(GfxDevice* device);
    GfxDevice* GetDevice() const { return m_Device; }

    // Add or replace; a colour vector (colour true) has its RGB made linear
    // when the project is linear.
    void SetFloatValue(FastPropertyName name, float value);
    void SetVectorValue(FastPropertyName name, const float value[4], bool colour = false);
    void SetMatrixValue(FastPropertyName name, const Matrix4x4f& value);
    // The device's built-in entry (when the name is a built-in vector) and the
    // sheet's value.
    void SetBuiltinVector(FastPropertyName name, const float value[4]);
    void SetBuiltinMatrix(FastPropertyName name, const Matrix4x4f& value);

    // Flag bit 0: a colour (RGB made linear in a linear project, the
    // descriptor marked). Bit 1: append without looking the name up, for
    // writers that set each value once per scope; a second append of a name
    // adds a second entry. Without bit 1 the value is replaced where it is.
    enum : uint32_t
    {
        kVectorColor = 1u << 0,
        kVectorAppend = 1u << 1,
    };
    void SetVector(FastPropertyName name, const float value[4], uint32_t flags);

    // Properties added since the last merge are waiting in the side list.
    bool HasDynamicProperties() const { return !m_Pending.empty(); }
    bool IsDynamic() const { return !m_Pending.empty(); }
    size_t PendingCount() const { return m_Pending.size(); }
    bool HasValues() const { return PropertyCount() != 0 || !m_Pending.empty(); }
    void MergeDynamicProperties();
    // Merges, hands the sheet to the device as per-draw values and clears it
    // keeping its storage; nothing when it holds no value.
    void Apply();
    // Clears values and pending entries; storage stays.
    void ClearValues();

    const std::vector<DynamicPropertyEntry>& PendingEntries() const { return m_Pending; }

private:
    int32_t AppendPendingValue(FastPropertyName name, uint32_t type, const void* value, uint32_t bytes,
                               uint32_t descriptorFlags);
    int32_t SetPendingValue(FastPropertyName name, uint32_t type, const void* value, uint32_t bytes);

    std::vector<DynamicPropertyEntry> m_Pending;
    GfxDevice* m_Device = nullptr;
    BuiltinShaderState* m_Builtins = nullptr;
};

// A dynamic sheet paired with the device's built-in vectors, for one scope
// (a function call or one batch) on the thread that owns the device: a
// built-in vector written through it reaches the device's built-in values at
// once and is recorded in the sheet, so the same set can also be applied to
// the device as one sheet.
struct DevicePropertyWriter
{
    BuiltinShaderState* builtinVectors = nullptr;
    GfxDevice* device = nullptr;
    DynamicPropertySheet sheet;

    // An empty sheet over the device's built-in values (null: none).
    void Init(GfxDevice* target);
    // index is a built-in vector index; out-of-range indices are ignored.
    void SetBuiltinVector(int32_t index, const float value[4]);
    // The seven ambient SH constants (velto_SHAr .. velto_SHC) of the
    // 27 coefficients, in that order.
    void SetSHConstants(const float coefficients[27]);
    // Merges, hands the sheet to the device for the next draws and empties it
    // keeping its storage.
    void Apply();
};
