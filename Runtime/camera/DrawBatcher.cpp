/*
 * Collects nodes that can be drawn under one applied pass into a pending run, and draws that run
 * before state it depends on changes. A job calls SetPass, then Add for its nodes, and ends with
 * Flush or End; the destructor draws nothing, so a run still pending by then is dropped. The state
 * structs remember what they set last, so an unchanged value can leave the run whole; otherwise
 * they normally flush and write into the batcher's per-draw sheet. Those values wait there until
 * the next Add, which draws what is still pending and then applies the sheet. DrawNodes hands runs
 * to the nodes' callbacks, whole through runDraw or node by node.
 */
#include "Runtime/camera/DrawBatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderProgram.h"

namespace
{
struct DrawBatcherKeywords
{
    int32_t lodFadePercentage = ShaderKeywordRegistry::Intern("LOD_FADE_PERCENTAGE");
    int32_t lodFadeCrossfade = ShaderKeywordRegistry::Intern("LOD_FADE_CROSSFADE");
    int32_t instancingOn = ShaderKeywordRegistry::Intern("INSTANCING_ON");
    int32_t proceduralInstancingOn = ShaderKeywordRegistry::Intern("PROCEDURAL_INSTANCING_ON");
};

const DrawBatcherKeywords& BatcherKeywords()
{
    // Interned on first use and kept for the rest of the process, so only keywords whose numbers
    // stay valid that long belong in this struct. ProbeVolumeKeyword below looks its keyword up on
    // each call for that reason.
    static const DrawBatcherKeywords s_Keywords;
    return s_Keywords;
}

void SetKeyword(PassApplyContext& context, int32_t keyword, bool on)
{
    // The bit set is addressed with 0 to 255; a keyword numbered outside that range is ignored,
    // and its variant is then not selected.
    if (keyword < 0 || keyword >= 256)
        return;
    if (on)
        context.keywords.Set(keyword);
    else
        context.keywords.Reset(keyword);
}

struct DrawBatcherNames
{
    FastPropertyName lodFade{"velto_LODFade"};
    FastPropertyName worldTransformParams{"velto_WorldTransformParams"};
    FastPropertyName lightmapST{"velto_LightmapST"};
    FastPropertyName dynamicLightmapST{"velto_DynamicLightmapST"};
    FastPropertyName lightmapMatrix{"velto_LightmapMatrix"};
    // SHState::Apply writes constants[i] to sh[i], so this order must stay that of
    // GetShaderConstants' seven outputs.
    FastPropertyName sh[7] = {FastPropertyName("velto_SHAr"), FastPropertyName("velto_SHAg"),
                              FastPropertyName("velto_SHAb"), FastPropertyName("velto_SHBr"),
                              FastPropertyName("velto_SHBg"), FastPropertyName("velto_SHBb"),
                              FastPropertyName("velto_SHC")};
    FastPropertyName probesOcclusion{"velto_ProbesOcclusion"};
    // In this and the following two-element arrays, index 0 or 1 matches the entry of
    // ReflectionProbeData::probes that fills it.
    FastPropertyName specHDR[2] = {FastPropertyName("velto_SpecCube0_HDR"), FastPropertyName("velto_SpecCube1_HDR")};
    FastPropertyName specBoxMax[2] = {FastPropertyName("velto_SpecCube0_BoxMax"),
                                      FastPropertyName("velto_SpecCube1_BoxMax")};
    FastPropertyName specBoxMin[2] = {FastPropertyName("velto_SpecCube0_BoxMin"),
                                      FastPropertyName("velto_SpecCube1_BoxMin")};
    FastPropertyName specPosition[2] = {FastPropertyName("velto_SpecCube0_ProbePosition"),
                                        FastPropertyName("velto_SpecCube1_ProbePosition")};
    FastPropertyName specCube[2] = {FastPropertyName("velto_SpecCube0"), FastPropertyName("velto_SpecCube1")};
    FastPropertyName probeVolumeMin{"velto_ProbeVolumeMin"};
    FastPropertyName probeVolumeSizeInv{"velto_ProbeVolumeSizeInv"};
    FastPropertyName probeVolumeParams{"velto_ProbeVolumeParams"};
    FastPropertyName probeVolumeWorldToObject{"velto_ProbeVolumeWorldToObject"};
    FastPropertyName probeVolumeSH{"velto_ProbeVolumeSH"};
};

const DrawBatcherNames& BatcherNames()
{
    static const DrawBatcherNames s_Names;
    return s_Names;
}

// Tells whether two property blocks would give a draw the same values. Add uses it to decide if a
// node may share an instanced run.
bool SameSheetContents(const ShaderPropertySheet* a, const ShaderPropertySheet* b)
{
    // Also covers two null blocks, which count as the same.
    if (a == b)
        return true;
    // The cheap tests come first and reject most different blocks. Equal hashes alone do not prove
    // equality, so names, array sizes and bytes are still compared below. Equal data sizes also
    // keep the memcmp within both buffers.
    if (a == nullptr || b == nullptr || a->LayoutHash() != b->LayoutHash() || a->ContentHash() != b->ContentHash() ||
        a->PropertyCount() != b->PropertyCount() || a->DataSize() != b->DataSize())
        return false;
    for (int32_t i = 0; i < a->PropertyCount(); ++i)
        if (a->NameAt(i).index != b->NameAt(i).index || a->ArraySizeAt(i) != b->ArraySizeAt(i))
            return false;
    // Blocks without data are equal here without their data pointers being read.
    return a->DataSize() == 0 || std::memcmp(a->Data(), b->Data(), a->DataSize()) == 0;
}

uint32_t NodeBatchFlags(const RenderNode& node)
{
    // For example, a key word of 0x1203 gives flags 0x03: the node may join a run and may be drawn
    // instanced.
    return static_cast<uint32_t>(node.batchingKey[0]) & 0xFFu;
}
} // namespace

