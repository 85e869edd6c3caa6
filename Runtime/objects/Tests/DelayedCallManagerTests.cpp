/*
 * Exercises a queue of delayed calls: when a call falls due, which pass runs it, and when its
 * clean-up runs after completion, cancellation, clearing or destruction of the manager. A fake
 * clock in the time source slot supplies the times and the frame number; RunAt moves its active
 * time and runs one Update with a mask. Callbacks append to a shared log, so tests compare ordered
 * lists of lines. The user data is a CallRecord on the test's stack, whose optional actions queue
 * or cancel calls while the manager is busy. Calls must have run or been cleared before their
 * record goes out of scope, since a clean-up reads it.
 */
#include "Runtime/objects/DelayedCallManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// The three times are separate fields so that a test can give them different values and tell which
// one the manager used.
class FakeClock : public GameTimeSource
{
public:
    double GetFixedTime() const override { return fixedTime; }
    double GetFrameTime() const override { return frameTime; }
    double GetActiveTime() const override { return activeTime; }
    int32_t GetFrameCount() const override { return frame; }

    // Leaves the frame number alone; tests that depend on it set it themselves.
    void SetAll(double time)
    {
        fixedTime = time;
        frameTime = time;
        activeTime = time;
    }

    double fixedTime = 0.0;
    double frameTime = 0.0;
    double activeTime = 0.0;
    int32_t frame = 0;
};

// The user data of a test call: a name, and what the callback does.
struct CallRecord
{
    std::string name;
    // Returned by RecordCall. A nonzero value lets the manager run the clean-up after the call,
    // and zero holds it back.
    int32_t result = 1;
    // A plain function pointer accepts only lambdas without captures, so whatever an action needs
    // travels through context.
    void (*action)(CallRecord&) = nullptr;
    void* context = nullptr;
    // Run by ActingCleanup when the call is cleaned up.
    void (*cleanupAction)(CallRecord&) = nullptr;
};

std::vector<std::string>& Log()
{
    return TestCallLog();
}

int32_t RecordCall(Object*, void* userData)
{
    CallRecord& record = *static_cast<CallRecord*>(userData);
    // The line is written before the action runs, so clean-ups that the action triggers appear
    // after their cause in the log.
    Log().push_back("call:" + record.name);
    if (record.action != nullptr)
        record.action(record);
    return record.result;
}

void RecordCleanup(void* userData)
{
    Log().push_back("cleanup:" + static_cast<CallRecord*>(userData)->name);
}

void ActingCleanup(void* userData)
{
    CallRecord& record = *static_cast<CallRecord*>(userData);
    // Logged before the nested action for the same reason: the outer clean-up's line precedes
    // those of the calls it cancels.
    Log().push_back("cleanup:" + record.name);
    if (record.cleanupAction != nullptr)
        record.cleanupAction(record);
}

// What a callback acts on when it queues or cancels calls itself.
struct CallTarget
{
    DelayedCallManager* manager;
    InstanceID objectID;
    CallRecord* record;
};

// The manager passes a queued call's user data first and the caller's match data second; a nonzero
// result selects the call. The name is only read, and the const_cast at the callers merely
// satisfies the void pointer parameter.
int32_t MatchName(void* userData, void* matchData)
{
    return static_cast<CallRecord*>(userData)->name == static_cast<const char*>(matchData) ? 1 : 0;
}

class DelayedCallManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The log outlives a single test, so lines from an earlier one have to go first.
        Log().clear();
        GameTimeSourceSlot().Register(&m_Clock);
        m_Manager = NewTestObject<DelayedCallManager>();
        m_Target = NewTestObject<GameObject>();
    }
    void TearDown() override
    {
        // The manager goes first, while the target and the clock still exist, because destroying
        // it runs the clean-ups of calls still queued.
        DestroyObject(m_Manager);
        DestroyObject(m_Target);
        GameTimeSourceSlot().Register(nullptr);
        // Only one test fills this slot, but emptying it here every time means the others start
        // without a destruction service.
        DestroyObjectWithRulesServiceSlot().Register(nullptr);
    }

    // A null target stands for the fixture's own object, and a repeat rate of 0 queues a call that
    // runs once. The call is tied to an instance ID, not a pointer, so its object may be destroyed
    // while the call waits.
    void Queue(CallRecord& record, int32_t mode, float delay, float repeatRate = 0.0f, Object* target = nullptr)
    {
        m_Manager->CallDelayed(&RecordCall, (target != nullptr ? target : m_Target)->GetInstanceID(), &record,
                               &RecordCleanup, mode, delay, repeatRate);
    }
    // Only the active time moves, and that is the time an Update compares due times with. The
    // fixed and frame times matter at queueing, where they serve as the base of the delay. The log
    // is cleared first and returned as a copy, so the result holds this pass alone.
    std::vector<std::string> RunAt(double time, int32_t mask)
    {
        Log().clear();
        m_Clock.activeTime = time;
        m_Manager->Update(mask);
        return Log();
    }

    FakeClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    GameObject* m_Target = nullptr;
};

