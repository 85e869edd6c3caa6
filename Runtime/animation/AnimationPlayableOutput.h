#pragma once
// AnimationPlayableOutput: the output that connects a playable graph to the
// object it animates (its target, the Animator). Its source is the root of the
// animation tree. The output keeps the target's list of bound outputs in step
// with its source and target (it is on the list exactly while it has both a
// target and a live source), tells the target when the source tree changed its
// connections, and asks the graph manager to run the target's update and
// evaluate passes after stages 3 and 4 (0 and 1 for a fixed-step target).
//
// Main thread only (the manager runs OnSourceChanged and the passes there).
#include <cstdint>

#include "Runtime/director/PlayableOutput.h"

class AnimationPlayableOutput;
class Animator;
class Object;

// What the output needs of the object it animates; the Animator implements it.
class IAnimationOutputTarget
{
public:
    // The object whose destruction clears the target.
    virtual const Object* GetTargetObject() const = 0;
    // 0 normal, 1 fixed step, 2 unscaled time; any other value runs no pass.
    virtual int32_t GetUpdateMode() const = 0;
    virtual void AddBoundOutput(AnimationPlayableOutput& output) = 0;
    // Also asked for an output whose source was destroyed before it could be
    // bound: an output not on the list changes nothing.
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void OnOutputSourceChanged(Playable* source, int32_t sourcePort) = 0;
    // One of the two passes over the target's bound outputs.
    virtual void ProcessOutputs(bool update, bool evaluate) = 0;
    // The Animator behind the target, whose passes run together with those
    // of the stage's other Animators; null for any other target.
    virtual Animator* AsAnimator() { return nullptr; }

protected:
    ~IAnimationOutputTarget() = default;
};

class AnimationPlayableOutput : public PlayableOutput
{
public:
    explicit AnimationPlayableOutput(uint32_t nameHash);
    ~AnimationPlayableOutput() override;

    // Detaches from the target, then gives the handle node back.
    void Release() override;
    int32_t GetOutputType() const override { return kPlayableOutputTypeAnimation; }
    // The target's update pass, then its evaluate pass, at the stages its
    // update mode names (3 and 4 without a target).
    void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>& list) override;
    // Detach, change, attach again: a refused source leaves the output on the
    // target's list as before.
    bool SetSourcePlayable(Playable* playable) override;
    // Only the target's own destruction clears it.
    void OnObjectDestroyed(Object* object) override;
    void OnSourceChanged() override;

    void SetTarget(IAnimationOutputTarget* target);
    IAnimationOutputTarget* GetTarget() const { return m_Target; }

private:
    void Detach();
    void Attach();

    IAnimationOutputTarget* m_Target = nullptr;
};

// The two passes the outputs register: each runs its pass once for every
// target of the stage's outputs.
void AnimationOutputUpdatePass(PlayableOutput* const* outputs, size_t count);
void AnimationOutputEvaluatePass(PlayableOutput* const* outputs, size_t count);
