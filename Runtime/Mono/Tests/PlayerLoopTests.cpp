/*
 * Runs PlayerLoop against the process-wide PlayerLoopSlotTable, which the tests fill with small
 * functions that note their slot number in s_Calls, so a frame can be compared with an expected
 * call order. The fixed-step function is swapped for a countdown over s_FixedStepsLeft, which
 * decides how many fixed passes a frame makes. Because the table and that function outlive a test,
 * the fixture empties the one and restores the other around each case. The remaining tests cover
 * module registration, the stored module interfaces and the table of module messages.
 */
#include "Runtime/Mono/PlayerLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
std::vector<int> s_Calls;
int s_FixedStepsLeft = 0;

// The slot number is a template argument because a table entry is a plain function pointer and
// cannot carry data. Each instantiation is a separate function that knows its own number.
template <int kSlot>
void Record()
{
    s_Calls.push_back(kSlot);
}

// The fold assigns one recorder to each index in the sequence, so passing 0 to
// kPlayerLoopSlotCount - 1 fills the whole table.
template <int... kSlots>
void FillRecorders(std::integer_sequence<int, kSlots...>)
{
    ((PlayerLoopSlotTable[kSlots] = &Record<kSlots>), ...);
}

// Answers true once for each step left and then false. Starting from 3 it gives true, true, true,
// false and leaves the counter at 0, so the counter has to be set again before another frame with
// fixed passes.
bool ThreeFixedSteps()
{
    if (s_FixedStepsLeft == 0)
        return false;
    --s_FixedStepsLeft;
    return true;
}

void EmptyPhase() {}

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ClearTable();
        s_Calls.clear();
        // Saved before the next line overwrites it. With null in place, a test that sets no
        // function of its own gets no fixed pass.
        m_SavedFixedStep = GetAdvanceFixedStepFunction();
        SetAdvanceFixedStepFunction(nullptr);
    }
    void TearDown() override
    {
        ClearTable();
        SetAdvanceFixedStepFunction(m_SavedFixedStep);
    }
    static void ClearTable()
    {
        for (PlayerLoopFunction& slot : PlayerLoopSlotTable)
            slot = nullptr;
    }

    AdvanceFixedStepFunction m_SavedFixedStep = nullptr;
};

// Both ends are included: Range(4, 33) gives 30 values.
std::vector<int> Range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

void Append(std::vector<int>& out, const std::vector<int>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

TEST_F(PlayerLoopTest, AFrameCallsEverySlotInPhaseOrderWithThreeFixedPasses)
{
    FillRecorders(std::make_integer_sequence<int, kPlayerLoopSlotCount>{});
    s_FixedStepsLeft = 3;
    SetAdvanceFixedStepFunction(&ThreeFixedSteps);

    PlayerLoop();

    // Slot numbers are not the call order: 3 runs before 2 here, and later groups are out of
    // sequence too. Across the frame this adds up to 96 calls outside the fixed block and 3 x 13
    // inside it, 135 in all.
    std::vector<int> expected = {0, 1, 3, 2};
    Append(expected, Range(4, 33));
    for (int pass = 0; pass < 3; ++pass)
    {
        // Within a pass slot 46 comes second, straight after 34 and ahead of 35 to 45.
        Append(expected, {34, 46});
        Append(expected, Range(35, 45));
    }
    Append(expected, {47, 48, 49, 50, 55, 51, 52, 53, 54});
    Append(expected, Range(56, 69));
    // Slots 74, 75, 108 and 76 run ahead of 70 to 72, while 73 waits until 86 is done.
    Append(expected, {74, 75, 108, 76, 70, 71, 72});
    Append(expected, Range(77, 86));
    Append(expected, {73, 87, 88, 89, 109});
    Append(expected, Range(90, 95));
    // 107 runs between 95 and 97; slot 96 is not called by the frame at all.
    Append(expected, {107});
    Append(expected, Range(97, 106));
    EXPECT_EQ(s_Calls, expected);
    // These slots were filled like the others, so a zero count means that the frame passes them
    // by, not that they were empty. CallPlayerLoopHook is the way to reach such a slot, as the
    // test with 111 does.
    for (int hook : {96, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119})
        EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), hook), 0) << "hook slot " << hook;
}

