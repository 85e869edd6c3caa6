#include "Runtime/animation/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

AnimationClip::StateCallbackFunction AnimationClip::StateCallback = nullptr;

VELTO_IMPLEMENT_OBJECT_CLASS(AnimationClip, "AnimationClip", "", 74, kClassFlagsNone)

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode /*mode*/)
    : Motion(label)
{
}

AnimationClip::~AnimationClip()
{
    // States normally left in CleanupBeforeDestroy; never leave them pointing here.
    while (m_LegacyUsers.next != &m_LegacyUsers)
        m_LegacyUsers.next->Unlink();
}

void AnimationClip::InvalidateRange()
{
    m_RangeStart = std::numeric_limits<float>::infinity();
    m_RangeEnd = -std::numeric_limits<float>::infinity();
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_RangeStart <= m_RangeEnd)
        return {m_RangeStart, m_RangeEnd};
    float start = std::numeric_limits<float>::infinity();
    float end = -std::numeric_limits<float>::infinity();
    const auto extend = [&](float first, float last) {
        start = std::min(start, first);
        end = std::max(end, last);
    };
    const auto extendCurves = [&](const auto& curves) {
        for (const auto& record : curves)
        {
            const auto range = record.curve.GetRange();
            extend(range.first, range.second);
        }
    };
    extendCurves(m_RotationCurves);
    extendCurves(m_EulerCurves);
    extendCurves(m_PositionCurves);
    extendCurves(m_ScaleCurves);
    extendCurves(m_FloatCurves);
    // An object key holds for one sample after its time.
    for (const PPtrCurve& curve : m_PPtrCurves)
        if (!curve.curve.empty())
            extend(curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate);
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            extend(m_Events.front().time, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            extend(m_Events.back().time, m_Events.back().time);
    }
    if (!(start <= end))
    {
        start = 0.0f;
        end = 1.0f;
    }
    m_RangeStart = start;
    m_RangeEnd = end;
    return {start, end};
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const float angular = GetAverageAngularSpeed() * 0.5f;
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + angular * angular);
}

void AnimationClip::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    SendMessageToUsers(kDidModifyMotion);
    InvalidateRange();
    if (StateCallback != nullptr)
        StateCallback(this, m_LegacyUsers);
}

void AnimationClip::SetName(const char* name)
{
    const std::string previous = GetName();
    Super::SetName(name);
    if (previous != GetName())
        SendMessageToUsers(kDidModifyMotion);
}

void AnimationClip::CleanupBeforeDestroy()
{
    if (StateCallback != nullptr)
        StateCallback(nullptr, m_LegacyUsers);
    while (m_LegacyUsers.next != &m_LegacyUsers)
        m_LegacyUsers.next->Unlink();
    SendMessageToUsers(kDidDeleteMotion);
    Super::CleanupBeforeDestroy();
}

void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const std::string& path)
{
    m_RotationCurves.push_back({curve, path, 0});
    InvalidateRange();
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    m_EulerCurves.push_back({curve, path, 0});
    InvalidateRange();
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    m_PositionCurves.push_back({curve, path, 0});
    InvalidateRange();
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    m_ScaleCurves.push_back({curve, path, 0});
    InvalidateRange();
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const std::string& path,
                                  const RuntimeClassInfo* classInfo, const std::string& attribute, Object* script)
{
    FloatCurve record;
    record.curve = curve;
    record.path = path;
    record.classInfo = classInfo;
    record.attribute = attribute;
    record.script = script;
    m_FloatCurves.push_back(std::move(record));
    InvalidateRange();
}

void AnimationClip::AddPPtrCurve(PPtrCurve curve)
{
    m_PPtrCurves.push_back(std::move(curve));
    InvalidateRange();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Events are kept in ascending time.
    auto it = m_Events.begin();
    while (it != m_Events.end() && it->time <= event.time)
        ++it;
    m_Events.insert(it, event);
    InvalidateRange();
}
