#pragma once
// The visible lights of one camera cull: the enabled lights gathered from the
// ActiveLightList, the local lights' spheres tested against the camera's
// culling planes in range jobs, each survivor's screen rectangle, and the
// CameraLightList records (main directional light first). The state lives in
// the culling output (CameraCullingOutput::visibleLights) and is the lights
// module's: it is released with the output.
//
// Threads: gathering, callbacks and record creation on the main thread; the
// range jobs only read the spheres, the planes and the records' snapshots;
// the merge runs as the final job, before the output's light sync point.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"
#include "Runtime/math/Plane.h"

class Camera;
struct CameraCullingOutput;

struct LightCullingInput
{
    Plane viewPlane;
    float farClip = 0.0f;
    bool shadowsPossible = false;
    uint32_t cullingMask = 0xFFFFFFFFu;
};

// Extra records that light-culling callbacks add (the particle module's
// lights): spot records first, then point records. Each record holds its
// own reference, given back when the next cull's callbacks run or with the
// state.
struct ExtraCameraLights
{
    std::vector<CameraLight> lights;
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    // Gives back the records' references and empties the list.
    void Release();
};

// Light-culling callbacks get this record as their header.
struct CameraVisibleLights
{
    ~CameraVisibleLights();
    // Gives back the gathered lights' references.
    void ReleaseGathered();

    CameraLightList list;
    ShadowCullingData shadowCulling;
    bool hasShadowCulling = false;
    LightCullingInput input;

    // Gathered lights: the directional ones are read on the main thread only;
    // each local one is held by a reference while the jobs read it.
    std::vector<SharedLightData*> directional;
    std::vector<SharedLightData*> local;
    std::vector<float> spheres; // 4 floats per local light
    std::vector<uint8_t> localShadows;
    ExtraCameraLights extra;
    // Where the merge put the extra records in the list (ascending).
    std::vector<int32_t> addedIndices;
    // The per-type counters the callbacks of the last cull counted their
    // records in (spot, point).
    int32_t callbackSlots[2] = {0, 0};

    // Job results.
    Plane planes[6];
    JobRange ranges[kMaxJobRanges];
    uint32_t rangeCount = 0;
    std::vector<int32_t> rangeVisible[kMaxJobRanges];
    std::vector<std::pair<int32_t, float>> rangeFaded[kMaxJobRanges];
    std::vector<float> rects;       // 8 floats per local light
    std::vector<uint8_t> rectMasks; // one per local light
    std::vector<int32_t> visible;
    std::vector<std::pair<int32_t, float>> faded;

    // Shadow-caster culling of the shadow-casting visible lights: record k
    // belongs to the list's light whose shadow slot is k. Records are kept
    // across culls and reused; the first shadowCasterCount are this cull's.
    std::vector<std::unique_ptr<ShadowCasterCullingRecord>> shadowCasters;
    int32_t shadowCasterCount = 0;
    // Waits for every record's caster jobs.
    void WaitShadowCasterJobs();
};

// After the visible lights are merged: gives every visible light that may
// cast shadows and has them a shadow slot and schedules its caster culling
// over the cull's renderer sources: the engine's own lights first, then the
// lights the light-culling callbacks added, whose casters must also touch
// their own volume. Nothing when shadows are off.
void ScheduleShadowCasterCulling(CameraVisibleLights& state, const SceneCullingParameters& parameters,
                                 bool shadowsEnabled);
// The caster culling record of a light's shadow slot (waited for), or null.
ShadowCasterCullingRecord* FindShadowCasterCulling(CameraVisibleLights& state, int32_t shadowSlot);

// The output's state, made on first use.
CameraVisibleLights& GetCameraVisibleLights(CameraCullingOutput& output);
// The output's light list, or null when it culled no lights.
const CameraLightList* FindCameraLightList(const CameraCullingOutput& output);

// Gathers the contributing enabled lights (directional, spot and point);
// an area light or an unknown type is skipped (unknown types logged).
void GatherCameraLights(CameraVisibleLights& state, uint32_t cameraCullingMask);
void AddDirectionalCameraLights(CameraVisibleLights& state);
void FillLightCullingInput(const ShadowCullingData& data, LightCullingInput& input);
// Gives back the previous cull's extra records, then calls every callback of
// the engine's light-culling list for spot and then point lights with
// (header: the state, the output, the camera, the type's int counter, the
// light type). A callback appends its records of that type (each with a
// reference of its own) to state.extra.lights and adds their number to the
// counter; the two counters become the extra list's spot and point counts.
// A callback that appends a record of another type or counts other than it
// appends breaks that contract: the round's records are then counted as they
// were appended, and those of another type dropped.
void RunExtraLightCallbacks(CameraVisibleLights& state, Camera& camera, CameraCullingOutput& output);
// Schedules the sphere tests of the local lights and the merge after them;
// the merge's sync point goes to sync. Nothing is scheduled for no local
// lights: the merge then runs at once.
void ScheduleLocalLightCulling(CameraVisibleLights& state, JobSyncPoint& sync, JobSyncPoint dependency);
void MergeCameraLights(CameraVisibleLights& state);

// Normalised screen rectangle(s) of a local light; answers the eye mask
// (bit 0 first eye, bit 1 second).
uint32_t ComputeLightScreenRect(const ShadowCullingData& data, const SharedLightData& light, float rects[2][4]);
void MakeLocalCameraLight(const LightCullingInput& input, const ShadowCullingData& data, SharedLightData& light,
                          const float sphere[4], const float rects[2][4], bool stereo, bool visible, float multiplier,
                          CameraLight& out);
