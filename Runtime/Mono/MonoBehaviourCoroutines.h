#pragma once
// The coroutines of script components: each MonoBehaviour's list of running
// coroutines, the starts and stops the scripting interface offers, the start
// of the coroutines a behaviour's methods return, and the stop of them all
// when it is deactivated (MonoBehaviour calls both).
//
// Main thread only.
#include "Runtime/Mono/Coroutine.h"

class MonoBehaviour;

// The behaviour's list (made on first use; dropped when StopAllCoroutines
// leaves it empty).
CoroutineList& GetCoroutineList(MonoBehaviour& behaviour);

// Starts a coroutine from the enumerator when the behaviour's game object is
// active in the hierarchy and answers its Coroutine object (null when it ended
// at once). On an inactive object it logs and answers null.
ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
// Runs an enumerator a behaviour's method returned as a coroutine and answers
// its Coroutine object (null when it ended at once). The caller checked that
// the behaviour is alive.
ScriptingObjectPtr StartReturnedCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
// Calls the script method of that name (with the argument when it takes one)
// and runs the enumerator it returns; logs and answers null when the game
// object is inactive or the method is missing.
ScriptingObjectPtr StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineRecord(MonoBehaviour& behaviour, Coroutine* record);
void StopAllCoroutines(MonoBehaviour& behaviour);

// Registers the coroutine internal call; run once before the script runtime
// starts.
void InitializeMonoBehaviourCoroutines();