// ---- Draw states ----

bool ForwardLightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    // Lights are compared by address, not by content. The sh member takes no part in this
    // comparison; SHState tracks SH changes separately.
    if (a.mainLight != b.mainLight || a.lights != b.lights || a.perPixelLightCount != b.perPixelLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    if (std::fabs(a.fades[0] - b.fades[0]) > 1e-6f || std::fabs(a.fades[1] - b.fades[1]) > 1e-6f)
        return false;
    // Occlusion scales the light colours the draw's constants hold.
    if (std::fabs(a.mainOcclusion - b.mainOcclusion) > 1e-6f)
        return false;
    // Compares all eight slots, including those past the light counts, so unused slots should keep
    // their default of 1 or equal blocks will look different.
    for (size_t i = 0; i < a.occlusion.size(); ++i)
        if (std::fabs(a.occlusion[i] - b.occlusion[i]) > 1e-6f)
            return false;
    return true;
}

int32_t CompareDrawStateCore(const DrawState& next, const DrawState& previous)
{
    // The order of the tests decides which reason is reported when several things differ. The
    // shader pointer is not compared.
    if (next.material != previous.material)
        return 3;
    if (next.pass != previous.pass)
        return 4;
    if (next.perObject != previous.perObject)
    {
        // XOR leaves just the bits that differ. With 0x8001 against 0x0002 the result is 0x8003;
        // bit 15 is in it, so the answer is 5 although the subshader bits differ too. A change in
        // the subshader or LOD-fade bits alone gives 1.
        const int32_t changed = next.perObject ^ previous.perObject;
        if ((changed & kDrawStateOddNegativeScale) != 0)
            return 5;
        if ((changed & kDrawStateReceiveShadows) != 0)
            return 6;
        return 1;
    }
    if (next.lightmapIndices != previous.lightmapIndices)
        return 15;
    return 0;
}

int32_t CompareDrawStates(const DrawState& next, const DrawState& previous)
{
    const int32_t core = CompareDrawStateCore(next, previous);
    if (core != 0)
        return core;
    // Two missing blocks also answer 7, so states without light blocks do not compare equal here.
    if (next.lightBlock == nullptr || previous.lightBlock == nullptr ||
        !ForwardLightBlocksEqual(*next.lightBlock, *previous.lightBlock))
        return 7;
    return 0;
}

// ---- Batcher ----

DrawBatcher::DrawBatcher(void* scratch, RenderNodeQueue& nodes, bool dynamicBatching, bool instancingWanted,
                         bool graphicsJobs)
    : m_Properties(m_Lists->properties)
    , m_Pending(m_Lists->pending)
    , m_DynamicBatching(dynamicBatching)
    , m_GraphicsJobs(graphicsJobs)
    , m_Scratch(scratch)
    , m_Nodes(nodes)
{
    // m_Properties and m_Pending are references into the lists m_Lists borrows. Members are
    // initialised in declaration order, so m_Lists must stay declared before them.
    m_Device = CurrentGfxDevice();
    // The borrowed lists may still hold what the thread's previous batcher left, so both are
    // emptied before use.
    m_Properties.ClearValues();
    m_Properties.Init(m_Device);
    m_Pending.clear();
    // Settles once for the batcher's life whether instancing is possible; SetPass still asks the
    // material and the pass.
    m_Instancing = instancingWanted && IsInstancingSupported();
    m_Pending.reserve(128);
}

DrawBatcher::~DrawBatcher() = default;

