#pragma once
// Engine services: adding components to game objects.
//
// Every component the engine or a script adds at run time passes one set of
// rules (ComponentRequirements): it must be a component class, may not meet a
// conflicting class, may appear once unless its class allows several, brings
// the classes it requires first (recursively), and a script component must be
// a valid script with its own one-per-object and required-type attributes.
// Refusals are messages written into the caller's error text (nothing when it
// passes none); no refusal changes the game object.
//
// - AddComponentWithoutChecks (declared by the object model, which calls it
//   when a game object lacks its Transform) is served here: this module puts
//   its implementation into the object model's hook at start-up.
// - AddComponentOfType is the scripting interface's addition by type object.
// Main thread only.
#include <initializer_list>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class GameObject;
class MonoScript;
struct RuntimeClassInfo;
namespace Velto
{
class Component;
}

// A new component of the class, reset; null for a class that is not a
// concrete component class. Writes the failure into error when given.
Velto::Component* ProduceComponent(const RuntimeClassInfo* classInfo, core::string* error);

// A class accepted for one addition request, with its script class (null for
// engine classes).
struct PendingComponent
{
    const RuntimeClassInfo* classInfo;
    ScriptingClassPtr scriptClass;
};
using PendingComponentList = dynamic_array<PendingComponent>;

// The checked addition: the class (MonoBehaviour with the script class for a
// script) with everything it requires; returns the requested component, or
// null with the refusal in error.
Velto::Component* AddComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass,
                               core::string* error);
// The rule steps: true when the class may be added, after appending to toAdd,
// in creation order, the classes it requires and then itself.
bool CollectComponentsToAdd(GameObject& gameObject, const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass,
                            PendingComponentList& toAdd, PendingComponentList& pending, core::string* error);
// Makes and attaches one component without the rules (but never a second
// Transform); the script is set from the MonoScript when given, else from the
// script class.
Velto::Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                        ScriptingClassPtr scriptClass, MonoScript* script, core::string* error);
void SetComponentScript(Velto::Component& component, ScriptingClassPtr scriptClass, MonoScript* script);
// The first script component of the game object whose script class is the
// parent class that the new script's class forbids twice (or derives from
// it); null when allowed. disallowingClass and existingClass are set then.
Velto::Component* FindScriptComponentDisallowingMultiple(const GameObject& gameObject, ScriptingClassPtr scriptClass,
                                                         ScriptingClassPtr* disallowingClass,
                                                         ScriptingClassPtr* existingClass);
// An engine class ("VeltoEngine." may lead) or a loaded script ("Namespace.
// Class" or "Class").
Velto::Component* AddComponentByClassName(GameObject& gameObject, const char* className, core::string* error);
// Each name in turn; every failure is logged as an error.
void AddComponentsByClassNames(GameObject& gameObject, std::initializer_list<const char*> classNames);
// A new active game object with the named components.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames);
// The same with hide flags, active only when asked.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          std::initializer_list<const char*> classNames);

// Test observer: the addition AddComponentOfType uses, AddComponent unless a
// test puts another in its place (nothing else sets it). Null restores
// AddComponent.
using AddComponentFunction = Velto::Component* (*)(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                                   ScriptingClassPtr scriptClass, core::string* error);
void SetAddComponentHook(AddComponentFunction function);

// Adds a component of the script type object's class to the game object;
// null (logged) for no type, the script component class itself, a class that
// names no engine class, or a refused addition.
Velto::Component* AddComponentOfType(GameObject& gameObject, ScriptingObjectPtr typeObject);

// Puts AddComponentWithoutChecks into the object model's hook; start-up runs
// it through the runtime initialisation table, and shutdown removes it.
void RegisterComponentAdditionServices();
void UnregisterComponentAdditionServices();
