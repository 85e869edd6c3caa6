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
} // namespace VeltoEngine
