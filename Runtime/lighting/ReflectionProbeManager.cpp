/*
 * Keeps the registered reflection probes, refreshes realtime ones through job queues, and picks
 * the one or two probes that light a renderer. A frame's path starts in RenderDueProbes: due
 * probes get refresh requests, the culling arrays are rebuilt, and then queued jobs render, filter
 * and copy the cube maps. FinishRefresh writes the new texture into the probe's slot, and
 * BlendProbesForRenderer reads those slots to fill two entries and a weight. The state shared
 * between these steps is the probe list, the two job queues, the pool of render data, and
 * slotIndex, which ties a probe to its place in the culling arrays.
 */
#include "Runtime/lighting/ReflectionProbeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/ReflectionProbeRendering.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/transform/Transform.h"

namespace
{
ReflectionProbeManager* s_ReflectionProbeManager = nullptr;

// Without render settings the count is 1, which selects the single-bounce path in RenderFaces and
// one pass in RunJob.
int32_t ReflectionProbeBouncesOfActiveScene()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionBounces : 1;
}

int32_t s_ReflectionProbeRenderDepth = 0;
constexpr uint32_t kProbeObjectHideFlags = 61;

// ID 0 means no texture and is not looked up; an ID that resolves to another kind of object also
// gives null through the cast.
Texture* ResolveProbeTextureObject(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Texture>(ResolveInstanceID(instanceID)) : nullptr;
}

// The texture of instanceID, or (tookDefault set) the built-in black texture
// when it does not resolve; null only when neither exists.
const Texture* ResolveProbeTextureOrDefault(int32_t instanceID, bool& tookDefault)
{
    const Texture* texture = ResolveProbeTextureObject(instanceID);
    tookDefault = texture == nullptr;
    return texture != nullptr ? texture : GetBuiltinBlackTexture();
}

int32_t DefaultTextureID()
{
    const Texture2D* texture = GetBuiltinBlackTexture();
    return texture != nullptr ? texture->GetTextureID() : 0;
}

bool ProjectIsLinear()
{
    return QueryActiveColorSpace() == 1;
}

// A null texture is decoded as format 0 and colour space 0, so a missing texture still yields
// usable values for the given intensity. The texture's stored colour space counts only in a linear
// project; otherwise 0 is passed.
Vector4f DecodeOf(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetHDRDecodeValuesForIntensity(0, 0, QueryActiveColorSpace(), intensity);
    const int32_t colorSpace = ProjectIsLinear() ? texture->GetStoredColorSpace() : 0;
    return GetHDRDecodeValuesForIntensity(texture->GetLightmapFormat(), colorSpace, QueryActiveColorSpace(), intensity);
}

void LogProbeRecursion(const std::string& name)
{
    char message[512];
    std::snprintf(message, sizeof(message),
                  "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been "
                  "detected.",
                  name.c_str());
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

void LogProbeWarning(const char* format, int32_t value, const std::string& name)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, value, name.c_str());
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

// Boxes as min/max corners.
void ProbeBoxCorners(const ProbeBox& box, Vector3f& min, Vector3f& max)
{
    min = Vector3f(box.center.x - box.extent.x, box.center.y - box.extent.y, box.center.z - box.extent.z);
    max = Vector3f(box.center.x + box.extent.x, box.center.y + box.extent.y, box.center.z + box.extent.z);
}

// The comparisons include equality, so boxes that merely touch count as meeting.
// ProbeIntersectionVolume then gives such a pair its small minimum volume instead of zero.
bool ProbeBoxesMeet(const ProbeBox& a, const ProbeBox& b)
{
    Vector3f amin, amax, bmin, bmax;
    ProbeBoxCorners(a, amin, amax);
    ProbeBoxCorners(b, bmin, bmax);
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y && amin.z <= bmax.z &&
           bmin.z <= amax.z;
}

// Inside when none of the inner box's faces lies outside the outer's.
bool ProbeBoxInside(const ProbeBox& inner, const ProbeBox& outer)
{
    Vector3f imin, imax, omin, omax;
    ProbeBoxCorners(inner, imin, imax);
    ProbeBoxCorners(outer, omin, omax);
    return imin.x >= omin.x && imax.x <= omax.x && imin.y >= omin.y && imax.y <= omax.y && imin.z >= omin.z &&
           imax.z <= omax.z;
}

// Extends the box just far enough to contain the point, then converts back to centre and extent.
// On one axis, centre 0 and extent 1 grown by 3 spans -1 to 3, which gives centre 1 and extent 2.
// A point already inside changes nothing.
ProbeBox ProbeBoxGrownBy(const ProbeBox& box, const Vector3f& point)
{
    Vector3f min, max;
    ProbeBoxCorners(box, min, max);
    min = Vector3f(std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z));
    max = Vector3f(std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z));
    return ProbeBox{Vector3f(0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z)),
                    Vector3f(0.5f * (max.x - min.x), 0.5f * (max.y - min.y), 0.5f * (max.z - min.z))};
}

