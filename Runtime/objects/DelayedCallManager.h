#pragma once
// DelayedCallManager: runs callbacks bound to an object at a later time, in the
// phases of the frame their mode allows (script Invoke and InvokeRepeating,
// coroutine resumption, the deferred first call of a script component, delayed
// destruction).
//
// Rules:
// - Calls are ordered by due time; equal times run first-in first-out.
// - A call never runs in the update pass during which it was queued, and never
//   before its frame when it asked for the next frame.
// - A call whose object is gone (not in the ID map; nothing is loaded) is
//   dropped at its due time: its clean-up runs, its callback never does.
// - Callbacks may queue and cancel calls, including the one the running pass
//   looks at next: the pass's cursor lives in the manager and cancellation moves
//   it past the removed call first.
// - The times are the game clock's (GameTimeSource.h).
// - The stored form is the class alone: queued calls hold callbacks and live
//   objects, so none of them is ever written.
// Main thread only; no locks.
#include <cstdint>
#include <map>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/GameManager.h"

// The call itself: (object, user data) -> result. For a call that does not
// repeat, 1 lets the manager run the clean-up; any other result means the
// callback took the user data over.
using DelayedCallback = int32_t (*)(Object* object, void* userData);
// Releases the user data of a call that is dropped or finished.
using DelayedCallCleanup = void (*)(void* userData);
// (call's user data, match data) -> non-zero when the call matches.
using DelayedCallMatch = int32_t (*)(void* userData, void* matchData);

// Mode bits: the phases a call may run in, and options.
enum DelayedCallMode : int32_t
{
    kRunFixedStep = 1,     // the fixed-update step
    kRunFrame = 2,         // after the script updates and after the late updates
    kRunFrameStart = 4,    // before the fixed-update loop
    kWaitForNextFrame = 8, // not before the next frame (set at creation and each repeat)
    kAfterSceneLoad = 16,  // the post-load step at the end of a scene load
    kRunEndOfFrame = 32,   // the end-of-frame phase
    kRunOnClearAll = 64,   // one last run when the manager is cleared
};

// The object destruction with the engine's rules (components, children,
// restrictions), which delayed destruction needs: an owner service. Owner:
// Runtime/services (its object-destruction start-up). The null object destroys
// nothing and logs an error naming the object, on every call.
class IDestroyObjectWithRulesService
{
public:
    virtual void DestroyObjectWithRules(Object* object, bool skipRestrictionCheck) = 0;

protected:
    ~IDestroyObjectWithRulesService() = default;
};
OwnerServiceSlot<IDestroyObjectWithRulesService>& DestroyObjectWithRulesServiceSlot();

class DelayedCallManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    struct DelayedCall
    {
        double time;      // due time, in game-clock seconds
        int32_t frame;    // earliest frame; -1 for no frame condition
        float repeatRate; // added to time after each run of a repeating call
        bool repeat;      // repeatRate was non-zero at creation
        void* userData;
        DelayedCallback callback;
        DelayedCallCleanup cleanUp;
        InstanceID objectID;
        int32_t mode;
        int32_t stamp; // the pass counter at creation
    };

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Frees the queue without calling anything.
    ~DelayedCallManager() override;

    // Runs ClearAll, then leaves the manager table.
    void CleanupBeforeDestroy() override;

    // Queues a call due delay seconds after the base time: the fixed-step time
    // (mode bit 0), the frame time (bit 1), the smaller of the two (both), or
    // the active time (neither).
    void CallDelayed(DelayedCallback callback, InstanceID objectID, void* userData, DelayedCallCleanup cleanUp,
                     int32_t mode, float delay, float repeatRate);
    // One update pass over the calls that are due and whose mode meets the mask.
    virtual void Update(int32_t modeMask);

    // Removes the object's calls with that callback (and, with a match function,
    // whose user data match), running their clean-ups, never their callbacks.
    void CancelCallDelayed(InstanceID objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData);
    // Removes the object's calls whose callback is either one.
    void CancelCallDelayedPair(InstanceID objectID, DelayedCallback callbackA, DelayedCallback callbackB);
    bool HasDelayedCall(InstanceID objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const;
    // Runs the run-on-clear callbacks of present objects (in time order), then
    // every clean-up, and empties the queue.
    void ClearAll();

    size_t GetCallCount() const { return m_Calls.size(); }
    int32_t GetPassCounter() const { return m_PassCounter; }

private:
    using CallMap = std::multimap<double, DelayedCall, std::less<double>,
                                  StlAllocator<std::pair<const double, DelayedCall>, kMemManager>>;

    // Erases the call, first moving the cursor past it when it points there.
    CallMap::iterator EraseCall(CallMap::iterator it);
    template <typename Predicate>
    void CancelMatching(Predicate predicate);

    CallMap m_Calls;
    CallMap::iterator m_Cursor;
    int32_t m_PassCounter;
};

// The manager of table slot 8, or null.
DelayedCallManager* DelayedCallManagerInstance();

// Queues the destruction of the object (0 for a null object) after delay
// seconds, in the fixed-step and frame phases and when the manager is cleared.
// When it runs without an installed destruction rule it logs an error and
// destroys nothing.
void DestroyDelayed(Object* object, float delay);