TEST_F(PlayerLoopTest, NoFixedPassWhenFixedTimeHasCaughtUpOrNoTimeManagerAnswers)
{
    FillRecorders(std::make_integer_sequence<int, kPlayerLoopSlotCount>{});
    // Two ways to get no pass: with false there is no function to ask, and with true the function
    // finds the counter at 0 and refuses the first step.
    for (bool withTimeManager : {false, true})
    {
        s_Calls.clear();
        s_FixedStepsLeft = 0;
        SetAdvanceFixedStepFunction(withTimeManager ? &ThreeFixedSteps : nullptr);
        PlayerLoop();
        for (int slot = 34; slot <= 46; ++slot)
            EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), slot), 0) << slot;
        EXPECT_EQ(s_Calls.size(), 110u - 1u - 13u); // slots 0-109 without 96 and the fixed block
    }
}

TEST_F(PlayerLoopTest, AFrameOfEmptyPhasesAllocatesNothing)
{
    // All slots get a function that does nothing, so an allocation counted during the frame comes
    // from the loop itself.
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        PlayerLoopSlotTable[slot] = &EmptyPhase;
    s_FixedStepsLeft = 3;
    SetAdvanceFixedStepFunction(&ThreeFixedSteps);
    PlayerLoop(); // first frame: anything lazily made on first use
    // The first frame used up the three steps. Without setting them again the measured frame would
    // skip the fixed block and leave it untested.
    s_FixedStepsLeft = 3;
    // The counter must see allocations at all, or a zero below would prove
    // nothing; a labelled allocation is a call the optimiser keeps.
    const uint64_t probe = AllocationCallsOnThisThread();
    VELTO_FREE(kMemDefault, VELTO_MALLOC(kMemDefault, 16));
    ASSERT_EQ(AllocationCallsOnThisThread() - probe, 1u);
    // Read again after the probe, so that the probe's own allocation stays out of the comparison.
    const uint64_t before = AllocationCallsOnThisThread();
    PlayerLoop();
    EXPECT_EQ(AllocationCallsOnThisThread(), before);
}

// The -1 is noted before the nested call, which shows that the phase ran whatever the inner
// PlayerLoop does.
void ReenterFromPhase()
{
    s_Calls.push_back(-1);
    PlayerLoop();
}

TEST_F(PlayerLoopTest, ARecursiveCallIsRefusedAndTheOuterFrameGoesOn)
{
    PlayerLoopSlotTable[56] = &ReenterFromPhase;
    PlayerLoopSlotTable[57] = &Record<57>;
    PlayerLoopSlotTable[0] = &Record<0>;
    ScopedLogCapture capture;
    PlayerLoop();
    // A nested frame that really ran would have added a second 0 after the -1. The 57 shows that
    // the outer frame went on past the refusal.
    EXPECT_EQ(s_Calls, (std::vector<int>{0, -1, 57}));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // An assert, because the checks below index the first entry. They compare its fields exactly,
    // so a change to what the loop logs, the line number included, has to be made here too.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(
        entries[0].message,
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
        "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
    EXPECT_EQ(entries[0].mode, 1u);
    EXPECT_EQ(entries[0].line, 51);
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].errorNumber, 0);
    // The refused inner call must not leave the running state set once the outer frame has ended.
    EXPECT_FALSE(IsPlayerLoopRunning());
}

void ThrowingPhase()
{
    throw std::runtime_error("phase failed");
}

