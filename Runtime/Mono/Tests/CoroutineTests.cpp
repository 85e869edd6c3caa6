/*
 * Checks when coroutines resume, how they wait for one another and for asynchronous operations,
 * and when their records are freed. The script bodies are C++ coroutines that append to one shared
 * log, and RunFrame plays the passes of a frame through a DelayedCallManager while adding "Update"
 * and "LateUpdate" markers. The position of a body's line between the markers therefore shows
 * which pass resumed it. Time comes from a clock that moves only when a test moves it. TearDown
 * expects the number of live records to be back at its starting value, so a test that wraps a
 * coroutine must also finalise the wrapper.
 */
#include "Runtime/Mono/Coroutine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Metadata.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/AsyncOperation.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

using System::Collections::IEnumerator;

namespace CoroutineTest
{
// Bodies and frame markers share this one log, so its order is the order of execution. SetUp
// empties it for each test.
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Script bodies. Each logs its steps; arguments live in the collected frame.
Ref<IEnumerator> YieldNullTwice(const char* name)
{
    // The frame keeps name as a bare pointer across suspensions, so it must outlive the body; the
    // tests pass string literals.
    Log().push_back(std::string(name) + ":1");
    // Null suspends the body until the next frame. With the name "a", the start logs "a:1" and the
    // two frames after it log "a:2" and "a:3".
    co_yield nullptr;
    Log().push_back(std::string(name) + ":2");
    co_yield nullptr;
    Log().push_back(std::string(name) + ":3");
}

Ref<IEnumerator> EndAtOnce()
{
    Log().push_back("ended");
    // The co_return is what makes this function a coroutine, although it never suspends.
    co_return;
}

Ref<IEnumerator> YieldOnce(Ref<System::Object> yielded, const char* name)
{
    Log().push_back(std::string(name) + ":before");
    co_yield yielded;
    // Reached only if the wait ends, so a missing ":after" line is how a test sees that a body was
    // never resumed.
    Log().push_back(std::string(name) + ":after");
}

Ref<IEnumerator> NestedOuter()
{
    Log().push_back("outer:1");
    // Yields a bare enumerator rather than the wrapper of a started coroutine. The scheduler
    // starts it as a coroutine of its own, and the outer one waits for that.
    co_yield YieldNullTwice("inner");
    Log().push_back("outer:2");
}

// A script object whose methods SetupCoroutine.InvokeMember calls by name.
class MemberTarget : public System::Object
{
public:
    Ref<System::Object> Take(Ref<System::Object> value)
    {
        Log().push_back("Take");
        return value;
    }
    void Ping() { Log().push_back("Ping"); }
};

void DescribeCoroutineTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<MemberTarget>("VeltoEngine", "CoroutineMemberTarget",
                            [](ambrel::ClassBuilder<MemberTarget>& c)
                            {
                                // Take is described as private, and InvokeMember is still expected
                                // to reach it by name.
                                c.Method<&MemberTarget::Take>("Take", ambrel::kMethodPrivate)
                                    .Method<&MemberTarget::Ping>("Ping", ambrel::kMethodPublic);
                            });
}
// Filed during static initialisation, ahead of the first SetUp, because the image is described
// once and a class filed later would be missing from it.
const TestEngine::TestEngineImageExtension s_CoroutineTestClasses(&DescribeCoroutineTestClasses);

// The three times are one value, so fixed, frame and active time cannot drift apart in these
// tests.
class Clock : public GameTimeSource
{
public:
    double GetFixedTime() const override { return time; }
    double GetFrameTime() const override { return time; }
    double GetActiveTime() const override { return time; }
    int32_t GetFrameCount() const override { return frame; }
    double time = 0.0;
    int32_t frame = 0;
};

// Setting done does not wake a waiter. The test also has to call InvokeCoroutineCallback, which
// lets it choose the moment of completion.
class Operation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};
} // namespace CoroutineTest

