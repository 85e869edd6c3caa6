#pragma once
// ReflectionProbeManager: the one global owner of what reflective materials
// sample. It holds the scene's default reflection (handed over by the render
// settings), the registered reflection probes with a pool of the render
// textures their refreshes use, the queues that refresh realtime probes (a
// few faces per frame when time-sliced), and each frame's compact culling
// copy of the cube probes from which every renderer gets two reflection
// sources and a weight (BlendProbesForRenderer).
//
// No component of this engine registers probes yet: at run time the list is
// empty, nothing is refreshed and every renderer receives the default
// reflection. What a registered probe goes through is built so that such a
// component only registers, unregisters and requests renders.
//
// Main thread only. The can-schedule flag refuses refreshes that rendering a
// probe would itself request.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

class GameObject;
class RenderTexture;
class Transform;
struct ProbeRenderData;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeTimeSlicing : int32_t
{
    kProbeTimeSlicingAllFacesAtOnce = 0,
    kProbeTimeSlicingIndividualFaces = 1,
    kProbeTimeSlicingNone = 2,
};

enum ProbeJobKind : int32_t
{
    kProbeJobRenderFaces = 0,
    kProbeJobFilter = 1,
    kProbeJobFinish = 2,
    kProbeJobCompleteRefresh = 3,
};

inline Matrix4x4f ProbeIdentityMatrix()
{
    Matrix4x4f m;
    m.MakeIdentity();
    return m;
}

// What the manager reads and writes of a probe; the component that would own
// it keeps localToWorld in step with its transform.
struct ReflectionProbe
{
    GameObject* gameObject = nullptr;
    std::string name;
    int32_t instanceID = 0;
    int32_t type = kReflectionProbeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = 0; // 1 every frame
    int32_t timeSlicingMode = kProbeTimeSlicingAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    int32_t clearFlags = 1;
    uint32_t cullingMask = 0xFFFFFFFFu;
    ColorRGBAf backgroundColor = ColorRGBAf(0.19f, 0.3f, 0.47f, 0.0f);
    int32_t bakedTexture = 0; // instance IDs
    int32_t customTexture = 0;
    float intensity = 1.0f;
    float blendDistance = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    uint8_t renderFlags = 0;
    Matrix4x4f localToWorld = ProbeIdentityMatrix();

    // State the manager keeps.
    int32_t lastRenderFrame = -1;
    int32_t renderID = -1;
    int32_t slotIndex = -1;
    bool refreshing = false;
    bool pending = false;
    int32_t realtimeTexture = 0; // instance ID of the texture the probe owns
    ProbeRenderData* renderData = nullptr;
    int32_t targetTexture = 0;
    bool textureSet = false;

    Vector3f GetPosition() const { return localToWorld.GetPosition(); }
};

struct ProbeJob
{
    ReflectionProbe* probe = nullptr;
    uint32_t faceMask = 63;
    int32_t kind = kProbeJobRenderFaces;
};

struct ProbeRenderData
{
    Hash128 settingsHash;
    bool free = false;
    int32_t faceTexture = 0; // instance IDs of RenderTextures the entry owns
    int32_t filteredTexture = 0;
    bool ownsTextures = true;
};

struct ProbeBox
{
    Vector3f center;
    Vector3f extent;
};

// One cube probe of the frame's culling copy.
struct ProbeSlot
{
    int32_t textureID = 0;
    Vector4f hdrDecode;
    Vector3f boxOffset;
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld = ProbeIdentityMatrix();
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    bool boxProjection = false;
    int32_t probeInstanceID = 0;
};

struct ProbeBlendEntry
{
    Vector3f boxCenter;
    Vector3f boxExtent;
    int32_t textureID = 0;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection = 0.0f;
};

struct RendererProbeBlend
{
    ProbeBlendEntry entries[2];
    float weight = 0.0f; // of entry 0
};

struct ProbeCullingData
{
    std::vector<ProbeBox> bounds;
    std::vector<ProbeSlot> slots;
    RendererProbeBlend defaultBlend;
};

// What rendering a probe takes of the cameras: the faces of the mask into the
// face texture, the filtering into the second texture and the copy into the
// probe's target. The manager runs the jobs and is created with the camera
// renderer (ReflectionProbeRendering.h); tests may install another. With
// none, rendering logs once and leaves the textures as they are (the probe
// keeps showing its previous texture).
class IReflectionProbeRenderer
{
public:
    virtual void RenderProbe(ReflectionProbe& probe, ProbeRenderData& data, uint32_t faceMask) = 0;
    virtual void FilterProbeTexture(ReflectionProbe& probe, ProbeRenderData& data, bool second) = 0;
    virtual void CopyToTarget(ReflectionProbe& probe, ProbeRenderData& data, int32_t target) = 0;

protected:
    ~IReflectionProbeRenderer() = default;
};

