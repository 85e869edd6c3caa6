#pragma once
// Stand-ins for the engine classes the component rules name, registered under
// their real class IDs and names (the real classes live in later modules).
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/Component.h"

#define VELTO_RULES_STAND_IN(ClassName, Base)                                                                          \
    class ClassName : public Base                                                                                      \
    {                                                                                                                  \
        VELTO_DECLARE_OBJECT_CLASS(ClassName, Base)                                                                    \
        ClassName(MemoryLabel label, ObjectCreationMode mode)                                                          \
            : Base(label, mode)                                                                                        \
        {                                                                                                              \
        }                                                                                                              \
    };

namespace RulesStandIns
{
// A behaviour, as the engine's camera is, so searches can read its enabled
// state; it keeps no manager list.
class Camera : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Camera, Behaviour)
    Camera(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
    {
    }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
VELTO_RULES_STAND_IN(FlareLayer, Velto::Component)
VELTO_RULES_STAND_IN(Renderer, Velto::Component)
VELTO_RULES_STAND_IN(MeshRenderer, Renderer)
VELTO_RULES_STAND_IN(SpriteRenderer, Renderer)
VELTO_RULES_STAND_IN(MeshFilter, Velto::Component)
VELTO_RULES_STAND_IN(TextMesh, Velto::Component)
VELTO_RULES_STAND_IN(Rigidbody, Velto::Component)
VELTO_RULES_STAND_IN(Collider, Velto::Component)
VELTO_RULES_STAND_IN(BoxCollider, Collider)
VELTO_RULES_STAND_IN(AudioSource, Velto::Component)

// On deactivation destroys the object set in s_Target with the rules (then
// forgets it), to reach destruction from inside an activation pass.
class DestroyingOnDeactivate : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(DestroyingOnDeactivate, Velto::Component)
    DestroyingOnDeactivate(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    void Deactivate(int32_t mode) override;
    static Object* s_Target;
};

// When its game object gets a new parent, destroys s_Target with the rules
// (then forgets it).
class DestroyingOnParentChange : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(DestroyingOnParentChange, Velto::Component)
    DestroyingOnParentChange(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass();
    static Object* s_Target;
};

// Counts its destructions, on whatever thread they run, and how many of them
// found the object still registered; WaitForDeletions lets the main thread
// wait for the batch-deletion thread.
class RecordsDeletion : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(RecordsDeletion, Velto::Component)
    RecordsDeletion(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    ~RecordsDeletion() override;

    static void ResetCounts();
    static int DeletedCount();
    static int DeletedWhileRegisteredCount();
    // Waits until at least count destructions have run (false after a minute
    // without them, so a broken deletion fails instead of hanging).
    static bool WaitForDeletions(int count);
};
} // namespace RulesStandIns
