#pragma once
// Searches the scripting interface, physics and animation share: the system
// language code, the main camera, components by class or script, components
// of a hierarchy, an object's path in the scene hierarchy and its transform.
// Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class Behaviour;
class GameObject;
class MonoScript;
class Object;
class Transform;
struct RuntimeClassInfo;
namespace Velto
{
class Component;
}

// The two-letter code of the platform's language index; "" outside 0-39.
core::string GetLanguageCodeForIndex(int32_t index);

// Of the active game objects tagged "MainCamera" (tag 5), in list order, the
// first whose first camera component is enabled; null when there is none or
// no camera class is registered.
Behaviour* FindMainCamera();

// For a class other than MonoBehaviour, the first component derived from it.
// For MonoBehaviour, the first behaviour whose script class is the script's
// class or derives from it; null without a script or its class.
Velto::Component* FindComponentOfClassOrScript(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                               MonoScript* script);

// Appends the components derived from the class of the game object and of its
// children, depth first in child order; inactive parts of the hierarchy only
// when includeInactive is set.
void CollectComponentsInHierarchy(GameObject& gameObject, bool includeInactive, const RuntimeClassInfo* classInfo,
                                  dynamic_array<Velto::Component*>& out);

// "Root/Child/Object" for a game object or component; "" for anything else.
core::string GetHierarchyPath(Object* object);
// Scene hierarchy path "Root/Child/Object" for messages; "" without a path.
core::string DescribeHierarchyPath(Object* object);

// A component's first transform, a game object's own; null otherwise.
Transform* GetTransformOf(Object* object);
