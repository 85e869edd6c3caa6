#pragma once
// The animation playables of the engine's script image, the script classes
// the animation module answers for each kind of animation node of a playable
// graph. AnimationPlayable, the base of every node that produces animation
// for an animator, and its mixers are classes over Playable whose
// constructors run the base one only: the graph fills the node fields. The
// clip and offset playables are values holding one node handle (the node's
// address and the version it was made with, the shape of
// AnimatorControllerPlayable). No part of the player builds an animation
// graph yet, so none of them has operations of its own here.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Playables.h"

namespace VeltoEngine::Experimental::Director
{
class AnimationPlayable : public Playable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationPlayable>& c);
};

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationMixerPlayable>& c);
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationLayerMixerPlayable>& c);
};

struct AnimationClipPlayable
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    static void DescribeClass(ambrel::ClassBuilder<AnimationClipPlayable>& c);
};

struct AnimationOffsetPlayable
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    static void DescribeClass(ambrel::ClassBuilder<AnimationOffsetPlayable>& c);
};

void DescribeAnimationPlayableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Director
