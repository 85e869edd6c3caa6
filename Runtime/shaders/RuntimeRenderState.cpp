/*
 * Turns the stored state of a pass into device state objects and chooses the stage programs that
 * draw with them. Convert comes first and fills the state values; CollectPropertyNames then reads
 * them to find the properties a cached set depends on. ComputeStateKey hashes current property
 * values into a key, EnsureStateSet stores the objects built for that key, and ApplyState looks
 * them up by it, so both must be given the same key. SelectPrograms works apart from this: it asks
 * the installed programs for variants, shares the list of unusable keyword sets with the install
 * and prune methods, and hands the result to the device.
 */
#include "Runtime/shaders/RuntimeRenderState.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/SerializedPass.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Borrowed, not owned. The destructor of the state it points to clears it, so it does not outlive
// that state.
const ShaderLab::RuntimeRenderState* s_ErrorShaderRenderState = nullptr;
PassApplyContext* s_GlobalPassApplyContext = nullptr;

bool RenderStateIsUserName(FastPropertyName name)
{
    // The cast to unsigned makes the index -1 of a constant the largest value, so one comparison
    // rejects constants as well as names from 0x40000000 up.
    return static_cast<uint32_t>(name.index) < 0x40000000u;
}

template <typename T>
void RenderStateInsertSorted(std::vector<T>& into, T value)
{
    // The vector must already be sorted, as the binary search relies on it. Inserting 5 into {3,
    // 9} gives {3, 5, 9}; inserting 9 changes nothing.
    auto at = std::lower_bound(into.begin(), into.end(), value);
    if (at == into.end() || !(*at == value))
        into.insert(at, value);
}

uint8_t RenderStateByte(float value)
{
    // Keeps the low eight bits instead of clamping to a byte: 256 becomes 0 and -1 becomes 255.
    // The clamp to the int32 range comes first because casting a larger float to an integer is
    // undefined.
    return static_cast<uint8_t>(StateValueToInt(value, INT32_MIN, INT32_MAX) & 0xFF);
}

// Reads the parameter values a program needs for the device's value stream.
class SheetValueSource : public GpuProgramValueSource
{
public:
    // Both sheets are borrowed and must outlive the source; the users here keep it as a local for
    // the length of one call.
    SheetValueSource(const ShaderPropertySheet* material, const ShaderPropertySheet* global)
        : m_Material(material)
        , m_Global(global)
    {
    }
    // The element size alone picks the kind of lookup: up to 4 bytes a float, up to 16 a vector,
    // anything larger a matrix. The answer is the number of elements written, or -1 with out left
    // untouched when the name has no value.
    int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) override
    {
        ParameterValue value;
        if (elementBytes <= 4)
            value = LookupFloatParameter(m_Material, m_Global, name);
        else if (elementBytes <= 16)
            value = LookupVectorParameter(m_Material, m_Global, name);
        else
            value = LookupMatrixParameter(m_Material, m_Global, name);
        if (value.source == kParameterNotFound || value.source == kParameterUnsetName)
            return -1;
        // A float counts as one element whatever its array size. For the others the smaller count
        // wins, so an array of 8 with room for 4 writes 4 and stays inside the caller's buffer.
        const int32_t count = elementBytes <= 4 ? 1 : std::min(value.arraySize, maxElements);
        std::memcpy(out, value.value, static_cast<size_t>(count) * static_cast<size_t>(elementBytes));
        return count;
    }
    // Answers true for every name: a texture that was not found goes through ResolveTextureBinding
    // like one that was, and textureID takes what comes back.
    bool GetTexture(FastPropertyName name, int32_t /*declaredDimension*/, int32_t& textureID) override
    {
        textureID = ResolveTextureBinding(LookupTextureParameter(m_Material, m_Global, name, 1), 0, 0).textureID;
        return true;
    }
    // A display list recording these values writes them again from the
    // material sheet it is called with and from the built-in state; values of
    // the global sheet and default textures cannot follow the call.
    GpuProgramValueOrigin GetValueOrigin(FastPropertyName name, int32_t propertyType) override
    {
        if (propertyType == kShaderPropBuffer)
            return kGpuValueConstant; // GetBuffer answers 0 for every name
        const bool texture = propertyType == kShaderPropTexture;
        // The origin has to describe the value that GetValues or GetTexture would deliver, so the
        // same lookups run over the same two sheets, chosen here by property type instead of
        // element size.
        const ParameterValue value =
            texture                             ? LookupTextureParameter(m_Material, m_Global, name, 1)
            : propertyType == kShaderPropFloat  ? LookupFloatParameter(m_Material, m_Global, name)
            : propertyType == kShaderPropVector ? LookupVectorParameter(m_Material, m_Global, name)
                                                : LookupMatrixParameter(m_Material, m_Global, name);
        switch (value.source)
        {
        case kParameterFromMaterial:
            return kGpuValueFromCallSheet;
        case kParameterFromBuiltin:
            return kGpuValueBuiltin;
        case kParameterNotFound:
        case kParameterUnsetName:
            // A number missing now is left to the call's sheet, since a later call may bring a
            // sheet that holds it. A missing texture resolves to something outside that sheet and
            // cannot be replayed from it.
            return texture ? kGpuValueElsewhere : kGpuValueFromCallSheet;
        default:
            return kGpuValueElsewhere;
        }
    }

