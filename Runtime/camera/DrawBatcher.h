#pragma once
// DrawBatcher: the one way the render loops set passes, per-draw values and
// runs of nodes. Consecutive nodes that share a pass, draw callbacks and a
// batching key collect into a pending run; any per-draw state change (LOD
// fade, lightmap scale-offsets, SH lighting, reflection probes, proxy
// volumes, probe occlusion) draws the pending run first, and each state object sets its
// values only when they change.
// Node batch flags (low byte of a node's first batching key word): bit 0 the
// node may join a run, bit 1 it may be drawn instanced, bit 2 procedural
// instancing.
// A batcher and its state objects live on the stack of one draw job.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/core/Containers/ThreadScratch.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/ShaderKeywords.h"

class GfxDevice;
class GpuProgramParameters;
class RenderNodeQueue;
class Shader;
class SharedMaterialData;
struct PassApplyContext;
struct RenderNode;
namespace ShaderLab
{
class RuntimePass;
}

// The forward light block of one object: its SH lighting and the lights the
// lights module chose (none until that module lands).
struct ForwardLightBlock
{
    float sh[kProbeSHFloats] = {};
    const void* mainLight = nullptr;
    int32_t perPixelLightCount = 0;
    int32_t vertexLightCount = 0;
    float fades[2] = {1.0f, 1.0f};
    std::array<const void*, 8> lights = {};
    // The baked occlusion of the main light and of each listed light (1:
    // unoccluded), which scales its colour.
    float mainOcclusion = 1.0f;
    std::array<float, 8> occlusion = {1, 1, 1, 1, 1, 1, 1, 1};
};

// Per-object bits of a draw state: subshader index 0-14, odd negative scale
// 15, LOD-fade kind 16-17 (0 none, 1 positive, 3 negative), receives shadows 18.
enum DrawStateBits : int32_t
{
    kDrawStateSubShaderMask = 0x7FFF,
    kDrawStateOddNegativeScale = 1 << 15,
    kDrawStateLODFadeShift = 16,
    kDrawStateReceiveShadows = 1 << 18,
};

struct DrawState
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderLab::RuntimePass* pass = nullptr;
    int32_t perObject = 0;
    uint32_t lightmapIndices = 0;
    const ForwardLightBlock* lightBlock = nullptr;
};

// 0 when equal; else why not, first found: 3 material, 4 pass, 5 odd negative
// scale, 6 receives shadows, 1 other per-object bits, 15 lightmap indices.
int32_t CompareDrawStateCore(const DrawState& next, const DrawState& previous);
// The core's reason, else 7 when the light blocks differ (or either is
// missing), else 0.
int32_t CompareDrawStates(const DrawState& next, const DrawState& previous);
bool ForwardLightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b);

// A pending run's entry, as the nodes' run draw callback takes it.
using DrawBatchEntry = RenderNodeRunEntry;

class DrawBatcher
{
public:
    enum Flags : uint32_t
    {
        kFlagInstancingForPass = 1u << 0,
        kFlagNodeBatchShift = 2, // node batch flags bits 1-2 at bits 2-3
        kFlagPropertiesFitLayout = 1u << 4,
    };

    DrawBatcher(void* scratch, RenderNodeQueue& nodes, bool dynamicBatching, bool instancingWanted, bool graphicsJobs);
    ~DrawBatcher();
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Applies the pass with the material's keywords; answers the channel mask
    // the pass reads, -1 when it cannot be applied (then Add draws nothing).
    int32_t SetPass(PassApplyContext& context, const SharedMaterialData* material, Shader* shader,
                    ShaderLab::RuntimePass* pass, int32_t subShader, uint32_t nodeBatchFlags, bool severalPasses);
    void Add(uint32_t node, uint32_t subMesh);
    // previousPositions: the node draws with its previous frame's vertex
    // positions (its first draw callback), as motion vectors ask.
    void DrawImmediate(PassApplyContext& context, const SharedMaterialData* material, Shader* shader,
                       ShaderLab::RuntimePass* pass, int32_t subShader, uint32_t node, uint32_t subMesh,
                       bool previousPositions = false);
    // Draws the pending run; reason only labels why (16 SH, 17 reflection probes).
    void Flush(int32_t reason);
    void End() { Flush(0); }
    // A run of several nodes goes to their run draw callback when they have
    // one (dynamic batching allowed unless the object draws several passes);
    // otherwise, and for one node, each node is drawn with its world matrix.
    void DrawNodes(const DrawBatchEntry* entries, uint32_t count, int32_t passResult);