int32_t DrawBatcher::SetPass(PassApplyContext& context, const SharedMaterialData* material, Shader* shader,
                             ShaderLab::RuntimePass* pass, int32_t, uint32_t nodeBatchFlags, bool severalPasses)
{
    // The pending run belongs to the pass applied before. It has to be drawn while m_PassResult,
    // m_Flags and the instancing layout still describe that pass.
    if (!m_Pending.empty())
        DrawPending();
    const bool instancing = m_Instancing && material != nullptr &&
                            (material->flags & SharedMaterialData::kInstancingVariants) != 0 && pass != nullptr &&
                            pass->m_HasInstancingVariant;
    // Replaces the instancing bit and the two node batch bits and leaves kFlagPropertiesFitLayout
    // as it was. Node flags 6 give (6 >> 1) & 3 = 3, stored as 12 in bits 2-3; with instancing on
    // that adds up to 13. CanAppendToBatch reads these bits back.
    m_Flags = (m_Flags & ~(kFlagInstancingForPass | (3u << kFlagNodeBatchShift))) |
              (instancing ? kFlagInstancingForPass : 0u) | (((nodeBatchFlags >> 1) & 3u) << kFlagNodeBatchShift);
    const DrawBatcherKeywords& k = BatcherKeywords();
    // The keywords must be settled before ApplyPass, which receives them in the context. When a
    // node has both instancing bits and the pass can be instanced, INSTANCING_ON wins and the
    // procedural keyword is cleared.
    if ((nodeBatchFlags & 2u) != 0 && instancing)
    {
        SetKeyword(context, k.instancingOn, true);
        SetKeyword(context, k.proceduralInstancingOn, false);
    }
    else
    {
        SetKeyword(context, k.instancingOn, false);
        SetKeyword(context, k.proceduralInstancingOn, (nodeBatchFlags & 4u) != 0);
    }
    // 0xFFFFFFFF marks a pass that could not be applied. It stays in place when material or pass
    // is null, and m_PassResult then becomes -1, which makes Add skip its nodes.
    uint32_t result = 0xFFFFFFFFu;
    ShaderLab::SubProgram* programs[kShaderStageCount] = {};
    if (material != nullptr && pass != nullptr)
        result = material->ApplyPass(context, shader, pass, nullptr, programs);
    m_PassResult = result == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(result);
    const bool instancingKeyword = k.instancingOn >= 0 && k.instancingOn < 256 && context.keywords.Test(k.instancingOn);
    if (m_PassResult == -1 || !instancingKeyword)
    {
        // The remembered inputs are cleared along with the layout. Otherwise a later pass with the
        // same programs would match them and skip the rebuild, leaving the layout empty.
        m_InstancingLayout.Reset();
        std::fill(std::begin(m_InstancingInputs), std::end(m_InstancingInputs), nullptr);
    }
    else
    {
        // The layout follows the programs the pass chose: only an instanced
        // variant declares the per-instance arrays; any other leaves the
        // layout empty and the run is drawn node by node.
        const GpuProgramParameters* inputs[6] = {};
        for (int32_t stage = 0; stage < 6 && stage < kShaderStageCount; ++stage)
            inputs[stage] = programs[stage] != nullptr ? &programs[stage]->GetParameters() : nullptr;
        // Compares the addresses of the parameter sets, so going back and forth between materials
        // that use the same programs does not rebuild the layout.
        if (!std::equal(std::begin(inputs), std::end(inputs), std::begin(m_InstancingInputs)))
        {
            m_InstancingLayout.Build(inputs);
            std::copy(std::begin(inputs), std::end(inputs), std::begin(m_InstancingInputs));
        }
        // Set outside the rebuild test because another material can use the same programs with
        // different property values.
        m_InstancingLayout.defaults = material->properties;
    }
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    m_DisableBatching = runtime != nullptr ? runtime->m_BatchingMode : 0;
    // Packs what Add and DrawNodes need: bit 0 is bit 0 of the channel mask, bit 1 says the object
    // draws several passes, bits 2-3 hold the batching mode. A mask of 7 with several passes and
    // mode 1 gives 1 | 2 | 4 = 7.
    m_PassFlags = (m_PassResult != -1 ? (static_cast<uint32_t>(m_PassResult) & 1u) : 0u) | (severalPasses ? 2u : 0u) |
                  (static_cast<uint32_t>(m_DisableBatching & 3) << 2);
    return m_PassResult;
}

