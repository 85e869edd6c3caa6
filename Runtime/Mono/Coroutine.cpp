/*
 * Runs script enumerators as coroutines, one MoveNext per step. StartCoroutineFromEnumerator makes
 * a counted record, lists it under its behaviour and steps it at once. RunCoroutineStep passes
 * what the script yielded to HandleYieldedObject, which registers the resumption with the
 * delayed-call manager, another record, an async operation or a web request. Each such
 * registration holds one reference, so a record that nothing will resume drops to zero and is torn
 * down in ReleaseCoroutineReference. The stop functions cancel pending calls first, then unlink
 * the record. A script handle can keep a finished record allocated until ReleaseCoroutine.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/loading/AsyncOperation.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/platform/web/WWW.h"

#include "Platform/ambrel/Script.h"

// The script-side handle class (declared by the scripting interface, which
// this module may not include): named here only so that the native is
// registered under the exact signature its script-side declaration calls.
namespace VeltoEngine
{
class Coroutine;
}

namespace
{
// Frame passes from the next frame on: the resumption of null, WaitForSeconds
// and anything unrecognised.
constexpr int32_t kCoroutineNextFrameMode = kRunFrame | kWaitForNextFrame;

// Records allocated and not yet deleted: raised in StartCoroutineFromEnumerator, lowered in
// FreeCoroutineRecord. A finished record that a script handle still keeps is counted too.
int32_t s_LiveCoroutineRecords = 0;

int32_t CoroutineBehaviourID(const Coroutine* record)
{
    // StopCoroutine clears m_Behaviour, so a stopped record reports ID 0.
    return record->m_Behaviour != nullptr ? record->m_Behaviour->GetInstanceID() : 0;
}

// The byte offset of a named field of a script class, or -1.
int32_t CoroutineFieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = klass != nullptr ? FieldByName(klass, name) : nullptr;
    return field != nullptr ? FieldOffset(field) : -1;
}

template <typename T>
T* CoroutineFieldAddress(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    const int32_t offset = CoroutineFieldOffset(klass, name);
    // An offset of -1 means that the class or the field was not found. Callers get null and pick
    // their own fallback, such as 0 seconds for a WaitForSeconds without its field.
    if (object == nullptr || offset < 0)
        return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

void ReleaseCoroutineReference(Coroutine* record);
bool RunCoroutineStep(Coroutine* record);

void FreeCoroutineRecord(Coroutine* record)
{
    --s_LiveCoroutineRecords;
    delete record;
}

void CleanupCoroutineContinuation(void* userData)
{
    ReleaseCoroutineReference(static_cast<Coroutine*>(userData));
}

int32_t ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    // A stopped record has a null m_Behaviour, so a continuation that still arrives for it with a
    // live object steps nothing.
    if (object == record->m_Behaviour)
        RunCoroutineStep(record);
    else
        EngineLog("Coroutine continue failure", 0, "", 65, kLogModeError);
    return 1; // the manager runs the clean-up, which drops this continuation's reference
}

void ContinueCoroutineAfterOperation(Object* behaviour, void* userData)
{
    ContinueCoroutine(behaviour, userData);
}

// Registers the next step with the delayed-call manager; the pending call holds
// one reference.
void ScheduleCoroutine(Coroutine* record, int32_t mode, float delay)
{
    DelayedCallManager* manager = DelayedCallManagerInstance();
    if (manager == nullptr)
    {
        EngineLog("Coroutine: there is no delayed call manager; the coroutine cannot continue", 0, "", 0, kLogModeError,
                  CoroutineBehaviourID(record));
        // No reference is taken on this path, so the record is torn down once the callers of the
        // current step have dropped theirs.
        return;
    }
    ++record->m_RefCount;
    manager->CallDelayed(&ContinueCoroutine, CoroutineBehaviourID(record), record, &CleanupCoroutineContinuation, mode,
                         delay, 0.0f);
}

// Drops the record's hold on its awaited operation, clearing the operation's
// continuation when it is still this record's.
void DetachCoroutineOperation(Coroutine* record)
{
    AsyncOperation* operation = record->m_AsyncOperation;
    if (operation == nullptr)
        return;
    record->m_AsyncOperation = nullptr;
    if (operation->HasCoroutineCallback() && operation->GetCoroutineUserData() == record)
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    // Gives back the reference that WaitForOperation took with AddRef.
    operation->Release();
}

// Drops one reference; at zero it unlinks the record from its waiter, its awaited coroutine, its
// list and its operation, then lets go of the enumerator. It can delete the record, so a caller
// must not touch the record afterwards unless it knows that another reference or a script handle
// remains.
void ReleaseCoroutineReference(Coroutine* record)
{
    if (--record->m_RefCount > 0)
        return;
    record->m_Finished = 1;
    // A waiter is still set here only if the record ended without MoveNext returning false, for
    // example by being stopped or by throwing; RunCoroutineStep clears the link on a normal end.
    // The waiter is not stepped: it just loses the reference the link held, which may tear it down
    // in turn.
    if (Coroutine* waiter = record->m_Waiter)
    {
        record->m_Waiter = nullptr;
        if (waiter->m_Awaited == record)
        {
            waiter->m_Awaited = nullptr;
            waiter->m_IsWaiting = 0;
        }
        ReleaseCoroutineReference(waiter);
    }
    // Only the back link is cut. The link's reference was on the waiting side, so the awaited
    // record has none to give back and keeps running.
    if (Coroutine* awaited = record->m_Awaited)
    {
        record->m_Awaited = nullptr;
        if (awaited->m_Waiter == record)
        {
            awaited->m_Waiter = nullptr;
            awaited->m_IsWaiting = 0;
        }
    }
    record->m_ListNode.RemoveFromList();
    record->m_List = nullptr;
    DetachCoroutineOperation(record);
    ManagedHandle::Release(record->m_Enumerator);
    // With a script handle outstanding the memory stays, so that a later yield on the handle can
    // still read m_Finished; ReleaseCoroutine deletes it then.
    if (record->m_HasWrapper == 0)
        FreeCoroutineRecord(record);
}

void WaitForNestedCoroutine(Coroutine* record, ScriptingObjectPtr enumerator)
{
    Coroutine* nested = nullptr;
    // The nested record shares the behaviour and the list, so StopAllCoroutines reaches it as
    // well. It gets no method, so it cannot be stopped by name. When the start fails or its first
    // step throws, the outer coroutine gets no continuation and ends.
    if (!StartCoroutineFromEnumerator(record->m_Behaviour, *record->m_List, enumerator, nullptr, 0, &nested))
        return;
    // The nested coroutine already ended within its first step, so there is nothing to link to;
    // the outer one resumes on the next frame rather than at once.
    if (nested == nullptr)
    {
        ScheduleCoroutine(record, kCoroutineNextFrameMode, 0.0f);
        return;
    }
    // The awaited link holds a reference on the waiting coroutine.
    ++record->m_RefCount;
    nested->m_Waiter = record;
    record->m_Awaited = nested;
    nested->m_IsWaiting = 1;
    record->m_IsWaiting = 1;
}

void WaitForCoroutine(Coroutine* record, Coroutine* awaited)
{
    // A finished coroutine costs no frame: the waiting one is stepped again straight away,
    // recursively. A script that yields several finished handles in a row runs through them all in
    // one call.
    if (awaited == nullptr || awaited->m_Finished != 0)
    {
        RunCoroutineStep(record);
        return;
    }
    if (awaited->m_Waiter != nullptr)
    {
        EngineLog("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                  "for another coroutine!",
                  0, "", 417, kLogModeLog, CoroutineBehaviourID(record));
        return;
    }
    // The reference is taken on the waiting record, not on the awaited one. It is given back when
    // the awaited record ends or when the waiting one is stopped.
    ++record->m_RefCount;
    awaited->m_Waiter = record;
    record->m_Awaited = awaited;
    awaited->m_IsWaiting = 1;
    record->m_IsWaiting = 1;
}

void WaitForOperation(Coroutine* record, AsyncOperation* operation)
{
    // A finished operation gets no continuation; the coroutine goes on next frame.
    if (operation->IsDone())
    {
        ScheduleCoroutine(record, kCoroutineNextFrameMode, 0.0f);
        return;
    }
    if (operation->HasCoroutineCallback())
    {
        EngineLog("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                  "operation can only be yielded once.",
                  0, "", 457, kLogModeError, CoroutineBehaviourID(record));
        ScheduleCoroutine(record, kCoroutineNextFrameMode, 0.0f);
        return;
    }
    // The operation's continuation holds one reference on the record, the
    // record one on the operation.
    ++record->m_RefCount;
    operation->SetCoroutineCallback(&ContinueCoroutineAfterOperation, record->m_Behaviour, record,
                                    &CleanupCoroutineContinuation);
    // When the same operation is yielded again, the record already holds its reference and must
    // not take a second. For a different one, the old operation is detached first, which also
    // gives back its reference.
    if (record->m_AsyncOperation != operation)
    {
        DetachCoroutineOperation(record);
        operation->AddRef();
        record->m_AsyncOperation = operation;
    }
}

// Picks the resumption by the class of the yielded object; the first matching test wins, so their
// order matters. Whatever matches none of them, and a null, resumes on the next frame.
void HandleYieldedObject(Coroutine* record, ScriptingObjectPtr yielded)
{
    if (yielded == nullptr)
    {
        ScheduleCoroutine(record, kCoroutineNextFrameMode, 0.0f);
        return;
    }
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ScriptingClassPtr klass = scripting::ClassOf(yielded);
    if (cache->waitForSeconds != nullptr && IsSubclassOf(klass, cache->waitForSeconds))
    {
        const float* field = CoroutineFieldAddress<float>(yielded, cache->waitForSeconds, "m_Seconds");
        const float seconds = field != nullptr ? *field : 0.0f;
        // The error is only a report: the call is still scheduled with the NaN delay.
        if (std::isnan(seconds))
            EngineLog("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", 0,
                      "", 349, kLogModeError, CoroutineBehaviourID(record));
        ScheduleCoroutine(record, kCoroutineNextFrameMode, seconds);
        return;
    }
    if (cache->waitForFixedUpdate != nullptr && IsSubclassOf(klass, cache->waitForFixedUpdate))
    {
        // Unlike the frame waits, this mode does not carry kWaitForNextFrame.
        ScheduleCoroutine(record, kRunFixedStep, 0.0f);
        return;
    }
    if (cache->waitForEndOfFrame != nullptr && IsSubclassOf(klass, cache->waitForEndOfFrame))
    {
        ScheduleCoroutine(record, kRunEndOfFrame, -1.0f);
        return;
    }
    MonoManager* manager = MonoManagerInstance();
    ScriptingClassPtr enumeratorClass = manager != nullptr ? manager->GetCommonClasses().iEnumerator : nullptr;
    // Any yielded object that implements the enumerator interface is run as a nested coroutine,
    // even if its class would also match a test further down.
    if (enumeratorClass != nullptr && IsSubclassOf(klass, enumeratorClass))
    {
        WaitForNestedCoroutine(record, yielded);
        return;
    }
    if (cache->coroutine != nullptr && IsSubclassOf(klass, cache->coroutine))
    {
        WaitForCoroutine(record, CoroutineOfWrapper(yielded));
        return;
    }
    if (cache->www != nullptr && IsSubclassOf(klass, cache->www))
    {
        // A web request: polled every frame; the poll holds a reference on the
        // download and one on the record, and resumes the coroutine once the
        // download is done and the behaviour still lives.
        WWW** native = CoroutineFieldAddress<WWW*>(yielded, cache->www, "m_Ptr");
        if (native != nullptr && *native != nullptr)
        {
            ++record->m_RefCount;
            WWW::CallWhenDone(*native, &ContinueCoroutineAfterOperation, record->m_Behaviour, record,
                              &CleanupCoroutineContinuation);
        }
        return;
    }
    if (cache->asyncOperation != nullptr && IsSubclassOf(klass, cache->asyncOperation))
    {
        AsyncOperation** native =
            CoroutineFieldAddress<AsyncOperation*>(yielded, cache->asyncOperation, "m_NativeOperation");
        // An operation object without a native side falls through to the next-frame resumption at
        // the end.
        if (native != nullptr && *native != nullptr)
        {
            WaitForOperation(record, *native);
            return;
        }
    }
    ScheduleCoroutine(record, kCoroutineNextFrameMode, 0.0f);
}

// One step; false when the script threw.
bool RunCoroutineStep(Coroutine* record)
{
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    // Held across the script call, because the script may stop this very coroutine and so drop the
    // other references while the record is still in use here.
    ++record->m_RefCount;
    uint8_t moved = 0;
    void* movedAddress = &moved;
    ScriptCall step;
    // MoveNext goes through a static script helper that takes the enumerator and the address of
    // moved; the result comes back in that byte, where 0 means the enumerator has ended.
    step.InitStatic(cache->setupCoroutineInvokeMoveNext.method);
    step.PushObject(record->GetEnumerator());
    step.PushStruct(&movedAddress);
    step.SetInstanceID(CoroutineBehaviourID(record));
    ScriptingExceptionPtr exception = nullptr;
    step.Run(&exception);

    // The step may have stopped the coroutine; then this was the last reference.
    const bool last = record->m_RefCount <= 1;
    ReleaseCoroutineReference(record);
    if (last)
        return exception == nullptr;
    // After a throw nothing is scheduled, so the coroutine ends when its remaining references go.
    if (exception != nullptr)
        return false;

    if (moved == 0)
    {
        if (Coroutine* waiter = record->m_Waiter)
        {
            // Both links are cut before the waiter is stepped, since that step may start a new
            // wait and set m_Awaited again.
            record->m_Waiter = nullptr;
            waiter->m_Awaited = nullptr;
            waiter->m_IsWaiting = 0;
            record->m_IsWaiting = 0;
            if (waiter->m_Behaviour != nullptr)
            {
                // Set before the waiter runs: if it yields this coroutine's handle again,
                // WaitForCoroutine sees it as finished and does not link to a record that will
                // never step again.
                record->m_Finished = 1;
                RunCoroutineStep(waiter);
            }
            // The link's reference is dropped only after the step, which keeps the waiter alive
            // throughout it.
            ReleaseCoroutineReference(waiter);
        }
        return true;
    }
    // The script stopped this coroutine during MoveNext: its current object is not read and
    // nothing is scheduled.
    if (record->m_Behaviour == nullptr)
        return true;

    // Every step reads the current object: the common get_Current (a
    // reference result, no parameters) takes the bound call.
    ScriptingObjectPtr yielded = nullptr;
    if (const ScriptingBoundCall bound = BindScriptMethod(record->m_GetCurrent))
    {
        yielded = InvokeBoundScriptCall(bound, record->GetEnumerator(), CoroutineBehaviourID(record), &exception);
    }
    else
    {
        ScriptCall current;
        current.InitForObject(record->GetEnumerator(), record->m_GetCurrent);
        current.SetInstanceID(CoroutineBehaviourID(record));
        yielded = current.Run(&exception);
    }
    if (exception != nullptr)
        return false;
    HandleYieldedObject(record, yielded);
    return true;
}

// Stops the record: it leaves the behaviour, and the references that only its
// waits held go.
void StopCoroutine(Coroutine* record)
{
    // References held by pending delayed calls are not dropped here; callers cancel those calls
    // before they come here.
    record->m_ListNode.RemoveFromList();
    record->m_List = nullptr;
    record->m_Behaviour = nullptr;
    if (Coroutine* awaited = record->m_Awaited)
    {
        record->m_Awaited = nullptr;
        record->m_IsWaiting = 0;
        if (awaited->m_Waiter == record)
        {
            awaited->m_Waiter = nullptr;
            awaited->m_IsWaiting = 0;
        }
        // Gives back the reference of the awaited link. This may delete the record, so it comes
        // last.
        ReleaseCoroutineReference(record);
    }
    else if (record->m_AsyncOperation != nullptr && record->m_AsyncOperation->HasCoroutineCallback() &&
             record->m_AsyncOperation->GetCoroutineUserData() == record)
    {
        // The operation's continuation holds the remaining reference: clear it.
        record->m_AsyncOperation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        ReleaseCoroutineReference(record);
    }
}

int32_t MatchCoroutineOrAwaited(void* userData, void* matchData)
{
    // Also matches a pending call whose coroutine is waiting for the one being stopped.
    const Coroutine* record = static_cast<const Coroutine*>(userData);
    return record == matchData || record->m_Awaited == matchData ? 1 : 0;
}

bool CoroutineMethodNamed(const Coroutine* record, const char* name)
{
    // Nested coroutines and others started without a method have a null m_Method and match no
    // name.
    return record->m_Method != nullptr && std::strcmp(MethodName(record->m_Method), name) == 0;
}

int32_t MatchCoroutineMethodName(void* userData, void* matchData)
{
    return CoroutineMethodNamed(static_cast<const Coroutine*>(userData), static_cast<const char*>(matchData)) ? 1 : 0;
}

int32_t MatchCoroutineEnumerator(void* userData, void* matchData)
{
    const Coroutine* record = static_cast<const Coroutine*>(userData);
    if (record->GetEnumerator() == matchData)
        return 1;
    return record->m_Awaited != nullptr && record->m_Awaited->GetEnumerator() == matchData ? 1 : 0;
}

void CancelCoroutineContinuations(Object* behaviour, DelayedCallMatch match, void* matchData)
{
    if (DelayedCallManager* manager = DelayedCallManagerInstance())
        manager->CancelCallDelayed(behaviour->GetInstanceID(), &ContinueCoroutine, match, matchData);
}

Coroutine* FindCoroutine(CoroutineList& list, bool (*matches)(const Coroutine*, const void*), const void* data)
{
    // The list is circular with the behaviour's list object as its head, so the walk ends on
    // coming back to it. New records are inserted before the head, which makes the first match the
    // oldest.
    for (CoroutineList* node = list.GetNext(); node != nullptr && node != &list; node = node->GetNext())
    {
        if (matches(node->GetOwner(), data))
            return node->GetOwner();
    }
    return nullptr;
}

void ReleaseCoroutineNative(VeltoEngine::Coroutine* self)
{
    // The handle is a script object whose header starts it.
    ReleaseCoroutine(CoroutineOfWrapper(reinterpret_cast<ScriptingObjectPtr>(self)));
}
} // namespace

bool StartCoroutineFromEnumerator(Object* behaviour, CoroutineList& list, ScriptingObjectPtr enumerator,
                                  ScriptingMethodPtr method, uint32_t methodFlag, Coroutine** record)
{
    if (record != nullptr)
        *record = nullptr;
    MonoManager* manager = MonoManagerInstance();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr getCurrent = nullptr;
    // Both methods are resolved to the enumerator's own implementations once, at the start. A null
    // enumerator or an object of another class leaves them null and is refused below, before a
    // record exists.
    if (manager != nullptr && enumerator != nullptr && manager->GetCommonClasses().iEnumerator != nullptr &&
        IsSubclassOf(scripting::ClassOf(enumerator), manager->GetCommonClasses().iEnumerator))
    {
        const CommonScriptClasses& common = manager->GetCommonClasses();
        moveNext =
            common.iEnumeratorMoveNext != nullptr ? VirtualOverride(enumerator, common.iEnumeratorMoveNext) : nullptr;
        getCurrent = common.iEnumeratorGetCurrent != nullptr ? VirtualOverride(enumerator, common.iEnumeratorGetCurrent)
                                                             : nullptr;
    }
    if (moveNext == nullptr || getCurrent == nullptr)
    {
        if (method != nullptr)
        {
            std::string message = std::string("Coroutine '") + MethodName(method) + "' couldn't be started!";
            EngineLog(message.c_str(), 0, "", 694, kLogModeLog, behaviour->GetInstanceID());
        }
        else
        {
            EngineLog("Coroutine couldn't be started!", 0, "", 694, kLogModeLog, behaviour->GetInstanceID());
        }
        return false;
    }

    Coroutine* created = new Coroutine();
    ++s_LiveCoroutineRecords;
    // The strong handle keeps the enumerator from being collected between steps; the teardown
    // releases it.
    ManagedHandle::AcquireStrong(created->m_Enumerator, enumerator);
    created->m_Method = method;
    created->m_MethodFlag = methodFlag;
    created->m_MoveNext = moveNext;
    created->m_GetCurrent = getCurrent;
    created->m_Behaviour = behaviour;
    created->m_List = &list;
    created->m_RefCount = 1;
    // Listed before the first step, so that script code running in that step can already find and
    // stop this coroutine.
    created->m_ListNode.InsertBefore(list);

    // The first step runs before this function returns. If it yields null, the count goes 1, 2
    // during the script call, 1 after it, 2 with the scheduled call, and 1 once the starter lets
    // go: the pending call is then the sole holder. If the enumerator ends at once, nothing is
    // scheduled and the count reaches 0.
    const bool completed = RunCoroutineStep(created);
    // Read before the release, which may delete the record. A count of 1 means that only the
    // starter holds it, so the caller is given null instead of an ended record.
    const bool ended = created->m_RefCount <= 1;
    ReleaseCoroutineReference(created);
    if (record != nullptr)
        *record = ended ? nullptr : created;
    return completed;
}

ScriptingObjectPtr WrapCoroutine(Coroutine* record)
{
    // A coroutine that ended within its first step has no record, and so yields a null handle.
    if (record == nullptr)
        return nullptr;
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    const int32_t offset = CoroutineFieldOffset(cache->coroutine, "m_Ptr");
    if (offset < 0)
    {
        EngineLog("WrapCoroutine: the script Coroutine class has no record field", 0, "", 0, kLogModeError);
        return nullptr;
    }
    ScriptingObjectPtr wrapper = NewScriptObject(cache->coroutine);
    *reinterpret_cast<Coroutine**>(reinterpret_cast<uint8_t*>(wrapper) + offset) = record;
    // From here on the last reference no longer deletes the record; ReleaseCoroutine has to be
    // called for the handle.
    record->m_HasWrapper = 1;
    return wrapper;
}

Coroutine* CoroutineOfWrapper(ScriptingObjectPtr wrapper)
{
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    Coroutine** field = CoroutineFieldAddress<Coroutine*>(wrapper, cache->coroutine, "m_Ptr");
    return field != nullptr ? *field : nullptr;
}

void StopCoroutineRecord(Object* behaviour, CoroutineList& /*list*/, Coroutine* record)
{
    // Skips records that were already stopped, whose behaviour is null, and those of another
    // behaviour.
    if (record == nullptr || record->m_Behaviour != behaviour)
        return;
    // Hold the record while its continuations are cancelled: their clean-ups
    // drop references and could free it under us.
    ++record->m_RefCount;
    CancelCoroutineContinuations(behaviour, &MatchCoroutineOrAwaited, record);
    if (record->m_Behaviour == behaviour)
        StopCoroutine(record);
    ReleaseCoroutineReference(record);
}