private:
    const ShaderPropertySheet* m_Material;
    const ShaderPropertySheet* m_Global;
};
} // namespace

void ShaderLab::AppendSubProgramValueStream(const SubProgram& variant, const ShaderPropertySheet* properties,
                                            const ShaderPropertySheet* global, std::vector<uint8_t>& out)
{
    SheetValueSource source(properties, global);
    WriteParameterValueStream(variant.GetParameters(), source, false, out);
}

// Hashes the pass address, the keyword words and then the value stream of each stage's variant, in
// stage order. Because the address takes part, equal values in two passes normally hash
// differently, and a hash means nothing beyond the running process. A null pass hashes just a zero
// identity and the keywords.
uint32_t ShaderLab::ComputePassConstantsHash(const RuntimePass* pass, const KeywordBitSet& keywords,
                                             const ShaderPropertySheet* material, const PassApplyContext& context)
{
    constexpr uint32_t kPassConstantsSeed = 0x8F37154Bu;
    std::vector<uint8_t> bytes;
    // Widened to 64 bits so that the identity takes eight bytes whatever the pointer size.
    const uint64_t identity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pass));
    const auto append = [&bytes](const void* data, size_t size)
    { bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
    append(&identity, sizeof(identity));
    append(keywords.words, sizeof(keywords.words));
    if (pass != nullptr)
    {
        SheetValueSource source(material, context.globalSheet);
        std::vector<uint8_t> stream;
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        {
            Program* program = pass->m_State.GetProgram(stage);
            if (program == nullptr)
                continue;
            KeywordBitSet failing;
            int32_t status = 0;
            SubProgram* variant = program->FindVariant(keywords, failing, status);
            // A stage without a usable variant adds no bytes. Unlike SelectPrograms, this lookup
            // leaves the lists of unsupported sets alone and does not try again.
            if (variant == nullptr || status == Program::kVariantUnsupported)
                continue;
            // One buffer serves all stages, so it is emptied first; otherwise the bytes of an
            // earlier stage would be hashed again with this one.
            stream.clear();
            WriteParameterValueStream(variant->GetParameters(), source, false, stream);
            append(stream.data(), stream.size());
        }
    }
    return XXH32(bytes.data(), bytes.size(), kPassConstantsSeed);
}

StateValue StateValue::From(const SerializedShaderFloatValue& stored)
{
    StateValue value;
    value.name = stored.name;
    // A named value gets 0 here, not the stored number, so the value field has a meaning only
    // while IsConstant holds. Code that compares it directly has to check that first.
    value.value = stored.name.index == -1 ? stored.val : 0.0f;
    return value;
}

float StateValue::Evaluate(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    if (IsConstant())
        return value;
    // The bytes are copied without a look at found.source, so the 0 for a missing name comes from
    // what the lookup itself returns.
    const ParameterValue found = LookupFloatParameter(material, global, name);
    float result = 0.0f;
    std::memcpy(&result, found.value, sizeof(result));
    return result;
}

int32_t StateValueToInt(float value, int32_t low, int32_t high)
{
    if (std::isnan(value))
        value = 0.0f;
    // The clamp runs in double because a float cannot hold INT32_MAX: it would round up to
    // 2147483648 and overflow the cast. The cast then drops the fraction, so with limits 0 and 8 a
    // value of 2.9 gives 2 and 9.7 gives 8.
    const double clamped = std::clamp(static_cast<double>(value), static_cast<double>(low), static_cast<double>(high));
    return static_cast<int32_t>(clamped);
}

