/*
 * Picks, for one camera at a time, a bit mask of visible LOD levels and a fade value for every LOD
 * group. ComputeForCamera reads the clock and hands over to ComputeForCameraAt, which finds or
 * creates the camera's state, derives a metric from distance and field of view, and lets
 * ComputeGroupLOD compare it with the group's thresholds. Masks and fades persist in the camera's
 * state between calls, because the previous mask tells AnimateCrossFade which transition is
 * running. ExpireCameras discards states that have gone stale.
 */
#include "Runtime/renderers/LODFade.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/renderers/QualitySettings.h"

namespace
{
constexpr uint32_t kLODFadeAcrossRange = 0x80000000u;
constexpr uint32_t kLODFadeAnimateFiner = 0x80000001u;
constexpr uint32_t kLODFadeAnimateBoth = 0x80000003u;

bool IsAnimatedLODFade(uint32_t bits)
{
    return bits == kLODFadeAnimateFiner || bits == kLODFadeAnimateBoth;
}

// True when it set mask and fade (level bit b, the current mask and fade on entry).
bool AnimateCrossFade(uint32_t mode, uint32_t b, uint8_t& mask, float& fade, float step)
{
    // Without elapsed time no animation can advance; returning false makes the caller snap to the
    // single level.
    if (step <= 0.0f)
        return false;
    const uint32_t current = mask;
    if (mode == kLODFadeAnimateBoth)
    {
        // Coming from the next finer level, both are shown while fade falls from 1 to 0: with b =
        // 2 the masks run 1, 3, 2. For level 0, b >> 1 is 0, so an empty mask starts the same
        // countdown with mask 1.
        if (current == (b >> 1))
        {
            mask = static_cast<uint8_t>(b | (b >> 1));
            fade = 1.0f;
            return true;
        }
        if (current == (b | (b >> 1)))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = static_cast<uint8_t>(b);
                fade = 0.0f;
            }
            return true;
        }
    }
    const uint32_t coarser = (b << 1) & 0xFFu;
    // Coming from the next coarser level, fade rises instead. With b = 1 and a step of 0.25, mask
    // 2 becomes 3 with fade 0, and the fourth update after that reaches 1 and leaves mask 1. A
    // camera that turns back halfway meets the same pair of bits, so fade continues from its
    // present value.
    if (current == coarser)
    {
        mask = static_cast<uint8_t>(b | coarser);
        fade = 0.0f;
        return true;
    }
    if (current == (b | coarser))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = static_cast<uint8_t>(b);
            fade = 0.0f;
        }
        return true;
    }
    // The previous mask is no neighbour of b, for instance after a jump of two levels, so there is
    // nothing to blend from.
    return false;
}
} // namespace

void ComputeGroupLOD(const LODGroupRecord& group, int32_t startLevel, uint32_t startMask, float metric, float step,
                     uint8_t& mask, float& fade)
{
    if (group.forcedMask != 0)
    {
        mask = static_cast<uint8_t>(group.forcedMask);
        fade = 0.0f;
        return;
    }
    // The count comes from the LOD group's data: at most 8 levels are read.
    const int32_t count = std::clamp(group.lodCount, 0, 8);
    if (startLevel < count && metric < group.cullThreshold)
    {
        uint32_t m = startMask;
        int32_t level = startLevel;
        // The bit in m shifts along with level. A metric equal to a threshold already belongs to
        // the next level.
        while (level < count && !(group.thresholds[level] > metric))
        {
            ++level;
            m <<= 1;
        }
        if (level == count)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        const float threshold = group.thresholds[level];
        const float setting = group.fades[level];
        const uint32_t bits = std::bit_cast<uint32_t>(setting);
        if (setting > 0.0f)
        {
            // With threshold 10 and a band of 2, a metric of 9 shows both levels with fade 0.5;
            // fade falls towards 0 as the metric nears 10.
            if (threshold - metric < setting)
            {
                mask = static_cast<uint8_t>(m | (m << 1));
                fade = (threshold - metric) / setting;
            }
            else
            {
                mask = static_cast<uint8_t>(m);
                fade = 0.0f;
            }
        }
        else if (bits == kLODFadeAcrossRange)
        {
            mask = static_cast<uint8_t>(m);
            // Between limits 10 and 30 a metric of 15 gives 0.25. Equal limits give 0 instead of a
            // division by zero.
            const float previous = level == 0 ? group.rangeStart : group.thresholds[level - 1];
            fade = threshold != previous ? (metric - previous) / (threshold - previous) : 0.0f;
        }
        else if (!IsAnimatedLODFade(bits) || !AnimateCrossFade(bits, m, mask, fade, step))
        {
            mask = static_cast<uint8_t>(m);
            fade = 0.0f;
        }
        return;
    }
    // Testing count first keeps the index count - 1 from becoming -1.
    if (count == 0 || !IsAnimatedLODFade(std::bit_cast<uint32_t>(group.fades[count - 1])))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // The last level fades out over time into the culled state (bit count).
    const uint32_t culled = 1u << count;
    const uint32_t current = mask;
    // With 3 levels, culled is 8: mask 4 becomes 12 with fade 1, then counts down to mask 8. The
    // group rests on that bit rather than on 0, so on its return AnimateCrossFade recognises the
    // coarser neighbour of level 2 and fades the level back in.
    if (step > 0.0f && current == (culled >> 1))
    {
        mask = static_cast<uint8_t>(culled | (culled >> 1));
        fade = 1.0f;
        return;
    }
    if (step > 0.0f && current == static_cast<uint8_t>(culled | (culled >> 1)))
    {
        fade -= step;
        if (fade > 0.0f)
            return;
    }
    mask = static_cast<uint8_t>(culled);
    fade = 0.0f;
}

