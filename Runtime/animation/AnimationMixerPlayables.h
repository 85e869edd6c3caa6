#pragma once
// The animation playables that combine others: the mixer blends its inputs by
// their weights (without normalising them), the layer mixer lays each input
// over the layers below it (override or additive, limited by the layer's
// skeleton and body masks), the state-machine mixer is the three-input mixer a
// controller's state machine swaps and reweights through transitions and
// interruptions, and the pose playable plays back a captured evaluation as a
// constant pose.
//
// Threading as for every animation playable (AnimationPlayable.h): binding on
// the main thread, Evaluate in the Animator's job with temporaries under
// TempJobAlloc. The state-machine mixer's operations run inside its graph's
// evaluation, possibly on a worker, and touch only the controller's own
// sub-graph.
#include <cstdint>

#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"

// As a state's playable (the state machine's view): inputs 0 .. count - 2 are
// the state's clip playables, the last holds the pose shown while no clip is
// weighted.
class AnimationMixerPlayable : public AnimationPlayable, public sorvik::IStatePlayable
{
public:
    static constexpr uint16_t kKind = kAnimationMixerPlayableKind;

    explicit AnimationMixerPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    static AnimationMixerPlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    ScriptingClassPtr GetScriptType() const override;
    void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;

    int32_t GetInputCount() const override { return AnimationPlayable::GetInputCount(); }
    // Null for the last input, an index outside or a playable that is no clip.
    sorvik::IStateClipPlayable* GetClipInput(int32_t input) override;
    void SetInputWeight(int32_t input, float weight) override { AnimationPlayable::SetInputWeight(input, weight); }
    float GetInputWeight(int32_t input) const override { return AnimationPlayable::GetInputWeight(input); }
    void SetInputHold(int32_t input, bool hold) override;
    void SetHold(bool hold) override { AnimationPlayable::SetHold(hold); }
    int32_t CountWeightedInputs() const override;
    void SetWeightedClipMessages(int32_t bits) override;
};

class AnimationPosePlayable final : public AnimationPlayable
{
public:
    static constexpr uint16_t kKind = kAnimationPosePlayableKind;

    explicit AnimationPosePlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    ~AnimationPosePlayable() override;
    static AnimationPosePlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    void AllocateBindings(const AnimatorEvaluationInfo& info) override;
    void DeallocateBindings() override;
    // Captures the source first when a capture was requested.
    void BindEvaluationInfo(const AnimatorEvaluationInfo& info, const PlayableEvaluationOutput* source) override;
    void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;

    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    bool GetCapturedFootIK() const { return m_CapturedFootIK; }
    void SetCapturedFootIK(bool footIK) { m_CapturedFootIK = footIK; }
    const sorvik::AnimationEvaluationOutput* GetPose() const { return m_Pose; }

private:
    sorvik::AnimationEvaluationOutput* m_Pose = nullptr;
    bool m_CaptureRequested = false;
    bool m_CapturedFootIK = false;
};

// Inputs as the controller builds them: 0 the current state's mixer, 1 the
// next state's, 2 the pose playable; after an interruption input 0 holds the
// pose and input 2 the mixer that was current.
class AnimationStateMachineMixerPlayable final : public AnimationMixerPlayable, public sorvik::IStateMachineMixer
{
public:
    static constexpr uint16_t kKind = kAnimationStateMachineMixerPlayableKind;

    explicit AnimationStateMachineMixerPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    static AnimationStateMachineMixerPlayable* Create(PlayableGraph& graph,
                                                      int32_t outputType = kPlayableOutputTypeAnimation);

    ScriptingClassPtr GetScriptType() const override;

    // The playable at input s ^ 1.
    Playable* GetOtherStateMixer(int32_t input) const { return GetInput(input ^ 1); }
    Playable* GetCurrentSlotInput() const { return GetInput(m_CurrentSlot); }
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    void SetCurrentSlot(int32_t slot) { m_CurrentSlot = slot; }