TEST_F(DelayedCallManagerTest, CallsDueAtTheSameTimeRunFirstInFirstOut)
{
    CallRecord a{"a"}, b{"b"}, c{"c"};
    // b and c share the due time 2.0 with a queued between them. a runs first because it is due at
    // 1.0, and the tie then falls to queueing order. Each clean-up comes before the next call.
    Queue(b, kRunFrame, 2.0f);
    Queue(a, kRunFrame, 1.0f);
    Queue(c, kRunFrame, 2.0f);

    EXPECT_EQ(RunAt(1.5, kRunFrame), (std::vector<std::string>{"call:a", "cleanup:a"}));
    EXPECT_EQ(RunAt(2.0, kRunFrame), (std::vector<std::string>{"call:b", "cleanup:b", "call:c", "cleanup:c"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

struct BaseTimeCase
{
    const char* name;
    int32_t mode;
    double due; // fixed 5, frame 7, active 6; delay 1
};
// With a delay of 1, the fixed step gives 5 + 1 = 6 and the frame 7 + 1 = 8. Both flags together
// take the smaller base, so 6 again, and neither flag falls back to the active time, 6 + 1 = 7.
const BaseTimeCase kBaseTimeCases[] = {
    {"FixedStep", kRunFixedStep, 6.0},
    {"Frame", kRunFrame, 8.0},
    {"FixedStepAndFrameTakeTheEarlier", kRunFixedStep | kRunFrame, 6.0},
    {"NeitherTakesTheActiveTime", kRunEndOfFrame, 7.0},
};

class DelayedCallBaseTimeTest : public DelayedCallManagerTest, public testing::WithParamInterface<BaseTimeCase>
{
};

TEST_P(DelayedCallBaseTimeTest, DueTimeIsTheDelayAfterTheModesClock)
{
    m_Clock.fixedTime = 5.0;
    m_Clock.frameTime = 7.0;
    m_Clock.activeTime = 6.0;
    CallRecord record{"r"};
    Queue(record, GetParam().mode, 1.0f);

    // A call is due at equality, not only after it. Moving the active time here, after queueing,
    // must not shift the due time already fixed.
    EXPECT_TRUE(RunAt(GetParam().due - 0.001, GetParam().mode).empty());
    EXPECT_EQ(RunAt(GetParam().due, GetParam().mode), (std::vector<std::string>{"call:r", "cleanup:r"}));
}
INSTANTIATE_TEST_SUITE_P(DelayedCallManager, DelayedCallBaseTimeTest, testing::ValuesIn(kBaseTimeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DelayedCallManagerTest, CallQueuedDuringAPassWaitsForTheNextPassWithItsMask)
{
    CallRecord inner{"inner"};
    CallTarget queueAgain{m_Manager, m_Target->GetInstanceID(), &inner};
    CallRecord outer{"outer"};
    outer.context = &queueAgain;
    outer.action = [](CallRecord& record)
    {
        const CallTarget& target = *static_cast<CallTarget*>(record.context);
        target.manager->CallDelayed(&RecordCall, target.objectID, target.record, &RecordCleanup, kRunFrame, 0.0f, 0.0f);
    };
    Queue(outer, kRunFrame, 0.0f);

    // After the script updates: the queued call is due but belongs to a later pass.
    EXPECT_EQ(RunAt(0.0, kRunFrame), (std::vector<std::string>{"call:outer", "cleanup:outer"}));
    // A pass with another mask must neither run the inner call nor use it up.
    EXPECT_TRUE(RunAt(0.0, kRunFixedStep).empty());
    // After the late updates of the same frame.
    EXPECT_EQ(RunAt(0.0, kRunFrame), (std::vector<std::string>{"call:inner", "cleanup:inner"}));
}

TEST_F(DelayedCallManagerTest, NextFrameCallRunsOnlyFromTheNextFrame)
{
    m_Clock.frame = 5;
    CallRecord yield{"yield"};
    // With no delay the call is due at once, so only the frame number holds it back: both passes
    // at frame 5 skip it and the one at frame 6 runs it.
    Queue(yield, kRunFrame | kWaitForNextFrame, 0.0f);
    m_Manager->Update(kRunFrame); // a pass of its own frame starts after the queueing

    EXPECT_TRUE(RunAt(0.0, kRunFrame).empty());
    m_Clock.frame = 6;
    EXPECT_EQ(RunAt(0.0, kRunFrame), (std::vector<std::string>{"call:yield", "cleanup:yield"}));
}

TEST_F(DelayedCallManagerTest, EndOfFrameCallRunsInTheSameFramesEndPhase)
{
    m_Clock.SetAll(3.0);
    CallRecord end{"end"};
    // The base is the active time, so the due time is 3 - 1 = 2, already past. Only the mask keeps
    // the call out of the frame pass.
    Queue(end, kRunEndOfFrame, -1.0f);

    EXPECT_TRUE(RunAt(3.0, kRunFrame).empty());
    EXPECT_EQ(RunAt(3.0, kRunEndOfFrame), (std::vector<std::string>{"call:end", "cleanup:end"}));
}

TEST_F(DelayedCallManagerTest, RepeatingCallRunsAtEachStepAndCleansUpOnlyWhenCancelled)
{
    m_Clock.SetAll(10.0);
    CallRecord repeat{"repeat"};
    // Either flag is enough for a pass to run the call, so the frame passes below reach it. It is
    // first due at 10 + 1 = 11 and then every 0.5, at 11.5 and 12; the pass at 11.2 falls between
    // two steps.
    Queue(repeat, kRunFixedStep | kRunFrame, 1.0f, 0.5f);

    const std::vector<std::string> ran{"call:repeat"};
    EXPECT_TRUE(RunAt(10.9, kRunFrame).empty());
    EXPECT_EQ(RunAt(11.0, kRunFrame), ran);
    EXPECT_TRUE(RunAt(11.2, kRunFrame).empty());
    EXPECT_EQ(RunAt(11.5, kRunFrame), ran);
    EXPECT_EQ(RunAt(12.0, kRunFrame), ran);
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordCall, nullptr, nullptr));

    Log().clear();
    // Without a match function, every call with this object and callback is selected, whatever its
    // user data.
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &RecordCall, nullptr, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"cleanup:repeat"});
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordCall, nullptr, nullptr));
}