// The order of names is part of the key, so callers must pass the same list in the same order to
// find a cached set again. The hash covers the bits of the floats: 0.0 and -0.0 compare equal yet
// give different keys.
uint32_t ComputeStateKey(const std::vector<FastPropertyName>& names, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global)
{
    // The same key under which Convert builds its first set, so a shader without state properties
    // finds that set straight away.
    if (names.empty())
        return 0;
    // Small lists stay on the stack.
    float local[500];
    std::vector<float> heap;
    float* values = local;
    if (names.size() > 500)
    {
        // Reached from 501 names on; values then points into the heap buffer, which must not be
        // resized after this.
        heap.resize(names.size());
        values = heap.data();
    }
    for (size_t i = 0; i < names.size(); ++i)
    {
        const ParameterValue found = LookupFloatParameter(material, global, names[i]);
        std::memcpy(&values[i], found.value, sizeof(float));
    }
    return XXH32(values, names.size() * sizeof(float), kShaderHashSeed);
}

void CreateGlobalPassApplyContext()
{
    // A second call keeps the existing context and its sheet, along with whatever values were set
    // in it.
    if (s_GlobalPassApplyContext != nullptr)
        return;
    s_GlobalPassApplyContext = new PassApplyContext();
    s_GlobalPassApplyContext->globalSheet = new ShaderPropertySheet();
}

void DestroyGlobalPassApplyContext()
{
    if (s_GlobalPassApplyContext == nullptr)
        return;
    // The sheet goes first because it is reached through the context. Clearing the pointer
    // afterwards makes a repeated call harmless and lets a new context be created.
    delete s_GlobalPassApplyContext->globalSheet;
    delete s_GlobalPassApplyContext;
    s_GlobalPassApplyContext = nullptr;
}

PassApplyContext* GetGlobalPassApplyContext()
{
    // Null before creation and after destruction; Convert checks for that.
    return s_GlobalPassApplyContext;
}

