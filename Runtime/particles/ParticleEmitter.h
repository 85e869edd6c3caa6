#pragma once
// ParticleEmitter (class ID 88, abstract) creates and owns the legacy
// particles of its game object; EllipsoidParticleEmitter (class ID 15) gives
// them their start values inside an ellipsoid. Every frame (player-loop slot
// 77, after late update) UpdateAllLegacyEmitters walks the active emitters in
// the order they joined and lets each emit, then run the animator and mark the
// renderer of its game object. Angles on the stored and script side are in
// degrees, particle state in radians. Main thread only.
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Component.h"
#include "Runtime/particles/LegacyParticles.h"

class Transform;
class ParticleEmitter;

// A node of the process-wide circular list of active emitters.
struct ActiveEmitterNode
{
    ActiveEmitterNode* previous = nullptr;
    ActiveEmitterNode* next = nullptr;
    ParticleEmitter* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class ParticleEmitter : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleEmitter, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 88;

    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void OnLoaded(int32_t loadMode) override;
    void Deactivate(int32_t mode) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    // Stores the flag only; list membership does not depend on it.
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    // Initializes particles[firstIndex ..] and grows the bounds by them.
    virtual void SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity,
                                const Matrix3x3f& frameMatrix, size_t firstIndex) = 0;

    void UpdateEmitter(float deltaTime);
    void TimedEmit(float deltaTime);
    void EmitParticles(uint32_t count, float inverseDeltaTime);
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
                      float rotationDegrees, float angularVelocityDegrees);
    void ClearParticles();
    void SetEmit(bool value);
    bool GetEmit() const { return m_Emit; }
    void ResetEmitterPositions();
    void UpdateListMembership();
    bool IsInActiveList() const { return m_ListNode.IsLinked(); }

    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    LegacyParticleUpdateInfo& GetUpdateInfo() { return m_UpdateInfo; }
    const LegacyParticleUpdateInfo& GetUpdateInfo() const { return m_UpdateInfo; }
    const Vector3f& GetCurrentPosition() const { return m_CurrentPosition; }
    const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }

    // Serialized fields.
    bool m_Enabled = true;
    bool m_Emit = true;
    float minSize = 0.1f;
    float maxSize = 0.1f;
    float minEnergy = 3.0f;
    float maxEnergy = 3.0f;
    float minEmission = 50.0f;
    float maxEmission = 50.0f;
    Vector3f worldVelocity;
    Vector3f localVelocity;
    Vector3f rndVelocity;
    float emitterVelocityScale = 0.05f;
    Vector3f tangentVelocity;
    float angularVelocity = 0.0f;
    float rndAngularVelocity = 0.0f;
    bool rndRotation = false;
    bool m_UseWorldSpace = true; // "Simulate in Worldspace?"
    bool m_OneShot = false;

protected:
    Transform* GetEmitterTransform() const;

    Vector3f m_CurrentPosition;
    Vector3f m_PreviousPosition;
    LegacyParticleArray m_Particles;
    LegacyParticleUpdateInfo m_UpdateInfo;
    float m_EmissionAccumulator = 0.0f;
    bool m_FirstEmission = true;

private:
    void LinkIntoActiveList();
    void UnlinkFromActiveList();
    ActiveEmitterNode m_ListNode;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    VELTO_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 15;

    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;

    void SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& frameMatrix,
                        size_t firstIndex) override;

    Vector3f m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MinEmitterRange = 0.0f;
};

// The per-frame driver (slot 77 and the scene-load finishing list).
void UpdateAllLegacyEmitters();
// The emitters of the active list, head to tail (tests and tools).
template <typename TFunction>
void ForEachActiveLegacyEmitter(TFunction fn);
ActiveEmitterNode& GetActiveEmitterList();

template <typename TFunction>
void ForEachActiveLegacyEmitter(TFunction fn)
{
    ActiveEmitterNode& head = GetActiveEmitterList();
    for (ActiveEmitterNode* node = head.next; node != nullptr && node != &head; node = node->next)
        fn(*node->owner);
}

// The emission counts of TimedEmit with their mends: the reservation target
// (negative or NaN products reserve nothing) and the one-shot burst count.
uint32_t LegacyEmissionCapacityTarget(float maxEmission, float maxEnergy, bool oneShot);
uint32_t LegacyClampedParticleCount(float value);

// Class and module registration (class start-up seeds, slot 77, scene-load lists).
void RegisterLegacyParticleClasses();
void RegisterLegacyParticleModule();
