// Stack-trace texts and the handling of exceptions nobody caught.
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/StackTraceUtility.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::StackTraceUtility;

// Builds an exception with a chosen trace and an optional inner one. It is not thrown here, so the
// trace is written into the field by hand and the expected texts can be exact.
Ref<System::Exception> StackTraceException(const char* message, const char* trace,
                                           Ref<System::Exception> inner = nullptr)
{
    Ref<System::Exception> exception =
        New<System::InvalidOperationException>(Ref<System::String>(System::String::New(message)), inner);
    exception->_stackTrace = System::String::New(trace);
    return exception;
}

// Null and empty must stay distinguishable in the checks, so null gets a text of its own.
std::string StackTraceUtf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string("<null>");
}

TEST(StackTraceTest, AnExceptionWithAnInnerOneGivesTheInnerDescriptionAndTheTracesInnerFirst)
{
    ApiTestScripts::EnsureApiTestWorld();
    Ref<System::Exception> inner = StackTraceException("inner", "Game.Inner:Run()");
    Ref<System::Exception> outer = StackTraceException("outer", "Game.Outer:Run()", inner);
    Ref<System::String> message;
    Ref<System::String> trace;
    // Both results come back through the reference parameters. The message describes the innermost
    // exception, while the trace covers the whole chain.
    StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object>(outer), message, trace);
    EXPECT_EQ(StackTraceUtf8(message), "System.InvalidOperationException: inner");
    // The inner trace comes first, then a line naming the outer exception as the one rethrown,
    // then the outer trace.
    const std::string expected =
        "Game.Inner:Run()\nRethrow as System.InvalidOperationException: outer\nGame.Outer:Run()\n";
    // Just the beginning is compared, so anything the extraction adds after the exceptions' own
    // traces is left open.
    EXPECT_EQ(StackTraceUtf8(trace).substr(0, expected.size()), expected);

    // A message of white space only is left out of the description.
    StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object>(StackTraceException("  ", "t")), message,
                                                          trace);
    // The colon goes together with the message, so the type name stands alone.
    EXPECT_EQ(StackTraceUtf8(message), "System.InvalidOperationException");

    // Neither null nor an object that isn't an exception, as in the next check, has a trace to
    // read; both raise an ArgumentException.
    EXPECT_FALSE(RaisedMessage<System::ArgumentException>(
                     [&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, trace); })
                     .empty());
    EXPECT_FALSE(RaisedMessage<System::ArgumentException>(
                     [&]
                     {
                         StackTraceUtility::ExtractStringFromExceptionInternal(
                             Ref<System::Object>(System::String::New("not an exception")), message, trace);
                     })
                     .empty());
}

