// Application, system-information and logging natives through declarations
// of the script side's shape, with recorders in the platform and shell hooks.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/services/Screenshot.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "artifacts/generated/common/runtime/ApplicationNatives.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Keeps a copy of the whole shell hook table around each test, so a test may replace hooks freely.
// TearDown puts the copy back even after a failed assertion, so a recorder does not stay installed
// for the next test.
class ApplicationNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Shell = GetShellCallbacks();
    }
    void TearDown() override { SetShellCallbacks(m_Shell); }

    ShellCallbacks m_Shell;
};

// Counts how often the script forwarder stands in the engine's LogMessage list. Entries hold their
// function as a plain void pointer type, so the forwarder's address is cast to that type before
// the comparison.
uint32_t ApplicationNativesForwarderCount()
{
    const auto& list = GetEngineCallbacks().LogMessage;
    uint32_t count = 0;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetEntry(i).function == reinterpret_cast<void (*)()>(&ForwardLogToScript))
            ++count;
    return count;
}

TEST_F(ApplicationNativesTest, LogCallbackIsRegisteredOnceAndRemovedByFalse)
{
    static InternalCall<void(int32_t)> s_Define("VeltoEngine.Application::SetLogCallbackDefined(System.Boolean)");
    s_Define(1);
    // A second switch-on, with another non-zero value, must find the forwarder already there: the
    // count stays 1, not 2.
    s_Define(2);
    EXPECT_EQ(ApplicationNativesForwarderCount(), 1u);
    // Without script listeners and from a thread the runtime does not know,
    // logging goes on as before.
    std::thread worker([] { EngineLog("from a worker", 0, "", 0, kLogModeLog, 0); });
    // Joined before the forwarder is removed, so the worker's message is logged while the
    // forwarder is still registered.
    worker.join();
    s_Define(0);
    EXPECT_EQ(ApplicationNativesForwarderCount(), 0u);
}

// One script log type and the exact mode bits its entry must carry.
struct ApplicationNativesLogCase
{
    int32_t type;
    uint32_t mode;
};

// The table runs on the main thread with a real context object. The second half repeats the call
// with a null message and then from a worker thread.
TEST_F(ApplicationNativesTest, InternalLogUsesTheModeOfItsTypeTheBindingsFileAndTheContextOnTheMainThread)
{
    static InternalCall<void(int32_t, System::String*, VeltoEngine::Object*)> s_Log(
        "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)");
    GameObject* context = NewScriptTestObject("context");
    auto* wrapper = static_cast<VeltoEngine::Object*>(ScriptWrapperOf(context));
    // Types 7 and -1 lie outside 0 to 4 and still get a mode, the same 0x204000 as type 1. Type 3,
    // for example, must log with 0x4400.
    const ApplicationNativesLogCase cases[] = {
        {0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}, {-1, 0x204000},
    };
    for (const ApplicationNativesLogCase& c : cases)
    {
        // A new capture for each case, so the entry count is 1 each time and entries[0] belongs to
        // this case.
        ScopedLogCapture log;
        s_Log(c.type, System::String::New("said"), wrapper);
        const auto entries = log.Entries();
        // Stops the test when nothing was logged, because the checks below index the first entry.
        ASSERT_EQ(entries.size(), 1u) << c.type;
        EXPECT_EQ(entries[0].mode, c.mode) << c.type;
        EXPECT_EQ(entries[0].message, "said");
        // The file and line are the same for every type: they name the native's own place in the
        // bindings, not the script caller's.
        EXPECT_EQ(entries[0].file, "artifacts/generated/common/runtime/DebugBindings.gen");
        EXPECT_EQ(entries[0].line, 51);
        EXPECT_EQ(entries[0].instanceID, context->GetInstanceID());
    }

    ScopedLogCapture log;
    s_Log(3, nullptr, nullptr);
    // The worker passes the same valid wrapper that gave an instance ID above, so the 0 expected
    // for it comes from the thread and not from a missing context.
    std::thread worker([&] { s_Log(3, nullptr, wrapper); });
    worker.join();
    // Read after the join, which settles the order: the main thread's entry first, the worker's
    // second.
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "") << "a null message logs an empty text";
    EXPECT_EQ(entries[1].instanceID, 0) << "the context is read on the main thread only";
    DestroyScriptTestObject(context);
}