namespace
{
using CoroutineTest::Log;

// Runs the wrapper's finaliser as the collector would, and empties the field it
// reads: the collector's own finalisation of the wrapper, when the runtime
// shuts down after the last test, then gives nothing back a second time.
void FinalizeCoroutineWrapper(ScriptingObjectPtr wrapper)
{
    auto* coroutine = static_cast<VeltoEngine::Coroutine*>(wrapper);
    coroutine->Finalize();
    coroutine->m_Ptr = nullptr;
}

// Gives each test its own manager, behaviour, list and clock on top of the bridge, which is
// brought up once and shared.
class CoroutineSchedulingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        GameTimeSourceSlot().Register(&m_Clock);
        m_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kDelayedCallManagerSlot, m_Manager);
        m_Behaviour = NewBridgeTestObject<TestToggleBehaviour>();
        m_List.MakeEmptyList();
        Log().clear();
        // The record count covers the whole process, so tests compare against this starting value
        // and not against zero.
        m_LiveBefore = GetLiveCoroutineRecordCount();
    }

    void TearDown() override
    {
        // Comes first, while the behaviour and the manager that holds the pending steps still
        // exist.
        StopAllCoroutines(m_Behaviour, m_List);
        m_Manager->ClearAll();
        // A record that is still alive here was left behind by the test, for example through a
        // wrapper that was not finalised.
        EXPECT_EQ(GetLiveCoroutineRecordCount(), m_LiveBefore);
        m_List.DetachAll();
        DestroyObject(m_Behaviour);
        // Empties the slot before the manager is destroyed, so the table does not point to a dead
        // object.
        SetManagerInTable(kDelayedCallManagerSlot, nullptr);
        DestroyObject(m_Manager);
        // The clock is a member of the fixture and goes away with it, so it must not stay
        // registered.
        GameTimeSourceSlot().Register(nullptr);
    }

    // Answers null both when the start fails and when the body ends before its first yield.
    // Without a wrapper the record is freed once its coroutine ends or is stopped, so the pointer
    // must not be used after that.
    Coroutine* Start(const Ref<IEnumerator>& enumerator, bool expectResult = true)
    {
        Coroutine* record = nullptr;
        EXPECT_EQ(StartCoroutineFromEnumerator(m_Behaviour, m_List, enumerator.GetObject(), nullptr, 0, &record),
                  expectResult);
        return record;
    }

    // One frame as the player loop runs the delayed calls: the fixed step, the
    // script Update, the two frame passes and the end of the frame.
    void RunFrame()
    {
        ++m_Clock.frame;
        // Time moves before the first pass, so the whole frame sees one time. A step of 0.02 keeps
        // a wait of 5 seconds pending across the single frame of the yield cases.
        m_Clock.time += 0.02;
        m_Manager->Update(kRunFixedStep);
        // Stands for the script Update: a line before it comes from the fixed step, a line between
        // it and "LateUpdate" from the first frame pass.
        Log().push_back("Update");
        m_Manager->Update(kRunFrame);
        Log().push_back("LateUpdate");
        // A body resumed in the first pass that yields null again must not run a second time here;
        // it has to wait for the next frame.
        m_Manager->Update(kRunFrame);
        m_Manager->Update(kRunEndOfFrame);
    }

    CoroutineTest::Clock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    TestToggleBehaviour* m_Behaviour = nullptr;
    CoroutineList m_List;
    int32_t m_LiveBefore = 0;
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(CoroutineSchedulingTest, NullResumesInNextFramesFirstPassAfterUpdate)
{
    Coroutine* record = Start(CoroutineTest::YieldNullTwice("a"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsInList());
    m_Manager->Update(kRunFrame); // the rest of the starting frame
    RunFrame();
    RunFrame();
    // Nothing stands between "a:1" and the first "Update", which shows that the remaining pass of
    // the starting frame did not resume the body.
    EXPECT_EQ(Log(), (Lines{"a:1", "Update", "a:2", "LateUpdate", "Update", "a:3", "LateUpdate"}));
    EXPECT_TRUE(m_List.IsEmptyList());
}

TEST_F(CoroutineSchedulingTest, TheReleaseCallRefusesADeclarationUnderAnotherSignature)
{
    // The name is registered, but with a Coroutine parameter. The object is constructed outside
    // the try block, so the mismatch has to be reported by the call itself.
    static InternalCall<void(VeltoEngine::YieldInstruction*)> s_Wrong("VeltoEngine.Coroutine::ReleaseCoroutine()");
    // Stays in place if nothing is raised, so the failed comparison then says so.
    std::string message = "(nothing raised)";
    try
    {
        s_Wrong(nullptr);
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        message =
            ambrel::ClassFullName(thrown.Exception()->GetClass()) + ": " + thrown.Exception()->get_Message()->ToUtf8();
    }
    EXPECT_EQ(message, "System.MissingMethodException: VeltoEngine.Coroutine::ReleaseCoroutine(): the native is "
                       "registered as void (VeltoEngine::Coroutine*) but called as void "
                       "(VeltoEngine::YieldInstruction*)");
}

TEST_F(CoroutineSchedulingTest, BodyEndingBeforeFirstYieldGivesNoRecord)
{
    // Starts as a pointer that is not null and is never followed, so the null check below proves
    // that the start itself clears the result.
    Coroutine* record = reinterpret_cast<Coroutine*>(&m_List);
    // Ending at once counts as a successful start: the answer is true although there is no record.
    EXPECT_TRUE(
        StartCoroutineFromEnumerator(m_Behaviour, m_List, CoroutineTest::EndAtOnce().GetObject(), nullptr, 0, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Log(), (Lines{"ended"}));
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_LiveBefore);
    EXPECT_EQ(WrapCoroutine(record), nullptr);
}

TEST_F(CoroutineSchedulingTest, StartWithoutEnumeratorMethodsLogs)
{
    ScopedLogCapture log;
    Coroutine* record = nullptr;
    // A string has no enumerator methods to step, so the start must answer false, give no record
    // and log one message.
    ScriptingObjectPtr notEnumerator = System::String::New("text");
    EXPECT_FALSE(StartCoroutineFromEnumerator(m_Behaviour, m_List, notEnumerator, nullptr, 0, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(log.Messages(), (Lines{"Coroutine couldn't be started!"}));
}

struct YieldCase
{
    const char* name;
    // A function instead of an object, because the table is built during static initialisation,
    // before the script runtime exists. The test creates the object when it runs.
    Ref<System::Object> (*make)();
    Lines expected; // after one more frame
};

class CoroutineYieldTest : public CoroutineSchedulingTest, public testing::WithParamInterface<YieldCase>
{
};

// Where each wait record resumes, started after the script Update of frame 0.
TEST_P(CoroutineYieldTest, ResumesInItsPass)
{
    Start(CoroutineTest::YieldOnce(GetParam().make(), "w"));
    // Finishes frame 0 by hand without moving the clock, so that a marker can go in front of the
    // end-of-frame pass. One whole frame follows.
    m_Manager->Update(kRunFrame);
    Log().push_back("EndOfFrame");
    m_Manager->Update(kRunEndOfFrame);
    RunFrame();
    EXPECT_EQ(Log(), GetParam().expected);
}

// A wait of zero seconds behaves like null and skips the rest of the starting frame. The last two
// rows expect the same log: no marker separates the end of frame 0 from the fixed step of frame 1,
// so both waits resume between "EndOfFrame" and "Update".
const YieldCase kYieldCases[] = {
    {"Null", [] { return Ref<System::Object>(); }, {"w:before", "EndOfFrame", "Update", "w:after", "LateUpdate"}},
    {"AnyObject",
     [] { return Ref<System::Object>(System::String::New("x")); },
     {"w:before", "EndOfFrame", "Update", "w:after", "LateUpdate"}},
    {"WaitForSecondsZero",
     [] { return Ref<System::Object>(New<VeltoEngine::WaitForSeconds>(0.0f)); },
     {"w:before", "EndOfFrame", "Update", "w:after", "LateUpdate"}},
    {"WaitForSecondsLong",
     [] { return Ref<System::Object>(New<VeltoEngine::WaitForSeconds>(5.0f)); },
     {"w:before", "EndOfFrame", "Update", "LateUpdate"}},
    {"WaitForFixedUpdate",
     [] { return Ref<System::Object>(New<VeltoEngine::WaitForFixedUpdate>()); },
     {"w:before", "EndOfFrame", "w:after", "Update", "LateUpdate"}},
    {"WaitForEndOfFrame",
     [] { return Ref<System::Object>(New<VeltoEngine::WaitForEndOfFrame>()); },
     {"w:before", "EndOfFrame", "w:after", "Update", "LateUpdate"}},
};
// The row's name becomes part of the test's name, so it has to be unique and made of characters
// that googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Mono, CoroutineYieldTest, testing::ValuesIn(kYieldCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CoroutineSchedulingTest, WaitForSecondsNaNLogsAndNeverResumes)
{
    ScopedLogCapture log;
    Start(CoroutineTest::YieldOnce(New<VeltoEngine::WaitForSeconds>(NAN), "nan"));
    for (int frame = 0; frame < 5; ++frame)
    {
        // Five rounds move the clock by more than 5000 seconds, so a wait of ordinary length would
        // have ended.
        m_Clock.time += 1000.0;
        RunFrame();
    }
    EXPECT_EQ(log.Errors(),
              (Lines{"float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."}));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "nan:after"), 0);
    // The coroutine is still suspended and in the list; TearDown stops it.
    EXPECT_FALSE(m_List.IsEmptyList());
}

// The second waiter on one running coroutine is refused and stays suspended;
// the first resumes as soon as the awaited one ends.
TEST_F(CoroutineSchedulingTest, SecondWaiterOnOneCoroutineIsRefusedAndNeverResumes)
{
    ScopedLogCapture log;
    Coroutine* awaited = Start(CoroutineTest::YieldNullTwice("a"));
    Ref<System::Object> wrapper = Ref<System::Object>::FromObject(WrapCoroutine(awaited));
    Start(CoroutineTest::YieldOnce(wrapper, "first"));
    Start(CoroutineTest::YieldOnce(wrapper, "second"));
    EXPECT_EQ(log.Messages(), (Lines{"Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                     "coroutine can wait for another coroutine!"}));
    for (int frame = 0; frame < 4; ++frame)
        RunFrame();
    // "a:3" and "first:after" stand in the same pass, so the waiter does not lose a frame.
    // "second:after" is missing even after two more frames.
    EXPECT_EQ(Log(), (Lines{"a:1", "first:before", "second:before", "Update", "a:2", "LateUpdate", "Update", "a:3",
                            "first:after", "LateUpdate", "Update", "LateUpdate", "Update", "LateUpdate"}));
    // A coroutine that already ended continues its waiter at once.
    Start(CoroutineTest::YieldOnce(wrapper, "late"));
    // The wrapper still holds the ended record, so the scheduler can see that there is nothing to
    // wait for and runs the body to its end within the start.
    EXPECT_EQ(Log().back(), "late:after");
    // Frees the ended record; otherwise the count in TearDown would be one too high.
    FinalizeCoroutineWrapper(wrapper.GetObject());
}

TEST_F(CoroutineSchedulingTest, NestedEnumeratorResumesOuterWhenItEnds)
{
    Start(CoroutineTest::NestedOuter());
    RunFrame();
    RunFrame();
    // "inner:1" is logged during the start because the nested body runs at once up to its first
    // yield. "outer:2" follows "inner:3" in the same pass.
    EXPECT_EQ(Log(), (Lines{"outer:1", "inner:1", "Update", "inner:2", "LateUpdate", "Update", "inner:3", "outer:2",
                            "LateUpdate"}));
    EXPECT_TRUE(m_List.IsEmptyList());
}

TEST_F(CoroutineSchedulingTest, StoppingWaiterLeavesNestedRunningWithoutWaiter)
{
    Coroutine* outer = Start(CoroutineTest::NestedOuter());
    ASSERT_NE(outer, nullptr);
    // Taken while the outer record is alive, since stopping it below frees it.
    Coroutine* inner = outer->m_Awaited;
    ASSERT_NE(inner, nullptr);
    StopCoroutineRecord(m_Behaviour, m_List, outer);
    // The link back must be cleared, or the inner coroutine would try to continue a stopped one
    // when it ends. The log then has "inner:3" but no "outer:2".
    EXPECT_EQ(inner->m_Waiter, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Log(),
              (Lines{"outer:1", "inner:1", "Update", "inner:2", "LateUpdate", "Update", "inner:3", "LateUpdate"}));
}

TEST_F(CoroutineSchedulingTest, StopAllCoroutinesCancelsEveryPendingStep)
{
    Start(CoroutineTest::YieldNullTwice("a"));
    Start(CoroutineTest::YieldOnce(New<VeltoEngine::WaitForFixedUpdate>(), "b"));
    // Adds two records, the outer and the nested one, so four coroutines in different kinds of
    // wait are stopped together.
    Start(CoroutineTest::NestedOuter());
    StopAllCoroutines(m_Behaviour, m_List);
    EXPECT_TRUE(m_List.IsEmptyList());
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_LiveBefore);
    RunFrame();
    // The extra frame adds nothing but its markers, so no step was left behind in the manager.
    EXPECT_EQ(Log(), (Lines{"a:1", "b:before", "outer:1", "inner:1", "Update", "LateUpdate"}));
}

TEST_F(CoroutineSchedulingTest, StopByEnumeratorAndStopByRecord)
{
    Ref<IEnumerator> first = CoroutineTest::YieldNullTwice("a");
    Start(first);
    Coroutine* second = Start(CoroutineTest::YieldNullTwice("b"));
    // A null enumerator stops nothing: "b" still resumes in the next frame. The missing "a:2"
    // comes from the following call, which names the first enumerator.
    StopCoroutineByEnumerator(m_Behaviour, m_List, nullptr);
    StopCoroutineByEnumerator(m_Behaviour, m_List, first.GetObject());
    RunFrame();
    StopCoroutineRecord(m_Behaviour, m_List, second);
    RunFrame();
    EXPECT_EQ(Log(), (Lines{"a:1", "b:1", "Update", "b:2", "LateUpdate", "Update", "LateUpdate"}));
}

// An unfinished operation resumes its coroutine when it completes; a second
// coroutine yielding it is told so and resumes next frame.
TEST_F(CoroutineSchedulingTest, AsyncOperationYieldedTwice)
{
    ScopedLogCapture log;
    auto* operation = new CoroutineTest::Operation();
    Ref<VeltoEngine::AsyncOperation> script = New<VeltoEngine::AsyncOperation>();
    script->m_NativeOperation = static_cast<AsyncOperation*>(operation);
    Start(CoroutineTest::YieldOnce(script, "first"));
    // One reference belongs to the test and one to the waiting coroutine.
    EXPECT_EQ(operation->GetRefCount(), 2);
    Start(CoroutineTest::YieldOnce(script, "second"));
    EXPECT_EQ(log.Errors(), (Lines{"This asynchronous operation is already being yielded from another coroutine. An "
                                   "asynchronous operation can only be yielded once."}));
    RunFrame();
    operation->done = true;
    operation->InvokeCoroutineCallback();
    // The refused waiter is treated as if it had yielded null and resumes after "Update". The
    // accepted one resumes inside InvokeCoroutineCallback, hence after "LateUpdate" and outside
    // any pass.
    EXPECT_EQ(Log(), (Lines{"first:before", "second:before", "Update", "second:after", "LateUpdate", "first:after"}));
    EXPECT_TRUE(m_List.IsEmptyList());
    // The coroutine's reference is gone after the callback; the release below gives up the test's
    // own.
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

TEST_F(CoroutineSchedulingTest, StoppedWhileAwaitingOperationDropsItsContinuation)
{
    auto* operation = new CoroutineTest::Operation();
    Ref<VeltoEngine::AsyncOperation> script = New<VeltoEngine::AsyncOperation>();
    script->m_NativeOperation = static_cast<AsyncOperation*>(operation);
    Start(CoroutineTest::YieldOnce(script, "w"));
    StopAllCoroutines(m_Behaviour, m_List);
    // Stopping must remove the callback together with its reference, so the count falls from 2 to
    // 1 and a later completion finds no body to resume.
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->done = true;
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(Log(), (Lines{"w:before"}));
    operation->Release();
}

// The wrapper's finaliser, through the registered internal call: a running
// record stays until its coroutine ends; an ended one is freed at once.
TEST_F(CoroutineSchedulingTest, WrapperFinalisedMidRunLeavesRecordUntilTheEnd)
{
    Coroutine* record = Start(CoroutineTest::YieldNullTwice("a"));
    ScriptingObjectPtr wrapper = WrapCoroutine(record);
    ASSERT_EQ(CoroutineOfWrapper(wrapper), record);
    FinalizeCoroutineWrapper(wrapper);
    // The record can still be read because its coroutine is running. After the two frames below it
    // has ended without a wrapper and is freed, so it is not touched again.
    EXPECT_EQ(record->m_HasWrapper, 0);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Log().back(), "LateUpdate");
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "a:3"), 1);

    Coroutine* kept = Start(CoroutineTest::YieldNullTwice("b"));
    ScriptingObjectPtr keptWrapper = WrapCoroutine(kept);
    RunFrame();
    RunFrame();
    // The one extra record is the wrapped one, which also shows that the first record was freed
    // when its coroutine ended.
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_LiveBefore + 1); // ended, held by its wrapper
    EXPECT_EQ(kept->m_Finished, 1);
    // The coroutine has already ended, so this frees the record at once and the count in TearDown
    // matches.
    FinalizeCoroutineWrapper(keptWrapper);
}

