/*
 * Checks how script methods are called from native code, how their exceptions are logged and how
 * native code raises exceptions of its own. A typical test initialises a ScriptCall with a method,
 * pushes arguments, runs it, then reads the result, the exception and the entries a
 * ScopedLogCapture collected. The script side reports through static counters and strings, so the
 * fixture resets the run counter and the throw switches before and after each test. The bound-call
 * tests run a case once through ScriptCall and once through a binding and compare the two outcomes
 * field by field. The death tests turn on the fatal-exception policy inside the dying process,
 * which keeps it out of the other tests.
 */
#include "Runtime/Mono/ScriptCall.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/Mono/ScriptExceptionText.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using TestEngine::Calls;
using TestEngine::StackTraceUtility;

// The lookup goes by name alone. Parameter counts play no part here, which is what lets a test
// push the wrong number of arguments on purpose.
ScriptingMethodPtr CallsMethod(const char* name)
{
    return FindScriptMethod("VeltoEngine.dll", "VeltoEngine", "Calls", name);
}

// Reports whether its one argument arrived as null.
class ArgumentProbe : public System::Object
{
public:
    // Read through RunBool, true means the callee saw null, so a pointer left over from an earlier
    // push shows up as false.
    static bool IsNull(Ref<System::Object> value) { return value == nullptr; }
};

// Instance methods without parameters, called through ScriptCall and through
// a bound call side by side.
class BoundProbe : public System::Object
{
public:
    // Hands back the receiver itself, so a caller can tell by pointer comparison that the result
    // came from the object it passed.
    Ref<System::Object> Self()
    {
        ++s_Runs;
        return this;
    }
    // The run is counted before the throw, which tells a body that was entered and failed from one
    // that was refused. The global Raise needs its leading colons because this method's name hides
    // it.
    void Raise()
    {
        ++s_Runs;
        ::Raise<System::InvalidOperationException>("bound failure");
    }
    // What a stack trace taken now would start with.
    void RecordFrame()
    {
        ++s_Runs;
        // One entry is enough because the innermost frame comes first. A count other than 1 stores
        // null, which then fails the comparison with the called method.
        const ambrel::Method* frames[1] = {};
        s_Innermost = RuntimeApiCurrentInvocationFrames(frames, 1) == 1 ? frames[0] : nullptr;
    }

    // Static, so it can be read when the receiver was null or the call ran on another thread.
    // BoundCallTest::Run sets it to zero before each call.
    static inline int32_t s_Runs = 0;
    static inline const ambrel::Method* s_Innermost = nullptr;
};

// The names given here are the ones script lookups must use: BoundProbe is found as
// "ScriptCallBoundProbe", not under its C++ name.
void DescribeScriptCallTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<ArgumentProbe>("VeltoEngine", "ScriptCallArgumentProbe",
                             [](ambrel::ClassBuilder<ArgumentProbe>& c)
                             { c.Method<&ArgumentProbe::IsNull>("IsNull", ambrel::kMethodPublic); });
    image.Add<BoundProbe>("VeltoEngine", "ScriptCallBoundProbe",
                          [](ambrel::ClassBuilder<BoundProbe>& c)
                          {
                              c.Method<&BoundProbe::Self>("Self", ambrel::kMethodPublic)
                                  .Method<&BoundProbe::Raise>("Raise", ambrel::kMethodPublic)
                                  .Method<&BoundProbe::RecordFrame>("RecordFrame", ambrel::kMethodPublic);
                          });
}
// Its constructor runs during static initialisation, so the describe function is handed over
// before a fixture brings the bridge up.
const TestEngine::TestEngineImageExtension s_ScriptCallTestClasses(&DescribeScriptCallTestClasses);

class ScriptCallTest : public testing::Test
{
protected:
    // The switches and the counter are statics that outlive a test. Left set, a switch would make
    // stack trace work throw in whichever test runs next.
    void SetUp() override
    {
        EnsureBridgeForTests();
        StackTraceUtility::s_ExtractThrows = false;
        StackTraceUtility::s_PostprocessThrows = false;
        StackTraceUtility::s_ExtractStringThrows = false;
        Calls::s_Runs = 0;
    }
    // Resetting afterwards as well protects tests that do not use this fixture and so never run
    // its SetUp.
    void TearDown() override { SetUp(); }
};