// Appends a node to the pending run, first drawing that run if the node cannot share it. Nodes
// that may not be batched are drawn at once, so drawing order stays the order of the calls.
void DrawBatcher::Add(uint32_t nodeIndex, uint32_t subMesh)
{
    if (m_PassResult == -1)
    {
        // Values meant for a pass that failed are dropped, so they do not carry over to the first
        // node of the next pass.
        m_Properties.ClearValues();
        return;
    }
    if (m_Properties.HasValues())
    {
        // Values meant for the pending run's successor: the run goes first.
        if (!m_Pending.empty())
            DrawPending();
        m_Properties.Apply();
    }
    const RenderNode& node = m_Nodes.GetNode(nodeIndex);
    // DrawNodes uses the first node's runDraw for the whole run, so a run must end where callbacks
    // or batching key change. The remembered values outlive the run: a matching node can start a
    // new run without passing through here.
    if (reinterpret_cast<const void*>(node.customRender) != m_CurrentCallbacks[0] ||
        reinterpret_cast<const void*>(node.drawCallbacks[1]) != m_CurrentCallbacks[1] ||
        reinterpret_cast<const void*>(node.runDraw) != m_CurrentRunDraw ||
        node.batchingKey[0] != m_CurrentBatchKey[0] || node.batchingKey[1] != m_CurrentBatchKey[1])
    {
        if (!m_Pending.empty())
            DrawPending();
        m_CurrentCallbacks[0] = reinterpret_cast<const void*>(node.customRender);
        m_CurrentCallbacks[1] = reinterpret_cast<const void*>(node.drawCallbacks[1]);
        m_CurrentRunDraw = reinterpret_cast<const void*>(node.runDraw);
        m_CurrentBatchKey[0] = node.batchingKey[0];
        m_CurrentBatchKey[1] = node.batchingKey[1];
    }
    if (!InstancingActive())
    {
        // A node is drawn alone when bit 0 of the pass's mask or of its own batch flags is clear,
        // when the shader's batching mode is 1, or when the mode is 2 and the node is fading
        // between LODs.
        const bool alone = (m_PassFlags & 1u) == 0 || (NodeBatchFlags(node) & 1u) == 0 || m_DisableBatching == 1 ||
                           (m_DisableBatching == 2 && node.lodFade != 0.0f);
        // Per-renderer properties are the node's own: a different key never
        // shares the run.
        if (!m_Pending.empty() && (alone || node.propertyKeys[0] != m_CurrentPropertyKey))
            DrawPending();
        m_CurrentPropertyKey = node.propertyKeys[0];
        if (alone)
        {
            // Drawn directly without entering m_Pending, which is already empty at this point, so
            // the next node starts a fresh run.
            const DrawBatchEntry entry{nodeIndex, subMesh};
            DrawNodes(&entry, 1, m_PassResult);
            return;
        }
    }
    else
    {
        // Values the instance arrays cannot carry (textures, plain values)
        // are the run's shared ones: its run draw applies the first node's
        // block, so a node joins only a run whose block holds the same.
        const auto* block = static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock);
        // Null means the node has no block or the instance arrays can carry its values. Such nodes
        // can mix in one run even when their values differ.
        const ShaderPropertySheet* shared =
            block != nullptr && !m_InstancingLayout.CanInstanceCustomProperties(*block) ? block : nullptr;
        if (!m_Pending.empty() && !SameSheetContents(shared, m_RunSharedBlock))
            DrawPending();
        // Only the node that starts a run sets the shared block; later ones are compared with it
        // and must not replace it.
        if (m_Pending.empty())
            m_RunSharedBlock = shared;
    }
    if (m_Pending.empty())
    {
        // The starting node's keys become the reference for CanAppendToBatch. In the instanced
        // case the fit flag starts out set and is worked out again once a node with another
        // instancing key is asked about.
        m_CurrentPropertyKey = node.propertyKeys[0];
        if (InstancingActive())
        {
            m_InstancingPropertyKey = node.propertyKeys[1];
            m_Flags |= kFlagPropertiesFitLayout;
        }
    }
    m_Pending.push_back({nodeIndex, subMesh});
}

// Draws one node right away with its own pass, outside any run. SetPass draws the pending run
// first, and the pass set here stays current afterwards, so the caller must call SetPass again
// before adding nodes meant for another one.
void DrawBatcher::DrawImmediate(PassApplyContext& context, const SharedMaterialData* material, Shader* shader,
                                ShaderLab::RuntimePass* pass, int32_t subShader, uint32_t nodeIndex, uint32_t subMesh,
                                bool previousPositions)
{
    SetKeyword(context, BatcherKeywords().instancingOn, false);
    // Batch flags of 0 switch both instancing keywords off, which empties the instancing layout.
    // DrawNodes then draws the node with its world matrix.
    const int32_t result = SetPass(context, material, shader, pass, subShader, 0, false);
    // Applied even when the pass failed. There is no Add on this path to do it, and the draw below
    // needs the values.
    m_Properties.Apply();
    if (result == -1)
        return;
    const RenderNode& node = m_Nodes.GetNode(nodeIndex);
    // A node without this callback falls through to the ordinary draw below.
    if (previousPositions && node.drawCallbacks[0] != nullptr)
    {
        SetWorldMatrixAndWinding(node.worldMatrix, node.transformType);
        node.drawCallbacks[0](m_Nodes, nodeIndex, static_cast<uint32_t>(result), subMesh);
        return;
    }
    const DrawBatchEntry entry{nodeIndex, subMesh};
    DrawNodes(&entry, 1, result);
}

void DrawBatcher::Flush(int32_t)
{
    // Counts the call even when nothing is pending. Runs that Add or SetPass draw go straight to
    // DrawPending and are not counted here.
    ++m_FlushCount;
    DrawPending();
}

void DrawBatcher::DrawPending()
{
    if (m_Pending.empty())
        return;
    // The callbacks get a pointer into m_Pending, so the list may be cleared only after they
    // return, and nothing may be added to this batcher while they run.
    DrawNodes(m_Pending.data(), static_cast<uint32_t>(m_Pending.size()), m_PassResult);
    m_Pending.clear();
}

