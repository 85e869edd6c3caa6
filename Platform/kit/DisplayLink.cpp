#include "Platform/kit/DisplayLink.h"

#include <cmath>

#include "Platform/kit/Clock.h"
#include "Platform/kit/RunLoop.h"

namespace kit
{
namespace
{
// Clock readings are sums of small steps; a boundary within this of the present
// time counts as reached.
constexpr double kEpsilon = 1e-7;
} // namespace

DisplayLink::DisplayLink(std::function<void()> target)
    : m_Target(std::move(target))
{
}

DisplayLink::~DisplayLink()
{
    Invalidate();
}

void DisplayLink::AddToRunLoop(RunLoop& loop)
{
    if (m_Loop != nullptr)
        return;
    m_Loop = &loop;
    m_Origin = loop.GetClock().Now();
    m_NextFire = NextBoundaryAfter(m_Origin);
    loop.AddDisplayLink(this);
}

void DisplayLink::Invalidate()
{
    if (m_Loop == nullptr)
        return;
    RunLoop* loop = m_Loop;
    m_Loop = nullptr;
    loop->RemoveDisplayLink(this);
}

void DisplayLink::SetFrameInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
    if (m_Loop != nullptr)
        m_NextFire = NextBoundaryAfter(m_Loop->GetClock().Now());
}

void DisplayLink::SetPaused(bool paused)
{
    if (m_Paused == paused)
        return;
    m_Paused = paused;
    if (!paused && m_Loop != nullptr)
        m_NextFire = NextBoundaryAfter(m_Loop->GetClock().Now());
}

double DisplayLink::NextBoundaryAfter(double now) const
{
    const double step = kRefreshPeriod * m_Interval;
    const double steps = std::floor((now - m_Origin) / step + kEpsilon) + 1.0;
    return m_Origin + steps * step;
}

void DisplayLink::FireIfDue(double now)
{
    if (m_Loop == nullptr || m_Paused || now + kEpsilon < m_NextFire)
        return;
    m_NextFire = NextBoundaryAfter(now);
    ++m_FireCount;
    // The target may pause, retime or invalidate this link (or destroy it through
    // its owner); nothing of this object is read after the call.
    std::function<void()> target = m_Target;
    target();
}
} // namespace kit