// One probe competing for a renderer. The default values stand for "no candidate": a volume of 0
// cannot come from ProbeIntersectionVolume, so the weight code tests volume > 0 to see whether a
// second probe exists.
struct ProbeCandidate
{
    int32_t slot = -1;
    float volume = 0.0f;
    int32_t importance = -1;
    ProbeBox box{};
};

class ReflectionProbesService final : public IReflectionProbesService
{
public:
    void RenderDueProbes() override
    {
        ReflectionProbeManager* manager = ReflectionProbeManager::Get();
        if (manager == nullptr)
            return;
        // The order matters. Requests come first so that their jobs can start in this same call,
        // and the culling arrays are rebuilt before the jobs run because FinishRefresh writes
        // through slotIndex, which must match the current arrays.
        manager->RefreshEveryFrameProbes();
        manager->UpdateCullingData();
        manager->ProcessJobs();
    }
};
ReflectionProbesService s_ReflectionProbesService;
} // namespace

// ---- Manager ----

void ReflectionProbeManager::Create()
{
    // Repeated calls keep the existing manager, along with its probes and queues.
    if (s_ReflectionProbeManager != nullptr)
        return;
    s_ReflectionProbeManager = new ReflectionProbeManager();
    s_ReflectionProbeManager->SetRenderer(&GetCameraReflectionProbeRenderer());
}

void ReflectionProbeManager::Destroy()
{
    if (s_ReflectionProbeManager == nullptr)
        return;
    // ReleaseRenderData deletes the free pool entries and keeps those a probe still holds, so the
    // loop after it deletes what is left before the manager itself goes.
    s_ReflectionProbeManager->ReleaseRenderData(true);
    for (ProbeRenderData* data : s_ReflectionProbeManager->m_RenderDataPool)
        delete data;
    delete s_ReflectionProbeManager;
    s_ReflectionProbeManager = nullptr;
    DestroyReflectionProbeCamera();
}

ReflectionProbeManager* ReflectionProbeManager::Get()
{
    return s_ReflectionProbeManager;
}

// Only stores the values. They reach renderers when the next UpdateCullingData computes the
// default blend from them.
void ReflectionProbeManager::SetDefaultReflection(int32_t cubemapInstanceID, float intensity)
{
    m_DefaultReflection = cubemapInstanceID;
    m_DefaultIntensity = intensity;
}

// The list holds plain pointers and does not own the probes, so a probe must be unregistered
// before it is destroyed. Registering the same probe twice leaves one entry.
void ReflectionProbeManager::RegisterProbe(ReflectionProbe& probe)
{
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

void ReflectionProbeManager::UnregisterProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // Queued work for the probe would point at a probe that may go away.
    auto forProbe = [&](const ProbeJob& job) { return job.probe == &probe; };
    m_ImmediateJobs.erase(std::remove_if(m_ImmediateJobs.begin(), m_ImmediateJobs.end(), forProbe),
                          m_ImmediateJobs.end());
    m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin(), m_TimeSlicedJobs.end(), forProbe),
                           m_TimeSlicedJobs.end());
    ReleaseProbeRenderData(probe);
    // With -1, SetProbeSlot ignores the probe and ResolveProbeAnchor no longer forces it. Its old
    // slot stays in the culling arrays until UpdateCullingData rebuilds them.
    probe.slotIndex = -1;
}

namespace
{
// Fallback used while no owner has registered a real service. Answering false keeps jobs of probes
// with refreshMode 0 in the waiting list of ProcessJobs; it is asked only when a GI module is
// present.
class NullRealtimeGIReadyService final : public IRealtimeGIReadyService
{
public:
    bool IsRealtimeGIReady() override
    {
        LogServiceSkippedOnce("ReflectionProbeManager: no RealtimeGIReady, probes waiting for GI stay waiting");
        return false;
    }
};
NullRealtimeGIReadyService s_NullRealtimeGIReady;
OwnerServiceSlot<IRealtimeGIReadyService> s_RealtimeGIReadySlot("RealtimeGIReady", s_NullRealtimeGIReady);
} // namespace

OwnerServiceSlot<IRealtimeGIReadyService>& RealtimeGIReadyServiceSlot()
{
    return s_RealtimeGIReadySlot;
}

