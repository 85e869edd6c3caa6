// Simulate and prewarm: a system advanced by a given time at once. A restart
// simulates only the last window that can still hold live particles and
// fast-forwards the emission counters over the rest; a system whose modules
// allow it emits that window in closed form. Main thread.
#include <algorithm>
#include <cmath>

#include "Runtime/core/EngineLog.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/TimeManager.h"

namespace
{
double SimulateTimeNow()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetActiveTime() : 0.0;
}

float SimulateFixedStep()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedTimestep() : TimeManager::kDefaultFixedTimestep;
}

// True when the closed-form path can take the curve: one constant, two constants, or a curve that
// fits the segmented form.
bool Integrable(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMinMaxCurveConstant || curve.minMaxState == kMinMaxCurveTwoConstants ||
           curve.FitsSegmentedForm();
}
} // namespace

// Takes the remaining delay out of the time d. With delay 0.5, a d of 0.2 leaves delay 0.3 and d
// 0; a d of 2 leaves delay 0 and d 1.5.
void ConsumeStartDelay(float& delay, float& d)
{
    if (!(delay > 0.0f))
        return;
    delay -= d;
    d = delay > -0.0f ? 0.0f : -delay;
    delay = std::max(delay, 0.0f);
}

// Finds the last stretch before t that can still hold live particles, and sets state.time and the
// emission carry to its start. Example with prewarm, looping, len 5, L 2, t 0 and speed 1: start
// is -2, wraps to 3, and duration is 2, so playback ends on the loop boundary. On false, duration
// is not written.
bool ComputePrewarmWindow(ParticleSystem& system, float t, float& duration)
{
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    ParticleSystemRuntimeState& state = system.GetState();
    const ParticleSystemModules& modules = system.GetModules();
    const float step = SimulateFixedStep();
    const float L = modules.initial.startLifetime.GetValueRange().second;
    const float len = settings.lengthInSec;
    // A single run is empty once its last particle has died: with len 5 and L 2, a t of 7.5 leaves
    // nothing to simulate.
    if (!settings.looping && len + L < t)
        return false;
    const float S = modules.sub.enabled ? GetLongestSubEmitterLifetime(system, L) : 0.0f;
    const float M = std::max(L, S);
    // The part of t beyond a whole number of steps joins the window, so start + D is still t.
    const float r = std::fmod(t, step);
    float start = t - M - r;
    float D = r + M;
    if (!settings.prewarm)
    {
        // Without prewarm nothing exists before time 0: t 1 with M 5 gives start 0 and D 1.
        start = std::max(start, 0.0f);
        D = std::min(D, t);
    }
    // Converts system time to frame time: 3 seconds at speed 2 need 1.5. The floor prevents
    // division by zero.
    D = D / std::max(settings.simulationSpeed, 0.001f);
    const float sign = start < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(start);
    // Moves a negative start forward by whole loops, which keeps its phase within the cycle.
    if (start < 0.0f)
        start = start + len * std::ceil(-start / len);
    const float end = a + start;
    state.time = std::fmod(start, len);
    // A scratch state runs the skipped emission; only its carry reaches the live state.
    EmissionState local;
    local.Reset(uint32_t(settings.randomSeed));
    const Vector3f noVelocity(0.0f, 0.0f, 0.0f);
    // If adding a step no longer changes the float, the loop below would never end. Near 1000000
    // floats lie 0.0625 apart, so adding 0.02 is lost.
    if (!(end + step > end) || !(start + step > start))
    {
        EngineLog("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
                  "large value.",
                  0, "", 0, kLogModeError, system.GetInstanceID(), 0, nullptr);
        return false;
    }
    float f = 0.0f;
    if (start + 0.0001f < end)
    {
        float s = start;
        do
        {
            // Both ends wrap separately, so t1 can be below t0: with len 5, step 0.02 and s 4.99,
            // they are 4.99 and 0.01.
            const float t0 = std::fmod(s, len);
            const float t1 = std::fmod(s + step, len);
            if (modules.emission.enabled)
            {
                EmissionModule::EmitOverDistance(local, modules.emission, noVelocity, t1, step, len);
                int rateCount = 0;
                EmissionModule::EmitOverTime(local, rateCount, modules.emission, t0, t1, len);
            }
            // The margin of 0.0001 stops accumulated rounding from adding an extra step.
            s += step;
        } while (s + 0.0001f < end);
        f = local.carry;
    }
    // For a start before time 0 the fraction is mirrored: f 0.3 becomes 0.7001, against 0.3001
    // otherwise.
    state.emission.carry = (sign > 0.0f ? f : 1.0f - f) + 0.0001f;
    duration = D;
    return true;
}

