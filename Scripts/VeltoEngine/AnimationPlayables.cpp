#include "Scripts/VeltoEngine/AnimationPlayables.h"

namespace VeltoEngine::Experimental::Director
{
void AnimationPlayable::DescribeClass(ambrel::ClassBuilder<AnimationPlayable>& c)
{
    c.Parent<Playable>().Constructor<&AnimationPlayable::Ctor>();
}

void AnimationMixerPlayable::DescribeClass(ambrel::ClassBuilder<AnimationMixerPlayable>& c)
{
    c.Parent<AnimationPlayable>().Constructor<&AnimationMixerPlayable::Ctor>();
}

void AnimationLayerMixerPlayable::DescribeClass(ambrel::ClassBuilder<AnimationLayerMixerPlayable>& c)
{
    c.Parent<AnimationPlayable>().Constructor<&AnimationLayerMixerPlayable::Ctor>();
}

void AnimationClipPlayable::DescribeClass(ambrel::ClassBuilder<AnimationClipPlayable>& c)
{
    c.Field("m_Handle", &AnimationClipPlayable::m_Handle, ambrel::kFieldPrivate)
        .Field("m_Version", &AnimationClipPlayable::m_Version, ambrel::kFieldPrivate);
}

void AnimationOffsetPlayable::DescribeClass(ambrel::ClassBuilder<AnimationOffsetPlayable>& c)
{
    c.Field("m_Handle", &AnimationOffsetPlayable::m_Handle, ambrel::kFieldPrivate)
        .Field("m_Version", &AnimationOffsetPlayable::m_Version, ambrel::kFieldPrivate);
}

void DescribeAnimationPlayableClasses(ambrel::ImageBuilder& image)
{
    constexpr const char* kDirector = "VeltoEngine.Experimental.Director";
    // Parents before children: a class names its parent's registered record.
    image.Add<AnimationPlayable>(kDirector, "AnimationPlayable");
    image.Add<AnimationMixerPlayable>(kDirector, "AnimationMixerPlayable");
    image.Add<AnimationLayerMixerPlayable>(kDirector, "AnimationLayerMixerPlayable");
    image.Add<AnimationClipPlayable>(kDirector, "AnimationClipPlayable");
    image.Add<AnimationOffsetPlayable>(kDirector, "AnimationOffsetPlayable");
}
} // namespace VeltoEngine::Experimental::Director