// Compares addresses in a linear search, so the cost grows with the number of probes.
bool ReflectionProbeManager::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Starts a refresh by queueing jobs; nothing is rendered here. The return value is the frame
// number of the request, so two requests in one frame get the same number, and it is 0 without a
// time manager.
int32_t ReflectionProbeManager::RequestRender(ReflectionProbe& probe, int32_t timeSlicing, int32_t targetTexture,
                                              bool force)
{
    if (!IsRegistered(probe))
        EngineLog("Attempting to update a disabled Reflection Probe. Action will be ignored.", 0, __FILE__, __LINE__,
                  kLogModeWarning, probe.instanceID);
    // A refresh in progress is left alone unless forced. This lets RefreshEveryFrameProbes ask
    // every frame without restarting a time-sliced refresh that needs several frames; the caller
    // gets the ID of the running one.
    if (probe.pending && !force)
        return probe.renderID;
    probe.pending = false;
    // Drops render data from an earlier refresh before the target changes, because the pool entry
    // is chosen by the target's size and the old one may no longer fit.
    ReleaseProbeRenderData(probe);
    probe.targetTexture = targetTexture;
    probe.textureSet = false;
    probe.refreshing = true;
    if (timeSlicing == kProbeTimeSlicingNone)
    {
        ScheduleJob(kProbeJobCompleteRefresh, probe, 63);
    }
    else
    {
        // The mask has one bit per cube face: face 2 gives 4, and 63 sets all six. ProcessJobs
        // takes one time-sliced job per call, so individual faces need 6 + 1 + 1 = 8 calls, while
        // all faces at once need 3.
        if (timeSlicing == kProbeTimeSlicingIndividualFaces)
            for (uint32_t face = 0; face < 6; ++face)
                ScheduleJob(kProbeJobRenderFaces, probe, 1u << face);
        else
            ScheduleJob(kProbeJobRenderFaces, probe, 63);
        // The queue is first in, first out, so filtering must be queued after all faces and
        // finishing after filtering.
        ScheduleJob(kProbeJobFilter, probe, 63);
        ScheduleJob(kProbeJobFinish, probe, 63);
        probe.pending = true;
    }
    const TimeManager* time = TimeManagerInstance();
    probe.renderID = time != nullptr ? time->GetFrameCount() : 0;
    return probe.renderID;
}

void ReflectionProbeManager::ScheduleJob(int32_t kind, ReflectionProbe& probe, uint32_t mask)
{
    if (!IsRegistered(probe))
        return;
    // False while ProcessJobs runs. A request made from inside a probe's own rendering is dropped
    // with a warning instead of feeding the queue that is being worked on.
    if (!m_CanSchedule)
    {
        LogProbeRecursion(probe.name);
        return;
    }
    ProbeJob job{&probe, mask, kind};
    if (kind != kProbeJobCompleteRefresh)
    {
        m_TimeSlicedJobs.push_back(job);
        return;
    }
    // A complete refresh already covers all faces, so a second one for the same probe would only
    // repeat the work.
    for (const ProbeJob& queued : m_ImmediateJobs)
        if (queued.probe == &probe && queued.kind == kProbeJobCompleteRefresh)
            return;
    m_ImmediateJobs.push_back(job);
    probe.pending = true;
}

// Runs every immediate job that is ready, but at most one time-sliced job, which spreads that cost
// over frames. Returns true only when that one job was the finishing step; completed immediate
// refreshes do not affect the result.
bool ReflectionProbeManager::ProcessJobs()
{
    const QualitySettings* quality = GetQualitySettings();
    const int32_t realtime =
        quality != nullptr && !quality->m_QualitySettings.empty() && quality->GetCurrentLevel().realtimeReflectionProbes
            ? 1
            : 0;
    if (m_RealtimeProbesCache != realtime)
        m_RealtimeProbesCache = realtime;
    // When the quality level turns realtime probes off, the queues are left untouched, so the jobs
    // resume once the setting is back on.
    if (m_RealtimeProbesCache == 0)
        return false;
    m_CanSchedule = false;
    bool finished = false;
    // Without a GI runtime every system counts as converged.
    const bool giReady = ModuleRegistry::Enlighten() == nullptr || s_RealtimeGIReadySlot.Get().IsRealtimeGIReady();
    std::vector<ProbeJob> waiting;
    // A job may unregister probes: work on the list as it was.
    std::vector<ProbeJob> immediate;
    immediate.swap(m_ImmediateJobs);
    for (const ProbeJob& job : immediate)
    {
        // Only probes with refreshMode 0 wait for GI to converge. Their jobs are put back and
        // tried again on the next call.
        if (job.probe->refreshMode == 0 && !giReady)
        {
            waiting.push_back(job);
            continue;
        }
        if (IsRegistered(*job.probe))
            RunJob(job);
    }
    // Waiting jobs go in front of whatever is in the member list, so they keep their place in the
    // order.
    waiting.insert(waiting.end(), m_ImmediateJobs.begin(), m_ImmediateJobs.end());
    m_ImmediateJobs.swap(waiting);
    if (!m_TimeSlicedJobs.empty())
    {
        // The job is copied and removed before it runs, because running it may unregister the
        // probe, which erases entries from this same queue.
        const ProbeJob job = m_TimeSlicedJobs.front();
        m_TimeSlicedJobs.pop_front();
        if (IsRegistered(*job.probe))
        {
            RunJob(job);
            finished = job.kind == kProbeJobFinish;
        }
    }
    m_CanSchedule = true;
    return finished;
}

