#include "Runtime/animation/AnimationPlayableOutput.h"

#include <algorithm>
#include <functional>
#include <utility>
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
    std::vector<std::pair<const IAnimationOutputTarget*, size_t>> byTarget;
    std::vector<uint8_t> first;
    std::vector<Animator*> animators;
};

void RunOutputTargetPass(PlayableOutput* const* outputs, size_t count, bool update)
{
    // A pass may reach script code that destroys a target (which clears the
    // outputs bound to it): each output's target is read afresh before its
    // call, and the targets already run are only compared, never called again.
    // The Animators among the targets run as one batch, so their jobs share
    // the workers; the batch finds them again by instance ID. Several outputs
    // may share a target: the batch takes each Animator once, where its first
    // output stands (found by sorting the targets, as a frame may hold
    // hundreds of outputs). The lists are the thread's, kept between frames.
    ThreadScratch<OutputTargetLists> lists;
    auto& byTarget = lists->byTarget;
    auto& first = lists->first;
    std::vector<Animator*>& animators = lists->animators;
    byTarget.clear();
    animators.clear();
    for (size_t i = 0; i < count; ++i)
        if (IAnimationOutputTarget* target = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget())
            byTarget.emplace_back(target, i);
    std::sort(byTarget.begin(), byTarget.end(),
              [](const auto& a, const auto& b)
              {
                  if (a.first != b.first)
                      return std::less<const IAnimationOutputTarget*>()(a.first, b.first);
                  return a.second < b.second;
              });
    first.assign(count, 0);
    for (size_t k = 0; k < byTarget.size(); ++k)
        if (k == 0 || byTarget[k].first != byTarget[k - 1].first)
            first[byTarget[k].second] = 1;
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
