#pragma once
// The render state and stage programs of a normal pass at run time.
//
// Every state value is a constant or the name of a float material property
// (StateValue). The values become the device's blend, depth, raster and
// stencil objects once per material state key (ComputeStateKey over the
// shader's state property names) and are cached in the pass's state sets; a
// pass whose state reads a property the shader does not declare evaluates at
// every application instead. The stencil reference is evaluated every time.
//
// Variant state: six stage programs, the pass's unsupported flag and the
// keyword sets that proved unusable (under their own spin word), from which
// SelectPrograms picks a working variant per stage or falls back to the error
// shader's programs.
//
// Threads: built on the loading or main thread; EnsureStateSet appends on the
// main thread; Apply and SelectPrograms run on the thread that draws.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderProgram.h"

struct SerializedShaderState;
struct SerializedShaderFloatValue;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
class GfxDevice;
class GpuProgram;
class Shader;
class ShaderPropertySheet;

struct StateValue
{
    float value = 0.0f;
    FastPropertyName name;

    static StateValue From(const SerializedShaderFloatValue& stored);
    bool IsConstant() const { return name.index == -1; }
    // The constant, or the float property's current value (material sheet,
    // then global sheet, then builtin values, else 0).
    float Evaluate(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
};

// A float state value as an integer in [low, high]: clamped as a float first,
// so NaN (taken as 0) and values beyond int32 from damaged files stay defined.
int32_t StateValueToInt(float value, int32_t low, int32_t high);

struct DeviceStateSet
{
    uint32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

struct StateDescriptors
{
    BlendStateDesc blend;
    DepthStateDesc depth{true, 2};
    RasterStateDesc raster{2, 0, 0.0f};
    StencilStateDesc stencil;
};

// xxHash32 of the names' current float values; 0 for no names.
uint32_t ComputeStateKey(const std::vector<FastPropertyName>& names, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global);

namespace ShaderLab
{
struct StencilBlock
{
    StateValue comparison{8.0f, {}};
    StateValue pass;
    StateValue fail;
    StateValue depthFail;
    bool IsDefault() const;
};

class RuntimeRenderState
{
public:
    enum BlendValue : int32_t
    {
        kSrcFactor = 0,
        kDstFactor,
        kSrcAlphaFactor,
        kDstAlphaFactor,
        kColorOp,
        kAlphaOp,
        kWriteMask,
        kBlendValueCount
    };

    RuntimeRenderState();
    ~RuntimeRenderState();
    RuntimeRenderState(const RuntimeRenderState&) = delete;
    RuntimeRenderState& operator=(const RuntimeRenderState&) = delete;

    // Takes every value from the stored state; a user-named stencil reference
    // joins applyNames. hasShadowCasterTag: the pass's LIGHTMODE is
    // SHADOWCASTER (its Offset 1, 1 becomes 0, 0).
    void Convert(const SerializedShaderState& stored, bool hasShadowCasterTag, std::vector<int32_t>& applyNames);
    // Gathers the user names the cached state depends on; reads-undeclared
    // when one is not a float of the shader's defaults. Adds them to
    // shaderNames (no duplicates).
    void CollectPropertyNames(const ShaderPropertySheet* defaults, std::vector<FastPropertyName>& shaderNames);
    StateDescriptors Evaluate(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    // True when a set for key was created.
    bool EnsureStateSet(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    void ApplyState(GfxDevice& device, const PassApplyContext& context, const ShaderPropertySheet* material,
                    uint32_t key) const;

    // Variant state.
    void InstallProgram(int32_t stage, Program* program);
    void PruneUnsupportedVariants();
    // Chooses a variant per stage for the context's keywords and hands them
    // to the device. Answers the vertex variant's channel mask, 0xFFFFFFFF
    // without one. out (may be null) receives the six chosen variants.
    uint32_t SelectPrograms(const PassApplyContext& context, const ShaderPropertySheet* material, Shader* shader,
                            SubProgram** out);
    Program* GetProgram(int32_t stage) const { return m_Programs[stage]; }
    bool IsUnsupported() const { return m_Unsupported; }
    std::vector<KeywordBitSet> CopyUnsupported() const;

    // The values, in the stored order of each block.
    StateValue m_Blend[kMaxColorRenderTargets][kBlendValueCount];
    StateValue m_AlphaToMask;
    bool m_SeparateBlend = false;
    StateValue m_DepthWrite;
    StateValue m_DepthTest;
    StateValue m_Cull;
    StateValue m_OffsetUnits;
    StateValue m_OffsetFactor;
    StateValue m_StencilReadMask{255.0f, {}};
    StateValue m_StencilWriteMask{255.0f, {}};
    StencilBlock m_Stencil[3]; // generic, front, back
    StateValue m_StencilRef;
    int32_t m_GpuProgramID = -1;

    std::vector<DeviceStateSet> m_StateSets;
    std::vector<FastPropertyName> m_StatePropertyNames;
    bool m_ReadsUndeclared = false;

private:
    DeviceStateSet CreateObjects(const StateDescriptors& descriptors, uint32_t key) const;
    void MergeUnsupportedFromPrograms();
    bool AnyInstalledHasUnsupportedVariant() const;
    void RemoveUnsupportedVariants();

    Program* m_Programs[kShaderStageCount] = {};
    bool m_Unsupported = false;
    std::vector<KeywordBitSet> m_UnsupportedSets;
    mutable SpinReadWriteLock<kShaderVariantLockWriter> m_UnsupportedLock;
};

// The error shader's first pass, whose variants draw when a pass has none.
// Set when the error shader loads; null before.
void SetErrorShaderRenderState(const RuntimeRenderState* state);
const RuntimeRenderState* GetErrorShaderRenderState();

// Appends the variant's parameter values, looked up in the properties, then
// the global sheet, then the device's built-in values, as the device's value
// stream (the main-thread form).
void AppendSubProgramValueStream(const SubProgram& variant, const ShaderPropertySheet* properties,
                                 const ShaderPropertySheet* global, std::vector<uint8_t>& out);
} // namespace ShaderLab
