#pragma once
// PhysicMaterial: the surface a collider shows to the others (class ID 134), a
// named asset that colliders share through their m_Material and that the
// physics manager may name as its default material. It holds dynamic and
// static friction, bounciness, and how each combines with the material of the
// other collider of a contact; of two different modes the higher one wins
// (average < minimum < multiply < maximum).
//
// While physics runs, each material owns one kit material that its shapes
// use; a collider whose reference no longer resolves, or whose material has no
// kit material, uses the kit's first material (the manager's default).
//
// Stored form (no class version): m_Name, m_DynamicFriction,
// m_StaticFriction, m_Bounciness (float each), m_FrictionCombine,
// m_BounceCombine (int32, the Combine values). A load clamps what lies out of
// range (friction non-negative and finite, bounciness 0..1, a combine mode
// 0..3) and warns once per material, naming it and every value it changed.
//
// Main thread only.
#include <cstdint>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/objects/NamedObject.h"

class PhysicMaterial : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 134;

    // The stored combine modes, in the kit's order.
    enum Combine : int32_t
    {
        kCombineAverage = physx::PxCombineMode::eAVERAGE,
        kCombineMinimum = physx::PxCombineMode::eMIN,
        kCombineMultiply = physx::PxCombineMode::eMULTIPLY,
        kCombineMaximum = physx::PxCombineMode::eMAX,
    };

    PhysicMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    void Reset() override;
    // Clamps out-of-range values, with one warning naming the material.
    void CheckConsistency() override;
    // Makes the kit material when physics runs and it has none, then copies
    // the values into it.
    void OnLoaded(int32_t loadMode) override;
    // Lets the kit material go (on the main thread, where destruction starts).
    void CleanupBeforeDestroy() override;

    // Null while physics is unavailable or after ReleaseKitMaterial.
    physx::PxMaterial* GetKitMaterial() const { return m_KitMaterial; }
    // Lets the kit material go; shapes that still use it keep it until they
    // take another.
    void ReleaseKitMaterial();

    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    int32_t m_FrictionCombine = kCombineAverage;
    int32_t m_BounceCombine = kCombineAverage;

private:
    physx::PxMaterial* m_KitMaterial = nullptr;
};