TEST_F(ScriptCallTest, ACountMismatchDoesNotRunAndTrimmingMakesItRun)
{
    ScriptCall call;
    call.InitStatic(CallsMethod("OneParameter"));
    call.PushInt32(41);
    call.PushInt32(42);
    // Seeded with a non-null address so that the null check below proves the call cleared the slot
    // itself, even though the method did not run. The address is compared and never followed.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(&call);
    EXPECT_EQ(call.RunIfArgumentCountMatches(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Calls::s_Runs, 0);

    // Two arguments stand against one parameter, so the later one, 42, is dropped. The run below
    // returns 41, which shows that trimming works from the end.
    EXPECT_EQ(call.TrimArgumentsToMethod(), 1);
    EXPECT_EQ(call.ArgumentCount(), 1);
    ScriptingObjectPtr result = call.RunIfArgumentCountMatches(&exception);
    ASSERT_NE(result, nullptr);
    // The int result comes back as a boxed object, so the value has to be read through its unboxed
    // address.
    EXPECT_EQ(*static_cast<int32_t*>(UnboxAddress(result)), 41);
    EXPECT_EQ(Calls::s_Runs, 1);
}

TEST_F(ScriptCallTest, AParameterNothingWasPushedForReceivesNullNotAnEarlierArgument)
{
    ScriptingMethodPtr isNull = FindScriptMethod("VeltoEngine.dll", "VeltoEngine", "ScriptCallArgumentProbe", "IsNull");
    ASSERT_NE(isNull, nullptr);
    ScriptCall call;
    call.InitStatic(isNull);
    // The first run fills the argument slot with a live pointer. Without that, the null checks
    // that follow would pass on storage that had never been used.
    call.PushObject(NewScriptString("stale"));
    EXPECT_FALSE(call.RunBool());
    // The same call made again without its argument, and a call initialised
    // over the old one's storage.
    call.InitStatic(isNull);
    // Nothing was pushed since the second InitStatic, so true means the missing parameter was
    // passed as null and the old slot content was not reused.
    EXPECT_TRUE(call.RunBool());
    call.PushObject(NewScriptString("stale"));
    // Clearing drops the arguments but keeps the method, so the call can run again without another
    // InitStatic.
    call.ClearArguments();
    EXPECT_TRUE(call.RunBool());
}

TEST_F(ScriptCallTest, RunBoolIsTrueOnlyForATrueResultWithoutException)
{
    struct Case
    {
        const char* method;
        bool expected;
    };
    for (const Case& c : {Case{"ReturnTrue", true}, Case{"ReturnFalse", false}, Case{"ThrowBool", false}})
    {
        // Opened afresh for each case, because ThrowBool logs its exception while the other two
        // methods return normally.
        ScopedLogCapture capture;
        ScriptCall call;
        call.InitStatic(CallsMethod(c.method));
        EXPECT_EQ(call.RunBool(), c.expected) << c.method;
    }
    ScriptCall seven;
    seven.InitStatic(CallsMethod("Seven"));
    EXPECT_EQ(seven.RunInt(), 7);
    ScopedLogCapture capture;
    ScriptCall failing;
    failing.InitStatic(CallsMethod("ThrowBool"));
    // A failed call yields 0, the same value a method may return normally. A caller that must tell
    // the two apart needs Run with an exception slot.
    EXPECT_EQ(failing.RunInt(), 0);
}

TEST_F(ScriptCallTest, AThrowingCallLogsOneScriptExceptionEntryWithItsInstanceID)
{
    ScopedLogCapture capture;
    ScriptCall call;
    call.InitStatic(CallsMethod("Throw"));
    // A negative ID shows that the sign survives the way into the log entry.
    call.SetInstanceID(-4242);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(call.Run(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mode, 0x20100u);
    EXPECT_EQ(entries[0].file, "currently not available on ambrel");
    EXPECT_EQ(entries[0].line, -1);
    EXPECT_EQ(entries[0].instanceID, -4242);
    // The message is put together from the exception's class name, a colon and its own text.
    EXPECT_EQ(entries[0].message, "InvalidOperationException: script failure");
    EXPECT_EQ(entries[0].stackTrace, "at Calls.Throw ()");
    EXPECT_EQ(entries[0].strippedStackTrace, "stripped:at Calls.Throw ()");

    capture.Clear();
    // The flag silences the log alone: the exception still comes back through the slot. It also
    // applies to a call that has already run once.
    call.SetLogException(false);
    EXPECT_EQ(call.Run(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ScriptCallTest, LogScriptExceptionPutsThePrefixBeforeTheMessage)
{
    ScriptCall call;
    call.InitStatic(CallsMethod("Throw"));
    ScriptingExceptionPtr exception = nullptr;
    call.RunCatching(&exception);
    ASSERT_NE(exception, nullptr);
    // The capture starts after the failing call, so the single entry expected below can come only
    // from LogScriptException.
    ScopedLogCapture capture;
    LogScriptException(exception, 3, "While loading: ");
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "While loading: InvalidOperationException: script failure");
}

using ScriptCallDeathTest = ScriptCallTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why the
// fixture gets this alias.
TEST_F(ScriptCallDeathTest, AnExceptionEndsTheProcessWhileExceptionsAreFatal)
{
    // The threadsafe style starts the test binary again for the child instead of continuing from a
    // bare fork, so threads already running here cannot leave locks held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process. The fatal policy set there is gone with it, and the
    // parent's later tests can still throw and catch script exceptions.
    EXPECT_DEATH(
        {
            EnsureBridgeForTests();
            SetScriptExceptionsAreFatalForTests(true);
            ScriptCall call;
            call.InitStatic(CallsMethod("Throw"));
            call.SetLogException(false); // the policy holds without the log too
            call.Run();
        },
        "");
}

TEST_F(ScriptCallTest, EveryArgumentKindReachesTheMethod)
{
    // PushStruct passes this address on, not a copy: the callee's write shows up as 100 in x after
    // the run. The variable must therefore live until Run returns.
    TestEngineVector vector{1.0f, 2.0f};
    bool flag = false;
    ScriptingObjectPtr out = nullptr;
    ScriptingStringPtr given = NewScriptString("given");
    ScriptingArrayPtr array = NewScriptArray(FindCorlibClass("System", "Int32"), 3);
    ScriptCall call;
    call.InitStatic(CallsMethod("AllKinds"));
    call.PushBool(true);
    call.PushInt32(-5);
    call.PushSingle(2.5f);
    call.PushText("text");
    call.PushString(given);
    call.PushObject(reinterpret_cast<ScriptingObjectPtr>(given));
    call.PushStruct(&vector);
    call.PushArray(array);
    call.PushEnum(3);
    // 1 shifted left by 40 is 1099511627776, too wide for 32 bits. A push that narrowed the value
    // would show 0 in the text below.
    call.PushInt64(int64_t(1) << 40);
    // This push and the next give the callee addresses of locals to write to, so both locals must
    // outlive the run.
    call.PushValueReference(&flag);
    call.PushOutReference(&out);
    EXPECT_EQ(call.ArgumentCount(), 12);
    // Indexes count from zero in push order: 6 is the seventh push, the struct, and 11 is the
    // twelfth and last.
    EXPECT_EQ(call.GetArgumentKind(6), kScriptArgumentStruct);
    EXPECT_EQ(call.GetArgumentKind(11), kScriptArgumentOutReference);

    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
    ASSERT_EQ(exception, nullptr);
    // The callee's record follows push order. The 2.5 appears as 25, and the three 3s belong to
    // the struct, the array and the enum.
    EXPECT_EQ(Calls::s_Seen, "true -5 25 text given object 3 3 3 1099511627776");
    EXPECT_EQ(vector.x, 100.0f);
    EXPECT_TRUE(flag);
    EXPECT_EQ(out, reinterpret_cast<ScriptingObjectPtr>(given));
}

TEST_F(ScriptCallTest, AThirteenthArgumentIsRefusedAndNothingIsWrittenPastTheSlots)
{
    ScriptCall call;
    call.InitStatic(CallsMethod("Nothing"));
    // Fills all twelve slots with their own index, so slot 11 holds 11 and an overwrite would be
    // noticed.
    for (int i = 0; i < ScriptCall::kMaxArguments; ++i)
        call.PushInt32(i);
    ScopedLogCapture capture;
    // The two refused pushes take different kinds of argument. Each logs one entry and leaves the
    // count at 12, and slot 11 still reads 11, not 99.
    call.PushInt32(99);
    call.PushText("more");
    EXPECT_EQ(call.ArgumentCount(), 12);
    EXPECT_EQ(*static_cast<int32_t*>(call.GetArgumentPointer(11)), 11);
    EXPECT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[0].mode, 2u); // an assert
}

TEST_F(ScriptCallTest, CopiedArgumentsPointAtTheirOwnStorageAndNormaliseBooleans)
{
    ScriptCall source;
    source.InitStatic(CallsMethod("Nothing"));
    source.PushBool(true);
    source.PushInt32(7);
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(NewScriptString("x"));
    source.PushObject(object);
    source.PushEnum(5);
    *static_cast<uint8_t*>(source.GetArgumentPointer(0)) = 2; // a byte that is not exactly 1

    ScriptCall destination;
    ScriptCall::CopyArguments(destination, source);
    ASSERT_EQ(destination.ArgumentCount(), 4);
    // Value arguments live inside the call object. A copy that took over the pointers would dangle
    // once the source went away.
    EXPECT_NE(destination.GetArgumentPointer(1), source.GetArgumentPointer(1));
    EXPECT_EQ(*static_cast<int32_t*>(destination.GetArgumentPointer(1)), 7);
    // The source byte was set to 2. Only a byte of exactly 1 is copied as true, so it arrives as
    // 0.
    EXPECT_EQ(*static_cast<uint8_t*>(destination.GetArgumentPointer(0)), 0);
    // For an object argument the pointer is the object itself, so here source and copy are
    // expected to agree.
    EXPECT_EQ(destination.GetArgumentPointer(2), object);
    EXPECT_EQ(*static_cast<int32_t*>(destination.GetArgumentPointer(3)), 5);

    // Copying a call onto itself must not clear the arguments before they are read.
    ScriptCall::CopyArguments(source, source);
    EXPECT_EQ(source.ArgumentCount(), 4);
    EXPECT_EQ(*static_cast<int32_t*>(source.GetArgumentPointer(1)), 7);
}

TEST_F(ScriptCallTest, LookupsByNameFindTheMethodOrLeaveItNull)
{
    ScriptCall call;
    call.InitStaticByNames("VeltoEngine.dll", "VeltoEngine", "Calls", "Seven");
    EXPECT_EQ(call.RunInt(), 7);
    ScopedLogCapture capture;
    // A failed lookup replaces the earlier method with null, so the call cannot go on running
    // Seven by accident.
    call.InitStaticByNames("VeltoEngine.dll", "VeltoEngine", "Calls", "Missing");
    EXPECT_EQ(call.GetMethod(), nullptr);
    // Running without a method returns null quietly. The empty capture at the end covers the
    // failed lookup and this run alike.
    EXPECT_EQ(call.Run(), nullptr);
    call.InitStaticByName(EngineTestClass("Calls"), "Seven");
    EXPECT_EQ(call.RunInt(), 7);
    EXPECT_TRUE(capture.Entries().empty());
}

// ---- Exception texts and stack traces ----

TEST_F(ScriptCallTest, AThrowWhileExtractingTheTextLogsItsClassAndLeavesTheEntryEmpty)
{
    ScriptCall call;
    call.InitStatic(CallsMethod("Throw"));
    ScriptingExceptionPtr exception = nullptr;
    call.RunCatching(&exception);
    ASSERT_NE(exception, nullptr);

    // Switched on after the exception was obtained, so the failure hits the text extraction and
    // not the script call.
    StackTraceUtility::s_ExtractStringThrows = true;
    ScopedLogCapture capture;
    LogScriptException(exception, 0, nullptr);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // Two entries are expected: one names the class of the second exception, and the entry for the
    // first one still follows, with empty texts. The report is not lost when its text cannot be
    // built.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(
        entries[0].message,
        "Couldn't extract exception string from exception (another exception of class 'ArgumentException' was thrown "
        "while processing the stack trace)");
    EXPECT_EQ(entries[0].line, 468);
    EXPECT_EQ(entries[0].mode, 1u);
    EXPECT_EQ(entries[1].mode, 0x20100u);
    EXPECT_EQ(entries[1].message, "");
    EXPECT_EQ(entries[1].stackTrace, "");
    EXPECT_EQ(entries[1].line, -1);
    EXPECT_EQ(entries[1].errorNumber, 0);
}

TEST_F(ScriptCallTest, PostprocessingTellsTheProjectFolderOnceAndKeepsTheTextWhenItThrows)
{
    // The project folder is told once and then remembered, so an earlier test may have used up
    // that one time. The reset makes the count below independent of test order.
    ResetStackTraceProjectFolderForTests();
    // The counter runs on across tests, so the difference is checked: two traces are processed and
    // it rises by one.
    const int32_t before = StackTraceUtility::s_SetProjectFolderCalls;
    std::string out = "unchanged";
    PostprocessStackTrace("a", out);
    EXPECT_EQ(out, "stripped:a");
    PostprocessStackTrace("b", out);
    EXPECT_EQ(StackTraceUtility::s_SetProjectFolderCalls, before + 1);
    EXPECT_EQ(StackTraceUtility::s_ProjectFolder, "AMBRELTOBEIMPLEMENTED");

    StackTraceUtility::s_PostprocessThrows = true;
    ScopedLogCapture capture;
    // A marker value shows that a throwing postprocessor leaves the output untouched instead of
    // clearing it.
    out = "unchanged";
    PostprocessStackTrace("c", out);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(capture.ConsoleText(), "Failed to postprocess stacktrace\n");
}

TEST_F(ScriptCallTest, LoggedEntriesGetTheScriptStackOnAttachedThreadsOnly)
{
    struct Case
    {
        uint32_t mode;
        std::string expectedTrace;
    };
    // The script stack alone is "Tower.Update ()". The plain error mode adds the native file and
    // line below it, the extra 0x4000 bit leaves that line off, and kLogModeNoStackTrace drops the
    // whole trace.
    for (const Case& c :
         {Case{kLogModeError, "Tower.Update ()\n[Tower.cpp line 12]"}, Case{kLogModeError | 0x4000u, "Tower.Update ()"},
          Case{kLogModeError | kLogModeNoStackTrace, ""}})
    {
        ScopedLogCapture capture;
        EngineLog("hello", 0, "Tower.cpp", 12, c.mode);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].stackTrace, c.expectedTrace) << c.mode;
        EXPECT_EQ(capture.Entries()[0].strippedStackTrace,
                  c.expectedTrace.empty() ? "" : "stripped:" + c.expectedTrace);
    }

    ScopedLogCapture capture;
    // A plain std::thread is not attached to the script runtime. The message must still be logged,
    // just without a script stack.
    std::thread unattached([] { EngineLog("from a foreign thread", 0, "Tower.cpp", 12, kLogModeError); });
    // The entry is written on the other thread, so it may be read only after the join.
    unattached.join();
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].stackTrace, "");

    capture.Clear();
    StackTraceUtility::s_ExtractThrows = true;
    EngineLog("hello", 0, "Tower.cpp", 12, kLogModeError);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].stackTrace, "");
    // The extraction failure goes to the console text and not into a second entry, as the size
    // check above shows.
    EXPECT_NE(capture.ConsoleText().find("Failed to extract ambrel stacktrace from Log message\n"), std::string::npos);
}