    DynamicPropertySheet& PerDrawProperties() { return m_Properties; }
    GfxDevice* GetDevice() const { return m_Device; }
    RenderNodeQueue& Nodes() { return m_Nodes; }
    size_t PendingCount() const { return m_Pending.size(); }
    // Pending runs drawn (counting empty ones): how often state changes broke runs.
    uint32_t FlushCount() const { return m_FlushCount; }
    int32_t PassResult() const { return m_PassResult; }
    bool InstancingForPass() const { return (m_Flags & kFlagInstancingForPass) != 0; }
    // Instancing is on for the pass and its program declares per-instance
    // arrays: runs go to their run draw with this layout.
    bool InstancingActive() const { return InstancingForPass() && m_InstancingLayout.maxInstances != 0; }
    const InstancingLayout& GetInstancingLayout() const { return m_InstancingLayout; }

    // Read by CanAppendToBatch.
    uint32_t m_Flags = kFlagPropertiesFitLayout;
    int32_t m_CurrentPropertyKey = 0;
    int32_t m_InstancingPropertyKey = 0;
    int32_t m_DisableBatching = 0;

private:
    void DrawPending();

    // The per-draw values and the pending run live in lists the thread
    // lends to each batcher in turn (batchers are scoped to one draw job),
    // so a frame's draws reuse the last frame's capacity.
    struct Lists
    {
        DynamicPropertySheet properties;
        std::vector<DrawBatchEntry> pending;
    };
    GfxDevice* m_Device = nullptr;
    ThreadScratch<Lists> m_Lists;
    DynamicPropertySheet& m_Properties;
    std::vector<DrawBatchEntry>& m_Pending;
    bool m_DynamicBatching = false;
    bool m_Instancing = false;
    // The per-instance layout of the last pass and the six parameter sets it
    // was built from (rebuilt only when they change).
    InstancingLayout m_InstancingLayout;
    const GpuProgramParameters* m_InstancingInputs[6] = {};
    // The instanced run's block of values the arrays cannot carry (null when
    // its nodes have none).
    const ShaderPropertySheet* m_RunSharedBlock = nullptr;
    // Kept as the caller gave them; the batcher reads neither yet.
    [[maybe_unused]] bool m_GraphicsJobs = false;
    [[maybe_unused]] void* m_Scratch = nullptr;
    RenderNodeQueue& m_Nodes;
    const void* m_CurrentCallbacks[2] = {nullptr, nullptr};
    const void* m_CurrentRunDraw = nullptr;
    int32_t m_CurrentBatchKey[2] = {0, 0};
    int32_t m_PassResult = -1;
    uint32_t m_PassFlags = 0;
    uint32_t m_FlushCount = 0;
};

// Whether the node may join the running batch without setting the pass
// again: 0 yes; 1 instancing differs; 13 other per-renderer properties
// without instancing; 14 the node's properties do not fit the instancing
// layout.
int32_t CanAppendToBatch(DrawBatcher& batcher, const RenderNode& node, uint32_t nodeFlags);

// ---- Per-draw state ----

// "velto_LODFade" = (|x|, q, 0, 0), q the 1/16 bucket; the LOD_FADE keywords
// by sign.
void SetLODFade(DynamicPropertySheet& sheet, PassApplyContext& context, float value);
// -1 LOD_FADE_PERCENTAGE, 1 LOD_FADE_CROSSFADE, else neither.
void SetLODFadeKeywords(PassApplyContext& context, int32_t kind);
void SetOddNegativeScale(DynamicPropertySheet& sheet, bool odd);

