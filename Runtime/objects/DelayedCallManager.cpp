/*
 * Keeps callbacks in a multimap sorted by due time and runs the due ones when Update is called
 * with a matching phase mask. CallDelayed stamps an entry with the pass counter, and Update uses
 * that stamp, the mode and the frame number to decide what has to wait. Update and ClearAll park
 * their next position in m_Cursor and EraseCall moves it on, so callbacks can cancel entries in
 * the middle of a walk. Delayed destruction is queued here like any other call and reaches the
 * actual destruction through a service slot.
 */
#include "Runtime/objects/DelayedCallManager.h"

#include <algorithm>

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, "DelayedCallManager", "", 98, kClassFlagsNone)

namespace
{
class NullDestroyObjectWithRulesService final : public IDestroyObjectWithRulesService
{
public:
    void DestroyObjectWithRules(Object* object, bool) override
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "DestroyDelayed: no object destruction is installed; %s (instance ID %d) was not destroyed",
                        object->GetName(), object->GetInstanceID());
    }
};
NullDestroyObjectWithRulesService s_NullDestroyObjectWithRules;
OwnerServiceSlot<IDestroyObjectWithRulesService> s_DestroyObjectWithRulesSlot("DestroyObjectWithRules",
                                                                              s_NullDestroyObjectWithRules);

// The result 0 has no further effect, because DestroyDelayed queues the call without a clean-up.
int32_t DestroyDelayedCallback(Object* object, void* /*userData*/)
{
    s_DestroyObjectWithRulesSlot.Get().DestroyObjectWithRules(object, false);
    return 0;
}
} // namespace

OwnerServiceSlot<IDestroyObjectWithRulesService>& DestroyObjectWithRulesServiceSlot()
{
    return s_DestroyObjectWithRulesSlot;
}

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , m_PassCounter(0)
{
    // The end position means that no walk is running; EraseCall then never finds the cursor on the
    // entry it erases.
    m_Cursor = m_Calls.end();
}

DelayedCallManager::~DelayedCallManager() = default;

template <typename TransferFunction>
void DelayedCallManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(DelayedCallManager)

void DelayedCallManager::CleanupBeforeDestroy()
{
    // The queue is cleared while the manager is still in the table, so callbacks and clean-ups
    // that look it up there still find it.
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, InstanceID objectID, void* userData,
                                     DelayedCallCleanup cleanUp, int32_t mode, float delay, float repeatRate)
{
    const GameTimeSource& clock = GetGameTimeSource();
    double baseTime;
    // With both phases allowed the earlier clock counts: fixed time 10.00, frame time 10.02 and
    // delay 0.5 give a due time of 10.50.
    if ((mode & kRunFixedStep) != 0 && (mode & kRunFrame) != 0)
        baseTime = std::min(clock.GetFixedTime(), clock.GetFrameTime());
    else if ((mode & kRunFixedStep) != 0)
        baseTime = clock.GetFixedTime();
    else if ((mode & kRunFrame) != 0)
        baseTime = clock.GetFrameTime();
    else
        baseTime = clock.GetActiveTime();

    DelayedCall call;
    call.time = static_cast<double>(delay) + baseTime;
    // Queued in frame 120 this stores 121, which Update holds back until the frame count reaches
    // 121; -1 passes that test in any frame.
    call.frame = (mode & kWaitForNextFrame) != 0 ? clock.GetFrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanUp = cleanUp;
    call.objectID = objectID;
    call.mode = mode;
    // Update raises the counter before it walks, so a call queued between passes has an older
    // stamp and may run in the next one, while a call queued by a running callback carries the
    // current stamp and waits.
    call.stamp = m_PassCounter;
    // A multimap inserts after every element with an equal key: first-in first-out.
    m_Calls.insert(std::make_pair(call.time, call));
}

DelayedCallManager::CallMap::iterator DelayedCallManager::EraseCall(CallMap::iterator it)
{
    if (m_Cursor == it)
        ++m_Cursor;
    return m_Calls.erase(it);
}