// ---- Bound calls ----

// What a caller and the log see of one call.
struct CallOutcome
{
    bool returnedReceiver = false;
    std::string exceptionClass;
    // Runs parallel to loggedInstanceIDs: equal indexes belong to the same log entry.
    std::vector<std::string> logged;
    std::vector<int32_t> loggedInstanceIDs;
    int32_t runs = 0;
    const ambrel::Method* innermostFrame = nullptr;
};

struct BoundCallCase
{
    // Becomes part of the GoogleTest test name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    const char* method;
    bool nullReceiver;
    bool logException;
    bool unattachedThread;
    const char* exceptionClass; // what both paths must hand back ("" for none)
};

// After the method, the three flags are null receiver, log exception and unattached thread. Raise
// with false, false, false is thus a live receiver, logging off, on the test's own thread.
const BoundCallCase kBoundCallCases[] = {
    {"Returns", "Self", false, true, false, ""},
    {"ThrowsAndIsLoggedWithTheInstanceID", "Raise", false, true, false, "InvalidOperationException"},
    {"ThrowsUnloggedWithTheLogFlagCleared", "Raise", false, false, false, "InvalidOperationException"},
    {"NullReceiverRaises", "Self", true, true, false, "NullReferenceException"},
    {"ListsItsMethodAsTheInnermostFrame", "RecordFrame", false, true, false, ""},
    {"RefusedOnAThreadThatIsNotAttached", "Self", false, true, true, "InvalidOperationException"},
};