void DrawBatcher::DrawNodes(const DrawBatchEntry* entries, uint32_t count, int32_t passResult)
{
    // A run's nodes share their renderer type's callbacks (Add breaks runs
    // where they change), so the first node's run draw speaks for all. An
    // instanced pass hands even a single node to it: the instanced program
    // reads its transform from the instance arrays.
    const bool instanced = InstancingActive();
    if (count > 1 || instanced)
    {
        const RenderNode& first = m_Nodes.GetNode(entries[0].node);
        if (first.runDraw != nullptr)
        {
            // Dynamic batching is refused when the object draws several passes, whatever the
            // batcher was set up with. A null layout tells the callback that the run is not
            // instanced.
            first.runDraw(m_Nodes, entries, count, static_cast<uint32_t>(passResult),
                          m_DynamicBatching && (m_PassFlags & 2u) == 0, instanced ? &m_InstancingLayout : nullptr);
            return;
        }
    }
    // Each node with its own world matrix; a run is its nodes in order.
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Nodes.GetNode(entries[i].node);
        if (node.customRender == nullptr)
            continue;
        // Must come before the callback, which is given no matrix. Skipped nodes leave the matrix
        // as it was.
        SetWorldMatrixAndWinding(node.worldMatrix, node.transformType);
        node.customRender(m_Nodes, entries[i].node, static_cast<uint32_t>(passResult), entries[i].subMesh);
    }
}

// Callers ask this before Add to learn whether SetPass is needed again. It is not a pure query: it
// stores the last instancing key it checked and whether that key's values fit.
int32_t CanAppendToBatch(DrawBatcher& batcher, const RenderNode& node, uint32_t nodeFlags)
{
    // Compares the node's instancing bits with those SetPass stored. A node with flags 3 gives 1;
    // if the pass was set with flags 1, the stored value is 0 and the answer is 1, instancing
    // differs.
    if (batcher.InstancingForPass() &&
        ((nodeFlags >> 1) & 3u) != ((batcher.m_Flags >> DrawBatcher::kFlagNodeBatchShift) & 3u))
        return 1;
    if (node.propertyKeys[0] == batcher.m_CurrentPropertyKey)
        return 0;
    if (!batcher.InstancingForPass())
        return 13;
    // The layout check runs only when the key changes; nodes with the same key reuse the flag from
    // the previous answer. This relies on equal keys meaning equally laid out properties.
    if (node.propertyKeys[1] != batcher.m_InstancingPropertyKey)
    {
        batcher.m_InstancingPropertyKey = node.propertyKeys[1];
        const auto* block = static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock);
        // Per-renderer values fit when the instance arrays can carry them.
        const bool fits = node.propertyKeys[1] == 0 ||
                          (block != nullptr && batcher.GetInstancingLayout().CanInstanceCustomProperties(*block));
        batcher.m_Flags = fits ? (batcher.m_Flags | DrawBatcher::kFlagPropertiesFitLayout)
                               : (batcher.m_Flags & ~DrawBatcher::kFlagPropertiesFitLayout);
    }
    return (batcher.m_Flags & DrawBatcher::kFlagPropertiesFitLayout) != 0 ? 0 : 14;
}

// ---- Per-draw state ----

void SetLODFadeKeywords(PassApplyContext& context, int32_t kind)
{
    const DrawBatcherKeywords& k = BatcherKeywords();
    // Both keywords are written on each call, so the one left by the previous node is cleared when
    // the sign changes.
    SetKeyword(context, k.lodFadePercentage, kind == -1);
    SetKeyword(context, k.lodFadeCrossfade, kind == 1);
}

namespace
{
void LODFadeVector(float value, float out[4])
{
    const float magnitude = std::fabs(value);
    // Rounds down to sixteenths and caps at the last one. A value of -0.3 gives 4.8, bucket 4 and
    // 0.25; a value of 1 gives 16, capped to 15, so 0.9375. The sign is lost here and reaches the
    // shader only through the keywords.
    const float bucket = std::fmin(std::floor(16.0f * magnitude), 15.0f);
    out[0] = magnitude;
    out[1] = bucket * 0.0625f;
    out[2] = 0.0f;
    out[3] = 0.0f;
}
} // namespace

void SetLODFade(DynamicPropertySheet& sheet, PassApplyContext& context, float value)
{
    float v[4];
    LODFadeVector(value, v);
    // Only fills the sheet and the keyword set, without drawing a pending run. The keywords take
    // effect with the next SetPass.
    sheet.SetBuiltinVector(BatcherNames().lodFade, v);
    SetLODFadeKeywords(context, value < 0.0f ? -1 : value > 0.0f ? 1 : 0);
}

void SetOddNegativeScale(DynamicPropertySheet& sheet, bool odd)
{
    // Only w carries information: -1 for an odd negative scale, which mirrors the object, and 1
    // otherwise.
    const float v[4] = {0.0f, 0.0f, 0.0f, odd ? -1.0f : 1.0f};
    sheet.SetBuiltinVector(BatcherNames().worldTransformParams, v);
}

void LODFadeState::Init(DrawBatcher& owner)
{
    batcher = &owner;
    last = 0.0f;
}

