/*
 * Holds the defaults, limits and stored form of a particle system's main settings, and the clock
 * of its run-time state. A new settings object starts from Reset, Transfer then moves the fields
 * through a back end, and Validate corrects values that are out of range or contradict each other.
 * Transfer also converts older stored forms, choosing by the version of the enclosing entry.
 * AdvanceTime reads the length and the looping flag, and relies on a positive length.
 */
#include "Runtime/particles/ParticleSystemMainSettings.h"

#include <algorithm>

#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/particles/ParticleModuleUtilities.h"

ParticleSystemMainSettings::ParticleSystemMainSettings()
{
    Reset();
}

void ParticleSystemMainSettings::Reset()
{
    startDelay.Init(kMinMaxCurveConstant, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    moveWithTransform = kParticleSimulationLocal;
    scalingMode = 1;
}

void ParticleSystemMainSettings::Validate()
{
    lengthInSec = ClampParticleSetting(lengthInSec, 0.1f, 100000.0f);
    // Written as a negated comparison so that NaN is caught along with negative delays.
    if (!(startDelay.scalar >= 0.0f))
    {
        startDelay.scalar = 0.0f;
    }
    // The scalar may just have changed, so the form derived from it is rebuilt.
    startDelay.RefreshPolynomialForm();
    simulationSpeed = ClampParticleSetting(simulationSpeed, 0.0f, 100.0f);
    // Prewarming needs a loop and excludes a delay. A looping, prewarmed system with a delay of 2
    // ends with 0, while a non-looping one loses the prewarm flag and keeps its 2.
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Init(kMinMaxCurveConstant, 0.0f);
}

template <typename TTransfer>
void ParticleSystemMainSettings::Transfer(TTransfer& transfer)
{
    constexpr bool kTolerant = std::is_same_v<TTransfer, TolerantBinaryRead>;
    // Remapping IDs has no use for plain numbers and flags, so just these two fields are visited.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        TransferField(transfer, "startDelay", startDelay);
        TransferField(transfer, "moveWithCustomTransform", moveWithCustomTransform);
        return;
    }
    TransferField(transfer, "lengthInSec", lengthInSec);
    TransferField(transfer, "simulationSpeed", simulationSpeed);
    TransferField(transfer, "looping", looping);
    TransferField(transfer, "prewarm", prewarm);
    TransferField(transfer, "playOnAwake", playOnAwake);
    TransferField(transfer, "autoRandomSeed", autoRandomSeed);
    TransferAlign(transfer);

    // Set when an old form has been handled, so the current form of the same field is not read as
    // well. The flag is reset for each converted field.
    bool upgraded = false;
    if constexpr (kTolerant)
    {
        // The first stored form kept the delay as a plain number.
        if (transfer.IsVersionAtMost(1))
        {
            float delay = 0.0f;
            TransferField(transfer, "startDelay", delay);
            startDelay.Init(kMinMaxCurveConstant, transfer.DidReadLastField() ? delay : 0.0f);
            upgraded = true;
        }
    }
    if (!upgraded)
        TransferField(transfer, "startDelay", startDelay);
    TransferAlign(transfer);

    upgraded = false;
    if constexpr (kTolerant)
    {
        // Up to version 4 the space was a flag: true for moving with the transform.
        if (transfer.IsVersionAtMost(4))
        {
            bool moveWith = false;
            TransferField(transfer, "moveWithTransform", moveWith);
            // If the old flag is absent, the present value stays.
            if (transfer.DidReadLastField())
                moveWithTransform = moveWith ? kParticleSimulationLocal : kParticleSimulationWorld;
            upgraded = true;
        }
    }
    if (!upgraded)
        TransferField(transfer, "moveWithTransform", moveWithTransform);
    TransferAlign(transfer);
    TransferField(transfer, "moveWithCustomTransform", moveWithCustomTransform);

    upgraded = false;
    if constexpr (kTolerant)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Version 1 data gets a fixed mode in place of a stored one, and it differs from the
            // default of 1 in Reset.
            scalingMode = 2;
            upgraded = true;
        }
    }
    if (!upgraded)
        TransferField(transfer, "scalingMode", scalingMode);

    upgraded = false;
    if constexpr (kTolerant)
    {
        // Before the automatic-seed flag existed, seed 0 meant "draw one".
        if (transfer.IsVersionAtMost(3))
        {
            int32_t seed = 0;
            TransferField(transfer, "randomSeed", seed);
            randomSeed = transfer.DidReadLastField() ? seed : 0;
            // Replaces the autoRandomSeed transferred earlier, so this must come after it. A
            // stored seed of 0 turns the flag on, and a seed of 42 turns it off.
            autoRandomSeed = randomSeed == 0;
            upgraded = true;
        }
    }
    if (!upgraded)
        TransferField(transfer, "randomSeed", randomSeed);
}

// The template body is visible just in this file, so a new back end needs its own line here to
// link.
template void ParticleSystemMainSettings::Transfer(TypeTreeBuilder&);
template void ParticleSystemMainSettings::Transfer(DirectBinaryRead&);
template void ParticleSystemMainSettings::Transfer(SwappedBinaryRead&);
template void ParticleSystemMainSettings::Transfer(DirectBinaryWrite&);
template void ParticleSystemMainSettings::Transfer(TolerantBinaryRead&);
template void ParticleSystemMainSettings::Transfer(IDRemapTransfer&);

// Identity matrices give the first RefreshTransform a valid previous position, the origin.
ParticleSystemRuntimeState::ParticleSystemRuntimeState()
    : pendingEmissions(kMemDynamicArray)
{
    simulationToWorld.MakeIdentity();
    emitterToSimulation.MakeIdentity();
    worldToSimulation.MakeIdentity();
    emitterRotation.MakeIdentity();
}

// Wrapping subtracts the length instead of resetting to 0, so the overshoot is kept. With a length
// of 5, time 4.9 and a step of 0.3 give 0.2 and one more loop. A time of exactly 5 does not wrap
// yet. Without looping, time stops at the length.
void ParticleSystemRuntimeState::AdvanceTime(const ParticleSystemMainSettings& settings, float dt)
{
    time += dt;
    if (settings.looping)
    {
        if (time > settings.lengthInSec)
        {
            time -= settings.lengthInSec;
            ++loopCount;
        }
    }
    else
    {
        time = std::min(time, settings.lengthInSec);
    }
}
