/*
 * Keeps a device's frame statistics: the screen's size in bytes, and two running times that are
 * measured from one shared start time. BeginTimer stores the start, then EndTimer or
 * EndSecondaryTimer adds the elapsed time to its own total, so a begin must come before either
 * end. The subtract methods take time back out of a total without letting it fall below zero. The
 * free functions at the end drive the timers with ElapsedRealtime, so both ends of an interval
 * come from the same clock.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>

#include "Runtime/core/Utilities/ElapsedRealtime.h"

// A negative byte count means "keep the stored value", so a caller can change the size alone. The
// total is always recomputed from all three stored entries, including those that were kept.
void GfxDeviceStats::SetScreenParams(int32_t width, int32_t height, int32_t bytesA, int32_t bytesB, int32_t bytesC)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    // The entries are not in parameter order: bytesB goes to entry 0 and bytesA to entry 1. Zero
    // passes the test and does overwrite the entry.
    if (bytesB >= 0)
        m_BytesPerPixel[0] = bytesB;
    if (bytesA >= 0)
        m_BytesPerPixel[1] = bytesA;
    if (bytesC >= 0)
        m_BytesPerPixel[2] = bytesC;
    // For example, 100 by 50 with bytesA 4, bytesB 8, bytesC -1 and a stored third entry of 4
    // gives 50 * 100 * (8 + 4 + 4) = 80000. This must follow the three updates above, or it would
    // use the old entries.
    m_ScreenBytes = height * width * (m_BytesPerPixel[0] + m_BytesPerPixel[1] + m_BytesPerPixel[2]);
}

// There is one start time for both totals, so intervals cannot nest: a second begin replaces the
// first start.
void GfxDeviceStats::BeginTimer(double now)
{
    m_Gathering = true;
    m_StartTime = now;
}

// Adds to the total instead of replacing it, so several begin and end pairs sum up. The start time
// is left in place, so each end needs its own begin: after a begin at 10, ends at 12 and 13 would
// add 2 and then 3.
void GfxDeviceStats::EndTimer(double now)
{
    m_Gathering = false;
    // The difference is taken in double and only then narrowed, because a large clock value held
    // as float would lose the short interval.
    m_FrameTime += static_cast<float>(now - m_StartTime);
}

// Closes an interval opened by the same BeginTimer, but credits it to the secondary total and
// leaves the frame time alone.
void GfxDeviceStats::EndSecondaryTimer(double now)
{
    m_Gathering = false;
    m_SecondaryTime += static_cast<float>(now - m_StartTime);
}

// Clamps at zero: taking 0.008 from a total of 0.005 leaves 0, not -0.003. The total is widened to
// double so that both arguments of std::max have the same type.
void GfxDeviceStats::SubtractFrameTime(double seconds)
{
    m_FrameTime = static_cast<float>(std::max(0.0, static_cast<double>(m_FrameTime) - seconds));
}

// Same clamp as SubtractFrameTime, applied to the secondary total.
void GfxDeviceStats::SubtractSecondaryTime(double seconds)
{
    m_SecondaryTime = static_cast<float>(std::max(0.0, static_cast<double>(m_SecondaryTime) - seconds));
}

// Copies the counters and both time totals only. The screen values, the start time and the
// gathering flag stay as they are, so an interval running on this object is not disturbed.
void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other)
{
    m_Counters = other.m_Counters;
    m_FrameTime = other.m_FrameTime;
    m_SecondaryTime = other.m_SecondaryTime;
}

// Pair this with one of the two end functions below on the same stats object, since the start time
// is stored there.
void BeginStatsTimer(GfxDeviceStats& stats)
{
    stats.BeginTimer(ElapsedRealtime());
}
void EndStatsTimer(GfxDeviceStats& stats)
{
    stats.EndTimer(ElapsedRealtime());
}
// Ends the interval begun by BeginStatsTimer. Which end function is called decides which total
// receives the time.
void EndSecondaryStatsTimer(GfxDeviceStats& stats)
{
    stats.EndSecondaryTimer(ElapsedRealtime());
}