// The shell hook is a bare function address with no room for an object, so the last rate it was
// given is kept in a static.
struct ApplicationNativesRecorder
{
    static inline int32_t rate = 0;
    static void Rate(int32_t r) { rate = r; }
};

// The trap may not return: the recorder counts and leaves by an exception the
// test catches.
struct ApplicationNativesTrapped
{
};
// Stands in for the shell's trap service, and lets a test go on after a call that by contract does
// not come back.
class ApplicationNativesTrap final : public IShellTrapService
{
public:
    int traps = 0;
    [[noreturn]] void Trap() override
    {
        // Counted before the throw, since nothing after the throw runs.
        ++traps;
        throw ApplicationNativesTrapped();
    }
};

// Records the URLs script code asks to open.
class ApplicationNativesURLs final : public IURLOpenerService
{
public:
    std::vector<std::string> opened;
    // The text is copied into a std::string, so the record does not depend on the caller's buffer
    // after the call.
    void OpenURL(const char* url) override { opened.push_back(url); }
};

// Requests are only stored by the native, so the test reads the pending factor and path back
// without taking a picture.
TEST_F(ApplicationNativesTest, ScreenshotFactorsAreClampedAndTheFileIsInTheDocumentsFolder)
{
    static InternalCall<void(System::String*, int32_t)> s_Capture(
        "VeltoEngine.Application::CaptureScreenshot(System.String,System.Int32)");
    // Pairs of the factor given and the factor stored. 40 is cut to 16 and -3 is raised to 0,
    // while 16 and 2 are within the range and stay as they are.
    const struct
    {
        int32_t given;
        int32_t stored;
    } cases[] = {{40, 16}, {-3, 0}, {16, 16}, {2, 2}};
    core::string path;
    for (const auto& c : cases)
    {
        s_Capture(System::String::New("shot.png"), c.given);
        // A value no case expects, so a call that left the factor unwritten would fail the
        // comparison.
        int32_t factor = -100;
        ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor)) << c.given;
        EXPECT_EQ(factor, c.stored) << c.given;
    }
    // The path still holds what the last case read: the bare file name is joined to the documents
    // folder with a slash.
    EXPECT_EQ(std::string(path.c_str()), std::string(DocumentsPathString().c_str()) + "/shot.png");

    // The request is dropped again: without a screen it fails with its message.
    {
        // The null service applies to this block only. The pending request lives in
        // ScreenshotManager and not in the fixture, so it has to be used up here or it would
        // outlast the test.
        ScopedOwnerService<IScreenshotGraphicsService> none(ScreenshotGraphicsServiceSlot(), nullptr);
        ScopedLogCapture log;
        ScreenshotManager::CaptureScreenshot();
    }
    EXPECT_FALSE(ScreenshotManager::IsScreenshotRequested());
}

// The worker's call comes first, against a record set beforehand, and must change neither the
// record nor the trap count. The main thread's call then has to replace the record and trap once.
TEST_F(ApplicationNativesTest, UnhandledExceptionHandlerActsOnlyOnTheMainThread)
{
    static InternalCall<void(System::String*, System::String*, System::String*)> s_Handler(
        "VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,"
        "System.String)");
    ApplicationNativesTrap trap;
    // The trap is declared before the scope that installs it, so it is destroyed after the service
    // slot has been put back.
    ScopedOwnerService<IShellTrapService> installed(ShellTrapServiceSlot(), &trap);
    // A known earlier record: if the worker's call wrote anything, the type would no longer read
    // "Earlier".
    RecordScriptCrash("Earlier", "", "");
    std::thread worker([] { s_Handler(nullptr, nullptr, nullptr); });
    worker.join();
    EXPECT_EQ(GetScriptCrashInfo().type, "Earlier") << "a worker's exception records nothing";
    EXPECT_EQ(trap.traps, 0);
    // The throw from the trap passes out through the native to this line. The crash must be
    // recorded before the trap, because nothing in the handler runs after it.
    EXPECT_THROW(s_Handler(System::String::New("System.Exception"), System::String::New("boom"), nullptr),
                 ApplicationNativesTrapped);
    const ScriptCrashInfo crash = GetScriptCrashInfo();
    EXPECT_TRUE(crash.recorded);
    EXPECT_EQ(crash.type, "System.Exception");
    EXPECT_EQ(crash.message, "boom");
    EXPECT_EQ(crash.stackTrace, "") << "a null trace is kept as empty";
    EXPECT_EQ(trap.traps, 1);
}

