#include "Scripts/VeltoEngine/Animation.h"

namespace VeltoEngine
{
void Animation::DescribeClass(ambrel::ClassBuilder<Animation>& c)
{
    c.Parent<Behaviour>();
}

void AnimationState::DescribeClass(ambrel::ClassBuilder<AnimationState>& c)
{
    c.Field("m_Ptr", &AnimationState::m_Ptr, ambrel::kFieldPrivate);
}

void AnimationEvent::DescribeClass(ambrel::ClassBuilder<AnimationEvent>& c)
{
    c.Field("m_Time", &AnimationEvent::m_Time, ambrel::kFieldPrivate)
        .Field("m_FunctionName", &AnimationEvent::m_FunctionName, ambrel::kFieldPrivate)
        .Field("m_StringParameter", &AnimationEvent::m_StringParameter, ambrel::kFieldPrivate)
        .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, ambrel::kFieldPrivate)
        .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, ambrel::kFieldPrivate)
        .Field("m_IntParameter", &AnimationEvent::m_IntParameter, ambrel::kFieldPrivate)
        .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, ambrel::kFieldPrivate)
        .Field("m_Source", &AnimationEvent::m_Source, ambrel::kFieldPrivate)
        .Field("m_StateSender", &AnimationEvent::m_StateSender, ambrel::kFieldPrivate);
}
} // namespace VeltoEngine