TEST_F(CoroutineSchedulingTest, InvokeMoveNextRefusesZeroAddressWithoutStepping)
{
    Ref<IEnumerator> enumerator = CoroutineTest::YieldNullTwice("a");
    ScriptCall call;
    call.InitStatic(ScriptingClassCacheInstance()->setupCoroutineInvokeMoveNext.method);
    call.PushObject(enumerator.GetObject());
    void* zero = nullptr;
    // Passes a pointer-sized zero as the address argument: the struct pushed is the null pointer
    // itself, not something it points to.
    call.PushStruct(&zero);
    ScriptingExceptionPtr exception = nullptr;
    call.RunCatching(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(IsSubclassOf(scripting::ClassOf(exception), FindCorlibClass("System", "ArgumentException")));
    // The first step would log "a:1". The empty log shows that the call was refused before
    // stepping, and that creating the enumerator runs none of its body.
    EXPECT_TRUE(Log().empty());
}

TEST_F(CoroutineSchedulingTest, InvokeMemberCallsByNameWithOrWithoutValue)
{
    // Found under its script name from the image description, which differs from the C++ name
    // MemberTarget.
    ScriptingClassPtr targetClass = EngineTestClass("CoroutineMemberTarget");
    ScriptingObjectPtr target = NewScriptObject(targetClass);
    ScriptingObjectPtr value = System::String::New("v");
    auto invoke =
        [&](ScriptingObjectPtr on, const char* name, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception)
    {
        ScriptCall call;
        call.InitStatic(ScriptingClassCacheInstance()->setupCoroutineInvokeMember.method);
        call.PushObject(on);
        call.PushText(name);
        call.PushObject(argument);
        return call.RunCatching(exception);
    };
    ScriptingExceptionPtr exception = nullptr;
    // Take hands back its argument, so getting the same object shows that both the value and the
    // result passed through.
    EXPECT_EQ(invoke(target, "Take", value, &exception), value);
    EXPECT_EQ(exception, nullptr);
    // A null value selects the call without an argument, which fits Ping's empty parameter list.
    invoke(target, "Ping", nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Log(), (Lines{"Take", "Ping"}));
    // Without a target there is nothing to search for the name, and the call must raise instead of
    // returning null quietly.
    invoke(nullptr, "Ping", nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(IsSubclassOf(scripting::ClassOf(exception), FindCorlibClass("System", "NullReferenceException")));
}
