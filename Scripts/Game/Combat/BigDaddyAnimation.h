#pragma once
// tovanix.BigDaddyAnimation: the wave creature's legacy clips played as four
// scripted sequences, one per animation state (0 walk, 1 drop, 2 leave,
// 3 wait). A sequence plays its steps one after another and starts over
// after the last; switching away and back resumes at the step it was on.
// ClipSequence here is the creature's own (its steps cross-fade at engine
// speed); the towers' game-clock sequences are AnimationSequence.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class BigDaddyAnimation;

// A clip by its index in the owner's clip list, and a playback speed
// (0 or below keeps the clip's own speed).
class ClipStep : public System::Object
{
public:
    int32_t clipIndex = 0;
    float speed = 0.0f;

    static Ref<ClipStep> Make(int32_t clipIndex, float speed);
    static void DescribeClass(ambrel::ClassBuilder<ClipStep>& c);
};

class ClipSequence : public System::Object
{
public:
    using StepList = System::Collections::Generic::List<ClipStep>;

    Ref<StepList> steps;
    int32_t index = 0;
    Ref<VeltoEngine::GameObject> owner;
    Ref<BigDaddyAnimation> animationOwner;
    float savedSpeed = 1.0f;

    static Ref<ClipSequence> Make(Ref<VeltoEngine::GameObject> owner, Ref<BigDaddyAnimation> animationOwner);
    void AddStep(Ref<ClipStep> step) { steps->Add(step); }
    void ClearSteps() { steps->Clear(); }
    // Resumes at the current step.
    void Start();
    // True when the sequence has just wrapped around to its first step.
    bool Update();
    void PlayStep(int32_t stepIndex);
    float GetNormalizedTime();
    void SetNormalizedTime(float value);
    void SetPaused(bool paused);
    void SetAnimationEnabled(bool enabled);
    void Rewind() { index = 0; }

    static void DescribeClass(ambrel::ClassBuilder<ClipSequence>& c);

private:
    Ref<VeltoEngine::Animation> OwnerAnimation();
    Ref<VeltoEngine::AnimationState> CurrentState();
};

class BigDaddyAnimation : public VeltoEngine::MonoBehaviour
{
public:
    using NameList = System::Collections::Generic::List<System::String>;

    int32_t state = -1;
    Ref<NameList> clipNames;
    Ref<Array<ClipSequence>> sequences;

    void Awake() { Init(); }
    void Init();
    void Update();

    void PlaySequence0() { PlaySequence(0); }
    void PlaySequence1() { PlaySequence(1); }
    void PlaySequence2() { PlaySequence(2); }
    void PlaySequence3() { PlaySequence(3); }
    void Stop();
    void ResetAll();
    void SetAnimationEnabled(bool enabled);
    void SetPaused(bool paused);
    float GetNormalizedTime();
    void SetNormalizedTime(float value);
    void PlaySound51();
    void PlaySound52();
    void AddSteps(Ref<ClipSequence> sequence, int32_t clipIndex, int32_t count, float speed);
    int32_t GetState() { return state; }
    Ref<ClipSequence> GetSequence(int32_t number) { return (*sequences)[number]; }

    static void DescribeClass(ambrel::ClassBuilder<BigDaddyAnimation>& c);

private:
    void PlaySequence(int32_t number);
};
} // namespace tovanix
