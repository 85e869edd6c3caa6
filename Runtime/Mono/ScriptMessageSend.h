#pragma once
// Messages by name to the script components of game objects, and delayed
// calls of script methods by name (Invoke and its family).
//
// SendMessage calls the method of that name on every script component of an
// active game object that has one, in component order, passing the argument
// matched to the method's parameter; it stops as soon as a receiver destroyed
// the game object. A message nobody receives is never reported.
// Main thread only.
#include "Runtime/Mono/ScriptingBackend.h"

class GameObject;
class MonoBehaviour;

// True when at least one component had a receiver. Nothing on an inactive
// game object.
bool SendScriptMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
// The game object, then each ancestor's, nearest first.
bool SendScriptMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
// The game object, then each child's, depth first.
bool BroadcastScriptMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);

// Schedules the named method after the delay, repeating every repeat rate
// seconds (0: once). A rate that is neither 0 nor above 0.00001 raises
// VeltoException into the calling script and schedules nothing.
void InvokeScriptMethod(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate);
// With a null name: every invoke of the behaviour.
void CancelInvoke(MonoBehaviour& behaviour, const char* name);
bool IsInvoking(MonoBehaviour& behaviour, const char* name);
