/*
 * Works out, for one camera at a time, a state byte per bounding sphere (visible bit plus distance
 * band) and reports the bytes that changed. CullCullingGroupsForCamera copies the registered list,
 * cuts the spheres into range jobs, waits for them, and only then sends events for the groups that
 * target the camera. The jobs write m_States; dispatching compares it with m_PreviousStates and
 * copies over what it reports. Event receivers may unregister or destroy groups, so the list is
 * consulted again around the sends.
 */
#include "Runtime/lighting/CullingGroup.h"

#include <algorithm>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
CullingGroupEventSender s_Sender = nullptr;

enum CullingGroupMode : uint8_t
{
    kModeNothing = 0,
    kModeVisibility = 1,
    kModeBands = 2,
    kModeVisibilityAndBands = 3,
};
} // namespace

// Per-frame job data of one camera's culling-group run.
struct CullingGroupJobs
{
    struct Group
    {
        CullingGroup* group = nullptr;
        uint8_t mode = kModeNothing;
        Vector3f referencePoint;
    };
    struct Piece
    {
        int32_t first = 0;
        int32_t count = 0;
        int32_t group = 0;
    };
    std::vector<Group> groups;
    std::vector<Piece> pieces;
    std::vector<std::pair<size_t, size_t>> ranges; // pieces of each range
    // Borrowed from the caller, who has to keep the planes in place until the jobs have finished.
    const Plane* planes = nullptr;
    int32_t planeCount = 0;

    // Splits the registered groups' spheres into at most 256-sphere ranges
    // and submits one range job each after the dependency; sync stays empty
    // when there is nothing to cull. The job data must stay in place until
    // sync is waited for.
    void ScheduleCullingGroupJobs(const std::vector<CullingGroup*>& list, int32_t cameraInstanceID,
                                  JobSyncPoint dependency, JobSyncPoint& sync);
    static void CullingGroupRangeJob(void* data, uint32_t index);
    static void RunPiece(const CullingGroupJobs& jobs, const Piece& piece);
    // Bits 0-6 of the state: how many of the group's thresholds the sphere's
    // squared distance from the reference point (less its squared radius)
    // exceeds. The visible bit is kept.
    static uint8_t ComputeDistanceBands(const CullingGroup& group, const Vector3f& reference, const float* sphere,
                                        uint8_t state);
    // The visible bit of spheres [first, end): set when the sphere is inside
    // every culling plane, cleared otherwise.
    void TestCullingGroupVisibility(CullingGroup& group, int32_t first, int32_t end) const;
};

void CullingGroupJobs::ScheduleCullingGroupJobs(const std::vector<CullingGroup*>& list, int32_t cameraInstanceID,
                                                JobSyncPoint dependency, JobSyncPoint& sync)
{
    int32_t total = 0;
    for (CullingGroup* group : list)
    {
        uint8_t mode = !group->HasBands() ? kModeVisibility : kModeVisibilityAndBands;
        // A group aimed at another camera still gets its bands refreshed, but no plane tests: mode
        // 3 becomes 2. Without bands, 1 becomes 0 (kModeNothing).
        if (group->GetTargetCamera() != cameraInstanceID)
            mode &= kModeBands;
        // Resolved here, on the main thread: the jobs read only the point.
        Vector3f reference = group->m_ReferencePoint;
        if ((mode & kModeBands) != 0)
            if (const Transform* transform = ObjectCast<Transform>(ResolveInstanceID(group->m_ReferenceTransform)))
                reference = transform->GetPosition();
        groups.push_back({group, mode, reference});
        total += group->GetSphereCount();
    }
    if (total == 0)
        return;
    const int32_t rangeCount = static_cast<int32_t>(ChooseJobRangeCount(static_cast<uint64_t>(total), 256));
    // Rounded up so that the ranges together hold all spheres: 601 spheres in 3 ranges give (601 +
    // 2) / 3 = 201 per range, filled as 201, 201 and 199.
    const int32_t perRange = (total + rangeCount - 1) / rangeCount;
    // Pieces never cross a range's end; a group may span ranges.
    int32_t filled = 0;
    size_t rangeStart = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        int32_t first = 0;
        const int32_t count = groups[g].group->GetSphereCount();
        while (first < count)
        {
            // Takes what still fits in the open range. With 201 per range and groups of 150 and
            // 451 spheres, the pieces are 150 of the first group, then 51, 201 and 199 of the
            // second; the ranges cover pieces [0, 2), [2, 3) and [3, 4).
            const int32_t take = std::min(count - first, perRange - filled);
            pieces.push_back({first, take, static_cast<int32_t>(g)});
            first += take;
            filled += take;
            if (filled == perRange)
            {
                ranges.push_back({rangeStart, pieces.size()});
                rangeStart = pieces.size();
                filled = 0;
            }
        }
    }
    if (rangeStart < pieces.size())
        ranges.push_back({rangeStart, pieces.size()});
    // The jobs index groups, pieces and ranges through this pointer, so none of these vectors may
    // change from here until the wait.
    SubmitParallelJobAfter(sync, &CullingGroupJobs::CullingGroupRangeJob, this, static_cast<uint32_t>(ranges.size()),
                           dependency, nullptr, 0);
}

