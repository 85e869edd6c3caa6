#pragma once
// Helpers shared by the tests of game objects, behaviours, managers, delayed
// calls and the post-load queue. Every helper first brings the engine's object
// model up (EnsureObjectModelForTests); the classes of this area are registered
// once per test process by GameObjectTestSupport.cpp.
#include <string>
#include <vector>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

// A new registered object of the class, reset to its defaults.
template <typename T>
T* NewTestObject()
{
    EnsureObjectModelForTests();
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// The three below are the object model tests' own (TestTransformStandIn.cpp):
// their hierarchy is made of stand-in transforms.
// A game object with the name and a stand-in Transform; its own active flag as given.
GameObject* NewTestGameObject(const char* name, bool selfActive = true);
// Links child's stand-in under parent's (bare links, no re-activation).
void LinkTestHierarchy(GameObject& parent, GameObject& child);
// Destroys the game object's subtree: children first, each object's components
// in reverse order, the hierarchy links undone before anything is freed.
void DestroyTestGameObject(GameObject* gameObject);

// A record of calls made by the test components, in order ("name:Event" texts).
std::vector<std::string>& TestCallLog();
