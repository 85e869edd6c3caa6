#pragma once
// Culling groups: script-owned sets of bounding spheres whose visibility to
// one target camera and distance band (from a reference point) are worked
// out during every camera's culling, and whose changes are reported to
// script in one call for what became visible and one for the rest. All
// registered groups live in one global CullingGroupList.
//
// Threads: groups are registered, configured and their events sent on the
// main thread; range jobs write only the state bytes of their own spheres.
#include <cstdint>
#include <vector>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/ManagedHandle.h"
#include "Runtime/serialize/ObjectReference.h"

struct CullingGroupStateChange
{
    int32_t index = 0;
    uint8_t previousState = 0;
    uint8_t currentState = 0;
    uint8_t padding[2] = {0, 0};
};
static_assert(sizeof(CullingGroupStateChange) == 8, "one change is 8 bytes");

constexpr uint8_t kCullingGroupVisible = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;

class CullingGroup;
// Replaces the script call that hands a group's changes to script (the
// group's event method); the events are valid during the call only. Null:
// the script call, when the group has a script object and the script side
// its event method.
using CullingGroupEventSender = void (*)(CullingGroup& group, const CullingGroupStateChange* events, int32_t count);
void SetCullingGroupEventSender(CullingGroupEventSender sender);

class CullingGroup
{
public:
    CullingGroup() = default;
    // Unregisters and frees the script object's handle.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Registering appends the group to the list; unregistering moves the
    // list's last group into the freed slot.
    void SetRegistered(bool registered);
    int32_t GetListIndex() const { return m_ListIndex; }

    // Spheres are centre x, y, z and radius; the array stays the caller's.
    void SetSpheres(const float* spheres, int32_t count);
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // The point the bands are measured from when the reference transform
    // does not resolve.
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    // A Transform whose world position, while it resolves, replaces the
    // reference point; 0 = none.
    void SetReferenceTransform(InstanceID transform) { m_ReferenceTransform = transform; }
    // Squared-distance thresholds, ascending, one per band.
    void SetBandThresholds(const std::vector<float>& thresholds) { m_Bands = thresholds; }
    void SetKeepVisibilityBeyondBands(bool keep) { m_KeepBeyondBands = keep; }
    // The group's script-side object, passed to its event method. Held weakly:
    // the script object owns this group, so a strong handle would keep both
    // alive for ever.
    void SetScriptObject(ManagedObjectPtr object);
    ManagedObjectPtr GetScriptObject() const { return m_ScriptObject.GetTarget(); }

    int32_t GetSphereCount() const { return m_SphereCount; }
    bool HasBands() const { return !m_Bands.empty(); }
    uint8_t GetState(int32_t sphere) const { return m_States[static_cast<size_t>(sphere)]; }

    // Sends the spheres that are visible and changed, then every other
    // change; each call also when it has nothing.
    void DispatchVisibleChanges();
    void DispatchRemainingChanges();
    void SendStateChanges(const CullingGroupStateChange* events, int32_t count);

private:
    // The changed spheres (only the visible ones when asked), sent in one call.
    void DispatchChanges(bool visibleOnly);

    friend struct CullingGroupJobs;
    int32_t m_ListIndex = -1;
    int32_t m_TargetCamera = 0;
    const float* m_Spheres = nullptr;
    int32_t m_SphereCount = 0;
    std::vector<uint8_t> m_States;
    std::vector<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    InstanceID m_ReferenceTransform = 0;
    ManagedHandle m_ScriptObject;
    std::vector<float> m_Bands;
    bool m_KeepBeyondBands = true;
};

// The registered groups.
std::vector<CullingGroup*>& GetCullingGroupList();

// A camera's culling of every registered group: bands for every group (from
// its reference point), visibility against the planes for the groups that
// target this camera, then the events of those groups. Returns after the
// events were sent.
void CullCullingGroupsForCamera(const Plane* planes, int32_t planeCount, int32_t cameraInstanceID,
                                JobSyncPoint dependency);

// The script natives' disposal: destroys the native group.
void DisposeCullingGroup(CullingGroup* group);
// The finalizer's: reports the missing Dispose, then destroys the group.
void DisposeCullingGroupFromFinalizer(CullingGroup* group);