// Sets the fade vector for the next draws but leaves the LOD_FADE keywords alone; those go through
// SetLODFadeKeywords and a new SetPass.
void LODFadeState::Set(float value)
{
    if (batcher->InstancingActive() && batcher->GetInstancingLayout().hasLODFade)
    {
        // Each instance carries its own fade in the instance arrays: the run
        // goes on, only the device's value follows.
        const FastPropertyName name = BatcherNames().lodFade;
        GfxDevice* device = batcher->GetDevice();
        // The low 30 bits of the name give the slot among the built-in vectors. The tests below
        // keep the direct write inside that array.
        const uint32_t index = static_cast<uint32_t>(name.index) & 0x3FFFFFFFu;
        if (device != nullptr && name.IsBuiltin() && name.Tag() == 1 &&
            index < static_cast<uint32_t>(kBuiltinVectorCount))
        {
            float v[4];
            LODFadeVector(value, v);
            BuiltinVector4& out = device->GetBuiltinState().vectors[index];
            out.x = v[0];
            out.y = v[1];
            out.z = v[2];
            out.w = v[3];
        }
        // Remembered here too, so that a later call without instancing compares with the latest
        // fade.
        last = value;
        return;
    }
    const auto signClass = [](float x) { return x < 0.0f ? -1 : x > 0.0f ? 1 : 0; };
    bool unchanged = false;
    if (signClass(value) == signClass(last))
    {
        // Negative fades are compared almost exactly, positive ones by sixteenth: 0.30 and 0.31
        // give 4.8 and 4.96, both 4, so the run goes on; 0.32 gives 5.12 and breaks it. A change
        // of sign counts as a change at any size.
        if (value < 0.0f)
            unchanged = std::fabs(value - last) <= 1e-6f;
        else if (value > 0.0f)
            unchanged = std::floor(16.0f * value) == std::floor(16.0f * last);
        else
            unchanged = true;
    }
    // Leaves last untouched, so small steps are measured from the value set last and add up until
    // they count as a change.
    if (unchanged)
        return;
    batcher->Flush(0);
    float v[4];
    LODFadeVector(value, v);
    batcher->PerDrawProperties().SetBuiltinVector(BatcherNames().lodFade, v);
    last = value;
}

namespace
{
// "velto_LightmapMatrix": the vertex-lit light-mapped passes take the
// scale-offset as a texture matrix of their second texture coordinate;
// identity for unlightmapped or statically batched nodes.
void SetVertexLitLightmapMatrix(const RenderNode& node, DynamicPropertySheet& sheet)
{
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    // Indices 0xFFFE and 0xFFFF count as no lightmap. LightmapSTState::Apply makes the same test,
    // and the two must stay in step.
    const bool noLightmap = node.settings.lightmapIndex > 0xFFFD && node.settings.realtimeLightmapIndex > 0xFFFD;
    if (!noLightmap && node.settings.staticBatchSubMeshCount == 0)
    {
        const Vector4f& st = node.settings.lightmapScaleOffset;
        // Scale goes on the diagonal and offset in the fourth column. With (0.25, 0.25, 0.5, 0)
        // the coordinate (0.5, 0.5) becomes (0.625, 0.125).
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
    }
    sheet.SetBuiltinMatrix(BatcherNames().lightmapMatrix, matrix);
}
} // namespace

void LightmapSTState::Init(DrawBatcher& owner)
{
    batcher = &owner;
    // Makes the first Apply write its values, whatever the sheet holds.
    identitySet = false;
}

void LightmapSTState::Apply(const RenderNode& node)
{
    const DrawBatcherNames& names = BatcherNames();
    DynamicPropertySheet& sheet = batcher->PerDrawProperties();
    const bool noLightmap = node.settings.lightmapIndex > 0xFFFD && node.settings.realtimeLightmapIndex > 0xFFFD;
    if (noLightmap || node.settings.staticBatchSubMeshCount != 0)
    {
        // Consecutive nodes that need the identity share a run; only the first after a lightmapped
        // node breaks it.
        if (identitySet)
            return;
        batcher->Flush(0);
        const float identity[4] = {1, 1, 0, 0};
        sheet.SetBuiltinVector(names.lightmapST, identity);
        sheet.SetBuiltinVector(names.dynamicLightmapST, identity);
        SetVertexLitLightmapMatrix(node, sheet);
        identitySet = true;
        return;
    }
    // Lightmapped values are not compared with the previous ones, so each call that gets here ends
    // the pending run.
    batcher->Flush(0);
    const Vector4f& st = node.settings.lightmapScaleOffset;
    const Vector4f& dst = node.settings.realtimeLightmapScaleOffset;
    const float a[4] = {st.x, st.y, st.z, st.w};
    const float b[4] = {dst.x, dst.y, dst.z, dst.w};
    sheet.SetBuiltinVector(names.lightmapST, a);
    sheet.SetBuiltinVector(names.dynamicLightmapST, b);
    SetVertexLitLightmapMatrix(node, sheet);
    identitySet = false;
}

void SHState::Init(DrawBatcher& owner)
{
    batcher = &owner;
    std::memset(current, 0, sizeof(current));
    const float zero[4] = {0, 0, 0, 0};
    // Writes zeros so that the sheet agrees with the zeroed cache; SetIfChanged would otherwise
    // skip a first node whose coefficients are all zero.
    for (const FastPropertyName& name : BatcherNames().sh)
        owner.PerDrawProperties().SetBuiltinVector(name, zero);
}