namespace ShaderLab
{
void SetErrorShaderRenderState(const RuntimeRenderState* state)
{
    s_ErrorShaderRenderState = state;
}
const RuntimeRenderState* GetErrorShaderRenderState()
{
    return s_ErrorShaderRenderState;
}

// True only for constants equal to the initial values of the block. A value read from a property
// makes the block non-default even when the property currently holds the same number, because it
// can change later.
bool StencilBlock::IsDefault() const
{
    return comparison.IsConstant() && comparison.value == 8.0f && pass.IsConstant() && pass.value == 0.0f &&
           fail.IsConstant() && fail.value == 0.0f && depthFail.IsConstant() && depthFail.value == 0.0f;
}

RuntimeRenderState::RuntimeRenderState() = default;

RuntimeRenderState::~RuntimeRenderState()
{
    // Without this, SelectPrograms could fall back to an error state that no longer exists.
    if (s_ErrorShaderRenderState == this)
        s_ErrorShaderRenderState = nullptr;
    for (Program*& program : m_Programs)
    {
        // Gives back the reference that InstallProgram took for this stage.
        if (program != nullptr)
            program->UnrefAndDelete();
        program = nullptr;
    }
}

void RuntimeRenderState::Convert(const SerializedShaderState& stored, bool hasShadowCasterTag,
                                 std::vector<int32_t>& applyNames)
{
    m_Cull = StateValue::From(stored.culling);
    m_OffsetUnits = StateValue::From(stored.offsetUnits);
    m_OffsetFactor = StateValue::From(stored.offsetFactor);
    // Shadow casters bias through the light's settings; a plain Offset 1, 1
    // of theirs would bias twice.
    if (hasShadowCasterTag && m_OffsetUnits.IsConstant() && m_OffsetFactor.IsConstant() &&
        m_OffsetUnits.value == 1.0f && m_OffsetFactor.value == 1.0f)
    {
        // Just the exact constant pair is cleared: Offset 1, 2 or an offset read from a property
        // stays as stored.
        m_OffsetUnits.value = 0.0f;
        m_OffsetFactor.value = 0.0f;
    }
    m_SeparateBlend = stored.rtSeparateBlend;
    // Without separate blending a single block is read and the rest keep their initial values.
    // CollectPropertyNames and Evaluate derive the same count, and the three must agree.
    const int32_t blocks = m_SeparateBlend ? kMaxColorRenderTargets : 1;
    for (int32_t i = 0; i < blocks; ++i)
    {
        const SerializedShaderRTBlendState& rt = stored.rtBlend[i];
        m_Blend[i][kSrcFactor] = StateValue::From(rt.srcBlend);
        m_Blend[i][kDstFactor] = StateValue::From(rt.destBlend);
        m_Blend[i][kSrcAlphaFactor] = StateValue::From(rt.srcBlendAlpha);
        m_Blend[i][kDstAlphaFactor] = StateValue::From(rt.destBlendAlpha);
        m_Blend[i][kColorOp] = StateValue::From(rt.blendOp);
        m_Blend[i][kAlphaOp] = StateValue::From(rt.blendOpAlpha);
        m_Blend[i][kWriteMask] = StateValue::From(rt.colMask);
    }
    m_AlphaToMask = StateValue::From(stored.alphaToMask);
    m_DepthTest = StateValue::From(stored.zTest);
    m_DepthWrite = StateValue::From(stored.zWrite);
    m_StencilRef = StateValue::From(stored.stencilRef);
    // The reference is not part of the cached objects, so its name goes to this sorted list and
    // not to the names that form the state key.
    if (RenderStateIsUserName(m_StencilRef.name))
        RenderStateInsertSorted(applyNames, m_StencilRef.name.index);
    m_StencilReadMask = StateValue::From(stored.stencilReadMask);
    m_StencilWriteMask = StateValue::From(stored.stencilWriteMask);
    // This order fixes the meaning of the m_Stencil indices: Evaluate relies on 0 being the
    // generic block, 1 the front and 2 the back.
    const SerializedStencilOp* ops[3] = {&stored.stencilOp, &stored.stencilOpFront, &stored.stencilOpBack};
    for (int32_t i = 0; i < 3; ++i)
    {
        m_Stencil[i].comparison = StateValue::From(ops[i]->comp);
        m_Stencil[i].pass = StateValue::From(ops[i]->pass);
        m_Stencil[i].fail = StateValue::From(ops[i]->fail);
        m_Stencil[i].depthFail = StateValue::From(ops[i]->zFail);
    }
    m_GpuProgramID = stored.gpuProgramID;
    const PassApplyContext* global = GetGlobalPassApplyContext();
    const ShaderPropertySheet* globalSheet = global != nullptr ? global->globalSheet : nullptr;
    // Builds a first set under key 0 with the global sheet standing in for the material. Passes
    // without state properties draw with it, and ApplyState falls back to the front set when a key
    // is not cached.
    EnsureStateSet(0, globalSheet, globalSheet);
}

// Needs the values Convert has filled in. The pass's own list and flag are reset at the start,
// while shaderNames is added to, so several passes can gather into one list.
void RuntimeRenderState::CollectPropertyNames(const ShaderPropertySheet* defaults,
                                              std::vector<FastPropertyName>& shaderNames)
{
    m_StatePropertyNames.clear();
    m_ReadsUndeclared = false;
    std::vector<const StateValue*> values;
    const int32_t blocks = m_SeparateBlend ? kMaxColorRenderTargets : 1;
    for (int32_t i = 0; i < blocks; ++i)
    {
        for (int32_t v = 0; v < kBlendValueCount; ++v)
            values.push_back(&m_Blend[i][v]);
    }
    // The stencil reference is left out on purpose of this list: it is evaluated at each
    // application, so a change to it needs no new set.
    for (const StateValue* value : {&m_AlphaToMask, &m_DepthWrite, &m_DepthTest, &m_Cull, &m_OffsetUnits,
                                    &m_OffsetFactor, &m_StencilReadMask, &m_StencilWriteMask})
        values.push_back(value);
    for (const StencilBlock& block : m_Stencil)
    {
        for (const StateValue* value : {&block.comparison, &block.pass, &block.fail, &block.depthFail})
            values.push_back(value);
    }
    for (const StateValue* value : values)
    {
        if (!RenderStateIsUserName(value->name))
            continue;
        if (std::find(m_StatePropertyNames.begin(), m_StatePropertyNames.end(), value->name) ==
            m_StatePropertyNames.end())
            m_StatePropertyNames.push_back(value->name);
        // With no defaults at all, a single user name is enough to raise the flag. An undeclared
        // name still joins both lists.
        if (defaults == nullptr || defaults->FindProperty(value->name, kShaderPropFloat) < 0)
            m_ReadsUndeclared = true;
    }
    // New names go to the end, which leaves the order of those already present, and with it their
    // order in the state key, unchanged.
    for (FastPropertyName name : m_StatePropertyNames)
    {
        if (std::find(shaderNames.begin(), shaderNames.end(), name) == shaderNames.end())
            shaderNames.push_back(name);
    }
}

StateDescriptors RuntimeRenderState::Evaluate(const ShaderPropertySheet* material,
                                              const ShaderPropertySheet* global) const
{
    StateDescriptors out;
    // The flags combine by value: 1 for separate blending, and 2 added below for alpha to mask.
    // With both on, flags is 3.
    out.blend.flags = m_SeparateBlend ? 1 : 0;
    const int32_t blocks = m_SeparateBlend ? kMaxColorRenderTargets : 1;
    for (int32_t i = 0; i < blocks; ++i)
    {
        const StateValue* v = m_Blend[i];
        BlendTargetDesc& target = out.blend.targets[i];
        // The clamp bounds each value before it is narrowed to a byte, so a property set to 300
        // gives 10 here and does not wrap to 44.
        target.srcColor = static_cast<uint8_t>(StateValueToInt(v[kSrcFactor].Evaluate(material, global), 0, 10));
        target.dstColor = static_cast<uint8_t>(StateValueToInt(v[kDstFactor].Evaluate(material, global), 0, 10));
        target.srcAlpha = static_cast<uint8_t>(StateValueToInt(v[kSrcAlphaFactor].Evaluate(material, global), 0, 10));
        target.dstAlpha = static_cast<uint8_t>(StateValueToInt(v[kDstAlphaFactor].Evaluate(material, global), 0, 10));
        target.colorOp = static_cast<uint8_t>(StateValueToInt(v[kColorOp].Evaluate(material, global), 0, 35));
        target.alphaOp = static_cast<uint8_t>(StateValueToInt(v[kAlphaOp].Evaluate(material, global), 0, 35));
        target.writeMask = static_cast<uint8_t>(StateValueToInt(v[kWriteMask].Evaluate(material, global), 0, 15));
    }
    // Any value other than 0 switches this on, 0.5 included, as no conversion to an integer comes
    // first. Depth write below follows the same rule.
    if (m_AlphaToMask.Evaluate(material, global) != 0.0f)
        out.blend.flags |= 2;
    out.depth.write = m_DepthWrite.Evaluate(material, global) != 0.0f;
    out.depth.compare = static_cast<uint8_t>(StateValueToInt(m_DepthTest.Evaluate(material, global), 0, 8));
    out.raster.cullMode = StateValueToInt(m_Cull.Evaluate(material, global), 0, 2);
    // The constant bias loses its fraction, 1.9 becoming 1, while the slope bias stays a float.
    out.raster.depthBias = StateValueToInt(m_OffsetUnits.Evaluate(material, global), INT32_MIN, INT32_MAX);
    out.raster.slopeDepthBias = m_OffsetFactor.Evaluate(material, global);

    StencilStateDesc& stencil = out.stencil;
    stencil.readMask = RenderStateByte(m_StencilReadMask.Evaluate(material, global));
    stencil.writeMask = RenderStateByte(m_StencilWriteMask.Evaluate(material, global));
    // Set before the blocks are read, because a side whose block is default is skipped by fill and
    // keeps this comparison.
    stencil.frontCompare = 8;
    stencil.backCompare = 8;
    const StencilBlock* front = &m_Stencil[1];
    const StencilBlock* back = &m_Stencil[2];
    // A non-default generic block replaces the front and back blocks except on one side chosen by
    // the cull mode. Cull 0 uses the generic block for both; cull 1 keeps block 1 for the front;
    // cull 2 keeps block 2 for the back. With a default generic block each side uses its own.
    if (!m_Stencil[0].IsDefault())
    {
        const int32_t cull = out.raster.cullMode;
        front = cull == 1 ? &m_Stencil[1] : &m_Stencil[0];
        back = cull == 2 ? &m_Stencil[2] : &m_Stencil[0];
    }
    const auto fill = [&](const StencilBlock& block, uint8_t& compare, uint8_t& pass, uint8_t& fail, uint8_t& depthFail)
    {
        // Returning here leaves the enabled flag alone, so stencil turns on when at least one side
        // has a non-default block.
        if (block.IsDefault())
            return;
        compare = static_cast<uint8_t>(StateValueToInt(block.comparison.Evaluate(material, global), 0, 8));
        pass = static_cast<uint8_t>(StateValueToInt(block.pass.Evaluate(material, global), 0, 7));
        fail = static_cast<uint8_t>(StateValueToInt(block.fail.Evaluate(material, global), 0, 7));
        depthFail = static_cast<uint8_t>(StateValueToInt(block.depthFail.Evaluate(material, global), 0, 7));
        stencil.enabled = true;
    };
    fill(*front, stencil.frontCompare, stencil.frontPass, stencil.frontFail, stencil.frontDepthFail);
    fill(*back, stencil.backCompare, stencil.backPass, stencil.backFail, stencil.backDepthFail);
    return out;
}

DeviceStateSet RuntimeRenderState::CreateObjects(const StateDescriptors& descriptors, uint32_t key) const
{
    DeviceStateSet set;
    set.key = key;
    GfxDevice* device = CurrentGfxDevice();
    // Without a device the set carries its key and four null objects.
    if (device == nullptr)
        return set;
    set.blend = device->CreateBlendState(descriptors.blend);
    set.depth = device->CreateDepthState(descriptors.depth);
    set.stencil = device->CreateStencilState(descriptors.stencil);
    set.raster = device->CreateRasterState(descriptors.raster);
    return set;
}

bool RuntimeRenderState::EnsureStateSet(uint32_t key, const ShaderPropertySheet* material,
                                        const ShaderPropertySheet* global)
{
    for (const DeviceStateSet& set : m_StateSets)
    {
        // The key alone decides: when it is already present, the sheets are not read and the
        // stored set stays as it is.
        if (set.key == key)
            return false;
    }
    // Appending may move the stored sets in memory, so no pointer into m_StateSets may be kept
    // across this call.
    m_StateSets.push_back(CreateObjects(Evaluate(material, global), key));
    return true;
}

void RuntimeRenderState::ApplyState(GfxDevice& device, const PassApplyContext& context,
                                    const ShaderPropertySheet* material, uint32_t key) const
{
    DeviceStateSet set;
    // The key does not reliably cover an undeclared property, so the state is evaluated afresh and
    // the resulting set is used for this application without being stored.
    if (m_ReadsUndeclared)
        set = CreateObjects(Evaluate(material, context.globalSheet), key);
    else
    {
        // Starts from the first set, so an uncached key draws with that one. With no sets at all,
        // the device receives null objects.
        const DeviceStateSet* chosen = m_StateSets.empty() ? nullptr : &m_StateSets.front();
        for (const DeviceStateSet& candidate : m_StateSets)
        {
            if (candidate.key == key)
                chosen = &candidate;
        }
        if (chosen != nullptr)
            set = *chosen;
    }
    device.SetBlendState(set.blend);
    device.SetDepthState(set.depth);
    device.SetRasterState(set.raster);
    const int32_t reference =
        StateValueToInt(m_StencilRef.Evaluate(material, context.globalSheet), INT32_MIN, INT32_MAX);
    // With the flag at 0 the stencil object is not applied, but the reference is still passed on
    // to the device.
    if (context.stencilFlag != 0)
        device.SetStencilState(set.stencil, reference);
    else
        device.StoreStencilReference(reference);
}

void RuntimeRenderState::InstallProgram(int32_t stage, Program* program)
{
    if (program == nullptr || stage < 0 || stage >= kShaderStageCount)
        return;
    // A program without variants marks the whole pass unsupported and is not stored: no reference
    // is taken, and a program installed earlier for the stage stays.
    if (!program->ReceivedSubPrograms() || program->GetVariantCount() == 0)
    {
        m_Unsupported = true;
        return;
    }
    {
        // Copied before the pass's own lock is taken, so that lock covers just the merge into
        // m_UnsupportedSets.
        const std::vector<KeywordBitSet> sets = program->CopyUnsupported();
        SpinWriteScope<SpinReadWriteLock<kShaderVariantLockWriter>> write(m_UnsupportedLock);
        for (const KeywordBitSet& set : sets)
        {
            if (std::find(m_UnsupportedSets.begin(), m_UnsupportedSets.end(), set) == m_UnsupportedSets.end())
                m_UnsupportedSets.push_back(set);
        }
    }
    // The new reference comes before the old one is released. If the same program is installed
    // again and this pass holds its last reference, the opposite order would delete it.
    program->AddRef();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->UnrefAndDelete();
    m_Programs[stage] = program;
    program->ComputeHasShadowVariants();
}

std::vector<KeywordBitSet> RuntimeRenderState::CopyUnsupported() const
{
    // Callers get a copy made under the lock and can walk it without holding the lock.
    SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_UnsupportedLock);
    return m_UnsupportedSets;
}