void ReflectionProbeManager::RefreshEveryFrameProbes()
{
    // Works on a copy so that a change to the probe list during a request cannot invalidate the
    // iteration.
    const std::vector<ReflectionProbe*> probes = m_Probes;
    for (ReflectionProbe* probe : probes)
        if (probe->mode == kReflectionProbeRealtime && probe->refreshMode == 1)
            RequestRender(*probe, probe->timeSlicingMode, 0, false);
}

void ReflectionProbeManager::RunJob(const ProbeJob& job)
{
    ReflectionProbe& probe = *job.probe;
    switch (job.kind)
    {
    case kProbeJobRenderFaces:
        RenderFaces(probe, job.faceMask);
        break;
    case kProbeJobFilter:
        if (m_Renderer != nullptr && probe.renderData != nullptr)
            m_Renderer->FilterProbeTexture(probe, *probe.renderData, false);
        break;
    case kProbeJobFinish:
        // The finishing job makes the second filter call, with the last argument true, and only
        // then copies the result out. The filter job before it passes false.
        if (m_Renderer != nullptr && probe.renderData != nullptr)
            m_Renderer->FilterProbeTexture(probe, *probe.renderData, true);
        FinishRefresh(probe);
        break;
    case kProbeJobCompleteRefresh:
    {
        const int32_t bounces = std::max(1, ReflectionProbeBouncesOfActiveScene());
        // Each bounce is a full render, filter and finish. FinishRefresh puts the new texture into
        // the slot, so with 3 bounces the second pass can already see the reflections of the
        // first. The probe is checked again each time because rendering may unregister it.
        for (int32_t i = 0; i < bounces && IsRegistered(probe); ++i)
        {
            // FinishRefresh handed the render data back after the previous bounce, so RenderFaces
            // fetches an entry from the pool again.
            RenderFaces(probe, 63);
            if (m_Renderer != nullptr && probe.renderData != nullptr)
            {
                m_Renderer->FilterProbeTexture(probe, *probe.renderData, false);
                m_Renderer->FilterProbeTexture(probe, *probe.renderData, true);
            }
            FinishRefresh(probe);
        }
        probe.pending = false;
        break;
    }
    default:
        break;
    }
}

void ReflectionProbeManager::RenderFaces(ReflectionProbe& probe, uint32_t mask)
{
    // The first face job takes the pool entry and later jobs of the same refresh reuse it, so all
    // faces end up in the same textures.
    if (probe.renderData == nullptr)
        probe.renderData = GetRenderData(probe);
    if (m_Renderer == nullptr)
    {
        static bool s_Logged = false;
        if (!s_Logged)
            EngineLog("ReflectionProbeManager: no cube-map probe renderer, realtime probe faces are not rendered", 0,
                      __FILE__, __LINE__, kLogModeWarning, probe.instanceID);
        s_Logged = true;
        return;
    }
    // Raises the render depth until the function returns, on either path, so code called during
    // the render can tell that it is drawing for a probe.
    ReflectionProbeRenderScope depth;
    if (ReflectionProbeBouncesOfActiveScene() <= 1)
    {
        // Probes must not see each other in a single-bounce refresh: every
        // slot shows the neutral texture while the faces render.
        for (ProbeSlot& slot : m_CullingData.slots)
        {
            slot.textureID = DefaultTextureID();
            slot.hdrDecode = GetHDRDecodeValuesForIntensity(0, 0, QueryActiveColorSpace(), 1.0f);
        }
        m_Renderer->RenderProbe(probe, *probe.renderData, mask);
        // Rebuilds the slots that were overwritten with the neutral texture. Without this,
        // renderers would go on seeing black reflections after the probe render.
        UpdateCullingData();
        return;
    }
    // With several bounces the slots stay as they are, so probes do show up in each other's faces.
    m_Renderer->RenderProbe(probe, *probe.renderData, mask);
}