// Whether the running real-time GI module's systems have converged (probes
// of refresh mode 0 wait for it): an owner service, asked only while a GI
// module runs. Owner: Runtime/GI (registered while its runtime is installed).
// The null object answers false, so with a GI module and no service GI never
// counts as ready (logged once).
class IRealtimeGIReadyService
{
public:
    virtual bool IsRealtimeGIReady() = 0;

protected:
    ~IRealtimeGIReadyService() = default;
};
OwnerServiceSlot<IRealtimeGIReadyService>& RealtimeGIReadyServiceSlot();

class ReflectionProbeManager
{
public:
    static constexpr int32_t kMinResolution = 16;
    static constexpr int32_t kMaxResolution = 2048;

    static void Create();
    static void Destroy();
    static ReflectionProbeManager* Get();

    void SetDefaultReflection(int32_t cubemapInstanceID, float intensity);
    int32_t GetDefaultReflection() const { return m_DefaultReflection; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }

    void RegisterProbe(ReflectionProbe& probe);
    void UnregisterProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    int32_t RequestRender(ReflectionProbe& probe, int32_t timeSlicing, int32_t targetTexture, bool force);
    void ScheduleJob(int32_t kind, ReflectionProbe& probe, uint32_t mask);
    // Answers whether a finish job ran.
    bool ProcessJobs();
    void RefreshEveryFrameProbes();
    size_t GetTimeSlicedJobCount() const { return m_TimeSlicedJobs.size(); }
    size_t GetImmediateJobCount() const { return m_ImmediateJobs.size(); }

    void UpdateCullingData();
    const ProbeCullingData& GetCullingData() const { return m_CullingData; }

    ProbeRenderData* GetRenderData(ReflectionProbe& probe);
    // Drops the free pool entries, destroying their textures when asked.
    void ReleaseRenderData(bool destroyTextures);
    size_t GetRenderDataPoolSize() const { return m_RenderDataPool.size(); }

    void SetRenderer(IReflectionProbeRenderer* renderer) { m_Renderer = renderer; }

private:
    void RunJob(const ProbeJob& job);
    void RenderFaces(ReflectionProbe& probe, uint32_t mask);
    void FinishRefresh(ReflectionProbe& probe);
    void ReleaseProbeRenderData(ReflectionProbe& probe);

    int32_t m_DefaultReflection = 0;
    float m_DefaultIntensity = 1.0f;
    std::vector<ReflectionProbe*> m_Probes;
    int32_t m_RealtimeProbesCache = -1;
    bool m_CanSchedule = true;
    std::vector<ProbeRenderData*> m_RenderDataPool;
    std::vector<ProbeJob> m_ImmediateJobs;
    std::deque<ProbeJob> m_TimeSlicedJobs;
    ProbeCullingData m_CullingData;
    IReflectionProbeRenderer* m_Renderer = nullptr;
};

// The probe's texture by mode (custom, realtime target or own texture, baked)
// as an instance ID; an unknown mode logs "Unknown probe mode: %d" and gives 0.
int32_t GetProbeTexture(const ReflectionProbe& probe);
Vector4f GetProbeHDRDecodeValues(const ReflectionProbe& probe);
// The resolution a probe's texture is made with: clamped to 16..2048, with a
// warning naming the probe when it is not.
int32_t ClampProbeResolution(const ReflectionProbe& probe, int32_t resolution);
// A render texture for the probe's refresh (hide flags 61, named like it);
// its instance ID.
int32_t CreateProbeTexture(const ReflectionProbe& probe, bool useMips);

void SetProbeSlot(ReflectionProbeManager& manager, ReflectionProbe& probe, int32_t slotIndex);
RendererProbeBlend ComputeDefaultProbeBlend(const ReflectionProbeManager& manager);
// anchorProbe: the registered cube probe on the anchor's game object, if any.
void ResolveProbeAnchor(const Transform* anchor, const ReflectionProbe* anchorProbe, const ProbeBox& rendererBox,
                        ProbeBox& outBox, int16_t& forcedIndex, int16_t& forcedImportance);
void BlendProbesForRenderer(const ProbeCullingData& data, const ProbeBox& rendererBox, int16_t forcedIndex,
                            int16_t forcedImportance, int32_t usage, RendererProbeBlend& out);
float ProbeIntersectionVolume(const ProbeBox& a, const ProbeBox& b);

// How deeply reflection probes are rendering now (0: none). The skybox leaves
// the sun's colour out of a probe's sky.
int32_t GetReflectionProbeRenderDepth();
class ReflectionProbeRenderScope
{
public:
    ReflectionProbeRenderScope();
    ~ReflectionProbeRenderScope();
    ReflectionProbeRenderScope(const ReflectionProbeRenderScope&) = delete;
    ReflectionProbeRenderScope& operator=(const ReflectionProbeRenderScope&) = delete;
};

// The "ReflectionProbes" service of the cameras (after the off-screen
// cameras: every-frame probes, culling data, jobs); RegisterLightingServices
// registers it.
void RegisterReflectionProbesService();
void UnregisterReflectionProbesService();