void StopCoroutineByName(Object* behaviour, CoroutineList& list, const char* name)
{
    if (name == nullptr)
        return;
    // Records kept only by a pending call end through this cancel and leave the list. What the
    // search can still find is held otherwise, for instance by a wait on a coroutine or an
    // operation, or by a step in progress; the first match is stopped.
    CancelCoroutineContinuations(behaviour, &MatchCoroutineMethodName, const_cast<char*>(name));
    Coroutine* record = FindCoroutine(
        list,
        [](const Coroutine* candidate, const void* data)
        { return CoroutineMethodNamed(candidate, static_cast<const char*>(data)); },
        name);
    if (record != nullptr)
        StopCoroutine(record);
}

void StopCoroutineByEnumerator(Object* behaviour, CoroutineList& list, ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelCoroutineContinuations(behaviour, &MatchCoroutineEnumerator, enumerator);
    Coroutine* record = FindCoroutine(
        list, [](const Coroutine* candidate, const void* data) { return candidate->GetEnumerator() == data; },
        enumerator);
    if (record != nullptr)
        StopCoroutine(record);
}

void StopAllCoroutines(Object* behaviour, CoroutineList& list)
{
    if (list.IsEmptyList())
        return;
    CancelCoroutineContinuations(behaviour, nullptr, nullptr);
    // StopCoroutine takes the head record off the list before anything else, so each pass shortens
    // the list and the loop ends.
    while (!list.IsEmptyList())
        StopCoroutine(list.GetNext()->GetOwner());
}

void ReleaseCoroutine(Coroutine* record)
{
    if (record == nullptr || record->m_HasWrapper == 0)
        return;
    // The coroutine is still in use, so only the handle's claim is dropped;
    // ReleaseCoroutineReference then deletes the record at zero. With no references left the
    // teardown has already run, and just the memory remains to be freed.
    if (record->m_RefCount > 0)
    {
        record->m_HasWrapper = 0;
        return;
    }
    if (record->IsInList())
        EngineLog("coroutine->IsInList()", 0, "", 156, kLogModeError);
    FreeCoroutineRecord(record);
}

void RegisterCoroutineInternalCalls()
{
    // Typed: a script-side declaration under another signature is refused
    // instead of being called with the wrong arguments.
    ambrel::AddInternalCall("VeltoEngine.Coroutine::ReleaseCoroutine", &ReleaseCoroutineNative);
}

int32_t GetLiveCoroutineRecordCount()
{
    return s_LiveCoroutineRecords;
}