uint8_t CullingGroupJobs::ComputeDistanceBands(const CullingGroup& group, const Vector3f& reference,
                                               const float* sphere, uint8_t state)
{
    const Vector3f d = Vector3f(sphere[0], sphere[1], sphere[2]) - reference;
    // Compares squared values and needs no square root. At distance 7 with radius 2, u is 49 - 4 =
    // 45; thresholds 25 and 100 then give band 1. A value equal to a threshold stays in the nearer
    // band.
    const float u = Dot(d, d) - sphere[3] * sphere[3];
    int32_t band = 0;
    for (float threshold : group.m_Bands)
        band += u > threshold ? 1 : 0;
    return static_cast<uint8_t>((state & kCullingGroupVisible) | (band & kCullingGroupBandMask));
}

void CullingGroupJobs::TestCullingGroupVisibility(CullingGroup& group, int32_t first, int32_t end) const
{
    CullSpheresByPlanes(planes, planeCount, group.m_Spheres, first, end, group.m_States.data(), kCullingGroupVisible,
                        true);
}

void CullingGroupJobs::RunPiece(const CullingGroupJobs& jobs, const Piece& piece)
{
    const Group& entry = jobs.groups[static_cast<size_t>(piece.group)];
    CullingGroup& group = *entry.group;
    const int32_t bandCount = static_cast<int32_t>(group.m_Bands.size());
    const int32_t end = piece.first + piece.count;
    // Pieces of one group may run at the same time, which works because each touches only its own
    // state bytes.
    if ((entry.mode & kModeBands) != 0)
        for (int32_t i = piece.first; i < end; ++i)
        {
            uint8_t& state = group.m_States[static_cast<size_t>(i)];
            state = ComputeDistanceBands(group, entry.referencePoint, group.m_Spheres + 4 * i, state);
        }
    if ((entry.mode & kModeVisibility) != 0)
        jobs.TestCullingGroupVisibility(group, piece.first, end);
    for (int32_t i = piece.first; i < end; ++i)
    {
        uint8_t& state = group.m_States[static_cast<size_t>(i)];
        if (entry.mode == kModeNothing)
            state = static_cast<uint8_t>(state & ~kCullingGroupVisible);
        // Comes last because it needs the final band and visible bit. A band equal to the
        // threshold count lies past the last threshold: with two thresholds 0x82 becomes 0x02, so
        // the sphere keeps its band and loses its visibility.
        if (!group.m_KeepBeyondBands && (state & kCullingGroupBandMask) >= bandCount)
            state = static_cast<uint8_t>(state & ~kCullingGroupVisible);
    }
}

void CullingGroupJobs::CullingGroupRangeJob(void* data, uint32_t index)
{
    const auto& jobs = *static_cast<const CullingGroupJobs*>(data);
    const auto& range = jobs.ranges[index];
    for (size_t p = range.first; p < range.second; ++p)
        RunPiece(jobs, jobs.pieces[p]);
}

void SetCullingGroupEventSender(CullingGroupEventSender sender)
{
    s_Sender = sender;
}

std::vector<CullingGroup*>& GetCullingGroupList()
{
    static std::vector<CullingGroup*> list;
    return list;
}

CullingGroup::~CullingGroup()
{
    SetRegistered(false);
    ManagedHandle::Release(m_ScriptObject);
}

void CullingGroup::SetScriptObject(ManagedObjectPtr object)
{
    ManagedHandle::Release(m_ScriptObject);
    if (object != nullptr)
        ManagedHandle::Acquire(m_ScriptObject, object, kManagedHandleWeak);
}

void CullingGroup::SetRegistered(bool registered)
{
    std::vector<CullingGroup*>& list = GetCullingGroupList();
    // An index of -1 means unregistered, so repeating a call changes nothing and a group is never
    // listed twice.
    if (registered == (m_ListIndex >= 0))
        return;
    if (registered)
    {
        m_ListIndex = static_cast<int32_t>(list.size());
        list.push_back(this);
        return;
    }
    CullingGroup* last = list.back();
    // Removing A from A, B, C gives C, B, and C's index becomes 0. When this group is itself the
    // last, it is assigned to its own slot, so m_ListIndex may be set to -1 only after these
    // lines.
    list[static_cast<size_t>(m_ListIndex)] = last;
    last->m_ListIndex = m_ListIndex;
    list.pop_back();
    m_ListIndex = -1;
}

