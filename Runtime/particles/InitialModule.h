#pragma once
// Start values of new particles (seed, lifetime, size, rotation and its
// direction, colour) and the gravity of every live particle. Always on: the
// component calls it without testing `enabled`. It draws every random start
// value from its own four-lane generator, which only the constructor and
// SeedRandom set, so a system with a fixed seed replays the same particles.
// Kernels work on four particles at a time and store only the lanes inside the
// range they are given. Runs on the system's update job.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;
struct ParticleEmissionBatch;

// Purpose constants added to a particle's seed for its module random numbers.
constexpr uint32_t kRandomRotationDirection = 0xFF2BB1A4u;
constexpr uint32_t kRandomStartSpeed = 0x96AA4DE3u;
constexpr uint32_t kRandomGravityModifier = 0xE2B7C3C3u;
constexpr uint32_t kRandomInheritVelocity = 0x0033E627u;

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();

    // Every default but the generator.
    void Reset();
    void Validate();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    void SeedRandom(const ParticleSystemMainSettings& settings);
    void SetEmitOverrides(uint32_t color, const Vector3f& sizeScale, const Vector3f& rotation, const Vector3f& axis);
    void ClearEmitOverrides();

    // Zero for a zero modifier scalar; otherwise the physics gravity, or
    // (0, -9.81, 0) with a warning logged once per run when physics is absent.
    Vector3f GetGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state) const;

    // Start values of the new particles [begin, end) emitted at system time
    // emissionTime through the emitter matrix.
    void Start(const ParticleSystemMainSettings& settings, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
               size_t begin, size_t end, float emissionTime);
    // One pending batch of the closed-form path, stored from runningCount on;
    // groups whose members are all dead already are skipped without a draw.
    // The arrays must hold room for the batch; runningCount grows by what is
    // stored.
    void StartBatch(const ParticleSystemMainSettings& settings, ParticleArrays& particles,
                    const Matrix4x4f& emitterMatrix, const Vector3f& emitterVelocity,
                    const ParticleEmissionBatch& batch, size_t& runningCount);
    // Gravity over the per-lane steps, animatedVelocity cleared, and the
    // angular velocities cleared when rotationModules is set.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t begin, size_t end, const float (&timeStep)[4],
                bool rotationModules) const;

    // For tests: the next missing-physics fallback warns again.
    static void ResetMissingPhysicsWarning();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection;
    float inheritVelocity; // read only from old data
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    RandomLanes m_Random;
    uint32_t overrideColor;
    Vector3f overrideSizeScale;
    Vector3f overrideRotation;
    Vector3f overrideAxis;
};

VELTO_STRUCT_SERIALIZE_TRAITS(InitialModule, "InitialModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, InitialModule& module)
{
    module.Transfer(transfer);
}

extern template void InitialModule::Transfer(TypeTreeBuilder&);
extern template void InitialModule::Transfer(DirectBinaryRead&);
extern template void InitialModule::Transfer(SwappedBinaryRead&);
extern template void InitialModule::Transfer(DirectBinaryWrite&);
extern template void InitialModule::Transfer(TolerantBinaryRead&);
extern template void InitialModule::Transfer(IDRemapTransfer&);