bool ParticleSystem::IsProceduralEligible() const
{
    const ParticleSystemModules& m = *m_Modules;
    if (m_MainSettings->moveWithTransform != kParticleSimulationLocal)
        return false;
    // Tested even when emission is disabled, unlike the module settings below.
    if (m.emission.rateOverDistance.minMaxState != kMinMaxCurveConstant || m.emission.rateOverDistance.scalar != 0.0f)
        return false;
    if (m.externalForces.enabled || m.clampVelocity.enabled || m.rotationBySpeed.enabled || m.collision.enabled ||
        m.trigger.enabled || m.sub.enabled || m.noise.enabled || m.trail.enabled)
        return false;
    if (m.initial.enabled && m.initial.gravityModifier.minMaxState != kMinMaxCurveConstant)
        return false;
    if (m.shape.enabled && (m.shape.radius.mode != 0 || m.shape.arc.mode != 0))
        return false;
    if (m.rotation.enabled && (!Integrable(m.rotation.curve) ||
                               (m.rotation.separateAxes && (!Integrable(m.rotation.x) || !Integrable(m.rotation.y)))))
        return false;
    if (m.velocity.enabled && (!Integrable(m.velocity.x) || !Integrable(m.velocity.y) || !Integrable(m.velocity.z)))
        return false;
    // A force drawn anew each frame has no closed form, whatever its curves.
    if (m.force.enabled &&
        (!Integrable(m.force.x) || !Integrable(m.force.y) || !Integrable(m.force.z) || m.force.randomizePerFrame))
        return false;
    return true;
}

void ParticleSystem::PrewarmIfNeeded()
{
    // A t of 0 simulates just the window before time 0 and leaves the system paused.
    if (m_MainSettings->prewarm && m_MainSettings->looping)
        Simulate(0.0f, kParticleSimulateFixedStep | kParticleSimulateRestart);
}

void ParticleSystem::Simulate(float t, uint32_t flags)
{
    const uint32_t fixed = (flags & kParticleSimulateFixedStep) != 0 ? kParticleUpdateFixedStep : 0u;
    ParticleSystemRuntimeState& state = *m_State;
    if ((flags & kParticleSimulateRestart) == 0)
    {
        // Playing only for the length of the update; a call without restart continues from the
        // present state and ends paused.
        state.playState = kParticleSystemPlaying;
        UpdateImmediate(*this, fixed, t);
        state.playState = kParticleSystemPaused;
        state.needsRestart = false;
        RemoveFromActiveList();
        return;
    }
    ResetModuleRandomStreams();
    // Set before Play, so that it starts a new run from time 0 with the old particles already
    // cleared.
    state.needsRestart = true;
    state.stopEmitting = true;
    state.stopTime = SimulateTimeNow();
    Clear();
    Play(false);
    // When true, the window itself ends at t. A looping system with t above 0 instead gets a
    // window ending at 0, then t as a second update.
    const bool singleRun = t == 0.0f || !m_MainSettings->looping;
    float d = 0.0f;
    if (singleRun)
    {
        d = t;
        if (state.time == 0.0f)
            ConsumeStartDelay(state.startDelayRemaining, d);
    }
    float duration = 0.0f;
    if (ComputePrewarmWindow(*this, d, duration))
    {
        uint32_t windowFlags = fixed;
        // Only the window may use the closed form; the second update below never gets this flag.
        if (state.proceduralMode && !state.proceduralSuspended)
            windowFlags |= kParticleUpdateProcedural;
        UpdateImmediate(*this, windowFlags, duration);
        if (!singleRun)
            UpdateImmediate(*this, fixed, t);
        state.playState = kParticleSystemPaused;
        // Lets a later Play carry on from here instead of starting over.
        state.needsRestart = false;
        RemoveFromActiveList();
    }
    else
    {
        // No window to simulate: the system is left empty, and the next Play starts a new run.
        state.needsRestart = true;
        state.stopEmitting = true;
        state.stopTime = SimulateTimeNow();
        Clear();
        // Stopped systems are never listed (Play above listed it).
        RemoveFromActiveList();
    }
}