class BoundCallTest : public ScriptCallTest, public testing::WithParamInterface<BoundCallCase>
{
protected:
    // Performs the current case by one of the two paths and collects what can be observed.
    // Everything but the call itself is the same for both, so a difference in outcome comes from
    // the path.
    CallOutcome Run(bool bound)
    {
        const BoundCallCase& c = GetParam();
        ScriptingClassPtr klass = FindScriptClass("VeltoEngine.dll", "VeltoEngine", "ScriptCallBoundProbe");
        ScriptingMethodPtr method = FindMethodWithFlags(klass, c.method, 0);
        EXPECT_NE(method, nullptr);
        // The Ref holds the probe throughout, also in the case where a null receiver is passed in
        // its place.
        Ref<BoundProbe> probe = New<BoundProbe>();
        ScriptingObjectPtr receiver = c.nullReceiver ? nullptr : probe.Get();
        // Bound on the general path too, so each case also states that its method can be bound.
        const ScriptingBoundCall binding = BindScriptMethod(method);
        EXPECT_TRUE(binding) << c.method;
        BoundProbe::s_Runs = 0;
        BoundProbe::s_Innermost = nullptr;

        CallOutcome outcome;
        ScopedLogCapture capture;
        // Everything is captured by reference, so one body serves this thread and a new one. The
        // locals it fills are safe to read once it has returned or been joined.
        auto call = [&]
        {
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr result = nullptr;
            if (bound)
            {
                result = InvokeBoundScriptCall(binding, receiver, 77, &exception, c.logException);
            }
            else
            {
                ScriptCall general;
                general.InitForObject(receiver, method);
                general.SetInstanceID(77);
                general.SetLogException(c.logException);
                result = general.Run(&exception);
            }
            // With a null receiver the failed call returns null as well. Without the first
            // condition, null equal to null would count as having returned the receiver.
            outcome.returnedReceiver = result != nullptr && result == receiver;
            if (exception != nullptr)
                outcome.exceptionClass = RuntimeApiClassGetName(RuntimeApiObjectGetClass(exception));
        };
        if (c.unattachedThread)
        {
            std::thread unattached(call);
            unattached.join();
        }
        else
        {
            call();
        }
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            // The refusal names the entry point it came through; all else matches.
            std::string text = entry.message;
            // Only a text that starts with this prefix is rewritten: "RuntimeApiInvokeBound: x"
            // becomes "RuntimeApiInvoke: x", so both paths can be compared as plain strings.
            const std::string boundEntry = "RuntimeApiInvokeBound:";
            if (bound && text.rfind(boundEntry, 0) == 0)
                text.replace(0, boundEntry.size(), "RuntimeApiInvoke:");
            outcome.logged.push_back(text);
            outcome.loggedInstanceIDs.push_back(entry.instanceID);
        }
        outcome.runs = BoundProbe::s_Runs;
        outcome.innermostFrame = BoundProbe::s_Innermost;
        // The other methods never record a frame, and for them the field stays null on both paths.
        if (std::string(c.method) == "RecordFrame")
        {
            EXPECT_EQ(outcome.innermostFrame, method) << (bound ? "bound" : "general");
        }
        return outcome;
    }
};

