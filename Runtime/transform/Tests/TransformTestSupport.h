#pragma once
// Helpers of the transform hierarchy tests: the object model with this module
// connected, game objects with transforms, a listener component that records
// the hierarchy messages it receives, an in-memory scene for the root lists,
// and a check of every tree invariant.
#include <string>
#include <vector>

#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

// Brings the object model up (once per process) with the transform module
// connected and the change dispatchers created.
void EnsureTransformTestEnvironment();

// A game object named name with a Transform (and a tree of its own).
GameObject* NewTransformObject(const char* name);
// Destroys the game object and everything below it the way the engine does:
// the top is marked and leaves its parent (skipped when it is already marked:
// the caller removed it), then each object is destroyed children first.
void DestroyTransformObject(GameObject* gameObject);

// Records the hierarchy messages its game object receives, as
// "<name>:Changed <flags in hex>", "<name>:BeforeParentChanged",
// "<name>:ParentChanged" and "<name>:ChildrenChanged", and counts how often an
// activation woke it and a deactivation put it to sleep.
class TestTransformListener : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestTransformListener, Velto::Component)

    TestTransformListener(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    void OnLoaded(int32_t loadMode) override
    {
        Super::OnLoaded(loadMode);
        if (loadMode == kLoadModeActivated)
            ++m_Wakes;
    }
    void Deactivate(int32_t mode) override
    {
        Super::Deactivate(mode);
        ++m_Sleeps;
    }

    int m_Wakes = 0;
    int m_Sleeps = 0;
};
// Adds a listener to the game object (the transform's receiver bit follows).
void AddTransformListener(GameObject& gameObject);
std::vector<std::string>& TransformMessageLog();

// An in-memory scene with its root list; installed as both the loading and the
// active scene while alive.
class TestScene
{
public:
    TestScene();
    ~TestScene();
    TestScene(const TestScene&) = delete;
    TestScene& operator=(const TestScene&) = delete;

    VeltoScene* Get() { return reinterpret_cast<VeltoScene*>(this); }
    // The names of the listed roots' game objects, in list order.
    std::vector<std::string> RootNames() const;

    TransformRootListNode m_Roots;
};

// Checks every invariant of the tree holding root's hierarchy (root must be
// its top) with gtest expectations: slot 0, parent slots, the depth-first chain
// against the children lists, subtree sizes, back-pointers, and the free chain.
void ExpectTreeConsistent(Transform& root);
