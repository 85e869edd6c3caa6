/*
 * Decides how many particles a step emits, from a rate over time, a rate over distance and timed
 * bursts. Validate brings the settings into the ranges that the counting code divides by and
 * indexes with, and Transfer also converts older stored layouts. The counting functions take the
 * module as const and keep everything that changes in the caller's EmissionState: the random
 * generator, the fraction of a particle carried to the next call, and the spacing of the particles
 * just counted. Draws come from that one generator in sequence, so adding, removing or reordering
 * a draw changes all later results.
 */
#include "Runtime/particles/EmissionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/serialize/ArrayTransfers.h"

namespace
{
constexpr bool IsReadingTransfer(bool direct, bool swapped, bool tolerant)
{
    return direct || swapped || tolerant;
}

float DrawFloat(EmissionState& state)
{
    return RandomBitsToFloat(state.generator.Next());
}

// The integer part of a non-negative total, the fraction left in carry. A
// total past the int range (a huge rate) is held at its top and carries
// nothing, so the conversion cannot overflow and the carry stays a fraction.
int SplitWholeParticles(float total, float& carry)
{
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    // Written as a negated test so that NaN also lands here; it then fails the second comparison
    // and yields 0.
    if (!(total < kLimit))
    {
        carry = 0.0f;
        return total >= kLimit ? 2147483520 : 0;
    }
    // A total of 2.75 returns 2 and leaves 0.75 in carry.
    const int whole = int(total);
    carry = total - float(whole);
    return whole;
}

// A count between minCount and maxCount; a reversed range counts down from
// minCount. Unsigned arithmetic throughout: the stored counts are unsigned.
int64_t DrawBurstCount(EmissionState& state, const ParticleSystemEmissionBurst& burst)
{
    const int64_t low = burst.minCount;
    const int64_t high = burst.maxCount;
    if (low <= high)
    {
        // Both ends are included: 2 to 5 gives a span of 4 and results 2, 3, 4 or 5. Equal ends
        // give a span of 1 but still use up one draw.
        const uint64_t span = uint64_t(high - low) + 1;
        const uint32_t word = state.generator.Next();
        return low + int64_t(uint64_t(word) % span);
    }
    // A difference of one would make the divisor below zero, so the count is returned without a
    // draw.
    if (low == high + 1)
        return low;
    const uint32_t word = state.generator.Next();
    return low - int64_t(uint64_t(word) % uint64_t(low - high - 1));
}
} // namespace

EmissionModule::EmissionModule()
{
    Reset();
}

void EmissionModule::Reset()
{
    enabled = true;
    rateOverTime.Init(kMinMaxCurveConstant, 10.0f);
    rateOverDistance.Init(kMinMaxCurveConstant, 0.0f);
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
        burst = ParticleSystemEmissionBurst();
    m_BurstCount = 0;
}

void EmissionModule::Validate(float lengthInSec)
{
    for (MinMaxCurve* rate : {&rateOverTime, &rateOverDistance})
    {
        // The negated comparison catches NaN as well as negative rates.
        if (!(rate->scalar >= 0.0f))
            rate->scalar = 0.0f;
        rate->RefreshPolynomialForm();
    }
    // Must come before the loop, which trusts the count as its bound into the slots.
    m_BurstCount = std::clamp(m_BurstCount, 0, kMaxBursts);
    for (int i = 0; i < m_BurstCount; ++i)
    {
        ParticleSystemEmissionBurst& burst = m_Bursts[i];
        if (!(burst.time >= 0.0f))
            burst.time = 0.0f;
        burst.time = std::min(burst.time, lengthInSec);
        burst.minCount = std::max(burst.minCount, 0);
        // The minimum wins over a smaller maximum: 5 and 3 become 5 and 5.
        burst.maxCount = std::max(burst.minCount, burst.maxCount);
        // Zero is kept as a valid value: CountBursts treats it as repeating without end.
        burst.cycleCount = std::max(burst.cycleCount, 0);
        // CountBursts divides by the interval, so it must stay above zero.
        if (!(burst.repeatInterval >= 0.01f))
            burst.repeatInterval = 0.01f;
    }
}

template <typename TTransfer>
void EmissionModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferSetVersion(transfer, 4);
    TransferField(transfer, "rateOverTime", rateOverTime);
    TransferField(transfer, "rateOverDistance", rateOverDistance);
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    constexpr bool kReading =
        IsReadingTransfer(std::is_same_v<TTransfer, DirectBinaryRead>, std::is_same_v<TTransfer, SwappedBinaryRead>,
                          std::is_same_v<TTransfer, TolerantBinaryRead>);
    TransferField(transfer, "m_BurstCount", m_BurstCount);
    TransferAlign(transfer);
    // A stored count outside the slots must not index past them.
    if constexpr (kReading)
        m_BurstCount = std::clamp(m_BurstCount, 0, kMaxBursts);
    {
        // A view over the slots whose size and capacity are the burst count:
        // a stored array of up to that many elements is read in place; a
        // longer one grows into storage of its own and is dropped with it.
        dynamic_array<ParticleSystemEmissionBurst> view(kMemParticles);
        // The count has to be transferred and clamped before this point, because it sets the size
        // of the view.
        view.AssignExternal(m_Bursts, size_t(m_BurstCount));
        TransferField(transfer, "m_Bursts", view);
    }

    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // The upgrade steps build on each other: data of version 1 passes through all three blocks
        // in this order.
        if (transfer.IsVersionAtMost(2))
        {
            // One rate and a type that said whether it counted time or distance.
            int32_t type = 0;
            TransferField(transfer, "m_Type", type);
            if (type != 0)
            {
                TransferField(transfer, "rate", rateOverDistance);
                // The stored data had a single rate, so the other one is zeroed and its polynomial
                // rebuilt to match.
                rateOverTime.scalar = 0.0f;
                rateOverTime.RefreshPolynomialForm();
                m_BurstCount = 0;
            }
            else
            {
                TransferField(transfer, "rate", rateOverTime);
                rateOverDistance.scalar = 0.0f;
                rateOverDistance.RefreshPolynomialForm();
            }
        }
        if (transfer.IsVersionAtMost(3))
        {
            // Four bursts stored as loose fields.
            static const char* const kMin[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
            static const char* const kMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
            static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
            for (int i = 0; i < 4; ++i)
            {
                TransferField(transfer, kMin[i], reinterpret_cast<uint32_t&>(m_Bursts[i].minCount));
                TransferField(transfer, kMax[i], reinterpret_cast<uint32_t&>(m_Bursts[i].maxCount));
                TransferField(transfer, kTime[i], m_Bursts[i].time);
            }
        }
        // Such data gets a fixed count per burst. This must follow the loop above, which fills
        // minCount.
        if (transfer.IsVersionAtMost(1))
            for (ParticleSystemEmissionBurst& burst : m_Bursts)
                burst.maxCount = burst.minCount;
    }
}

