#pragma once
// Immediate destruction with the engine's rules. Refused (logged as errors,
// nothing changed): destruction during physics, animation-event or validation
// callbacks, twice on one object, while a game object is being activated, a
// component another one requires (unless asked to skip that check), and the
// Transform itself. A game object goes with its components and every
// descendant, through deletion batches freed on the batch-deletion thread.
//
// Main thread only.
#include "Runtime/core/Containers/EngineString.h"

class GameObject;
class Object;
namespace Velto
{
class Component;
}

void DestroyObjectWithRules(Object* object, bool skipDependencyCheck);
// True when the component may leave its game object; otherwise the refusal is
// written into error (when given). An allowed removal writes "".
bool CanRemoveComponent(const Velto::Component& component, core::string* error);
// False (logged) for an object locked against destruction (hide flag 64).
bool CheckObjectMayBeDestroyed(const Object* object);
void DestroyGameObjectHierarchy(GameObject& gameObject);
// Destroys every live game object that is neither persistent nor marked
// "don't unload" (hide flag 4): roots first, then whatever is left. Waits for
// the current device's geometry jobs first and lets the scene manager unload
// its scenes after.
void UnloadAllSceneObjects();

// Installs DestroyObjectWithRules where the object model's delayed calls and
// the scripts' immediate destruction (after CheckObjectMayBeDestroyed) find
// it, and registers this module's engine object service (scene unload,
// OnLevelWasLoaded, deletion by instance ID, the script-reference marking)
// for the loading code; start-up runs it, shutdown removes it.
void RegisterObjectDestructionServices();
void UnregisterObjectDestructionServices();
