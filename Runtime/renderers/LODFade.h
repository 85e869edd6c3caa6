#pragma once
// LOD groups: their records, the per-camera LOD selection and the fades it
// hands the culling (ComputeLODFade, the value one renderer of a group gets,
// lives with the culling, which gives it to the render nodes).
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/math/Vector3.h"

// ---- LOD selection ----
class Renderer;

// A LOD group: the 26 four-byte values its component stores, then the
// renderer queries' lists.
struct LODGroupRecord
{
    float referencePoint[3] = {};
    // Lower bound of LOD 0 when fading across the range.
    float rangeStart = 0.0f;
    // At or beyond it the group shows no LOD.
    float cullThreshold = 0.0f;
    int32_t lodCount = 0;
    // LOD i is used while the metric is below thresholds[i].
    float thresholds[8] = {};
    // > 0 a cross-fade band below the threshold; the bit patterns 0x80000000
    // fade across the range, 0x80000001 animate towards a finer LOD,
    // 0x80000003 animate both ways; anything else does not fade.
    float fades[8] = {};
    float unused[2] = {};
    // Not 0: the mask, nothing computed.
    int32_t forcedMask = 0;
    float unused2 = 0.0f;

    int32_t lodGroupIndex = 0;
    // Per level, the instance IDs of its renderers.
    dynamic_array<dynamic_array<int32_t>> levels;
    dynamic_array<Renderer*> renderers;
};

// The masks and fades of one camera, one entry per group.
struct CameraLODState
{
    int32_t cameraInstanceID = 0;
    double lastUpdate = 0.0;
    std::vector<uint8_t> masks;
    std::vector<float> fades;
};

struct LODCameraParameters
{
    bool orthographic = false;
    Vector3f position;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

struct LODResults
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int32_t groupCount = 0;
};

// The groups of one data set and the per-camera results. LOD bias and the
// maximum level come from the quality level (GetLODGlobalSettings). Main
// thread; results stay valid until the camera's next computation.
class LODDataSet
{
public:
    static constexpr float kCrossFadeTime = 0.5f;

    LODDataSet();

    std::vector<LODGroupRecord>& Groups() { return m_Groups; }
    // Results for the camera: recomputed unless its last computation was at
    // most a millisecond before now (ElapsedRealtime seconds).
    LODResults ComputeForCamera(const LODCameraParameters& parameters, int32_t cameraInstanceID, float deltaTime);
    LODResults ComputeForCameraAt(const LODCameraParameters& parameters, int32_t cameraInstanceID, float deltaTime,
                                  double now);
    // Drops the states of cameras not computed within the cross-fade time.
    void ExpireCameras();
    void ExpireCamerasAt(double now);
    void RemoveCamera(int32_t cameraInstanceID);
    size_t GetCameraCount() const { return m_Cameras.size(); }

private:
    std::vector<LODGroupRecord> m_Groups;
    std::vector<std::unique_ptr<CameraLODState>> m_Cameras;
};

// The global data set (index 0).
LODDataSet& GetLODDataSet();

// One group's mask and fade; mask and fade hold the previous results on entry.
void ComputeGroupLOD(const LODGroupRecord& group, int32_t startLevel, uint32_t startMask, float metric, float step,
                     uint8_t& mask, float& fade);
