/*
 * Drives the real state-machine evaluation without an engine behind it. TestLayer builds a
 * constant with one motion set and one single-clip blend tree per state, and the fakes record what
 * the evaluation asks of them. A test constructs the layer, adds transitions to its states, calls
 * Start once and then Update for each step, reading the results from the memory, the mixer and the
 * sink. Constant data lives in an arena, whereas the parameter values and runtime records come
 * from a heap and are destroyed explicitly.
 */
#pragma once
// A controller layer built in code, with fakes of the playables, the
// blend-tree evaluation and the event sink, for the state-machine tests and
// benchmarks.
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/animation/sorvik/StateMachine.h"

namespace sorvik_test
{
using namespace sorvik;

// ---- Fakes of the playables, the blend-tree evaluation and the event sink ----------

class FakeClipPlayable final : public IStateClipPlayable
{
public:
    // Handed out by reference, so what the state machine writes stays readable in the fake.
    StateClipPlayableFields& Fields() override { return fields; }
    void SetTime(double seconds) override { time = seconds; }
    AnimationClip* GetClip() const override { return clip; }
    void BindClip(AnimationClip* value) override { clip = value; }
    // Fixed at two seconds whichever clip is bound, even none.
    float GetClipLength() const override { return 2.0f; }

    StateClipPlayableFields fields;
    double time = 0.0;
    AnimationClip* clip = nullptr;
};

// One clip input and the default-pose input.
class FakeStatePlayable final : public IStatePlayable
{
public:
    int32_t GetInputCount() const override { return 2; }
    // Input 1 is the default pose and has no clip playable, so callers get null for it.
    IStateClipPlayable* GetClipInput(int32_t input) override { return input == 0 ? &clip : nullptr; }
    void SetInputWeight(int32_t input, float weight) override { weights[input] = weight; }
    float GetInputWeight(int32_t input) const override { return weights[input]; }
    void SetInputHold(int32_t input, bool value) override { inputHold[input] = value; }
    void SetHold(bool value) override { hold = value; }

    FakeClipPlayable clip;
    float weights[2] = {0.0f, 0.0f};
    bool inputHold[2] = {false, false};
    bool hold = false;
};

// Holds two state playables and tracks by pointer which is current. An interruption is merely
// counted, and the shown current state is the same as the current one.
class FakeMixer final : public IStateMachineMixer
{
public:
    IStatePlayable* GetStatePlayable(bool current) override { return current ? currentState : nextState; }
    IStatePlayable* GetShownCurrentStatePlayable() override { return currentState; }
    void BeginInterruption(bool) override { ++interruptions; }
    // Swaps the pointers and leaves the playables and weights untouched, so after one transition
    // currentState is &states[1]. Tests should go through the pointers rather than assume
    // states[0] is current.
    void MakeNextStateCurrent() override { std::swap(currentState, nextState); }
    void SetInputWeight(int32_t input, float weight) override { weights[input] = weight; }

    FakeStatePlayable states[2];
    FakeStatePlayable* currentState = &states[0];
    FakeStatePlayable* nextState = &states[1];
    float weights[2] = {1.0f, 0.0f};
    int interruptions = 0;
};

// Every clip node is a leaf of equal weight; the tree lasts one second.
class FakeBlendTrees final : public IBlendTreeEvaluator
{
public:
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueSource&, BlendTreeOutput& output,
                           BlendTreeWorkspace&, const StateMachineClipTable&) override
    {
        uint32_t leaves = 0;
        // Nodes without a clip yield no leaf, and clips beyond the output's capacity are dropped.
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree.m_NodeArray)
            if (node->m_ClipID != kNoClip && leaves < output.leafCapacity)
            {
                // Nothing is divided by the number of leaves: two clip nodes give two leaves of
                // full weight.
                output.leaves[leaves] = {1.0f, node->m_ClipID, 1.0f, false, 0.0f, static_cast<int32_t>(leaves)};
                ++leaves;
            }
        // Clears the remaining slots, so leaves from an earlier, larger tree cannot linger in a
        // reused output.
        for (uint32_t k = leaves; k < output.leafCapacity; ++k)
            output.leaves[k] = BlendTreeLeaf{};
        output.duration = 1.0f;
    }
};

class FakeEventSink final : public IStateMachineBehaviourSender
{
public:
    bool IsAlive() const override { return alive; }
    bool HasStateMachineBehaviours() const override { return true; }
    bool CanSendBehaviourMessages() const override { return true; }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t, int32_t bits) override
    {
        messages.push_back({fullPathID, bits});
        // Lets a test have the receiver die inside a callback: the message is recorded first, then
        // IsAlive turns false for whatever the evaluation does next.
        if (killOnMessage)
            alive = false;
    }
    struct Message
    {
        uint32_t fullPathID;
        int32_t bits;
    };
    bool alive = true;
    bool killOnMessage = false;
    std::vector<Message> messages;
};

// ---- A controller layer built in code ------------------------------------------------

// Parameters, by ID.
constexpr uint32_t kFloatParam = 0x10;
constexpr uint32_t kIntParam = 0x11;
constexpr uint32_t kBoolA = 0x12;
constexpr uint32_t kBoolB = 0x13;
constexpr uint32_t kTriggerA = 0x14;
constexpr uint32_t kTriggerB = 0x15;