// The general path is checked against the table and the bound path against the general one, so a
// mistake shared by both paths still fails.
TEST_P(BoundCallTest, BehavesAsScriptCallRun)
{
    const BoundCallCase& c = GetParam();
    const CallOutcome general = Run(false);
    const CallOutcome bound = Run(true);
    EXPECT_EQ(general.exceptionClass, c.exceptionClass);
    EXPECT_EQ(bound.exceptionClass, general.exceptionClass);
    EXPECT_EQ(bound.returnedReceiver, general.returnedReceiver);
    EXPECT_EQ(bound.logged, general.logged);
    EXPECT_EQ(bound.loggedInstanceIDs, general.loggedInstanceIDs);
    EXPECT_EQ(bound.runs, general.runs);
    EXPECT_EQ(bound.innermostFrame, general.innermostFrame);
    // A throw is logged once with the call's instance ID unless the flag is clear.
    const bool threw = *c.exceptionClass != '\0';
    // The unattached case is left out: its refusal is compared between the paths, but its instance
    // ID is not pinned here.
    if (threw && c.logException && !c.unattachedThread)
    {
        EXPECT_EQ(general.loggedInstanceIDs, std::vector<int32_t>{77});
    }
    if (!c.logException || !threw)
    {
        EXPECT_TRUE(general.logged.empty());
    }
    // In both cases the call is turned away before the body is entered, although an exception is
    // still handed back.
    if (c.unattachedThread || c.nullReceiver)
    {
        EXPECT_EQ(general.runs, 0);
    }
}
// Names each instance after its table row, so a failure shows the case instead of an index.
INSTANTIATE_TEST_SUITE_P(ScriptCall, BoundCallTest, testing::ValuesIn(kBoundCallCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ScriptCallTest, OnlyInstanceMethodsOfReferenceClassesWithoutParametersBind)
{
    // Static methods (their class may still need its static constructor),
    // parameters and boxed results keep the general call.
    EXPECT_FALSE(BindScriptMethod(CallsMethod("Nothing")));
    EXPECT_FALSE(BindScriptMethod(CallsMethod("OneParameter")));
    // A null method gives an empty binding instead of failing, so the result of a lookup can be
    // bound without a check in between.
    EXPECT_FALSE(BindScriptMethod(nullptr));
    ScriptingClassPtr klass = FindScriptClass("VeltoEngine.dll", "VeltoEngine", "ScriptCallBoundProbe");
    EXPECT_TRUE(BindScriptMethod(FindMethodWithFlags(klass, "Self", 0)));
}

using BoundCallDeathTest = ScriptCallTest;

// Logging is off and no exception slot is passed, so nobody would hear of the throw if the process
// did not end.
TEST_F(BoundCallDeathTest, AnExceptionEndsTheProcessWhileExceptionsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EnsureBridgeForTests();
            SetScriptExceptionsAreFatalForTests(true);
            ScriptingClassPtr klass = FindScriptClass("VeltoEngine.dll", "VeltoEngine", "ScriptCallBoundProbe");
            Ref<BoundProbe> probe = New<BoundProbe>();
            InvokeBoundScriptCall(BindScriptMethod(FindMethodWithFlags(klass, "Raise", 0)), probe.Get(), 1, nullptr,
                                  false); // the policy holds without the log too
        },
        "");
}