    // After a finished transition: the next state's mixer becomes input 0.
    void SwapStateMixers();
    // The captured pose takes input 0 at full weight, the current state's
    // mixer waits at input 2.
    void Interrupt(bool capturedFootIK);
    void Advance(bool interrupting, bool capturedFootIK);

    // The state machine's view. Current: the state mixer at input 0 (none
    // while the captured pose is there); next: the one at input 1.
    sorvik::IStatePlayable* GetStatePlayable(bool current) override;
    // The state mixer shown as current: input 0, or while interrupted the one
    // waiting at input 2.
    sorvik::IStatePlayable* GetShownCurrentStatePlayable() override;
    void BeginInterruption(bool ikOnFeet) override { Interrupt(ikOnFeet); }
    void MakeNextStateCurrent() override { SwapStateMixers(); }
    void SetInputWeight(int32_t input, float weight) override { AnimationMixerPlayable::SetInputWeight(input, weight); }

private:
    // Disconnects and reconnects without asking the Animator to rebind.
    void Reconnect(Playable* const* playables, int32_t count);

    int32_t m_CurrentSlot = 2;
};

class AnimationLayerMixerPlayable final : public AnimationPlayable
{
public:
    static constexpr uint16_t kKind = kAnimationLayerMixerPlayableKind;

    struct Layer
    {
        // Null: the evaluation input's body mask.
        const sorvik::HumanPoseMask* bodyMask = nullptr;
        float weight = 0.0f;
        bool additive = false;
    };

    explicit AnimationLayerMixerPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    ~AnimationLayerMixerPlayable() override;
    static AnimationLayerMixerPlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    ScriptingClassPtr GetScriptType() const override;
    bool SetInput(Playable* source, int32_t index) override;
    void SetInputWeight(int32_t index, float weight) override;
    void AllocateBindings(const AnimatorEvaluationInfo& info) override;
    void DeallocateBindings() override;
    void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    // Layers of weight 0 collect nothing.
    void CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight) override;

    // What layer index evaluated into last (pose playables of the layer
    // capture it); null outside the layers or before the first binding.
    const PlayableEvaluationOutput* GetLayerOutput(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= m_LayerOutputs.size() ||
            m_LayerOutputs[static_cast<size_t>(index)].output == nullptr)
            return nullptr;
        return &m_LayerOutputs[static_cast<size_t>(index)];
    }
    // Null outside the layers.
    Layer* GetLayer(int32_t index);
    const Layer* GetLayer(int32_t index) const;
    // The controller's layer records; their masks apply at the next binding.
    void SetLayerConstants(const sorvik::ControllerConstant* controller) { m_LayerConstants = controller; }

private:
    void FreeLayerOutputs();
    // The layer's mask laid over a layer's written entries.
    void AndLayerMask(size_t layer, sorvik::ValueArrayMask& mask) const;
    void BlendLayer(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                    PlayableEvaluationOutput& output, const PlayableEvaluationOutput& layer,
                    const sorvik::HumanPoseMask* bodyMask, bool additive, bool movesRoot, float weight) const;

    dynamic_array<PlayableEvaluationOutput> m_LayerOutputs{kMemDynamicArray};
    dynamic_array<sorvik::ValueArrayMask*> m_LayerMasks{kMemDynamicArray};
    // Per layer, whether its mask keeps every entry (no skeleton mask, or
    // one that keeps every path), with the mask's counts: the AND with such
    // a mask changes nothing and is skipped, so the mask is not read.
    struct FullLayerMask
    {
        bool full = false;
        sorvik::ValueArrayMaskCounts counts;
    };
    dynamic_array<FullLayerMask> m_FullLayerMasks{kMemDynamicArray};
    dynamic_array<uint8_t> m_LayerMovesRoot{kMemDynamicArray};
    dynamic_array<Layer> m_Layers{kMemDynamicArray};
    const sorvik::ControllerConstant* m_LayerConstants = nullptr;
};