// The cancelled call directly follows the running one, so a pass that held on to its next entry
// would continue from a removed call. The clean-up of second runs inside first's callback and
// therefore lands before first's own.
TEST_F(DelayedCallManagerTest, CancellingTheCallThePassLooksAtNextKeepsThePassGoing)
{
    CallRecord first{"first"}, second{"second"}, third{"third"};
    CallTarget cancel{m_Manager, m_Target->GetInstanceID(), nullptr};
    first.context = &cancel;
    first.action = [](CallRecord& record)
    {
        const CallTarget& target = *static_cast<CallTarget*>(record.context);
        target.manager->CancelCallDelayed(target.objectID, &RecordCall, &MatchName, const_cast<char*>("second"));
    };
    Queue(first, kRunFrame, 1.0f);
    Queue(second, kRunFrame, 1.0f);
    Queue(third, kRunFrame, 1.0f);

    EXPECT_EQ(RunAt(1.0, kRunFrame), (std::vector<std::string>{"call:first", "cleanup:second", "cleanup:first",
                                                               "call:third", "cleanup:third"}));
}

// Destroying the object does not remove its call at once. The call stays queued until it is due
// and is then dropped: the callback is skipped but the clean-up still runs, so the user data is
// not leaked.
TEST_F(DelayedCallManagerTest, CallOfADestroyedObjectIsDroppedWithItsCleanup)
{
    GameObject* doomed = NewTestObject<GameObject>();
    CallRecord record{"orphan"};
    Queue(record, kRunFrame, 1.0f, 0.0f, doomed);
    DestroyObject(doomed);

    EXPECT_TRUE(RunAt(0.5, kRunFrame).empty());
    EXPECT_EQ(RunAt(1.0, kRunFrame), std::vector<std::string>{"cleanup:orphan"});
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CallbackThatKeepsItsDataSkipsTheCleanup)
{
    CallRecord kept{"kept"};
    // Zero leaves the user data with the callback, so the log must show no clean-up line.
    kept.result = 0;
    Queue(kept, kRunFrame, 0.0f);
    EXPECT_EQ(RunAt(0.0, kRunFrame), std::vector<std::string>{"call:kept"});
}

