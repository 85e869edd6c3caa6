#pragma once
// Engine services: adding components to game objects.
//
// - AddComponentWithoutChecks (declared by the object model, which calls it
//   when a game object lacks its Transform) is served here: this module puts
//   its implementation into the object model's hook at start-up.
// - AddComponentOfType is the scripting interface's addition by type object.
//   It resolves the type and hands the addition to the checked addition (the
//   class requirements, conflicts and script checks), which a later part of
//   the engine services registers through SetAddComponentHook. Until then
//   every addition by type fails, logged, with null.
// Main thread only.
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/EngineString.h"

class GameObject;
struct RuntimeClassInfo;
namespace Velto
{
class Component;
}

// A new component of the class, reset; null for a class that is not a
// concrete component class. Writes the failure into error when given.
Velto::Component* ProduceComponent(const RuntimeClassInfo* classInfo, core::string* error);

// The checked addition: (game object, class, script class or null, error
// text or null) → the new component or null, with the refusal in the text.
using AddComponentFunction = Velto::Component* (*)(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                                   ScriptingClassPtr scriptClass, core::string* error);
// Null removes it.
void SetAddComponentHook(AddComponentFunction function);

// Adds a component of the script type object's class to the game object;
// null (logged) for no type, the script component class itself, a class that
// names no engine class, or a refused addition.
Velto::Component* AddComponentOfType(GameObject& gameObject, ScriptingObjectPtr typeObject);

// Puts AddComponentWithoutChecks into the object model's hook; start-up runs
// it through the runtime initialisation table, and shutdown removes it.
void RegisterComponentAdditionServices();
void UnregisterComponentAdditionServices();