// ---- Raising ----

struct RaisedException
{
    std::string className;
    std::string message;
    // Filled for ArgumentException and classes derived from it, and left empty for all others.
    std::string paramName;
};

// Runs the function and turns a managed throw into plain strings. Other C++ exceptions pass
// through, and a function that raises nothing gives a class name that matches no expected one.
template <typename F>
RaisedException Raised(F&& function)
{
    try
    {
        function();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        RaisedException result;
        result.className = RuntimeApiClassGetName(RuntimeApiObjectGetClass(thrown.Exception()));
        // The qualified name makes this a non-virtual call, so the base class's message is read
        // even if a derived class overrides the getter, for example to append a parameter name.
        Ref<System::String> message = thrown.Exception()->System::Exception::get_Message();
        result.message = message.GetObject() != nullptr ? message->ToUtf8() : "";
        if (System::ArgumentException* argument = thrown.As<System::ArgumentException>())
            result.paramName = argument->_paramName.GetObject() != nullptr ? argument->_paramName->ToUtf8() : "";
        return result;
    }
    return RaisedException{"(nothing raised)", "", ""};
}

TEST_F(ScriptCallTest, CheckPlayableArgumentRaisesPerHandleState)
{
    // The node's version is 5, so a handle passes with version 5 and is stale with 4. The
    // null-node cases use version 3, which keeps them apart from the version 0 case.
    PlayableNodeHeader node;
    node.version = 5;
    struct Case
    {
        const char* name;
        PlayableHandle handle;
        bool acceptNull;
        const char* expectedClass; // null: passes
        const char* expectedText;
    };
    const Case cases[] = {
        {"version 0",
         {&node, 0},
         false,
         "ArgumentException",
         "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate "
         "Create method"},
        {"stale node",
         {&node, 4},
         false,
         "InvalidOperationException",
         "The playable passed as an argument is invalid. It may have been deleted."},
        {"null node",
         {nullptr, 3},
         false,
         "ArgumentNullException",
         "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid "
         "before you use them."},
        {"null node allowed", {nullptr, 3}, true, nullptr, nullptr},
        {"matching version", {&node, 5}, false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.expectedClass == nullptr)
        {
            EXPECT_TRUE(CheckPlayableArgument(c.handle, c.acceptNull));
            continue;
        }
        RaisedException raised = Raised([&] { CheckPlayableArgument(c.handle, c.acceptNull); });
        EXPECT_EQ(raised.className, c.expectedClass);
        // The one-string constructor of ArgumentNullException takes a parameter name, so the text
        // arrives there and not in the message.
        if (raised.className == "ArgumentNullException")
            EXPECT_EQ(raised.paramName, c.expectedText);
        else
            EXPECT_EQ(raised.message, c.expectedText);
    }
}

TEST_F(ScriptCallTest, RaisedMessagesAreCutToTheirBuffer)
{
    const std::string longText(6000, 'x');
    RaisedException raised = Raised([&] { RaiseVeltoException("%s", longText.c_str()); });
    EXPECT_EQ(raised.className, "VeltoException");
    // 6000 characters go in and 5119 come out: a buffer of 5120 less the terminating zero. Longer
    // text is cut without an error.
    EXPECT_EQ(raised.message, std::string(5119, 'x'));

    raised = Raised([] { RaiseNullReferenceException("%s %d", "count", 3); });
    EXPECT_EQ(raised.className, "NullReferenceException");
    EXPECT_EQ(raised.message, "count 3");
    raised = Raised([] { RequireNonNull<int>(nullptr); });
    EXPECT_EQ(raised.message, "(null)");
    raised = Raised([] { RaiseNullObjectException(); });
    EXPECT_EQ(raised.className, "NullReferenceException");
    EXPECT_EQ(raised.message, "");
}
} // namespace