bool SHState::SetIfChanged(const float sh[kProbeSHFloats])
{
    // A comparison of bits, not of numbers: 0.0 and -0.0 count as different, while a NaN with the
    // same bits counts as unchanged.
    if (std::memcmp(sh, current, sizeof(current)) == 0)
        return false;
    std::memcpy(current, sh, sizeof(current));
    Apply(sh);
    return true;
}

// Does not update current, so normal callers go through SetIfChanged; a direct call leaves the
// cache describing older coefficients.
void SHState::Apply(const float sh[kProbeSHFloats])
{
    batcher->Flush(16);
    SphericalHarmonicsL2 coefficients;
    // Relies on SphericalHarmonicsL2 storing its coefficients as consecutive floats in the order
    // of the sh array.
    std::memcpy(&coefficients, sh, sizeof(float) * kProbeSHFloats);
    Vector4f constants[7];
    coefficients.GetShaderConstants(constants);
    DynamicPropertySheet& sheet = batcher->PerDrawProperties();
    sheet.ReserveProperties(sheet.PropertyCount() + 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        const float v[4] = {constants[i].x, constants[i].y, constants[i].z, constants[i].w};
        sheet.SetBuiltinVector(BatcherNames().sh[i], v);
    }
}

void ReflectionProbeState::Init(DrawBatcher& owner)
{
    batcher = &owner;
    current = ReflectionProbeData();
    // Sends the default record so that the cache and the sheet agree from the start. Apply flushes
    // through batcher, which must therefore be set first.
    Apply(current);
}

bool ReflectionProbeState::SetIfChanged(const ReflectionProbeData& data)
{
    if (std::memcmp(&data, &current, sizeof(current)) == 0)
        return false;
    // Copies raw bytes rather than members so that any padding matches as well; the next memcmp of
    // the same record then finds it equal.
    std::memcpy(static_cast<void*>(&current), &data, sizeof(current));
    Apply(data);
    return true;
}

void ReflectionProbeState::Apply(const ReflectionProbeData& data)
{
    batcher->Flush(17);
    const DrawBatcherNames& names = BatcherNames();
    DynamicPropertySheet& sheet = batcher->PerDrawProperties();
    for (int32_t i = 0; i < 2; ++i)
    {
        const ReflectionProbeData::Probe& p = data.probes[i];
        const float hdr[4] = {p.hdrDecode.x, p.hdrDecode.y, p.hdrDecode.z, p.hdrDecode.w};
        // The box is stored as centre and half-size. Centre (0, 1, 0) with extent (5, 2, 5) gives
        // corners (5, 3, 5) and (-5, -1, -5).
        const Vector3f max = p.boxCenter + p.boxExtent;
        const Vector3f min = p.boxCenter - p.boxExtent;
        const float boxMax[4] = {max.x, max.y, max.z, 1.0f};
        // The blend between the two probes travels in w of the first probe's minimum corner; the
        // second probe's w is fixed at 1.
        const float boxMin[4] = {min.x, min.y, min.z, i == 0 ? data.blend : 1.0f};
        const float position[4] = {p.position.x, p.position.y, p.position.z, p.position.w};
        sheet.SetBuiltinVector(names.specHDR[i], hdr);
        sheet.SetBuiltinVector(names.specBoxMax[i], boxMax);
        sheet.SetBuiltinVector(names.specBoxMin[i], boxMin);
        sheet.SetBuiltinVector(names.specPosition[i], position);
        sheet.SetTextureByID(names.specCube[i], p.textureID, 4, 0);
    }
}

void InitProbeVolumeDefaults(ProbeVolumeData& data)
{
    data = ProbeVolumeData();
    // The record's own default texture ID is 0, so the default volume texture has to be filled in
    // separately.
    data.textureID = static_cast<int32_t>(GetDefaultTextureID(kTexDim3D));
}

ProbeVolumeData GetProbeVolumeData(const std::vector<ProbeVolumeData>& volumes, int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < volumes.size())
        return volumes[static_cast<size_t>(index)];
    ProbeVolumeData data;
    InitProbeVolumeDefaults(data);
    return data;
}

namespace
{
// Looked up each time: the keyword is not a built-in one, so its number
// lives only as long as the keyword registry that handed it out.
int32_t ProbeVolumeKeyword()
{
    return ShaderKeywordRegistry::Intern("LIGHT_PROBE_PROXY_VOLUME");
}
} // namespace

void ProbeVolumeState::Init(DrawBatcher& owner, KeywordBitSet& keywords)
{
    batcher = &owner;
    current = -1;
    const int32_t keyword = ProbeVolumeKeyword();
    // Clears the keyword to agree with current being -1. The caller must do this before the
    // SetPass that is to see it.
    if (keyword >= 0 && keyword < 256)
        keywords.Reset(keyword);
}

bool ProbeVolumeState::SetIfChanged(int32_t index, const std::vector<ProbeVolumeData>& volumes, KeywordBitSet& keywords)
{
    // An index the frame has no volume for draws as no volume.
    const int32_t wanted = index >= 0 && static_cast<size_t>(index) < volumes.size() ? index : -1;
    // Only the index is compared, so the volumes list must keep its contents while this state is
    // in use; new data under the same index would not be sent.
    if (wanted == current)
        return false;
    current = wanted;
    Apply(GetProbeVolumeData(volumes, wanted), wanted >= 0, keywords);
    return true;
}

