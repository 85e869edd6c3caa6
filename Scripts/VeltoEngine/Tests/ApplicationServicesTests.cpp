// The application's log handlers as the engine calls them, the low-memory
// entry and the display list.
#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ShellHooks.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Application;
using LogHandler = VeltoEngine::Application::LogMessageHandler;

// What the handlers heard: "name:type:message".
std::vector<std::string>& ApplicationHeard()
{
    // There is no lock around this list, so a test that logs from another thread must join it
    // before reading.
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// The lambda keeps the pointer and not a copy of the text, so pass a string literal or something
// else that outlives the handler. The middle argument is ignored, and a null message is recorded
// as empty text.
Ref<LogHandler> ApplicationRecorder(const char* name)
{
    return LogHandler::FromLambda(
        [name](Ref<System::String> message, Ref<System::String>, VeltoEngine::LogType type)
        {
            ApplicationHeard().push_back(std::string(name) + ":" + std::to_string(static_cast<int>(type)) + ":" +
                                         (message.GetObject() != nullptr ? message->ToUtf8() : std::string()));
        });
}

class ApplicationServicesTest : public testing::Test
{
protected:
    // The world comes up first, since the tests go on to use runtime objects; clearing the list
    // keeps one test's entries out of the next one's comparison.
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        ApplicationHeard().clear();
    }
    // The handlers live in class statics that outlast the fixture. The registered callback is
    // withdrawn first, then both lists are dropped, so that no recorder hears a later test.
    void TearDown() override
    {
        Application::RegisterLogCallback(nullptr);
        Application::StaticFields& statics = Statics<Application>();
        statics.logMessageReceived = nullptr;
        statics.logMessageReceivedFromAnyThread = nullptr;
    }
};

// The any-thread handler is added first and yet expected second, so the order checked is that of
// the two lists and not of subscription.
TEST_F(ApplicationServicesTest, WorkerEntriesReachOnlyAnyThreadHandlersMainEntriesMainHandlersFirst)
{
    Application::add_logMessageReceivedFromAnyThread(ApplicationRecorder("any"));
    Application::add_logMessageReceived(ApplicationRecorder("main"));
    EngineLog("from the main thread", 0, "", 0, kLogModeLog, 0);
    std::thread worker(
        []
        {
            // A thread that runs script code is known to the runtime.
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            EngineLog("from a worker", 0, "", 0, kLogModeLog, 0);
            RuntimeApiThreadDetach(attached);
        });
    // Joining makes the worker's entry visible here before the list is compared.
    worker.join();
    EXPECT_EQ(ApplicationHeard(), (std::vector<std::string>{"main:3:from the main thread", "any:3:from the main thread",
                                                            "any:3:from a worker"}));
}

// The expected types follow the modes in order: 0x20000 arrives as 4, 0x100 as 0, 0x200000 as 1,
// 0x200 as 2 and 0x400 as 3.
TEST_F(ApplicationServicesTest, EntryModesArriveAsScriptLogTypes)
{
    Application::add_logMessageReceived(ApplicationRecorder("main"));
    for (uint32_t mode : {0x20000u, 0x100u, 0x200000u, 0x200u, 0x400u})
        EngineLog("entry", 0, "", 0, mode, 0);
    EXPECT_EQ(ApplicationHeard(), (std::vector<std::string>{"main:4:entry", "main:0:entry", "main:1:entry",
                                                            "main:2:entry", "main:3:entry"}));
}

// The two registrations differ in their second argument, and the closing checks look at both
// handler lists, so a callback left behind in either one would show.
TEST_F(ApplicationServicesTest, ReRegisteringTakesTheFirstHandlerOutAndNullAddsNothing)
{
    Application::RegisterLogCallback(ApplicationRecorder("first"));
    Application::RegisterLogCallback(ApplicationRecorder("second"), true);
    EngineLog("one", 0, "", 0, kLogModeLog, 0);
    // Null takes "second" out and puts nothing in its place, so "two" is heard by nobody.
    Application::RegisterLogCallback(nullptr);
    EngineLog("two", 0, "", 0, kLogModeLog, 0);
    EXPECT_EQ(ApplicationHeard(), (std::vector<std::string>{"second:3:one"}));
    EXPECT_EQ(Statics<Application>().logMessageReceived.GetObject(), nullptr);
    EXPECT_EQ(Statics<Application>().logMessageReceivedFromAnyThread.GetObject(), nullptr);
}

TEST_F(ApplicationServicesTest, AHandlerThatLogsGetsNoNestedCall)
{
    Application::add_logMessageReceived(LogHandler::FromLambda(
        [](Ref<System::String> message, Ref<System::String>, VeltoEngine::LogType)
        {
            ApplicationHeard().push_back(message->ToUtf8());
            // Logging from inside the handler would call it again without end if nested calls were
            // let through; the single "outer" entry shows that they are not.
            VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(System::String::New("from the handler")));
        }));
    EngineLog("outer", 0, "", 0, kLogModeLog, 0);
    EXPECT_EQ(ApplicationHeard(), std::vector<std::string>{"outer"});
}

