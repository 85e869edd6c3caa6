#include "Runtime/animation/AnimationPlayableOutput.h"

#include <vector>

#include "Runtime/animation/Animator.h"
#include "Runtime/core/Containers/ThreadScratch.h"

namespace
{
constexpr int32_t kOutputUpdateModeNormal = 0;
constexpr int32_t kOutputUpdateModeFixedStep = 1;
constexpr int32_t kOutputUpdateModeUnscaledTime = 2;

struct OutputTargetLists
{
    // An open-addressed set of the targets seen so far: power-of-two sized,
    // at most half full.
    std::vector<const IAnimationOutputTarget*> seen;
    std::vector<uint8_t> first;
    std::vector<Animator*> animators;
};

// Marks the first output of each target, in the outputs' order.
void MarkFirstOutputOfEachTarget(PlayableOutput* const* outputs, size_t count, OutputTargetLists& lists)
{
    std::vector<const IAnimationOutputTarget*>& seen = lists.seen;
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    seen.assign(size, nullptr);
    lists.first.assign(count, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < count; ++i)
    {
        const IAnimationOutputTarget* target = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget();
        if (target == nullptr)
            continue;
        // The pointer's low bits are alignment: mix the rest down.
        uint64_t key = reinterpret_cast<uintptr_t>(target);
        key = (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
        for (size_t slot = static_cast<size_t>(key >> 32) & mask;; slot = (slot + 1) & mask)
        {
            if (seen[slot] == target)
                break;
            if (seen[slot] == nullptr)
            {
                seen[slot] = target;
                lists.first[i] = 1;
                break;
            }
        }
    }
}

void RunOutputTargetPass(PlayableOutput* const* outputs, size_t count, bool update)
{
    // A pass may reach script code that destroys a target (which clears the
    // outputs bound to it): each output's target is read afresh before its
    // call, and the targets already run are only compared, never called again.
    // The Animators among the targets run as one batch, so their jobs share
    // the workers; the batch finds them again by instance ID. Several outputs
    // may share a target: the batch takes each Animator once, where its first
    // output stands (found with a set of the targets seen, as a frame may
    // hold hundreds of outputs). The lists are the thread's, kept between
    // frames.
    ThreadScratch<OutputTargetLists> lists;
    auto& first = lists->first;
    std::vector<Animator*>& animators = lists->animators;
    animators.clear();
    MarkFirstOutputOfEachTarget(outputs, count, *lists);
    for (size_t i = 0; i < count; ++i)
        if (first[i] != 0)
            if (Animator* animator = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget()->AsAnimator())
                animators.push_back(animator);
    if (!animators.empty())
        Animator::ProcessAnimators(animators.data(), animators.size(), update, !update, false);
    dynamic_array<const IAnimationOutputTarget*> done(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        IAnimationOutputTarget* target = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget();
        if (target == nullptr || target->AsAnimator() != nullptr)
            continue;
        bool seen = false;
        for (const IAnimationOutputTarget* previous : done)
            seen = seen || previous == target;
        if (seen)
            continue;
        done.PushBack(target);
        target->ProcessOutputs(update, !update);
    }
}
} // namespace

AnimationPlayableOutput::AnimationPlayableOutput(uint32_t nameHash)
    : PlayableOutput(nameHash)
{
}

AnimationPlayableOutput::~AnimationPlayableOutput() = default;

void AnimationPlayableOutput::Release()
{
    Detach();
    PlayableOutput::Release();
}

void AnimationPlayableOutput::CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>& list)
{
    const int32_t mode = m_Target != nullptr ? m_Target->GetUpdateMode() : kOutputUpdateModeNormal;
    int32_t updateStage = 0;
    if (mode == kOutputUpdateModeNormal || mode == kOutputUpdateModeUnscaledTime)
        updateStage = 3;
    else if (mode != kOutputUpdateModeFixedStep)
        return;
    list.PushBack(PlayableOutputCallbackStage{&AnimationOutputUpdatePass, updateStage});
    list.PushBack(PlayableOutputCallbackStage{&AnimationOutputEvaluatePass, updateStage + 1});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Detach();
    const bool result = PlayableOutput::SetSourcePlayable(playable);
    Attach();
    return result;
}

void AnimationPlayableOutput::OnObjectDestroyed(Object* object)
{
    if (m_Target == nullptr || object == nullptr || m_Target->GetTargetObject() != object)
        return;
    Detach();
    m_Target = nullptr;
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (m_Target != nullptr)
        m_Target->OnOutputSourceChanged(GetLiveSourcePlayable(), GetSourceOutputPort());
}

void AnimationPlayableOutput::SetTarget(IAnimationOutputTarget* target)
{
    Detach();
    m_Target = target;
    Attach();
}

void AnimationPlayableOutput::Detach()
{
    if (m_Target != nullptr && GetSourcePlayable() != nullptr)
        m_Target->RemoveBoundOutput(*this);
}

void AnimationPlayableOutput::Attach()
{
    if (m_Target != nullptr && GetLiveSourcePlayable() != nullptr)
        m_Target->AddBoundOutput(*this);
}

void AnimationOutputUpdatePass(PlayableOutput* const* outputs, size_t count)
{
    RunOutputTargetPass(outputs, count, true);
}

void AnimationOutputEvaluatePass(PlayableOutput* const* outputs, size_t count)
{
    RunOutputTargetPass(outputs, count, false);
}