TEST_F(DelayedCallManagerTest, CancelPairAndMatchSelectTheCalls)
{
    CallRecord a{"a"}, b{"b"};
    Queue(a, kRunFrame, 1.0f);
    Queue(b, kRunFrame, 1.0f);
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordCall, &MatchName, const_cast<char*>("b")));
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordCall, &MatchName, const_cast<char*>("x")));
    // The callback is right but the object is not: an ID without calls of its own must find
    // nothing.
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Manager->GetInstanceID(), &RecordCall, nullptr, nullptr));

    Log().clear();
    // Matching either of the two callbacks is enough, and a null in one position does not stop the
    // other from matching. No user data is compared, so a and b both go.
    m_Manager->CancelCallDelayedPair(m_Target->GetInstanceID(), nullptr, &RecordCall);
    EXPECT_EQ(Log(), (std::vector<std::string>{"cleanup:a", "cleanup:b"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

Object* s_DestroyedByRule = nullptr;

// Records what the delayed destruction hands over instead of destroying it.
struct DestructionRecorder final : IDestroyObjectWithRulesService
{
    // Keeping the object alive matters here, because TearDown still destroys the target itself.
    void DestroyObjectWithRules(Object* object, bool) override { s_DestroyedByRule = object; }
};
DestructionRecorder s_DestructionRecorder;

TEST_F(DelayedCallManagerTest, ClearingRunsTheRunOnClearCallsOfPresentObjectsThenEveryCleanup)
{
    DestroyObjectWithRulesServiceSlot().Register(&s_DestructionRecorder);
    s_DestroyedByRule = nullptr;
    // DestroyDelayed takes no manager and finds it through this slot, so the slot has to be filled
    // before that call.
    SetManagerInTable(kDelayedCallManagerSlot, m_Manager);
    GameObject* gone = NewTestObject<GameObject>();
    CallRecord plain{"plain"}, goneCall{"gone"};
    // Nothing here falls due, as the clock stays at 0 and the delays are 5, so whatever runs is
    // the work of ClearAll. The plain call lacks the run-on-clear flag and only gets its clean-up.
    // The gone call has the flag, but its object no longer exists, so its callback is skipped too.
    Queue(plain, kRunFrame, 5.0f);
    Queue(goneCall, kRunFrame | kRunOnClearAll, 5.0f, 0.0f, gone);
    DestroyDelayed(m_Target, 5.0f);
    DestroyObject(gone);

    m_Manager->ClearAll();

    // The delayed destruction still reaches the service although its 5 seconds have not passed.
    EXPECT_EQ(s_DestroyedByRule, m_Target);
    EXPECT_EQ(Log(), (std::vector<std::string>{"cleanup:plain", "cleanup:gone"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    SetManagerInTable(kDelayedCallManagerSlot, nullptr);
}

TEST_F(DelayedCallManagerTest, DelayedDestructionWithoutRulesLogsAndDestroysNothing)
{
    SetManagerInTable(kDelayedCallManagerSlot, m_Manager);
    DestroyDelayed(m_Target, 0.0f);

    ScopedLogCapture log;
    RunAt(0.0, kRunFrame);

    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("was not destroyed"), std::string::npos);
    // The target must still resolve to the same object after the error, and TearDown relies on it
    // being there.
    EXPECT_EQ(ResolveInstanceID(m_Target->GetInstanceID()), m_Target);
    SetManagerInTable(kDelayedCallManagerSlot, nullptr);
}

TEST_F(DelayedCallManagerTest, DestroyingTheManagerClearsItAndItsSlot)
{
    // A second manager is used because TearDown destroys the fixture's own, which must not happen
    // twice.
    DelayedCallManager* manager = NewTestObject<DelayedCallManager>();
    SetManagerInTable(kDelayedCallManagerSlot, manager);
    CallRecord pending{"pending"};
    manager->CallDelayed(&RecordCall, m_Target->GetInstanceID(), &pending, &RecordCleanup, kRunFrame, 1.0f, 0.0f);

    DestroyObject(manager);

    EXPECT_EQ(Log(), std::vector<std::string>{"cleanup:pending"});
    EXPECT_EQ(DelayedCallManagerInstance(), nullptr);
}
} // namespace

TEST_F(DelayedCallManagerTest, CleanupOfACancelledCallMayCancelFurtherCalls)
{
    GameObject* other = NewTestObject<GameObject>();
    CallRecord a{"a"}, b{"b"}, c{"c"}, d{"d"}, x{"x"}, y{"y"};
    // Entry 0 names the fixture's object and entry 1 the other one. The array decays to a pointer
    // in context, so actions that need only the fixture's object read it as a single CallTarget.
    CallTarget targets[2] = {{m_Manager, m_Target->GetInstanceID(), nullptr},
                             {m_Manager, other->GetInstanceID(), nullptr}};
    // a's clean-up cancels c (later, same object) and every call of the other object.
    a.context = targets;
    a.cleanupAction = [](CallRecord& record)
    {
        const CallTarget* target = static_cast<CallTarget*>(record.context);
        target[0].manager->CancelCallDelayed(target[0].objectID, &RecordCall, &MatchName, const_cast<char*>("c"));
        target[1].manager->CancelCallDelayedPair(target[1].objectID, &RecordCall, &RecordCall);
    };
    m_Manager->CallDelayed(&RecordCall, m_Target->GetInstanceID(), &a, &ActingCleanup, kRunFrame, 1.0f, 0.0f);
    // x is due at 1.5, right after a at 1.0, so a's clean-up removes the entry next to the one
    // being cancelled, as well as c and y further on. The outer cancellation must survive that,
    // leaving b and d.
    Queue(x, kRunFrame, 1.5f, 0.0f, other);
    Queue(b, kRunFrame, 2.0f);
    Queue(c, kRunFrame, 2.0f);
    Queue(y, kRunFrame, 2.0f, 0.0f, other);
    Queue(d, kRunFrame, 3.0f);

    Log().clear();
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &RecordCall, &MatchName, const_cast<char*>("a"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"cleanup:a", "cleanup:c", "cleanup:x", "cleanup:y"}));
    EXPECT_FALSE(m_Manager->HasDelayedCall(other->GetInstanceID(), &RecordCall, nullptr, nullptr));
    EXPECT_EQ(RunAt(10.0, kRunFrame), (std::vector<std::string>{"call:b", "cleanup:b", "call:d", "cleanup:d"}));

    // Inside a pass: p cancels q, whose clean-up cancels r, the call after it.
    CallRecord p{"p"}, q{"q"}, r{"r"}, s{"s"};
    p.context = targets;
    p.action = [](CallRecord& record)
    {
        const CallTarget& target = *static_cast<CallTarget*>(record.context);
        target.manager->CancelCallDelayed(target.objectID, &RecordCall, &MatchName, const_cast<char*>("q"));
    };
    q.context = targets;
    q.cleanupAction = [](CallRecord& record)
    {
        const CallTarget& target = *static_cast<CallTarget*>(record.context);
        target.manager->CancelCallDelayed(target.objectID, &RecordCall, &MatchName, const_cast<char*>("r"));
    };
    // The frame time is still 0, since RunAt moved only the active time to 10. These calls are
    // therefore due at 11, 12, 12 and 13, and the pass at 20 reaches all of them.
    Queue(p, kRunFrame, 11.0f);
    m_Manager->CallDelayed(&RecordCall, m_Target->GetInstanceID(), &q, &ActingCleanup, kRunFrame, 12.0f, 0.0f);
    Queue(r, kRunFrame, 12.0f);
    Queue(s, kRunFrame, 13.0f);
    // The clean-ups of q and r both happen inside p's callback, hence before p's own clean-up. The
    // pass then goes on to s, although the two entries between them are gone.
    EXPECT_EQ(RunAt(20.0, kRunFrame),
              (std::vector<std::string>{"call:p", "cleanup:q", "cleanup:r", "cleanup:p", "call:s", "cleanup:s"}));
    DestroyObject(other);
}

// Queued calls hold callbacks and live objects: the stored form is the class
// alone, so a settings file can hold the manager and reading it touches no call.
TEST_F(DelayedCallManagerTest, StoredFormIsTheClassAlone)
{
    CallRecord record{"p"};
    // One call is queued on purpose: if calls were part of the stored form, the tree would have
    // children and the written data would not be empty.
    Queue(record, kRunFrame, 1.0f);

    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, m_Manager, sizeof(DelayedCallManager));
    m_Manager->Transfer(builder);
    ASSERT_FALSE(tree.Root().IsNull());
    EXPECT_STREQ(tree.Root().TypeName(), "DelayedCallManager");
    EXPECT_TRUE(tree.Root().FirstChild().IsNull());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { m_Manager->Transfer(transfer); });
    EXPECT_EQ(bytes.size(), 0u);

    // Both readers work on zero bytes and must succeed. The count of 1 afterwards shows that
    // reading neither dropped the queued call nor added one.
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { m_Manager->Transfer(t); }));
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { m_Manager->Transfer(t); }));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    m_Manager->ClearAll(); // the record lives on this stack frame
}