void ReflectionProbeManager::FinishRefresh(ReflectionProbe& probe)
{
    // Nothing was rendered: the probe keeps showing what it showed.
    if (m_Renderer == nullptr)
    {
        probe.pending = false;
        probe.refreshing = false;
        ReleaseProbeRenderData(probe);
        return;
    }
    if (probe.renderData == nullptr)
        probe.renderData = GetRenderData(probe);
    // A target ID that no longer resolves counts as no target, and the probe's own texture is used
    // instead.
    int32_t target =
        probe.targetTexture != 0 && ResolveProbeTextureObject(probe.targetTexture) != nullptr ? probe.targetTexture : 0;
    if (target != 0)
    {
        // The given texture takes the render; the probe's own one is shown
        // no more.
        if (Object* own = probe.realtimeTexture != 0 ? ResolveInstanceID(probe.realtimeTexture) : nullptr)
            DestroyObject(own);
        probe.realtimeTexture = 0;
    }
    else
    {
        // The probe's own texture is created on the first finish and reused by later refreshes.
        if (probe.realtimeTexture == 0)
            probe.realtimeTexture = CreateProbeTexture(probe, true);
        target = probe.realtimeTexture;
    }
    if (m_Renderer != nullptr && probe.renderData != nullptr)
        m_Renderer->CopyToTarget(probe, *probe.renderData, target);
    // Must be set before SetProbeSlot, which asks GetProbeTexture for the texture; with the flag
    // still false it would get the baked one.
    probe.textureSet = true;
    probe.pending = false;
    const TimeManager* time = TimeManagerInstance();
    probe.lastRenderFrame = time != nullptr ? time->GetFrameCount() : 0;
    SetProbeSlot(*this, probe, probe.slotIndex);
    probe.refreshing = false;
    // Comes after the copy, because once the entry is marked free another probe may take it and
    // render over it.
    ReleaseProbeRenderData(probe);
}

// Returns the entry to the pool without destroying it, so its textures can serve the next refresh
// with matching settings. Does nothing harmful when the probe holds none.
void ReflectionProbeManager::ReleaseProbeRenderData(ReflectionProbe& probe)
{
    if (probe.renderData != nullptr)
        probe.renderData->free = true;
    probe.renderData = nullptr;
}

// Finds a free pool entry whose settings match, or creates a new one with two textures. The caller
// owns the entry until ReleaseProbeRenderData marks it free.
ProbeRenderData* ReflectionProbeManager::GetRenderData(ReflectionProbe& probe)
{
    struct
    {
        uint64_t device = 0;
        int32_t type;
        int32_t resolution;
        int32_t hdr;
        int32_t colorSpace;
        int32_t linearLDR;
    } key{};
    key.type = probe.type;
    const Texture* target = ResolveProbeTextureObject(probe.targetTexture);
    // A target texture's width takes priority over the probe's resolution, as in
    // CreateProbeTexture: a 256 wide target makes a probe set to 128 look for 256 wide data.
    key.resolution = target != nullptr ? target->GetDataWidth() : probe.resolution;
    key.hdr = probe.hdr ? 1 : 0;
    key.colorSpace = QueryActiveColorSpace();
    key.linearLDR = ProjectIsLinear() && !probe.hdr ? 1 : 0;
    Hash128 hash;
    SpookyHashV2(&key, sizeof(key), hash.hash1, hash.hash2);
    for (ProbeRenderData* data : m_RenderDataPool)
    {
        if (data->free && data->settingsHash == hash)
        {
            data->free = false;
            return data;
        }
    }
    auto* data = new ProbeRenderData();
    data->settingsHash = hash;
    data->faceTexture = CreateProbeTexture(probe, true);
    data->filteredTexture = CreateProbeTexture(probe, true);
    m_RenderDataPool.push_back(data);
    return data;
}

// Removes only free entries; those held by a probe stay in the pool because probe.renderData still
// points at them.
void ReflectionProbeManager::ReleaseRenderData(bool destroyTextures)
{
    std::vector<ProbeRenderData*> kept;
    for (ProbeRenderData* data : m_RenderDataPool)
    {
        if (!data->free)
        {
            kept.push_back(data);
            continue;
        }
        // Textures are destroyed only when the caller asks for it and the entry owns them;
        // otherwise just the record goes.
        if (destroyTextures && data->ownsTextures)
            for (int32_t id : {data->faceTexture, data->filteredTexture})
                if (Object* texture = ResolveInstanceID(id))
                    DestroyObject(texture);
        delete data;
    }
    m_RenderDataPool.swap(kept);
}

// ---- Culling data ----

void ReflectionProbeManager::UpdateCullingData()
{
    m_CullingData.bounds.clear();
    m_CullingData.slots.clear();
    m_CullingData.bounds.reserve(m_Probes.size());
    m_CullingData.slots.reserve(m_Probes.size());
    m_CullingData.defaultBlend = ComputeDefaultProbeBlend(*this);
    for (ReflectionProbe* probe : m_Probes)
    {
        // Probes that are not cubes get no entry, so slot numbers can differ from list positions:
        // for cube, other, cube the cubes get slots 0 and 1. The 0 given to the other probe is not
        // its own slot; SetProbeSlot and ResolveProbeAnchor both check the type before using it.
        if (probe->type != kReflectionProbeCube)
        {
            probe->slotIndex = 0;
            continue;
        }
        m_CullingData.bounds.emplace_back();
        m_CullingData.slots.emplace_back();
        SetProbeSlot(*this, *probe, static_cast<int32_t>(m_CullingData.slots.size()) - 1);
    }
}