void CullingGroup::SetSpheres(const float* spheres, int32_t count)
{
    m_Spheres = spheres;
    m_SphereCount = spheres != nullptr ? std::max(count, 0) : 0;
    // Indices that survive keep their states, so new spheres are compared with what was last
    // reported for the same index. Added entries start at 0, invisible in band 0, and are not
    // reported while they stay that way.
    m_States.resize(static_cast<size_t>(m_SphereCount), 0);
    m_PreviousStates.resize(static_cast<size_t>(m_SphereCount), 0);
}

void CullingGroup::SendStateChanges(const CullingGroupStateChange* events, int32_t count)
{
    if (s_Sender != nullptr)
    {
        s_Sender(*this, events, count);
        return;
    }
    // The weak handle yields null once the script object has been collected. The changes are then
    // lost, since DispatchChanges has already marked them as reported.
    auto* target = static_cast<ScriptingObjectPtr>(m_ScriptObject.GetTarget());
    if (target == nullptr)
        return;
    // Events are sent on the main thread, where the cache may be built.
    const ScriptingClassCache* classes = ScriptingClassCacheInstance();
    if (classes == nullptr || !classes->cullingGroupSendEvents)
        return;
    // The script side reads the records through the pointer during the call.
    void* records = const_cast<CullingGroupStateChange*>(events);
    ScriptCall call;
    call.InitStatic(classes->cullingGroupSendEvents.method);
    call.PushObject(target);
    call.PushStruct(&records);
    call.PushInt32(count);
    call.Run();
}

void CullingGroup::DispatchVisibleChanges()
{
    DispatchChanges(true);
}

void CullingGroup::DispatchRemainingChanges()
{
    DispatchChanges(false);
}

void CullingGroup::DispatchChanges(bool visibleOnly)
{
    std::vector<CullingGroupStateChange> events;
    for (int32_t i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t state = m_States[static_cast<size_t>(i)];
        uint8_t& previous = m_PreviousStates[static_cast<size_t>(i)];
        // The first pass leaves changed but invisible spheres for the second: 0x00 to 0x81 goes
        // out in the first, 0x81 to 0x01 in the second. Updating previous below keeps the second
        // pass from repeating the first.
        if ((visibleOnly && (state & kCullingGroupVisible) == 0) || state == previous)
            continue;
        CullingGroupStateChange change;
        change.index = i;
        change.previousState = previous;
        change.currentState = state;
        events.push_back(change);
        previous = state;
    }
    // Has to stay the last step: the receiver may destroy this group, so no member may be touched
    // after it returns.
    SendStateChanges(events.data(), static_cast<int32_t>(events.size()));
}

void CullCullingGroupsForCamera(const Plane* planes, int32_t planeCount, int32_t cameraInstanceID,
                                JobSyncPoint dependency)
{
    // A copy, because event receivers may change the registered list while the loop below walks
    // it.
    const std::vector<CullingGroup*> list = GetCullingGroupList();
    if (list.empty())
        return;
    CullingGroupJobs jobs;
    jobs.planes = planes;
    jobs.planeCount = planeCount;
    JobSyncPoint sync;
    jobs.ScheduleCullingGroupJobs(list, cameraInstanceID, dependency, sync);
    // The jobs read the local jobs object and the dispatch reads the states they write, so the
    // wait must precede both the events and the return.
    WaitJobSyncPoint(sync);
    // Groups may be removed by the calls: each is looked up again.
    for (CullingGroup* group : list)
    {
        std::vector<CullingGroup*>& live = GetCullingGroupList();
        // Only the pointer value is compared at first; a group destroyed by an earlier event is no
        // longer listed and is not dereferenced.
        if (std::find(live.begin(), live.end(), group) == live.end() || group->GetTargetCamera() != cameraInstanceID)
            continue;
        group->DispatchVisibleChanges();
        if (std::find(live.begin(), live.end(), group) != live.end())
            group->DispatchRemainingChanges();
    }
}

void DisposeCullingGroup(CullingGroup* group)
{
    delete group;
}

void DisposeCullingGroupFromFinalizer(CullingGroup* group)
{
    VELTO_LOG_ERROR("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This "
                    "will likely result in a crash.");
    delete group;
}