// The exception passes out of PlayerLoop to the caller. Slot 21 comes after 20 in the frame, so it
// must not have run, and the running state must be cleared on the way out.
TEST_F(PlayerLoopTest, AThrowingPhaseStopsTheFrameAndLeavesTheLoopReady)
{
    PlayerLoopSlotTable[20] = &ThrowingPhase;
    PlayerLoopSlotTable[21] = &Record<21>;
    EXPECT_THROW(PlayerLoop(), std::runtime_error);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_FALSE(IsPlayerLoopRunning());

    // A second frame proves that the loop is usable again: had the running state stayed set, this
    // call would be refused and logged as recursive instead of reaching slot 21.
    PlayerLoopSlotTable[20] = nullptr;
    ScopedLogCapture capture;
    PlayerLoop();
    EXPECT_EQ(s_Calls, std::vector<int>{21});
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PlayerLoopTest, TheFrameTakesThePlayStateAndTheStateValuesKeepWhatIsSet)
{
    PlayerLoop();
    EXPECT_EQ(GetPlayStateActiveThisFrame(), PlayStateActive() ? 1 : 0);
    // These values live outside the fixture, so the checks rely on no earlier test having left
    // them changed. For the same reason the two that are set below go back to -1 and 0 at the end.
    EXPECT_EQ(GetTargetFrameRate(), -1);
    EXPECT_EQ(GetIsRenderingEnabledThisFrame(), 1);
    EXPECT_EQ(GetFramePresentRequested(), 1);
    EXPECT_EQ(GetFrameRenderedNotPresented(), 1);
    EXPECT_EQ(GetPlayerPauseState(), 0u);
    SetTargetFrameRate(0);
    SetPlayerPauseState(7);
    EXPECT_EQ(GetTargetFrameRate(), 0);
    EXPECT_EQ(GetPlayerPauseState(), 7u);
    SetTargetFrameRate(-1);
    SetPlayerPauseState(0);
}

TEST_F(PlayerLoopTest, HooksAreCalledOnlyWhenSetAndOutOfRangeSlotsAreRefused)
{
    // Slot 111 is still empty, so this call does nothing. Of the three hook calls only the second
    // leaves a record: 120 lies one past the last slot and is ignored.
    CallPlayerLoopHook(111);
    PlayerLoopSlotTable[111] = &Record<111>;
    CallPlayerLoopHook(111);
    CallPlayerLoopHook(120);
    EXPECT_EQ(s_Calls, std::vector<int>{111});

    // Capturing starts here, so the two errors counted belong to the two refused SetPlayerLoopSlot
    // calls.
    ScopedLogCapture capture;
    SetPlayerLoopSlot(120, &EmptyPhase);
    SetPlayerLoopSlot(-1, &EmptyPhase);
    EXPECT_EQ(capture.Errors().size(), 2u);
    SetPlayerLoopSlot(5, &EmptyPhase);
    EXPECT_EQ(GetPlayerLoopSlot(5), &EmptyPhase);
}

TEST_F(PlayerLoopTest, TheDebuggerFlagFollowsTheEnvironmentOnce)
{
    // The order of the three checks matters because the flag only goes up: once a check has seen
    // the variable, removing it does not clear the flag. The first expectation therefore needs a
    // process in which no earlier check found it set.
    unsetenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    CheckDebuggerAttachVariable();
    EXPECT_FALSE(GetDebuggerAttachRequested());
    setenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    CheckDebuggerAttachVariable();
    EXPECT_TRUE(GetDebuggerAttachRequested());
    unsetenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    CheckDebuggerAttachVariable();
    EXPECT_TRUE(GetDebuggerAttachRequested());
}

// ---- Module registry ----

int s_ListThreeRuns = 0;
void CountListThree(ModuleLifecycleCallbacks* block)
{
    EXPECT_EQ(block, ModuleLifecycleCallbacksInstance());
    ++s_ListThreeRuns;
}

TEST(ModuleRegistryTest, RegistrationRunsListThreeOnce)
{
    EnsureObjectModelForTests();
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ModuleLifecycleCallbacksInstance(), block);
    // The callback must be in the list before the first run. The second run finds the block done
    // and does not call it again, so the count stays at 1.
    block->lists[3].Register(&CountListThree);
    RunModuleRegistration(block);
    RunModuleRegistration(block);
    EXPECT_EQ(s_ListThreeRuns, 1);
    EXPECT_TRUE(block->done);
}