template void EmissionModule::Transfer(TypeTreeBuilder&);
template void EmissionModule::Transfer(DirectBinaryRead&);
template void EmissionModule::Transfer(SwappedBinaryRead&);
template void EmissionModule::Transfer(DirectBinaryWrite&);
template void EmissionModule::Transfer(TolerantBinaryRead&);
template void EmissionModule::Transfer(IDRemapTransfer&);

// Returns rate particles and bursts together and reports the rate part in rateCount. A t1 below t0
// means that the time wrapped at the end of the duration.
int EmissionModule::EmitOverTime(EmissionState& state, int& rateCount, const EmissionModule& module, float t0, float t1,
                                 float duration)
{
    // Drawn even when the rate is zero, so each call advances the generator by one here. Both
    // halves of a wrapped step share the value.
    const float r = DrawFloat(state);
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    float g = 0.0f;
    if (module.rateOverTime.scalar > 0.0f)
    {
        float end = b;
        if (b < a)
        {
            // The part after the wrap. With a duration of 5, a step from 4.9 to 0.1 at a constant
            // rate of 10 adds 1 here and 1 for the tail below.
            g = b * std::max(0.0f, module.rateOverTime.Evaluate(b / duration, r));
            end = duration;
        }
        g += (end - a) * std::max(0.0f, module.rateOverTime.Evaluate(end / duration, r));
    }
    int64_t bursts;
    // The tail reaches slightly past the duration because the window excludes its end, and
    // Validate may place a burst exactly there.
    if (b < a)
        bursts = CountBursts(state, module, true, 0.0f, b) + CountBursts(state, module, false, a, duration + 0.0001f);
    else
        bursts = CountBursts(state, module, true, a, b);

    // Without the carry, small steps would never emit: 0.16 particles per step yields one on the
    // seventh step, when the sum reaches 1.12.
    rateCount = SplitWholeParticles(g + state.carry, state.carry);
    // The share of the step between two particles: 4 per step gives 0.25. The threshold avoids
    // dividing by zero.
    state.spacing = g >= 0.0001f ? 1.0f / g : 1.0f;
    return int(std::min<int64_t>(int64_t(rateCount) + bursts, 2147483647));
}

// Each burst fires at most once per call, even if several of its repeats fall inside the window.
int EmissionModule::CountBursts(EmissionState& state, const EmissionModule& module, bool repeats, float t0, float t1)
{
    int64_t total = 0;
    const int count = std::clamp(int(module.m_BurstCount), 0, kMaxBursts);
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystemEmissionBurst& burst = module.m_Bursts[i];
        // The end is excluded, so a burst on the border of two adjoining steps fires in the later
        // one only.
        bool fires = t0 <= burst.time && burst.time < t1;
        if (!fires && repeats && burst.time < t0 && burst.cycleCount != 1)
        {
            // Time since the first firing, in intervals. For a burst at 1 repeating every 0.5, a
            // step from 1.4 to 1.6 goes from 0.8 to 1.2 and crosses a whole number, so it fires.
            const float k0 = (t0 - burst.time) / burst.repeatInterval;
            // The first firing counts as a cycle: with 3 cycles the last one is at 2 intervals,
            // and nothing fires from there on.
            const bool exhausted = burst.cycleCount != 0 && k0 >= float(burst.cycleCount - 1);
            if (!exhausted)
            {
                const float k1 = (t1 - burst.time) / burst.repeatInterval;
                fires = std::floor(k1) > std::floor(k0);
            }
        }
        if (fires)
            total += DrawBurstCount(state, burst);
    }
    return int(std::clamp<int64_t>(total, 0, 2147483647));
}

int EmissionModule::EmitOverDistance(EmissionState& state, const EmissionModule& module,
                                     const Vector3f& emitterVelocity, float t, float dt, float duration)
{
    // Leaves before the draw, so the generator, carry and spacing stay untouched.
    if (module.rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = DrawFloat(state);
    const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                  emitterVelocity.z * emitterVelocity.z);
    // Rate per unit of distance times the distance covered: a rate of 2 at speed 5 over 0.1
    // seconds gives 1 particle.
    const float n = std::max(0.0f, module.rateOverDistance.Evaluate(t / duration, r)) * dt * speed;
    // The state has a single carry, so a fraction left by EmitOverTime on the same state is used
    // up here too.
    const int result = SplitWholeParticles(state.carry + n, state.carry);
    state.spacing = n >= 0.0001f ? 1.0f / n : 1.0f;
    return result;
}