TEST_F(ApplicationNativesTest, PlatformQuitAndFrameRate)
{
    static InternalCall<int32_t()> s_Platform("VeltoEngine.Application::get_platform()");
    static InternalCall<int32_t()> s_IsEditor("VeltoEngine.Application::get_isEditor()");
    static InternalCall<void()> s_Quit("VeltoEngine.Application::Quit()");
    static InternalCall<void(int32_t)> s_SetFrameRate("VeltoEngine.Application::set_targetFrameRate(System.Int32)");
    EXPECT_EQ(s_Platform(), 8);
    EXPECT_EQ(s_IsEditor(), 0);

    // A manager of the test's own takes the quit request, so the flags are not left set on the one
    // that was in the table.
    auto input = std::make_unique<InputManager>(kMemBaseObject, kCreateObjectDefault);
    GameManager* previous = GetManagerFromTable(kInputManagerSlot);
    SetManagerInTable(kInputManagerSlot, input.get());
    s_Quit();
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->GetStopRequested());
    // The earlier manager goes back into the table before the unique_ptr destroys this one at the
    // end of the test.
    SetManagerInTable(kInputManagerSlot, previous);

    // The raw value reaches the player and the shell, which maps 20 to
    // interval 3 and -1 to interval 1.
    ShellCallbacks shell = GetShellCallbacks();
    // Only this hook is replaced in the copied table; the others stay as they were.
    shell.notifyFramerateChange = &ApplicationNativesRecorder::Rate;
    SetShellCallbacks(shell);
    const int32_t previousRate = GetTargetFrameRate();
    for (int32_t rate : {20, -1})
    {
        s_SetFrameRate(rate);
        EXPECT_EQ(GetTargetFrameRate(), rate);
        EXPECT_EQ(ApplicationNativesRecorder::rate, rate);
    }
    // The player's rate is not part of the shell table that TearDown restores, so it is put back
    // here.
    SetTargetFrameRate(previousRate);
}

// The answers are compared with those of the platform layer and not with constants, so the test
// does not depend on the machine it runs on.
TEST_F(ApplicationNativesTest, SystemQuestionsAnswerThePlatformLayerAndURLsGoToTheOpener)
{
    static InternalCall<int32_t()> s_Reachability("VeltoEngine.Application::get_internetReachability()");
    static InternalCall<System::String*()> s_System("VeltoEngine.SystemInfo::get_operatingSystem()");
    static InternalCall<int32_t()> s_ImageEffects("VeltoEngine.SystemInfo::get_supportsImageEffects()");
    static InternalCall<void(System::String*)> s_OpenURL("VeltoEngine.Application::OpenURL(System.String)");
    EXPECT_EQ(s_Reachability(), GetInternetReachability());
    EXPECT_EQ(s_System()->ToUtf8(), GetOperatingSystemText());
    // The native gives a script boolean as an integer: a support count above 0 becomes 1,
    // otherwise 0.
    EXPECT_EQ(s_ImageEffects(), GetGraphicsCaps().npotRenderTextureSupport > 0 ? 1 : 0);

    {
        ScopedLogCapture log;
        s_OpenURL(nullptr); // the null object: nothing opened, no crash
    }
    // Declared before the scope that installs it, so the opener outlives its place in the service
    // slot.
    ApplicationNativesURLs urls;
    ScopedOwnerService<IURLOpenerService> installed(URLOpenerServiceSlot(), &urls);
    // The space must arrive as it was written: the native does not escape the address.
    s_OpenURL(System::String::New("https://example.org/a b"));
    s_OpenURL(nullptr);
    EXPECT_EQ(urls.opened, (std::vector<std::string>{"https://example.org/a b", ""})) << "null arrives as empty";
}
} // namespace