void DelayedCallManager::Update(int32_t modeMask)
{
    const GameTimeSource& clock = GetGameTimeSource();
    const double now = clock.GetActiveTime();
    const int32_t frame = clock.GetFrameCount();
    ++m_PassCounter;

    CallMap::iterator it = m_Calls.begin();
    // The map is sorted by due time, so the first entry later than now ends the pass.
    while (it != m_Calls.end() && it->second.time <= now)
    {
        m_Cursor = std::next(it);
        const DelayedCall& call = it->second;
        // A skipped call stays queued for a later pass. Mode 3, for example, meets mask 2 but not
        // mask 32.
        if ((call.mode & modeMask) == 0 || call.stamp == m_PassCounter || call.frame > frame)
        {
            it = m_Cursor;
            continue;
        }

        // Only objects in memory count; the lookup never loads, so a call for an
        // object that was unloaded or destroyed is dropped.
        Object* object = FindInstanceIDInMemory(call.objectID);
        if (object != nullptr && call.repeat)
        {
            // The next run is queued before the callback, so a callback that cancels its own call
            // removes this copy and ends the repetition. The due time advances from the old due
            // time, not from now: due 2.0 with rate 0.5 and run at 2.3 gives 2.5, so lateness does
            // not add up. No clean-up runs here, since the queued copy still uses the user data.
            DelayedCall next = call;
            next.time += next.repeatRate;
            if ((next.mode & kWaitForNextFrame) != 0)
                next.frame = frame + 1;
            m_Calls.insert(std::make_pair(next.time, next));
            EraseCall(it);
            next.callback(object, next.userData);
        }
        else if (object != nullptr)
        {
            // Erasing frees the entry that call refers to, so the callback works from a copy. With
            // the entry already gone, a cancel from inside the callback cannot find it and run its
            // clean-up a second time.
            const DelayedCall finished = call;
            EraseCall(it);
            const int32_t result = finished.callback(object, finished.userData);
            if (finished.cleanUp != nullptr && result == 1)
                finished.cleanUp(finished.userData);
        }
        else
        {
            // A repeating call also ends here once its object is gone, because nothing is queued
            // again.
            const DelayedCall dropped = call;
            EraseCall(it);
            if (dropped.cleanUp != nullptr)
                dropped.cleanUp(dropped.userData);
        }
        it = m_Cursor;
    }
    m_Cursor = m_Calls.end();
}

template <typename Predicate>
void DelayedCallManager::CancelMatching(Predicate predicate)
{
    CallMap::iterator it = m_Calls.begin();
    while (it != m_Calls.end())
    {
        if (!predicate(it->second))
        {
            ++it;
            continue;
        }
        const DelayedCall removed = it->second;
        it = EraseCall(it);
        // The clean-up may cancel further calls: carry on from a position the
        // erasures cannot invalidate.
        if (removed.cleanUp != nullptr)
        {
            const double time = removed.time;
            removed.cleanUp(removed.userData);
            // Restarting at the first entry with the same due time visits its equals again, so the
            // predicate may be asked twice about one call.
            it = m_Calls.lower_bound(time);
        }
    }
}

void DelayedCallManager::CancelCallDelayed(InstanceID objectID, DelayedCallback callback, DelayedCallMatch match,
                                           void* matchData)
{
    CancelMatching(
        [&](const DelayedCall& call)
        {
            return call.objectID == objectID && call.callback == callback &&
                   (match == nullptr || match(call.userData, matchData) != 0);
        });
}

void DelayedCallManager::CancelCallDelayedPair(InstanceID objectID, DelayedCallback callbackA,
                                               DelayedCallback callbackB)
{
    CancelMatching([&](const DelayedCall& call)
                   { return call.objectID == objectID && (call.callback == callbackA || call.callback == callbackB); });
}

bool DelayedCallManager::HasDelayedCall(InstanceID objectID, DelayedCallback callback, DelayedCallMatch match,
                                        void* matchData) const
{
    for (const auto& [time, call] : m_Calls)
    {
        (void)time;
        if (call.objectID != objectID || call.callback != callback)
            continue;
        if (match == nullptr || (match(call.userData, matchData) & 1) != 0)
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The run-on-clear callbacks may cancel calls: walk with the cursor, which
    // cancellation moves past a removed call.
    CallMap::iterator it = m_Calls.begin();
    while (it != m_Calls.end())
    {
        m_Cursor = std::next(it);
        // The callback may cancel this very call, which frees the entry, hence the copy. Its
        // clean-up then runs during the cancellation and not again below, since the entry has left
        // the map.
        const DelayedCall call = it->second;
        if ((call.mode & kRunOnClearAll) != 0)
        {
            if (Object* object = FindInstanceIDInMemory(call.objectID))
                call.callback(object, call.userData);
        }
        it = m_Cursor;
    }
    m_Cursor = m_Calls.end();

    // Take the queue out first, so clean-ups that cancel or queue calls do not
    // walk the map being emptied.
    CallMap calls;
    calls.swap(m_Calls);
    // After the swap the cursor must be set to the end of the map that m_Calls now holds.
    m_Cursor = m_Calls.end();
    for (const auto& [time, call] : calls)
    {
        (void)time;
        if (call.cleanUp != nullptr)
            call.cleanUp(call.userData);
    }
}

DelayedCallManager* DelayedCallManagerInstance()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kDelayedCallManagerSlot));
}

void DestroyDelayed(Object* object, float delay)
{
    DelayedCallManager* manager = DelayedCallManagerInstance();
    if (manager == nullptr)
    {
        EngineLog("DestroyDelayed: there is no delayed call manager; nothing was queued", 0, __FILE__, __LINE__,
                  kLogModeError);
        return;
    }
    // The call does not repeat, so whichever allowed phase comes first after the due time removes
    // it, and the object is destroyed once.
    manager->CallDelayed(&DestroyDelayedCallback, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
                         kRunFixedStep | kRunFrame | kRunOnClearAll, delay, 0.0f);
}
