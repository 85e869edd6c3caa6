#pragma once
// Rigidbody: a simulated body (class ID 54). It owns one kit rigid dynamic
// actor; every Collider on its game object or below (the first active body
// found upward wins) attaches its shape to that actor. The component keeps
// the body's serialized settings and pushes them into the actor, keeps the
// actor in or out of the scene with the game object's activity, and derives
// mass, centre of mass and inertia from the attached shapes.
// Main thread only.
#include <cstdint>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Component.h"

class MeshCollider;
class Rigidbody;

// A body registered for interpolation or extrapolation.
struct RigidbodyInterpolationEntry
{
    ListElement<RigidbodyInterpolationEntry> node{this};
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body = nullptr;
    // Set at creation and on teleports: interpolation skips one step.
    uint8_t reset = 1;
};

enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 0x2,
    kFreezePositionY = 0x4,
    kFreezePositionZ = 0x8,
    kFreezeRotationX = 0x10,
    kFreezeRotationY = 0x20,
    kFreezeRotationZ = 0x40,
    kFreezeRotation = 0x70,
};

class Rigidbody : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(Rigidbody, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;
    static constexpr int32_t kTransformDrivenBit = 1;

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SetMessageBits(int32_t bits) override { SupportedMessagesDidChange(bits); }
    void Deactivate(int32_t mode) override;

    void CreateActor(bool inScene);
    void ReleaseActor(bool recreateColliders);
    void UpdateMassDistribution();
    void SupportedMessagesDidChange(int32_t mask);
    void TransformChanged(int32_t flags);
    // Moves the body by the animator's root motion (velocity for a dynamic
    // body, pose for a kinematic one) and marks the data consumed.
    void ApplyRootMotion(RootMotionData& motion);

    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic != 0; }
    void SetUseGravity(bool useGravity);
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions != 0; }
    void SetInterpolation(uint8_t interpolate);
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetCenterOfMass(const Vector3f& position);
    void AddForce(const Vector3f& force, int32_t mode);
    void WakeUp();
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene != 0; }
    int32_t GetStateBits() const { return m_StateBits; }
    void ClearStateBits(int32_t bits) { m_StateBits &= ~bits; }
    RigidbodyInterpolationEntry* GetInterpolationEntry() const { return m_Interpolation; }
    ListElement<Rigidbody>& GetDepthEntry() { return m_DepthEntry; }
    // Links a concave mesh collider that found this body (out of any list it
    // was in); such colliders are re-created when the body turns kinematic or
    // dynamic.
    void RegisterConcaveCollider(ListElement<MeshCollider>& entry);

    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    uint8_t m_UseGravity = 1;
    uint8_t m_IsKinematic = 0;
    uint8_t m_Interpolate = 0;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;

private:
    static void InitializeClass();
    void UpdateInterpolationRegistration();
    void MarkInterpolationReset();
    void PushFieldsIntoActor();
    void UnlinkConcaveColliders();
    void RecreateConcaveColliders();

    ListElement<Rigidbody> m_DepthEntry{this};
    ListElement<MeshCollider> m_ConcaveColliders;
    physx::PxRigidDynamic* m_Actor = nullptr;
    uint8_t m_InScene = 0;
    uint8_t m_AutomaticInertia = 1;
    uint8_t m_AutomaticCenterOfMass = 1;
    uint8_t m_DetectCollisions = 1;
    uint8_t m_AppliedDetectCollisions = 1;
    int32_t m_AppliedDetectionMode = 0;
    int32_t m_StateBits = 0;
    RigidbodyInterpolationEntry* m_Interpolation = nullptr;
};
