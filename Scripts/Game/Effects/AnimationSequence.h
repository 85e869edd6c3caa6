#pragma once
// AnimationSequence plays legacy animation clips of one object one after
// another. A step with a positive rate stops the engine's own playback of its
// clip and advances the clip's time by the game clock's delta x rate, so the
// clip follows the game's pace and pause; other steps play at engine speed.
// The owner (tower visuals) names the clips and calls Update every frame.
// Nothing is cached between calls: the component, step and clip name are
// looked up again each time.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
class AnimationSequenceStep : public System::Object
{
public:
    // Index into the owner's clip names.
    int32_t clipIndex = 0;
    // Above 0: game-clock driven at this rate.
    float rate = 0.0f;

    static Ref<AnimationSequenceStep> Make(int32_t clipIndex, float rate);
    static void DescribeClass(ambrel::ClassBuilder<AnimationSequenceStep>& c);
};

class AnimationSequence : public System::Object
{
public:
    using StepList = System::Collections::Generic::List<AnimationSequenceStep>;

    Ref<StepList> steps;
    int32_t index = 0;
    Ref<VeltoEngine::GameObject> target;
    Ref<TowerAnimation> owner;

    static Ref<AnimationSequence> Make(Ref<VeltoEngine::GameObject> target, Ref<TowerAnimation> owner);
    void AddStep(Ref<AnimationSequenceStep> step) { steps->Add(step); }
    // Index 0, and step 0 starts.
    void Play();
    // True exactly when the last step has ended (index is then 0 again,
    // step 0 not restarted).
    bool Update();
    void Clear() { steps->Clear(); }
    void ResetIndex() { index = 0; }

    static void DescribeClass(ambrel::ClassBuilder<AnimationSequence>& c);

private:
    void StartStep(int32_t stepIndex);
    Ref<System::String> ClipNameOf(Ref<AnimationSequenceStep> step);
};
} // namespace tovanix