// Writes the probe's current state into the manager's own arrays, both during a rebuild and when a
// single refresh finishes. A negative index, as an unregistered probe has, is ignored.
void SetProbeSlot(ReflectionProbeManager& manager, ReflectionProbe& probe, int32_t slotIndex)
{
    if (slotIndex < 0)
        return;
    probe.slotIndex = slotIndex;
    auto& data = const_cast<ProbeCullingData&>(manager.GetCullingData());
    if (probe.type != kReflectionProbeCube || static_cast<size_t>(slotIndex) >= data.slots.size())
        return;
    const Vector3f position = probe.GetPosition();
    // The absolute value keeps the extents non-negative, as the box tests require: a size of -4
    // gives an extent of 2. The offset is added to the position without rotation, so the box stays
    // aligned to the world axes.
    data.bounds[static_cast<size_t>(slotIndex)] = ProbeBox{
        Vector3f(position.x + probe.boxOffset.x, position.y + probe.boxOffset.y, position.z + probe.boxOffset.z),
        Vector3f(std::fabs(probe.boxSize.x) * 0.5f, std::fabs(probe.boxSize.y) * 0.5f,
                 std::fabs(probe.boxSize.z) * 0.5f)};
    ProbeSlot& slot = data.slots[static_cast<size_t>(slotIndex)];
    bool tookDefault = false;
    const Texture* texture = ResolveProbeTextureOrDefault(GetProbeTexture(probe), tookDefault);
    slot.textureID = texture != nullptr ? texture->GetTextureID() : 0;
    slot.hdrDecode = GetProbeHDRDecodeValues(probe);
    slot.boxOffset = probe.boxOffset;
    slot.blendDistance = probe.blendDistance;
    slot.localToWorld = probe.localToWorld;
    slot.importance = probe.importance;
    // 0 tells readers that the built-in black texture stands in. When tookDefault is false the
    // texture was resolved, so the pointer is not null here.
    slot.textureInstanceID = !tookDefault ? texture->GetInstanceID() : 0;
    slot.boxProjection = probe.boxProjection;
    slot.probeInstanceID = probe.instanceID;
}

// Both entries are the same, so the weight makes no difference until a probe replaces one of them.
// The infinite box covers every position.
RendererProbeBlend ComputeDefaultProbeBlend(const ReflectionProbeManager& manager)
{
    bool tookDefault = false;
    const Texture* reflection = ResolveProbeTextureOrDefault(manager.GetDefaultReflection(), tookDefault);
    ProbeBlendEntry entry;
    const float infinity = std::numeric_limits<float>::infinity();
    entry.boxCenter = Vector3f(0, 0, 0);
    entry.boxExtent = Vector3f(infinity, infinity, infinity);
    entry.textureID = reflection != nullptr ? reflection->GetTextureID() : 0;
    entry.hdrDecode = DecodeOf(tookDefault ? nullptr : reflection, manager.GetDefaultIntensity());
    entry.position = Vector3f(0, 0, 0);
    entry.boxProjection = 0.0f;
    RendererProbeBlend blend;
    blend.entries[0] = blend.entries[1] = entry;
    blend.weight = 0.0f;
    return blend;
}

// Decides which box and which forced probe go into BlendProbesForRenderer. An anchor that is a
// cube probe with a slot forces that probe; any other anchor moves the box centre to its position
// and keeps the renderer's extent. Without an anchor the renderer's box is used as it is.
void ResolveProbeAnchor(const Transform* anchor, const ReflectionProbe* anchorProbe, const ProbeBox& rendererBox,
                        ProbeBox& outBox, int16_t& forcedIndex, int16_t& forcedImportance)
{
    outBox = rendererBox;
    forcedIndex = -1;
    forcedImportance = -1;
    if (anchor == nullptr)
        return;
    if (anchorProbe != nullptr && anchorProbe->type == kReflectionProbeCube && anchorProbe->slotIndex >= 0)
    {
        forcedIndex = static_cast<int16_t>(anchorProbe->slotIndex);
        forcedImportance = static_cast<int16_t>(anchorProbe->importance);
        return;
    }
    outBox.center = anchor->GetPosition();
}

float ProbeIntersectionVolume(const ProbeBox& a, const ProbeBox& b)
{
    Vector3f amin, amax, bmin, bmax;
    ProbeBoxCorners(a, amin, amax);
    ProbeBoxCorners(b, bmin, bmax);
    const float dx = std::max(0.0f, std::min(amax.x, bmax.x) - std::max(amin.x, bmin.x));
    const float dy = std::max(0.0f, std::min(amax.y, bmax.y) - std::max(amin.y, bmin.y));
    const float dz = std::max(0.0f, std::min(amax.z, bmax.z) - std::max(amin.z, bmin.z));
    // The floor keeps the result above zero for flat or merely touching boxes, so later divisions
    // work and a real candidate stays distinct from a missing one.
    return std::max(dx * dy * dz, 1e-5f);
}

