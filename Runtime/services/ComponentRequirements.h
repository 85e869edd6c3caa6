#pragma once
// The engine-wide component rules: which classes a component class requires
// (added first, recursively), which classes it may not meet on one game
// object, and which classes a game object may hold more than once. The tables
// are built on first use from ClassDependencyPairs and the conflict and
// multiple-allowed lists below; rows naming a class this build does not
// register take no effect. Adding, removing and destroying components read them.
//
// Main thread only: built and read without locks.
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class GameObject;
struct RuntimeClassInfo;
namespace Velto
{
class Component;
}

using ComponentClassList = dynamic_array<const RuntimeClassInfo*>;

// Engine start and shutdown (the tables start empty; the first reader fills them).
void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();
// Fills the tables once; later calls return at once.
void InitComponentRequirements();

// The classes the class requires, in insertion order; null when none.
const ComponentClassList* FindRequiredComponentClasses(const RuntimeClassInfo* classInfo);
// The classes the class may not be added beside; null when none.
const ComponentClassList* FindConflictingComponentClasses(const RuntimeClassInfo* classInfo);
// Exact record, not derivation.
bool IsMultipleComponentClassAllowed(const RuntimeClassInfo* classInfo);
// Both registered: the conflict joins every class derived from classInfo, and
// classInfo itself once more.
void AddComponentConflict(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* conflictingClass);

// The first component of the game object derived from a class the class
// conflicts with; null when none.
Velto::Component* FindConflictingComponent(const GameObject& gameObject, const RuntimeClassInfo* classInfo);
// False when the game object already holds one of a single-only class, or a
// conflicting component.
bool AllowsAnotherComponent(const GameObject& gameObject, const RuntimeClassInfo* classInfo);
// A concrete class passes; an abstract one fails, writing into error the
// "Adding component failed ..." refusal that lists its concrete classes.
bool CheckRequiredClassIsConcrete(const GameObject& gameObject, const RuntimeClassInfo* classInfo, core::string* error);
