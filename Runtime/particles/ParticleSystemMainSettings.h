#pragma once
// The settings of a whole particle system (duration, looping, start delay,
// speed, space, scaling, seed, play flags) and its run-time state record.
// The settings are stored inline in the system's own entry, so the version
// tests of their tolerant read use that entry's version; Validate runs after
// every transfer. The run-time state is never stored. Both are owned by the
// system and written by one thread at a time.
#include <cfloat>
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/EmissionModule.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/transform/Transform.h"

enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationLocal = 0,
    kParticleSimulationWorld = 1,
    kParticleSimulationCustom = 2,
};

class ParticleSystemMainSettings
{
public:
    ParticleSystemMainSettings();

    // Every default except moveWithCustomTransform, which keeps its value.
    void Reset();
    void Validate();
    // Call from inside the system's own entry (its version is the one the
    // upgrades test).
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    int32_t randomSeed = 0;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    int32_t moveWithTransform;
    int32_t scalingMode;
    PPtr<Transform> moveWithCustomTransform;
};

// One queued emission of the closed-form (procedural) path.
struct ParticleEmissionBatch
{
    float emissionTime = 0.0f;
    float ageSinceEmission = 0.0f;
    float rateOffset = 0.0f;
    float rateInterval = 0.0f;
    int32_t count = 0;
    int32_t rateCount = 0;
};

struct ParticleSystemRuntimeState
{
    ParticleSystemRuntimeState();

    // time += dt; a looping system past lengthInSec subtracts it once and
    // counts a loop, a non-looping one stops at lengthInSec.
    void AdvanceTime(const ParticleSystemMainSettings& settings, float dt);

    float systemTime = 0.0f;
    int32_t loopCount = 0;
    bool emissionStopped = false;
    bool subEmitterChild = false;
    bool childStateFlag = false;
    bool restartPending = true;
    bool proceduralAllowed = true;
    bool firstUpdatePending = true;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Matrix4x4f emitterMatrix;
    // The emitter's current velocity (each particle keeps the one it was born
    // with in ParticleArrays::emitterVelocity).
    Vector3f emitterVelocity;
    Vector3f boundsMin;
    Vector3f boundsMax;
    dynamic_array<ParticleEmissionBatch> pendingBatches;
    EmissionState emission;
};

// The run-time state is never stored: every back end transfers nothing.
template <typename TTransfer>
void TransferRuntimeState(ParticleSystemRuntimeState&, TTransfer&)
{
}

// How long a birth sub-emitter child may emit: unlimited (the largest float)
// when it loops, else one loop.
inline float SubEmitterDurationLimit(const ParticleSystemMainSettings& child)
{
    return child.looping ? FLT_MAX : child.lengthInSec;
}

extern template void ParticleSystemMainSettings::Transfer(TypeTreeBuilder&);
extern template void ParticleSystemMainSettings::Transfer(DirectBinaryRead&);
extern template void ParticleSystemMainSettings::Transfer(SwappedBinaryRead&);
extern template void ParticleSystemMainSettings::Transfer(DirectBinaryWrite&);
extern template void ParticleSystemMainSettings::Transfer(TolerantBinaryRead&);
extern template void ParticleSystemMainSettings::Transfer(IDRemapTransfer&);