struct LODFadeState
{
    DrawBatcher* batcher = nullptr;
    float last = 0.0f;
    void Init(DrawBatcher& owner);
    void Set(float value);
};

struct LightmapSTState
{
    DrawBatcher* batcher = nullptr;
    bool identitySet = false;
    void Init(DrawBatcher& owner);
    void Apply(const RenderNode& node);
};

// A draw job's starting per-draw values: velto_LightmapST and
// velto_DynamicLightmapST (1, 1, 0, 0), velto_LODFade 0.
void SetDefaultPerDrawValues(DrawBatcher& batcher, LightmapSTState& lightmapST);

struct SHState
{
    DrawBatcher* batcher = nullptr;
    float current[kProbeSHFloats] = {};
    void Init(DrawBatcher& owner);
    // Sets the seven SH vectors when the coefficients differ bit for bit from
    // the last ones; answers whether it did.
    bool SetIfChanged(const float sh[kProbeSHFloats]);
    void Apply(const float sh[kProbeSHFloats]);
};

struct ReflectionProbeData
{
    struct Probe
    {
        Vector3f boxCenter;
        Vector3f boxExtent;
        int32_t textureID = 0;
        Vector4f hdrDecode = Vector4f(1, 1, 0, 0);
        Vector4f position;
    } probes[2];
    float blend = 1.0f;
};

struct ReflectionProbeState
{
    DrawBatcher* batcher = nullptr;
    ReflectionProbeData current;
    void Init(DrawBatcher& owner);
    // Compared byte for byte; answers whether anything was set.
    bool SetIfChanged(const ReflectionProbeData& data);
    void Apply(const ReflectionProbeData& data);
};

// What a draw reads of the light-probe proxy volume that lights it: the
// volume's "LPPV_SHCoefficients" texture, its box (centre and half-size, in
// the volume's space when localSpace) and its world-to-volume matrix. The
// default record (no volume) binds the default volume texture over an
// unbounded box.
struct ProbeVolumeData
{
    int32_t textureID = 0;
    float scalar = 1.0f;
    Vector3f center = Vector3f(0, 0, 0);
    Vector3f extent = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity());
    Matrix4x4f worldToVolume = Matrix4x4f().MakeIdentity();
    bool localSpace = true;
};

// Resets the record to the default (no volume): the default volume texture
// over an unbounded box, weight 1, identity matrix.
void InitProbeVolumeDefaults(ProbeVolumeData& data);
// The frame's volume of index, or the default record for -1 or an index the
// frame has no volume for.
ProbeVolumeData GetProbeVolumeData(const std::vector<ProbeVolumeData>& volumes, int32_t index);

// The proxy-volume constants and texture of the draw, with the keyword that
// makes lit passes sample the volume: set only when the node's volume index
// changes (the pending run is drawn first).
struct ProbeVolumeState
{
    DrawBatcher* batcher = nullptr;
    int32_t current = -1;
    void Init(DrawBatcher& owner, KeywordBitSet& keywords);
    // Answers whether the index differs from the current one (then the
    // draw's pass must be set again, its variant follows the keyword).
    bool SetIfChanged(int32_t index, const std::vector<ProbeVolumeData>& volumes, KeywordBitSet& keywords);
    void Apply(const ProbeVolumeData& data, bool hasVolume, KeywordBitSet& keywords);
};

// "velto_ProbesOcclusion": set only when it moved by more than 1e-10 squared.
struct ProbeOcclusionState
{
    DrawBatcher* batcher = nullptr;
    float current[4] = {1, 1, 1, 1};
    void Init(DrawBatcher& owner);
    bool SetProbesOcclusionVector(const float value[4]);
};

// The draw's SH: cached-probe node -> its probe, probe-lit node -> its cell,
// else the ambient SH.
void SetDrawProbeSH(SHState& state, const LightProbeSnapshot& snapshot, const ProbeCellRecord& record,
                    int32_t cachedProbe, bool probeLit);
void SetDrawProbeOcclusion(ProbeOcclusionState& state, const LightProbeSnapshot& snapshot,
                           const ProbeCellRecord& record, int32_t cachedProbe, bool wanted);