TEST(StackTraceTest, PostprocessingStopsAtTheMarkerAndDropsRuntimeFramesFollowedByAnother)
{
    ApiTestScripts::EnsureApiTestWorld();
    // A null trace gives empty text rather than null, so callers can append the result directly.
    EXPECT_EQ(StackTraceUtf8(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
    // Each line tries one rule. Call is dropped because another runtime frame follows it; Enter
    // stays because a game frame comes next. Offsets in brackets, the leading "at" and the blank
    // line go. "in:" turns into "(at ...)" with forward slashes. Nothing from the DebugLogHandler
    // line onward is left.
    Ref<System::String> raw = System::String::New("VeltoEngine.Spawner:Spawn()\n"
                                                  "System.Invocation:Call() [0x12]\n"
                                                  "System.Invocation:Enter() [0x04]\n"
                                                  "  at Game.Tower:Fire(Int32) in: C:\\game\\Tower.cpp:12\n"
                                                  "\n"
                                                  "VeltoEngine.DebugLogHandler:WriteFormatted()\n"
                                                  "--- end of script frames\n"
                                                  "Game.After:Never()\n");
    EXPECT_EQ(StackTraceUtf8(StackTraceUtility::PostprocessStacktrace(raw, true)),
              "VeltoEngine.Spawner:Spawn()\n"
              "System.Invocation:Enter()\n"
              "Game.Tower:Fire(Int32) (at C:/game/Tower.cpp:12)\n");
    // Without the strip flag every frame stays, the marker included.
    const std::string unstripped = StackTraceUtf8(StackTraceUtility::PostprocessStacktrace(raw, false));
    // The frame dropped above is back, but its offset is still gone: tidying up the lines doesn't
    // depend on the flag.
    EXPECT_NE(unstripped.find("System.Invocation:Call()\n"), std::string::npos);
    EXPECT_NE(unstripped.find("Game.After:Never()"), std::string::npos);
}

TEST(StackTraceTest, TheProjectFolderIsCutFromLocations)
{
    ApiTestScripts::EnsureApiTestWorld();
    // The folder is given with backslashes and still matches, although locations are printed with
    // forward slashes.
    StackTraceUtility::SetProjectFolder(System::String::New("C:\\game\\"));
    Ref<System::String> raw = System::String::New("Game.Tower:Fire() in: C:\\game\\Tower.cpp:3\n");
    EXPECT_EQ(StackTraceUtf8(StackTraceUtility::PostprocessStacktrace(raw, true)),
              "Game.Tower:Fire() (at Tower.cpp:3)\n");
    // The folder is static state shared by all the tests in the process; left set, it would
    // shorten the locations that other tests expect.
    StackTraceUtility::SetProjectFolder(System::String::New(""));
    RaisedMessage<System::NullReferenceException>([] { StackTraceUtility::SetProjectFolder(nullptr); });
}

TEST(StackTraceTest, FramesAreTheMethodsTheRuntimeIsInvoking)
{
    ApiTestScripts::EnsureApiTestWorld();
    // Methods are looked up by name and parameter count, so the 1 has to match the single Int32.
    ambrel::Method* method =
        RuntimeApiClassGetMethodFromName(ambrel::ClassOf<ApiTestScripts::EventReceiver>(), "TraceOfCaller", 1);
    ASSERT_NE(method, nullptr);
    int32_t depth = 0;
    // The runtime takes each value argument as a pointer to its storage, so depth has to live
    // until the call returns.
    void* arguments[1] = {&depth};
    System::Object* exception = nullptr;
    // The instance is null because the method is static. An exception raised inside would come
    // back through the last argument, which is checked before the trace is used.
    System::Object* trace = RuntimeApiInvoke(method, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // One line, because the invocation above is the only one running; the C++ test function around
    // it is no script method and leaves no frame.
    EXPECT_EQ(StackTraceUtf8(Ref<System::String>::FromObject(trace)), "ApiTests.EventReceiver:TraceOfCaller(Int32)\n");
    // Called directly, outside any invocation, there are no frames.
    EXPECT_EQ(StackTraceUtf8(StackTraceUtility::ExtractStackTrace()), "");
}

TEST(StackTraceTest, FramesWithAFileShowWhereTheyAreOutsideTheLoggingPath)
{
    ApiTestScripts::EnsureApiTestWorld();
    // Finds a method or reports which name is missing. It uses EXPECT because ASSERT can't be used
    // in a function that returns a value.
    auto method = [](ambrel::Class* klass, const char* name, int32_t parameters)
    {
        const ambrel::Method* found = RuntimeApiClassGetMethodFromName(klass, name, parameters);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    using Frame = StackTraceUtility::Frame;
    // Six frames for five lines: the one without a method is skipped. The two logging methods
    // appear without their location, although CancelAllInvokes of the same class as PrintMessage
    // shows one. A frame without a file prints just the method.
    const Frame frames[] = {
        {method(ambrel::ClassOf<ApiTestScripts::EventReceiver>(), "OnInt", 1), "C:\\game\\Receiver.cpp", 12},
        {nullptr, "C:\\game\\Skipped.cpp", 1},
        {method(ambrel::ClassOf<VeltoEngine::Debug>(), "LogAsMessage", 1), "C:\\game\\Debug.cpp", 3},
        {method(ambrel::ClassOf<VeltoEngine::MonoBehaviour>(), "PrintMessage", 1), "C:\\game\\Behaviour.cpp", 4},
        {method(ambrel::ClassOf<VeltoEngine::MonoBehaviour>(), "CancelAllInvokes", 0), "/other/Behaviour.cpp", 5},
        {method(ambrel::ClassOf<ApiTestScripts::EventReceiver>(), "OnNothing", 0), nullptr, 6},
    };
    StackTraceUtility::SetProjectFolder(System::String::New("C:\\game\\"));
    // The folder is cut from Receiver.cpp, while the path under /other lies outside it and stays
    // whole. The count has to agree with the array above.
    EXPECT_EQ(StackTraceUtf8(StackTraceUtility::FormatFrames(frames, 6)),
              "ApiTests.EventReceiver:OnInt(Int32) (at Receiver.cpp:12)\n"
              "VeltoEngine.Debug:LogAsMessage(Object)\n"
              "VeltoEngine.MonoBehaviour:PrintMessage(Object)\n"
              "VeltoEngine.MonoBehaviour:CancelAllInvokes() (at /other/Behaviour.cpp:5)\n"
              "ApiTests.EventReceiver:OnNothing()\n");
    // Put back for the tests that follow, since the setting outlives this one.
    StackTraceUtility::SetProjectFolder(System::String::New(""));
}

// The shell's trap may not return: the recorder counts and leaves by an
// exception the test catches.
struct StackTraceTrapped
{
};
class StackTraceTrap final : public IShellTrapService
{
public:
    int traps = 0;
    [[noreturn]] void Trap() override
    {
        // Counted before the throw, because nothing after it would run.
        ++traps;
        throw StackTraceTrapped();
    }
};

TEST(StackTraceTest, AnUnhandledChainLogsEachExceptionOuterFirstThenStopsThroughTheEngine)
{
    ApiTestScripts::EnsureApiTestWorld();
    StackTraceTrap trap;
    // Puts the recorder in the shell's slot for the length of this test. It is declared after the
    // recorder and so destroyed before it, which keeps the slot from pointing at a dead object.
    ScopedOwnerService<IShellTrapService> installed(ShellTrapServiceSlot(), &trap);
    // An earlier crash is on record, so the check further down shows that the handler replaces it
    // and doesn't merely fill an empty one.
    RecordScriptCrash("before", "", "");

    Ref<System::Exception> chain =
        StackTraceException("outer", "o", StackTraceException("middle", "m", StackTraceException("inner", "i")));
    {
        ScopedLogCapture log;
        EXPECT_THROW(
            VeltoEngine::UnhandledExceptionHandler::OnDomainUnhandledException(nullptr, Ref<System::Object>(chain)),
            StackTraceTrapped);
        // Copied while the capture is still open, as it ends with this block.
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // The three exceptions, then the player's report of the one nothing
        // caught before it stops.
        ASSERT_EQ(entries.size(), 4u);
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix. The report names the outer exception, not the innermost.
        EXPECT_EQ(entries[3].message.rfind("Uncaught script exception System.InvalidOperationException (outer)", 0), 0u)
            << entries[3].message;
        // Each entry is described by its own chain: only the outermost one's
        // trace shows the outer exception rethrown, only the first two the
        // middle one.
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NE(entries[i].mode & 0x20000u, 0u) << i;
            // Entry 0 is the outer exception, whose trace holds both "Rethrow as" lines. Entry 1
            // is the middle one and holds just its own. Entry 2 is the innermost, with nothing
            // rethrown.
            EXPECT_EQ(entries[i].stackTrace.find(": outer") != std::string::npos, i == 0) << entries[i].stackTrace;
            EXPECT_EQ(entries[i].stackTrace.find(": middle") != std::string::npos, i < 2) << entries[i].stackTrace;
        }
    }
    ScriptCrashInfo crash = GetScriptCrashInfo();
    // The crash record keeps the outermost exception of the chain, and "before" is gone.
    EXPECT_EQ(crash.type + "|" + crash.message, "System.InvalidOperationException|outer");
    EXPECT_EQ(trap.traps, 1);

    // A second capture starts from nothing, so the count below leaves out the four entries of the
    // chain.
    ScopedLogCapture log;
    EXPECT_THROW(VeltoEngine::UnhandledExceptionHandler::OnDomainUnhandledException(
                     nullptr, Ref<System::Object>(System::String::New("thrown, but no exception"))),
                 StackTraceTrapped);
    // No exception to log: only the report that the player stops.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message.rfind("Uncaught script exception", 0), 0u) << log.Entries()[0].message;
    crash = GetScriptCrashInfo();
    EXPECT_TRUE(crash.recorded);
    // Type and message are both empty, leaving the bare separator: a thrown object that is no
    // exception clears the details of the previous crash, yet still counts as recorded.
    EXPECT_EQ(crash.type + "|" + crash.message, "|");
    // The player is stopped in this case as well, so the trap has now been reached twice.
    EXPECT_EQ(trap.traps, 2);
}
} // namespace