TEST(ModuleRegistryTest, InterfacesStartNullAndKeepWhatModulesStore)
{
    EXPECT_EQ(ModuleRegistry::Physics(), nullptr);
    EXPECT_EQ(ModuleRegistry::VRDevice(), nullptr);
    int marker = 0;
    // The address of a local int serves as a recognisable non-null pointer that is compared but
    // never used as an IAudio. It is reset to null below, since the registry would otherwise keep
    // a pointer to a dead local.
    ModuleRegistry::SetAudio(reinterpret_cast<IAudio*>(&marker));
    EXPECT_EQ(ModuleRegistry::Audio(), reinterpret_cast<IAudio*>(&marker));
    ModuleRegistry::SetAudio(nullptr);
    EXPECT_EQ(ModuleRegistry::Audio(), nullptr);
}

TEST(ModuleRegistryTest, TheModuleMessagesAreRegisteredWithTheirOptionsAndParameters)
{
    EnsureObjectModelForTests();
    struct Expected
    {
        const char* name;
        int32_t options;
        const char* parameter; // a registered class name, "" for none, "?" for an unregistered class
    };
    // Rows are matched to GetModuleMessages by position, so a message inserted in the middle needs
    // its row at the same place.
    const Expected expected[kModuleMessageCount] = {{"OnAnimatorMove", 13, ""},
                                                    {"OnAnimatorMoveBuiltin", 0, "RootMotionData"},
                                                    {"OnAnimatorIK", 13, "int"},
                                                    {"OnParticleCollision", 1, "GameObject"},
                                                    {"OnParticleTrigger", 1, ""},
                                                    {"OnTriggerEnter", 1, "?"},
                                                    {"OnTriggerExit", 1, "?"},
                                                    {"OnTriggerStay", 9, "?"},
                                                    {"OnCollisionEnter", 9, "Collision"},
                                                    {"OnCollisionExit", 9, "Collision"},
                                                    {"OnCollisionStay", 9, "Collision"},
                                                    {"OnJointBreak", 1, "float"},
                                                    {"OnDidVelocityChange", 12, "Vector3f"},
                                                    {"OnCompositeColliderAdded", 0, "?"},
                                                    {"OnCompositeColliderRemoved", 0, "?"},
                                                    {"OnCollisionEnter2D", 9, "Collision2D"},
                                                    {"OnCollisionExit2D", 9, "Collision2D"},
                                                    {"OnCollisionStay2D", 9, "Collision2D"},
                                                    {"OnTriggerEnter2D", 1, "?"},
                                                    {"OnTriggerExit2D", 1, "?"},
                                                    {"OnTriggerStay2D", 1, "?"},
                                                    {"OnJointBreak2D", 1, "?"}};
    const ScriptMessageId* const* messages = GetModuleMessages();
    for (int i = 0; i < kModuleMessageCount; ++i)
    {
        // Adds the message name to a failure inside the loop, which would otherwise not tell which
        // row it came from.
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(messages[i]->GetName(), expected[i].name);
        EXPECT_EQ(messages[i]->GetOptions(), expected[i].options);
        EXPECT_GE(messages[i]->GetIndex(), 0); // numbered by the message registry
        // Null stands for a message without a parameter. An unregistered class is a real pointer
        // whose type index is unassigned, so it is checked by that index and not by name.
        const RuntimeClassInfo* parameter = messages[i]->GetParameterClass();
        if (std::string(expected[i].parameter).empty())
            EXPECT_EQ(parameter, nullptr);
        else if (std::string(expected[i].parameter) == "?")
            EXPECT_EQ(parameter->GetTypeIndex(), kUnassignedTypeIndex);
        else
            EXPECT_STREQ(parameter->GetName(), expected[i].parameter);
    }
    // The "?" rows prove only that a class is unregistered, not which one it is. Comparing the
    // pointers shows which messages share a parameter class and which do not.
    EXPECT_EQ(kOnTriggerEnter2D.GetParameterClass(), kOnTriggerStay2D.GetParameterClass());
    EXPECT_NE(kOnTriggerEnter2D.GetParameterClass(), kOnJointBreak2D.GetParameterClass());
    EXPECT_EQ(kOnCompositeColliderAdded.GetParameterClass(), kOnCompositeColliderRemoved.GetParameterClass());
}
} // namespace