namespace
{

// The blend's candidate order: higher importance first, then (volumes that
// differ by more than the tolerance) the larger intersection, then the box
// nearer the renderer's centre.
bool CompareProbeCandidates(const ProbeCandidate& a, const ProbeCandidate& b, const Vector3f& rendererCenter)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float dv = a.volume - b.volume;
    // The tolerance applies to the squared difference, so volumes count as equal when they differ
    // by less than about 0.0032.
    if (dv * dv > 1e-5f)
        return a.volume > b.volume;
    auto distance = [&](const ProbeCandidate& c)
    {
        const float dx = c.box.center.x - rendererCenter.x, dy = c.box.center.y - rendererCenter.y,
                    dz = c.box.center.z - rendererCenter.z;
        return dx * dx + dy * dy + dz * dz;
    };
    return distance(a) < distance(b);
}

} // namespace

void BlendProbesForRenderer(const ProbeCullingData& data, const ProbeBox& rendererBox, int16_t forcedIndex,
                            int16_t forcedImportance, int32_t usage, RendererProbeBlend& out)
{
    // Full box volume from half sizes, hence the factor 8. The floor keeps a flat renderer, such
    // as a plane with one zero extent, from causing a division by zero below.
    const float volume = std::max(8.0f * rendererBox.extent.x * rendererBox.extent.y * rendererBox.extent.z, 1e-5f);
    // Starts from the default so that an entry without a probe keeps the default reflection: with
    // one candidate, entry 1 is still the default.
    out = data.defaultBlend;
    if (data.slots.empty())
        return;
    std::vector<ProbeCandidate> candidates;
    // A forced probe skips the search and is the only candidate. An index outside the current
    // slots falls back to the normal search.
    if (forcedIndex >= 0 && static_cast<size_t>(forcedIndex) < data.slots.size())
    {
        candidates.push_back({forcedIndex, 1.0f, forcedImportance, data.bounds[static_cast<size_t>(forcedIndex)]});
        usage = 3;
    }
    else
    {
        for (size_t i = 0; i < data.slots.size(); ++i)
        {
            if (!ProbeBoxesMeet(data.bounds[i], rendererBox))
                continue;
            candidates.push_back({static_cast<int32_t>(i), ProbeIntersectionVolume(data.bounds[i], rendererBox),
                                  data.slots[i].importance, data.bounds[i]});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const ProbeCandidate& a, const ProbeCandidate& b)
                         { return CompareProbeCandidates(a, b, rendererBox.center); });
    }
    if (candidates.empty())
        return;
    for (size_t k = 0; k < 2; ++k)
    {
        if (k >= candidates.size())
            continue;
        const size_t slotIndex = static_cast<size_t>(candidates[k].slot);
        const ProbeSlot& slot = data.slots[slotIndex];
        ProbeBlendEntry& entry = out.entries[k];
        entry.boxCenter = data.bounds[slotIndex].center;
        entry.boxExtent = data.bounds[slotIndex].extent;
        entry.textureID = slot.textureID;
        entry.hdrDecode = slot.hdrDecode;
        entry.position = slot.localToWorld.GetPosition();
        entry.boxProjection = slot.boxProjection ? 1.0f : 0.0f;
    }
    const ProbeCandidate& c0 = candidates[0];
    const ProbeCandidate c1 = candidates.size() > 1 ? candidates[1] : ProbeCandidate();
    float weight = 1.0f;
    // The weight is the share of entry 0. Usage 3 skips the volume rules and gives the first probe
    // everything.
    if (usage != 3)
    {
        // The more important probe takes the part of the renderer it covers and the other gets the
        // rest: covering 2 of a volume of 8 gives 0.25.
        if (c1.volume > 0.0f && c1.importance < c0.importance)
            weight = c0.volume / volume;
        else if (c1.volume > 0.0f && c1.importance == c0.importance)
        {
            // With equal importance, an inner box counts by its share of the renderer, whichever
            // entry it is. If neither contains the other, the overlaps are compared: 3 and 1 give
            // 3 / (3 + 1) = 0.75.
            if (ProbeBoxInside(c0.box, c1.box))
                weight = c0.volume / volume;
            else if (ProbeBoxInside(c1.box, c0.box))
                weight = 1.0f - c1.volume / volume;
            else
                weight = c0.volume / (c0.volume + c1.volume);
        }
        else if (c1.volume > 0.0f)
            weight = 1.0f - c1.volume / volume;
        else
            weight = usage == 2 ? std::clamp(c0.volume / volume, 0.0f, 1.0f) : 1.0f;
    }
    out.weight = weight;
    Vector3f rmin, rmax;
    ProbeBoxCorners(rendererBox, rmin, rmax);
    for (ProbeBlendEntry& entry : out.entries)
    {
        // Also skips the default entry, whose box is infinite: computing its centre from minus and
        // plus infinity would give NaN.
        if (entry.boxProjection <= 0.0f)
            continue;
        ProbeBox box{entry.boxCenter, entry.boxExtent};
        // Adding both corners of the renderer's box makes the projection box enclose the whole
        // renderer, so none of its points lie outside the box.
        box = ProbeBoxGrownBy(ProbeBoxGrownBy(box, rmin), rmax);
        entry.boxCenter = box.center;
        entry.boxExtent = box.extent;
    }
}