bool RuntimeRenderState::AnyInstalledHasUnsupportedVariant() const
{
    // Held over all stages, so each program is tested against the same list.
    SpinReadScope<SpinReadWriteLock<kShaderVariantLockWriter>> read(m_UnsupportedLock);
    for (const Program* program : m_Programs)
    {
        if (program != nullptr && program->HasAnyVariant(m_UnsupportedSets))
            return true;
    }
    return false;
}

void RuntimeRenderState::RemoveUnsupportedVariants()
{
    // Works from a copy, so RemoveVariants runs without the pass's lock held.
    const std::vector<KeywordBitSet> list = CopyUnsupported();
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(list);
        // One stage left without variants is enough to mark the whole pass, and nothing in this
        // class sets the flag back.
        if (program->GetVariantCount() == 0 || !program->ReceivedSubPrograms())
            m_Unsupported = true;
    }
}

void RuntimeRenderState::PruneUnsupportedVariants()
{
    if (AnyInstalledHasUnsupportedVariant())
        RemoveUnsupportedVariants();
}

void RuntimeRenderState::MergeUnsupportedFromPrograms()
{
    for (const Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        const std::vector<KeywordBitSet> sets = program->CopyUnsupported();
        // Taken anew for each program, after its list has been copied, so other threads can read
        // between two merges.
        SpinWriteScope<SpinReadWriteLock<kShaderVariantLockWriter>> write(m_UnsupportedLock);
        for (const KeywordBitSet& set : sets)
        {
            if (std::find(m_UnsupportedSets.begin(), m_UnsupportedSets.end(), set) == m_UnsupportedSets.end())
                m_UnsupportedSets.push_back(set);
        }
    }
}

