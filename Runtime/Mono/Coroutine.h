#pragma once
// Coroutines: script enumerators that a script component runs step by step.
// Each step calls the enumerator's MoveNext (through the script side's
// SetupCoroutine.InvokeMoveNext), reads what it yielded and schedules the next
// step with the delayed-call manager:
//
//   null, or anything not below      next frame, in the frame passes (mode 10)
//   WaitForSeconds                   after its seconds of game time (mode 10)
//   WaitForFixedUpdate               the next fixed-update pass (mode 1)
//   WaitForEndOfFrame                this frame's end-of-frame pass (mode 32)
//   an enumerator                    runs nested; resumes when that one ends
//   a Coroutine                      resumes when that coroutine ends; only
//                                    one coroutine may wait for another
//   an AsyncOperation                resumes when the operation completes
//
// Ownership: a record is referenced by its running step and by every pending
// continuation (a delayed call, an awaited coroutine, an asynchronous
// operation); the behaviour's list does not count. At zero references the
// coroutine is finished and unlinked, and the record is freed unless a script
// Coroutine wrapper still points at it; the wrapper's finaliser frees it then.
//
// Main thread only, except the reference count of an awaited operation.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/objects/ManagedHandle.h"

class AsyncOperation;
class Object;
struct Coroutine;

// The list of a behaviour's running coroutines (a sentinel head).
using CoroutineList = ListElement<Coroutine>;

struct Coroutine
{
    Coroutine()
        : m_ListNode(this)
    {
    }

    ScriptingObjectPtr GetEnumerator() const { return static_cast<ScriptingObjectPtr>(m_Enumerator.GetTarget()); }
    bool IsInList() const { return m_ListNode.IsInList(); }

    CoroutineList m_ListNode;
    ManagedHandle m_Enumerator;
    ScriptingMethodPtr m_Method = nullptr; // produced the enumerator; stop-by-name compares its name
    uint32_t m_MethodFlag = 0;
    ScriptingMethodPtr m_MoveNext = nullptr;
    ScriptingMethodPtr m_GetCurrent = nullptr;
    Object* m_Behaviour = nullptr;   // cleared when stopped
    CoroutineList* m_List = nullptr; // the behaviour's list; cleared with it
    int32_t m_RefCount = 0;
    uint8_t m_HasWrapper = 0;
    uint8_t m_Finished = 0;
    uint8_t m_IsWaiting = 0;
    Coroutine* m_Waiter = nullptr;  // resumes when this one finishes
    Coroutine* m_Awaited = nullptr; // this one resumes when that one finishes
    AsyncOperation* m_AsyncOperation = nullptr;
};

// Starts a coroutine of the behaviour from the enumerator and runs its first
// step at once. method is the script method that made the enumerator (or
// null). record receives the record while the coroutine still runs, else null.
// False when the enumerator has no MoveNext and get_Current (logged) or the
// first step threw.
bool StartCoroutineFromEnumerator(Object* behaviour, CoroutineList& list, ScriptingObjectPtr enumerator,
                                  ScriptingMethodPtr method, uint32_t methodFlag, Coroutine** record);

// A new script Coroutine object pointing at the record (null for null); the
// record then waits for the wrapper's finaliser before it is freed.
ScriptingObjectPtr WrapCoroutine(Coroutine* record);
// The record a script Coroutine object points at, or null.
Coroutine* CoroutineOfWrapper(ScriptingObjectPtr wrapper);

void StopCoroutineRecord(Object* behaviour, CoroutineList& list, Coroutine* record);
void StopCoroutineByName(Object* behaviour, CoroutineList& list, const char* name);
void StopCoroutineByEnumerator(Object* behaviour, CoroutineList& list, ScriptingObjectPtr enumerator);
void StopAllCoroutines(Object* behaviour, CoroutineList& list);

// The wrapper's finaliser gives the record back: freed at once when the
// coroutine has ended, else when it ends.
void ReleaseCoroutine(Coroutine* record);

// Registers "VeltoEngine.Coroutine::ReleaseCoroutine" with the script runtime.
void RegisterCoroutineInternalCalls();

// Live records (tests and leak checks).
int32_t GetLiveCoroutineRecordCount();