TEST_F(ApplicationServicesTest, LowMemoryWithoutSubscribersDoesNothing)
{
    // Establishes the precondition: with no subscriber the handler reference is null, and the call
    // below has to cope with that.
    EXPECT_EQ(Statics<Application>().lowMemoryHandlers.GetObject(), nullptr);
    Application::CallLowMemory();
}

TEST_F(ApplicationServicesTest, RecreatingTheDisplayListMakesTheFirstDisplayTheMainOne)
{
    using VeltoEngine::Display;
    // Before any recreation there is one display, and its native handle is null.
    ASSERT_EQ(Display::get_displays()->Count(), 1);
    EXPECT_EQ(Display::get_main()->m_NativeDisplay, nullptr);
    Ref<Array<void*>> handles = Array<void*>::New(3);
    // Only the addresses matter: they serve as three distinct native handles, and the integers are
    // never read.
    int markers[3] = {};
    for (int32_t i = 0; i < 3; ++i)
        (*handles)[i] = &markers[i];
    Display::RecreateDisplayList(handles);
    ASSERT_EQ(Display::get_displays()->Count(), 3);
    // Compares object identity: the main display is the first list entry itself, not an equal
    // copy.
    EXPECT_EQ(Display::get_main().GetObject(), (*Display::get_displays())[0].GetObject());
    EXPECT_EQ(Display::get_main()->m_NativeDisplay, &markers[0]);
    EXPECT_EQ((*Display::get_displays())[2]->m_NativeDisplay, &markers[2]);
    // An empty list still replaces the displays before it fails.
    RaisedMessage<System::IndexOutOfRangeException>([] { Display::RecreateDisplayList(Array<void*>::New(0)); });
    EXPECT_EQ(Display::get_displays()->Count(), 0);
    // The failed call left no displays, so a one-entry list is built to give the size checks below
    // a main display.
    Ref<Array<void*>> one = Array<void*>::New(1);
    (*one)[0] = &markers[0];
    Display::RecreateDisplayList(one);
    // The sizes are the shell's: a double answers the system size 1334 × 750
    // and the rendering size 667 × 375 for its one display.
    const ShellCallbacks saved = GetShellCallbacks();
    // Starts from a copy, so callbacks that are not replaced keep working; the saved set goes back
    // at the end.
    ShellCallbacks shell = saved;
    // The callbacks are plain function pointers, so their lambdas cannot capture and need a static
    // to see the handle. It is assigned separately because a static's initialiser runs once, while
    // the marker's address belongs to this run.
    static void* s_Known = nullptr;
    s_Known = &markers[0];
    shell.displaySystemSize = [](void* screen, int32_t* width, int32_t* height)
    {
        *width = screen == s_Known ? 1334 : -1;
        *height = screen == s_Known ? 750 : -1;
    };
    shell.displayRenderingSize = [](void* screen, int32_t* width, int32_t* height)
    {
        *width = screen == s_Known ? 667 : -1;
        *height = screen == s_Known ? 375 : -1;
    };
    SetShellCallbacks(shell);
    Ref<Display> main = Display::get_main();
    // The main display holds the address of markers[0], which equals s_Known, so the double
    // answers 1334; a wrong handle would give -1.
    EXPECT_EQ(main->GetSystemWidth(), 1334);
    EXPECT_EQ(main->GetSystemHeight(), 750);
    EXPECT_EQ(main->GetRenderingWidth(), 667);
    EXPECT_EQ(main->GetRenderingHeight(), 375);
    // No multi-display mouse and no cursor lock on this platform.
    const VeltoEngine::Vector3 relative = Display::RelativeMouseAt(VeltoEngine::Vector3(100.0f, 50.0f, 0.0f));
    EXPECT_EQ(relative.x, 0.0f);
    EXPECT_EQ(relative.y, 0.0f);
    EXPECT_EQ(relative.z, 0.0f);
    EXPECT_EQ(VeltoEngine::Cursor::get_lockState(), 0);
    SetShellCallbacks(saved);
}

TEST_F(ApplicationServicesTest, TheSystemClockKeepsTheUnixEpochAndReadsLocalTime)
{
    using VeltoEngine::SystemClock;
    // Ticks are 100 ns steps from the start of year 1. The 719162 days to 1 January 1970, at
    // 864000000000 ticks each, make the number expected here.
    const System::DateTime epoch = Statics<SystemClock>().s_Epoch;
    EXPECT_EQ(epoch.get_Ticks(), 621355968000000000);
    EXPECT_EQ(epoch.get_Kind(), System::DateTimeKind::Utc);
    EXPECT_EQ(SystemClock::CurrentTime().get_Kind(), System::DateTimeKind::Local);
    // One side is local and the other UTC, but a zone offset of some hours cannot outweigh the
    // decades since 1970.
    EXPECT_GT(SystemClock::CurrentTime().get_Ticks(), epoch.get_Ticks());
    // Also checks that the method can be found by name with no arguments through the runtime API.
    EXPECT_NE(RuntimeApiClassGetMethodFromName(ambrel::ClassOf<SystemClock>(), "CurrentTime", 0), nullptr);
}
} // namespace
