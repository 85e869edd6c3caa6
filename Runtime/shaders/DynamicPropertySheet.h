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
    struct PendingEntry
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

    bool IsDynamic() const { return !m_Pending.empty(); }
    size_t PendingCount() const { return m_Pending.size(); }
    bool HasValues() const { return PropertyCount() != 0 || !m_Pending.empty(); }
    void MergePending();
    // Merges, hands the sheet to the device as per-draw values and clears it
    // keeping its storage; nothing when it holds no value.
    void Apply();
    // Clears values and pending entries; storage stays.
    void ClearValues();

private:
    int32_t SetPendingValue(FastPropertyName name, uint32_t type, const void* value, uint32_t bytes);

    std::vector<PendingEntry> m_Pending;
    GfxDevice* m_Device = nullptr;
    BuiltinShaderState* m_Builtins = nullptr;
};
