#pragma once
// The settings of a whole particle system (duration, looping, start delay,
// speed, space, scaling, seed, play flags) and its run-time state record.
// The settings are stored inline in the system's own entry, so the version
// tests of their tolerant read use that entry's version; Validate runs after
// every transfer. The run-time state is never stored. Both are owned by the
// system and written by one thread at a time.
#include <cfloat>
#include <cstdint>

#include "Runtime/math/Matrix3x3.h"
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

    // Frame time, already scaled by simulationSpeed, not yet simulated.
    float pendingTime = 0.0f;
    float startDelayRemaining = 0.0f;
    int32_t playState = 0; // 0 stopped, 1 playing, 2 paused
    // The next Play starts a new run from time 0; only Simulate clears it.
    bool needsRestart = true;
    // Emits nothing by itself; ends once its particles are gone.
    bool stopEmitting = false;
    // This frame's raycast budget raised to a multiple of 4.
    uint64_t collisionRaycastBudget = 0;
    // Where the next world-collision window starts.
    int32_t nextCollisionWindow = 0;
    // A parent emits into this system in the current frame.
    bool isSubEmitterThisFrame = false;
    // May use the closed-form batch path and estimated bounds.
    bool proceduralMode = true;
    // While set, neither the closed-form path nor the estimated bounds apply.
    bool proceduralSuspended = false;
    bool scalingChanged = false;
    // A read replaced the settings; cleared when the system restarts.
    bool settingsReloaded = false;
    bool firstUpdateAfterPlay = true;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f simulationToWorld;
    Matrix4x4f emitterToSimulation;
    Matrix4x4f worldToSimulation;
    Matrix3x3f emitterRotation;
    Vector3f previousPosition;
    // The emitter's current velocity (each particle keeps the one it was born
    // with in ParticleArrays::emitterVelocity).
    Vector3f emitterVelocity;
    Vector3f shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    bool rigidbodyTracked = false;
    Vector3f rigidbodyPreviousPosition;
    Vector3f rigidbodyPosition;
    Vector3f rigidbodyVelocity;
    // Bounds of the particles in simulation space.
    Vector3f boundsMin;
    Vector3f boundsMax;
    // What the bounds need of the system's renderer, taken on the main thread
    // before each update so the update job never reads the renderer.
    struct BoundsRenderer
    {
        bool present = false;
        uint16_t renderMode = 0;
        float velocityScale = 0.0f;
        float lengthScale = 0.0f;
        Vector3f pivot;
    } boundsRenderer;
    // Playback time within the current cycle, in [0, lengthInSec].
    float time = 0.0f;
    dynamic_array<ParticleEmissionBatch> pendingEmissions;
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