// Parameter ID p of state i: name 100 + i, path 200 + i, full path 300 + i.
class TestLayer
{
public:
    explicit TestLayer(uint32_t stateCount)
    {
        values = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Unset), 6, heap);
        // An entry holds ID, type and position among the values of its storage. Triggers continue
        // the numbering of the bools, so Bool(2) is kTriggerA and Bool(3) is kTriggerB.
        const ValueConstant layout[6] = {{kFloatParam, 1, 0}, {kIntParam, 3, 0}, {kBoolA, 4, 0},
                                         {kBoolB, 4, 1},      {kTriggerA, 9, 2}, {kTriggerB, 9, 3}};
        for (uint32_t i = 0; i < 6; ++i)
            values->m_ValueArray[i] = layout[i];
        // Created from the layout, so the entries above must be filled in first.
        parameters = CreateValueArray(*values, heap);

        constant.m_MotionSetCount = 1;
        constant.m_StateConstantArray.Resize(stateCount, arena);
        for (uint32_t i = 0; i < stateCount; ++i)
        {
            StateConstant* state = New<StateConstant>();
            state->m_NameID = 100 + i;
            state->m_PathID = 200 + i;
            state->m_FullPathID = 300 + i;
            state->m_BlendTreeConstantIndexArray.Resize(1, arena);
            // The single motion set uses the single tree, at index 0.
            state->m_BlendTreeConstantIndexArray[0] = 0;
            BlendTreeConstant* tree = New<BlendTreeConstant>();
            BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>();
            // State i plays clip i, so a clip ID in the output tells which state it came from.
            node->m_ClipID = i;
            Link(tree->m_NodeArray, {node});
            Link(state->m_BlendTreeConstantArray, {tree});
            constant.m_StateConstantArray[i].Set(state);
            // These pointers are unique addresses that serve as identities; no AnimationClip lies
            // behind them and they must not be dereferenced. clipTokens has 16 entries, so
            // stateCount must not exceed 16.
            clips.push_back(reinterpret_cast<AnimationClip*>(&clipTokens[i]));
        }
    }
    // Frees what came from heap. The states, trees and transitions belong to the arena and go with
    // it.
    ~TestLayer()
    {
        DestroyStateMachineWorkspace(workspace, heap);
        DestroyStateMachineMemory(stateMemory, heap);
        DestroyStateMachineOutput(output, heap);
        DestroyValueArray(parameters, heap);
        DestroyValueArrayConstant(values, heap);
    }
    TestLayer(const TestLayer&) = delete;
    TestLayer& operator=(const TestLayer&) = delete;

    template <typename T>
    T* New()
    {
        // The arena reclaims the memory without running destructors, so T must not own anything
        // that needs one.
        return new (arena.Allocate(sizeof(T), alignof(T))) T();
    }
    template <typename T>
    void Link(BlobArray<OffsetPtr<T>>& array, std::initializer_list<T*> items)
    {
        array.Resize(static_cast<uint32_t>(items.size()), arena);
        uint32_t i = 0;
        for (T* item : items)
            array[i++].Set(item);
    }
    StateConstant& State(uint32_t i) { return *constant.m_StateConstantArray[i]; }
    ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold = 0.0f)
    {
        ConditionConstant* condition = New<ConditionConstant>();
        *condition = {mode, id, threshold, 0.0f};
        return condition;
    }
    // The result is not attached to a state yet; the caller links it into the transition array it
    // belongs to, before Start.
    TransitionConstant* Transition(uint32_t destination, std::initializer_list<ConditionConstant*> conditions,
                                   float duration = 0.25f)
    {
        TransitionConstant* transition = New<TransitionConstant>();
        transition->m_DestinationState = destination;
        transition->m_TransitionDuration = duration;
        transition->m_InterruptionSource = 0;
        Link(transition->m_ConditionConstantArray, conditions);
        return transition;
    }
    // The index is a position in the bool storage, from 0 to 3, not a parameter ID.
    bool& Bool(uint32_t index) { return parameters->m_BoolValues[index]; }

    // Creates the records once the constant is complete.
    void Start()
    {
        // The memory and workspace are created from the constant as it stands now, so states and
        // transitions must be in place already. A second call would overwrite these pointers and
        // leak the first records.
        stateMemory = CreateStateMachineMemory(constant, heap);
        workspace = CreateStateMachineWorkspace(constant, 4, heap);
        output = CreateStateMachineOutput(heap);
        workspace->blendTrees.evaluator = &trees;
        workspace->values = values;
        // The flags are owned by the layer, and the count must match the size of that array.
        workspace->triggerResetFlags = triggerFlags;
        workspace->triggerResetCount = 4;
        output->mixers = mixers;
        // Stores a raw pointer into clips, so adding a clip after this point could leave the table
        // dangling.
        input.clipTable = {clips.data(), static_cast<uint32_t>(clips.size())};
        input.values = parameters;
        input.events = &sink;
    }
    void Update(float deltaTime)
    {
        input.deltaTime = deltaTime;
        EvaluateStateMachine(constant, input, *output, *stateMemory, *workspace);
        // Just the first Update runs with the flag's initial value; a test that wants another
        // first evaluation has to set it again.
        input.firstEvaluation = 0;
    }
    StateMachineMemory& Memory() { return *stateMemory; }

    memory::SorvikAllocator heap{kMemAnimation};
    // Declared before constant, so it is destroyed after it and the data the constant refers to
    // outlives it.
    memory::ChainedAllocator arena{8192, kMemAnimation};
    StateMachineConstant constant;
    ValueArrayConstant* values = nullptr;
    ValueArray* parameters = nullptr;
    StateMachineMemory* stateMemory = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineInput input;
    FakeMixer mixer;
    // One mixer, matching the motion set count of 1; a layer with more sets would need more
    // entries here.
    IStateMachineMixer* mixers[1] = {&mixer};
    FakeBlendTrees trees;
    FakeEventSink sink;
    uint8_t triggerFlags[4] = {};
    char clipTokens[16] = {};
    std::vector<AnimationClip*> clips;
};

} // namespace sorvik_test