void ProbeVolumeState::Apply(const ProbeVolumeData& data, bool hasVolume, KeywordBitSet& keywords)
{
    batcher->Flush(0);
    const DrawBatcherNames& names = BatcherNames();
    DynamicPropertySheet& sheet = batcher->PerDrawProperties();
    const Vector3f min = data.center - data.extent;
    const float minimum[4] = {min.x, min.y, min.z, 0.0f};
    float sizeInv[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const float squared = data.extent.x * data.extent.x + data.extent.y * data.extent.y + data.extent.z * data.extent.z;
    // An infinite extent, as in the default record, makes the sum infinite and keeps the inverse
    // size at 1. A volume with almost no size is left at 1 as well.
    if (hasVolume && squared > 1e-10f && std::isfinite(squared))
    {
        const float e[3] = {data.extent.x, data.extent.y, data.extent.z};
        for (int32_t axis = 0; axis < 3; ++axis)
            sizeInv[axis] = e[axis] != 0.0f ? 0.5f / e[axis] : 0.0f;
    }
    const float params[4] = {hasVolume ? 1.0f : 0.0f, data.localSpace ? 1.0f : 0.0f, data.scalar, 0.0f};
    sheet.SetBuiltinVector(names.probeVolumeMin, minimum);
    sheet.SetBuiltinVector(names.probeVolumeSizeInv, sizeInv);
    sheet.SetBuiltinVector(names.probeVolumeParams, params);
    sheet.SetBuiltinMatrix(names.probeVolumeWorldToObject, data.worldToVolume);
    sheet.SetTextureByID(names.probeVolumeSH, data.textureID, kTexDim3D, 0);
    const int32_t keyword = ProbeVolumeKeyword();
    if (keyword >= 0 && keyword < 256)
    {
        // The program follows this keyword only once the pass is set again, which is why
        // SetIfChanged reports the change.
        if (hasVolume)
            keywords.Set(keyword);
        else
            keywords.Reset(keyword);
    }
}

void ProbeOcclusionState::Init(DrawBatcher& owner)
{
    batcher = &owner;
    current[0] = current[1] = current[2] = current[3] = 1.0f;
}

bool ProbeOcclusionState::SetProbesOcclusionVector(const float value[4])
{
    float distance = 0.0f;
    for (int32_t i = 0; i < 4; ++i)
        distance += (value[i] - current[i]) * (value[i] - current[i]);
    // Squared distance to the value sent last: one channel moving by 0.00002 gives 4e-10 and is
    // sent, by 0.000005 gives 2.5e-11 and is not. The cache stays put on a skip, so slow drift is
    // sent once it adds up.
    if (distance <= 1e-10f)
        return false;
    std::memcpy(current, value, sizeof(current));
    batcher->Flush(0);
    batcher->PerDrawProperties().SetBuiltinVector(BatcherNames().probesOcclusion, value);
    return true;
}

void SetDrawProbeSH(SHState& state, const LightProbeSnapshot& snapshot, const ProbeCellRecord& record,
                    int32_t cachedProbe, bool probeLit)
{
    float sh[kProbeSHFloats];
    // probeLit is tested first, so a node that is not probe-lit gets the ambient SH even with a
    // cached probe. The cell record is read only for a probe-lit node without one.
    if (!probeLit)
        std::memcpy(sh, snapshot.ambientSH, sizeof(sh));
    else if (cachedProbe >= 0)
        GetProbeSH(snapshot, cachedProbe, sh);
    else
        InterpolateProbeSH(snapshot, record, sh);
    state.SetIfChanged(sh);
}

void SetDrawProbeOcclusion(ProbeOcclusionState& state, const LightProbeSnapshot& snapshot,
                           const ProbeCellRecord& record, int32_t cachedProbe, bool wanted)
{
    // Ones mean unoccluded and remain when the node does not want probe occlusion.
    float occlusion[4] = {1, 1, 1, 1};
    if (wanted)
    {
        if (cachedProbe >= 0)
            GetProbeOcclusion(snapshot, cachedProbe, occlusion);
        else
            InterpolateProbeOcclusion(snapshot, record, occlusion);
    }
    state.SetProbesOcclusionVector(occlusion);
}

void SetDefaultPerDrawValues(DrawBatcher& batcher, LightmapSTState& lightmapST)
{
    const float identity[4] = {1, 1, 0, 0};
    const float zero[4] = {0, 0, 0, 0};
    DynamicPropertySheet& sheet = batcher.PerDrawProperties();
    sheet.SetBuiltinVector(FastPropertyName("velto_LightmapST"), identity);
    sheet.SetBuiltinVector(FastPropertyName("velto_DynamicLightmapST"), identity);
    sheet.SetBuiltinVector(FastPropertyName("velto_LODFade"), zero);
    // Lets the first unlightmapped node join without a flush. Call this after
    // LightmapSTState::Init, which would clear the mark again.
    lightmapST.identitySet = true;
}