// ---- Probe textures ----

int32_t GetProbeTexture(const ReflectionProbe& probe)
{
    switch (probe.mode)
    {
    case kReflectionProbeCustom:
        return probe.customTexture;
    case kReflectionProbeRealtime:
        // For realtime probes the order is a target that still resolves, then the probe's own
        // texture once FinishRefresh has set textureSet, then the baked one. RequestRender clears
        // the flag, so the baked texture answers until the refresh finishes.
        if (probe.targetTexture != 0 && ResolveProbeTextureObject(probe.targetTexture) != nullptr)
            return probe.targetTexture;
        if (probe.realtimeTexture != 0 && probe.textureSet)
            return probe.realtimeTexture;
        return probe.bakedTexture;
    case kReflectionProbeBaked:
        return probe.bakedTexture;
    default:
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown probe mode: %d", probe.mode);
        EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, probe.instanceID);
        return 0;
    }
    }
}

Vector4f GetProbeHDRDecodeValues(const ReflectionProbe& probe)
{
    return DecodeOf(ResolveProbeTextureObject(GetProbeTexture(probe)), probe.intensity);
}

// Both limits are themselves allowed; only values beyond them are replaced, each time with a
// warning that names the probe.
int32_t ClampProbeResolution(const ReflectionProbe& probe, int32_t resolution)
{
    if (resolution < ReflectionProbeManager::kMinResolution)
    {
        LogProbeWarning("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                        "instead when baking the cubemap.",
                        ReflectionProbeManager::kMinResolution, probe.name);
        return ReflectionProbeManager::kMinResolution;
    }
    if (resolution > ReflectionProbeManager::kMaxResolution)
    {
        LogProbeWarning("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                        "instead when baking the cubemap.",
                        ReflectionProbeManager::kMaxResolution, probe.name);
        return ReflectionProbeManager::kMaxResolution;
    }
    return resolution;
}

// Creates a render texture and returns its instance ID, or 0 when the object cannot be made. The
// caller keeps the ID and is responsible for destroying the object.
int32_t CreateProbeTexture(const ReflectionProbe& probe, bool useMips)
{
    int32_t resolution = probe.resolution;
    if (const Texture* target = ResolveProbeTextureObject(probe.targetTexture))
    {
        resolution = target->GetDataWidth();
        // A render texture target also decides whether there are mips, overriding the argument, so
        // the probe's textures match it.
        if (const auto* targetRT = ObjectCast<RenderTexture>(const_cast<Texture*>(target)))
            useMips = (targetRT->GetSpec().flags & kMipMap) != 0;
    }
    resolution = ClampProbeResolution(probe, resolution);
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    texture->Reset();
    texture->SetHideFlags(kProbeObjectHideFlags);
    texture->SetName(probe.name.c_str());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(probe.hdr ? kRTFormatDefaultHDR : kRTFormatDefault);
    texture->SetDepthFormat(kRTDepthNone);
    texture->SetDimension(probe.type == kReflectionProbeCube ? 4 : 2);
    // sRGB conversion is used only in a linear project and only without HDR.
    texture->SetSRGB(ProjectIsLinear() && !probe.hdr);
    texture->SetMipMap(useMips);
    texture->SetGenerateMips(false);
    // Rough surfaces read the filtered mips between levels.
    texture->GetSettings().m_FilterMode = useMips ? 2 : 1;
    texture->GetSettings().m_Aniso = 0;
    texture->OnLoaded(4);
    // The size, format and mip settings must be in place before this call. Without a device the
    // object still exists and its ID is returned, but Create is not called.
    if (CurrentGfxDevice() != nullptr)
        texture->Create();
    return texture->GetInstanceID();
}

// ---- Render depth ----

int32_t GetReflectionProbeRenderDepth()
{
    return s_ReflectionProbeRenderDepth;
}

// The depth is a counter and not a flag, so nested probe renders stay marked until the outermost
// scope ends.
ReflectionProbeRenderScope::ReflectionProbeRenderScope()
{
    ++s_ReflectionProbeRenderDepth;
}

ReflectionProbeRenderScope::~ReflectionProbeRenderScope()
{
    --s_ReflectionProbeRenderDepth;
}

// The service object keeps no state and looks up the manager on each call, so it can be registered
// before Create; RenderDueProbes simply returns while there is no manager.
void RegisterReflectionProbesService()
{
    ReflectionProbesServiceSlot().Register(&s_ReflectionProbesService);
}

void UnregisterReflectionProbesService()
{
    ReflectionProbesServiceSlot().Unregister(&s_ReflectionProbesService);
}