// Looks for a set of variants in rounds. A round that meets an unsupported variant records the
// keyword sets and starts over at stage 0; after it, the recorded variants are removed where that
// is allowed and another round runs on what remains. When this fails, the error shader's programs
// take over. The failure count and metUnsupported carry over from round to round.
uint32_t RuntimeRenderState::SelectPrograms(const PassApplyContext& context, const ShaderPropertySheet* material,
                                            Shader* shader, SubProgram** out)
{
    constexpr int32_t kMaxRestarts = 9;
    const KeywordBitSet& request = context.keywords;
    SubProgram* chosen[kShaderStageCount] = {};
    int32_t failures = 0;
    bool gaveUp = false;
    bool metUnsupported = false;
    for (;;)
    {
        // The choices of an earlier round may point to variants that have since been removed, so
        // each round starts empty.
        std::fill(chosen, chosen + kShaderStageCount, nullptr);
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        {
            Program* program = m_Programs[stage];
            if (program == nullptr)
                continue;
            KeywordBitSet failing;
            int32_t status = 0;
            SubProgram* variant = program->FindVariant(request, failing, status);
            if (status != Program::kVariantUnsupported)
            {
                chosen[stage] = variant;
                continue;
            }
            metUnsupported = true;
            // Both the requested set and the one that failed go to every installed program, not
            // just the failing one, so that the stages choose again from the same knowledge.
            for (Program* other : m_Programs)
            {
                if (other != nullptr)
                {
                    other->AddUnsupported(request);
                    other->AddUnsupported(failing);
                }
            }
            std::fill(chosen, chosen + kShaderStageCount, nullptr);
            ++failures;
            // Failures 1 to 9 each restart the selection; the loop's increment turns -1 into stage
            // 0. The tenth gives up and lets the remaining stages run out.
            if (failures <= kMaxRestarts)
                stage = -1; // selection starts again from stage 0
            else
                gaveUp = true;
        }
        if (!metUnsupported)
            break;
        // Has to precede the check below, which reads the pass's list: the sets just recorded are
        // so far known to the programs alone.
        MergeUnsupportedFromPrograms();
        if (!AnyInstalledHasUnsupportedVariant())
            break;
        if (context.graphicsJobs != 0)
        {
            // Other threads may be drawing with these variants.
            EngineLog("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can "
                      "not be removed.",
                      0, "", 0, kLogModeWarning);
            break;
        }
        RemoveUnsupportedVariants();
        // Otherwise the loop runs once more, now choosing among the variants that survived the
        // removal.
        if (m_Unsupported || failures > kMaxRestarts)
        {
            gaveUp = true;
            break;
        }
    }

    const bool glslWithoutVertex = chosen[kShaderStageVertex] == nullptr && chosen[kShaderStageFragment] != nullptr &&
                                   chosen[kShaderStageFragment]->GetGpuProgram() != nullptr &&
                                   chosen[kShaderStageFragment]->GetGpuProgram()->m_ProgramKind == 6;
    // The unsupported flag alone does not force the fallback. A pass marked at installation still
    // draws with its other stages as long as this call met no unsupported variant.
    if (gaveUp || (m_Unsupported && metUnsupported) || glslWithoutVertex)
    {
        std::fill(chosen, chosen + kShaderStageCount, nullptr);
        const RuntimeRenderState* error = GetErrorShaderRenderState();
        // The error state is not used as its own fallback. With no error state set, all stages
        // stay empty.
        for (int32_t stage = 0; error != nullptr && error != this && stage < kShaderStageCount; ++stage)
        {
            Program* program = error->GetProgram(stage);
            if (program == nullptr || program->GetVariantCount() == 0)
                continue;
            // The first variant is taken whatever the keywords are. Its GPU program has to exist
            // before the device section below asks for it.
            chosen[stage] = program->GetVariant(0);
            chosen[stage]->EnsureGpuProgram();
        }
        // Giving up implies an unsupported variant was met, so the other branch is reached just
        // for a fragment program that lacks its vertex stage.
        if (metUnsupported)
            Shader::QueueVariantRecheck(shader);
        else
            Shader::QueueRuntimeRemoval(shader);
    }

    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
    {
        GpuProgram* programs[kShaderStageCount] = {};
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
            programs[stage] = chosen[stage] != nullptr ? chosen[stage]->GetGpuProgram() : nullptr;
        const ShaderPropertySheet* global = context.globalSheet;
        if (device->IsThreadable())
        {
            // The device takes the streams in before it returns; the thread
            // keeps their buffers, so a pass applied again allocates nothing.
            thread_local std::vector<uint8_t> streams[kShaderStageCount];
            GpuProgramParameterRecord records[kShaderStageCount];
            const void* buffers[kShaderStageCount] = {};
            SheetValueSource source(material, global);
            for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
            {
                if (programs[stage] == nullptr)
                    continue;
                const GpuProgramParameters& parameters = chosen[stage]->GetParameters();
                // Clearing keeps the capacity from earlier passes, which is what saves the
                // allocation.
                streams[stage].clear();
                WriteParameterValueStream(parameters, source, false, streams[stage]);
                // The record points into the stream and the parameters, so neither may change
                // before the device call below. A stage without a program keeps a null entry in
                // buffers.
                records[stage] = GpuProgramParameterRecord{&parameters, streams[stage].data(), streams[stage].size()};
                buffers[stage] = &records[stage];
            }
            static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(programs, buffers);
        }
        else
        {
            const GpuProgramParameters* parameters[kShaderStageCount] = {};
            for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
                parameters[stage] = programs[stage] != nullptr ? &chosen[stage]->GetParameters() : nullptr;
            // On this path the device gets the source itself and asks it for values, in place of
            // streams built beforehand.
            SheetValueSource source(material, global);
            device->SetShadersMainThread(programs, parameters, &source, material);
        }
    }
    if (out != nullptr)
        std::copy(chosen, chosen + kShaderStageCount, out);
    // Taken after any fallback, so the mask may belong to the error shader's vertex variant and
    // not to this pass.
    return chosen[kShaderStageVertex] != nullptr ? static_cast<uint32_t>(chosen[kShaderStageVertex]->GetChannelMask())
                                                 : 0xFFFFFFFFu;
}
} // namespace ShaderLab