// Group 0 is a placeholder: the computation loop starts at 1, so entry 0 keeps mask 0 and fade 0.
LODDataSet::LODDataSet()
    : m_Groups(1)
{
}

LODResults LODDataSet::ComputeForCamera(const LODCameraParameters& parameters, int32_t cameraInstanceID,
                                        float deltaTime)
{
    return ComputeForCameraAt(parameters, cameraInstanceID, deltaTime, ElapsedRealtime());
}

LODResults LODDataSet::ComputeForCameraAt(const LODCameraParameters& parameters, int32_t cameraInstanceID,
                                          float deltaTime, double now)
{
    CameraLODState* state = nullptr;
    for (const auto& entry : m_Cameras)
        if (entry->cameraInstanceID == cameraInstanceID)
            state = entry.get();
    if (state == nullptr)
    {
        m_Cameras.push_back(std::make_unique<CameraLODState>());
        state = m_Cameras.back().get();
        state->cameraInstanceID = cameraInstanceID;
    }
    const size_t groupCount = m_Groups.size();
    // A repeated request within a millisecond gets the stored results, so the fades do not advance
    // twice. The arrays are still resized when the group count changed, since the result promises
    // groupCount entries.
    const bool recent = now - state->lastUpdate <= 0.001;
    if (!recent || state->masks.size() != groupCount)
    {
        // Groups added since the last computation start from zero.
        state->masks.resize(groupCount, 0);
        state->fades.resize(groupCount, 0.0f);
    }
    if (!recent)
    {
        state->lastUpdate = now;
        const LODGlobalSettings& settings = GetLODGlobalSettings();
        const float s = parameters.orthographic ? parameters.orthographicSize
                                                : std::tan(parameters.fieldOfView * 3.14159265358979f / 360.0f);
        // The metric is the height of the view at the group's distance, divided by the bias. A 60
        // degree field of view at distance 10 with bias 1 gives about 11.5, and bias 2 halves it.
        // An orthographic view ignores distance.
        const float k = 2.0f * s / settings.lodBias;
        const int32_t startLevel = settings.maximumLODLevel;
        const uint32_t startMask = 1u << std::clamp(startLevel, 0, 7);
        const float step = deltaTime / kCrossFadeTime;
        if (groupCount > 0)
            state->fades[0] = 0.0f;
        for (size_t g = 1; g < groupCount; ++g)
        {
            const LODGroupRecord& group = m_Groups[g];
            float metric = k;
            if (!parameters.orthographic)
            {
                const Vector3f d(parameters.position.x - group.referencePoint[0],
                                 parameters.position.y - group.referencePoint[1],
                                 parameters.position.z - group.referencePoint[2]);
                metric = k * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            }
            ComputeGroupLOD(group, startLevel, startMask, metric, step, state->masks[g], state->fades[g]);
        }
    }
    return {state->masks.data(), state->fades.data(), static_cast<int32_t>(groupCount)};
}

void LODDataSet::ExpireCameras()
{
    ExpireCamerasAt(ElapsedRealtime());
}

void LODDataSet::ExpireCamerasAt(double now)
{
    for (size_t i = 0; i < m_Cameras.size();)
    {
        if (now - m_Cameras[i]->lastUpdate > kCrossFadeTime)
        {
            // The last entry fills the gap, so i stays put to test the entry moved in. Order among
            // cameras is not kept.
            m_Cameras[i] = std::move(m_Cameras.back());
            m_Cameras.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void LODDataSet::RemoveCamera(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->cameraInstanceID != cameraInstanceID)
            continue;
        m_Cameras[i] = std::move(m_Cameras.back());
        m_Cameras.pop_back();
        return;
    }
}

LODDataSet& GetLODDataSet()
{
    static LODDataSet s_LODDataSet;
    return s_LODDataSet;
}
