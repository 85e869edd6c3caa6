/*
 * Keeps a material asset's stored values and its one kit material in step. Values come in through
 * TransferFields or Reset, CheckConsistency clamps them and gathers the changes into one string
 * for a single warning, and OnLoaded makes the kit material if there is none and copies the values
 * across. ReleaseKitMaterial leaves a null pointer behind, so a later OnLoaded makes a fresh one;
 * PhysicsManager relies on that when it rebuilds its scene.
 */
#include "Runtime/physics/PhysicMaterial.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/PhysicsManager.h"

VELTO_IMPLEMENT_OBJECT_CLASS(PhysicMaterial, "PhysicMaterial", "", PhysicMaterial::kClassID, kClassFlagsNone)

namespace
{
std::string PhysicMaterialNumberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Friction is any finite value from 0 up; NaN and -inf become 0, +inf the
// largest finite float.
void ClampPhysicMaterialFriction(const char* name, float& value, std::string& changes)
{
    float clamped = value;
    if (std::isnan(value) || value < 0.0f)
        clamped = 0.0f;
    else if (std::isinf(value))
        clamped = physx::kPxMaxF32;
    // A NaN in value compares unequal to the 0 chosen for it, so it is recorded and replaced like
    // any other bad value.
    if (clamped == value)
        return;
    changes += std::string(changes.empty() ? "" : ", ") + name + " " + PhysicMaterialNumberText(value) + " -> " +
               PhysicMaterialNumberText(clamped);
    value = clamped;
}

void ClampPhysicMaterialCombine(const char* name, int32_t& mode, std::string& changes)
{
    // One range test is enough because the modes run without gaps from average (0) to maximum (3).
    // A stored 7 becomes 0 and adds "m_FrictionCombine 7 -> 0" to the warning.
    if (mode >= PhysicMaterial::kCombineAverage && mode <= PhysicMaterial::kCombineMaximum)
        return;
    changes += std::string(changes.empty() ? "" : ", ") + name + " " + std::to_string(mode) + " -> 0";
    mode = PhysicMaterial::kCombineAverage;
}
} // namespace

PhysicMaterial::PhysicMaterial(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
{
}

// The kit material went in CleanupBeforeDestroy: destructors may run on the
// batch-deletion thread, and the kit is the main thread's.
PhysicMaterial::~PhysicMaterial() = default;

template <typename TransferFunction>
void PhysicMaterial::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The fields below are plain numbers that refer to no other object, so an ID remap has nothing
    // to do past the base class.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_DynamicFriction", m_DynamicFriction);
    TransferField(transfer, "m_StaticFriction", m_StaticFriction);
    TransferField(transfer, "m_Bounciness", m_Bounciness);
    TransferField(transfer, "m_FrictionCombine", m_FrictionCombine);
    TransferField(transfer, "m_BounceCombine", m_BounceCombine);
}

VELTO_IMPLEMENT_TRANSFERS(PhysicMaterial)

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = kCombineAverage;
    m_BounceCombine = kCombineAverage;
}

void PhysicMaterial::CheckConsistency()
{
    Super::CheckConsistency();
    std::string changes;
    ClampPhysicMaterialFriction("m_DynamicFriction", m_DynamicFriction, changes);
    ClampPhysicMaterialFriction("m_StaticFriction", m_StaticFriction, changes);
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too:
    // 1.5 becomes 1, while -0.2 and NaN become 0.
    if (!(m_Bounciness >= 0.0f && m_Bounciness <= 1.0f))
    {
        const float clamped = m_Bounciness > 1.0f ? 1.0f : 0.0f;
        changes += std::string(changes.empty() ? "" : ", ") + "m_Bounciness " + PhysicMaterialNumberText(m_Bounciness) +
                   " -> " + PhysicMaterialNumberText(clamped);
        m_Bounciness = clamped;
    }
    ClampPhysicMaterialCombine("m_FrictionCombine", m_FrictionCombine, changes);
    ClampPhysicMaterialCombine("m_BounceCombine", m_BounceCombine, changes);
    if (!changes.empty())
        LogPhysicsMessage(kLogModeWarning, GetInstanceID(), "PhysicMaterial '%s': values out of range clamped (%s)",
                          GetName(), changes.c_str());
}

void PhysicMaterial::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    if (physics == nullptr)
        return;
    // A repeated load keeps the existing kit material, so shapes that hold it see the new values.
    // The zero restitution is a starting value that ApplyMaterialToKit overwrites.
    if (m_KitMaterial == nullptr)
        m_KitMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, 0.0f);
    PhysicsManager::ApplyMaterialToKit(*this, m_KitMaterial);
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    // The manager holds a raw pointer to its resolved default material; it has to drop it before
    // this object goes away.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetDefaultMaterial(*this);
    ReleaseKitMaterial();
    Super::CleanupBeforeDestroy();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    m_KitMaterial->release();
    m_KitMaterial = nullptr;
}
