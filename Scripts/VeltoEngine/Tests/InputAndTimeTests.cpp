// Touches, the on-screen keyboard, the platform test, hash texts and the
// clocks of real-time waits and damping, through the engine's natives over the
// touch table and the keyboard bridge (with a recorder of the shell keyboard).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "Scripts/VeltoEngine/Time.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Input;
using VeltoEngine::Touch;
using VeltoEngine::TouchScreenKeyboard;

// The shell's one keyboard as the bridge reaches it.
struct InputTestKeyboard
{
    // These are static because the shell callbacks below are lambdas without captures and can only
    // reach static storage.
    static inline KeyboardOpenArguments arguments;
    static inline std::string text;
    static inline std::string placeholder;
    static inline int opened = 0;

    // Builds a callback set in which the keyboard exists at every query and its text is whatever
    // the last opening passed in. Callbacks not set here keep their defaults.
    static ShellCallbacks Shell()
    {
        ShellCallbacks shell;
        shell.keyboardSetParams =
            [](int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* t, const char* p)
        {
            // The braces fill the fields by position, so this order has to follow the declaration
            // of KeyboardOpenArguments.
            arguments = {type, autocorrection, multiline, secure, alert};
            text = t;
            placeholder = p;
            ++opened;
        };
        shell.keyboardExists = [] { return true; };
        // The pointer leads into the static string and holds until the next opening assigns new
        // text.
        shell.keyboardGetText = [] { return text.c_str(); };
        return shell;
    }
};

// The keyboard's close, with a failure the test can switch on after the real
// close ran (the bridge's own close cannot fail).
using InputTestKeyboardDestroy = void (*)(System::Object*);
// Filled by the first SetUp before the wrapper is registered; the wrapper calls it without a null
// check.
InputTestKeyboardDestroy g_RealKeyboardDestroy = nullptr;
bool g_KeyboardCloseFails = false;
// The real close comes first, so the bridge is released even in the run that then raises. Raising
// first would leave the keyboard open.
void InputTestDestroyKeyboard(System::Object* self)
{
    g_RealKeyboardDestroy(self);
    if (g_KeyboardCloseFails)
        Raise<System::InvalidOperationException>("close failed");
}

// The shell's trap may not return: the recorder counts and leaves by an
// exception (the runtime drops what its unhandled-exception handlers raise).
struct InputTestTrapped
{
};
class InputTestTrap final : public IShellTrapService
{
public:
    int traps = 0;
    [[noreturn]] void Trap() override
    {
        // Counted before the throw, since nothing after the throw runs.
        ++traps;
        throw InputTestTrapped();
    }
};

// Only the address matters: it is the identity of the view the touches belong to.
int g_InputTestView = 0;

class InputAndTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        // Before any keyboard is destroyed in this program, so the script
        // side binds its close to the wrapper.
        static const bool s_CloseWrapped = []
        {
            // The real close must be looked up before the next statement registers the wrapper
            // under the same name. Looked up afterwards, the name would lead to the wrapper, which
            // would then call itself without end.
            g_RealKeyboardDestroy =
                reinterpret_cast<InputTestKeyboardDestroy>(const_cast<void*>(ambrel::ResolveTypedInternalCall(
                    "VeltoEngine.TouchScreenKeyboard::Destroy()", typeid(void(System::Object*)))));
            ambrel::AddInternalCall("VeltoEngine.TouchScreenKeyboard::Destroy", &InputTestDestroyKeyboard);
            return g_RealKeyboardDestroy != nullptr;
        }();
        ASSERT_TRUE(s_CloseWrapped);
        g_KeyboardCloseFails = false;
        // The callbacks in force before the test are kept here and put back by TearDown, so later
        // tests in the program do not talk to the recorder.
        m_Shell = GetShellCallbacks();
        SetShellCallbacks(InputTestKeyboard::Shell());
        // Only the counter starts afresh; the recorded arguments, text and placeholder stay as the
        // previous opening left them until a test opens a keyboard.
        InputTestKeyboard::opened = 0;
        TouchTable::Initialize();
    }
    void TearDown() override
    {
        TouchTable::Shutdown();
        // Undoes the screen size that the touch test writes into the shared screen state.
        ResetScreenState();
        g_KeyboardCloseFails = false;
        SetShellCallbacks(m_Shell);
    }

    ShellCallbacks m_Shell;
};

TEST_F(InputAndTimeTest, TouchesAreWhole68ByteRecordsInANewArrayEachCall)
{
    Ref<Array<Touch>> first = Input::GetAllTouches();
    Ref<Array<Touch>> second = Input::GetAllTouches();
    EXPECT_EQ(first->Count(), 0);
    // Both arrays are still held here, so different addresses mean two arrays and not one piece of
    // memory used twice.
    EXPECT_NE(first.GetObject(), second.GetObject());
    // With an empty table even index 0 is out of range, and the call raises instead of returning a
    // blank touch.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { Input::GetTouch(0); }), "Index out of bounds.");

    // Two stylus touches in one event, published by the frame's phase step.
    GetScreenState().width = 640;
    // The screen is twice the view in both directions, 640 by 960 against 320 by 480. The test
    // writes out no expected position; it compares with the record the table itself publishes.
    GetScreenState().height = 960;
    TouchTable::SetViewTouchProcessing(&g_InputTestView, 2);
    PlatformTouch fingers[2];
    for (int i = 0; i < 2; ++i)
    {
        // The loop gives ids 21 and 22 at (30, 70) and (120, 110). Previous and current positions
        // are equal, so neither finger has moved.
        fingers[i].id = 21 + i;
        fingers[i].view = &g_InputTestView;
        fingers[i].type = 2;
        fingers[i].x = fingers[i].previousX = 30.0f + 90.0f * i;
        fingers[i].y = fingers[i].previousY = 70.0f + 40.0f * i;
        fingers[i].viewWidth = 320;
        fingers[i].viewHeight = 480;
        fingers[i].force = 0.5f;
    }
    // The same two fingers are passed for both lists of the call.
    TouchTable::ProcessTouchEvents(fingers, 2, fingers, 2);
    TouchTable::UpdatePhases();

    Ref<Array<Touch>> touches = Input::GetAllTouches();
    ASSERT_EQ(touches->Count(), 2);
    EXPECT_EQ(ambrel::ClassOf<Touch>()->m_ValueSize, 68u);
    ::Touch published;
    // Index 1 is the second finger. The engine's own record, from the global Touch type, is the
    // reference for the script copy taken next.
    ASSERT_TRUE(TouchTable::GetTouch(1, published));
    const Touch touch = (*touches)[1];
    EXPECT_EQ(touch.GetFingerId(), published.fingerId);
    EXPECT_EQ(touch.GetPhase(), kTouchBegan);
    EXPECT_EQ(touch.GetTouchKind(), 2);
    // Comparing raw bytes also covers the fields that the getter checks above do not touch.
    EXPECT_EQ(std::memcmp(&touch, &published, 68), 0) << "every byte of the record crosses";
}

TEST_F(InputAndTimeTest, ShowKeyboardPacksItsFlagsAndADestroyedKeyboardReadsEmpty)
{
    // Four arguments are given; the secure and alert flags are not among them and must reach the
    // shell as false.
    Ref<TouchScreenKeyboard> keyboard = TouchScreenKeyboard::ShowKeyboard(System::String::New("name"), 3, true, false);
    EXPECT_EQ(InputTestKeyboard::opened, 1);
    EXPECT_EQ(InputTestKeyboard::arguments.keyboardType, 3);
    EXPECT_TRUE(InputTestKeyboard::arguments.autocorrection);
    EXPECT_FALSE(InputTestKeyboard::arguments.multiline);
    EXPECT_FALSE(InputTestKeyboard::arguments.secure);
    EXPECT_FALSE(InputTestKeyboard::arguments.alert);
    EXPECT_EQ(InputTestKeyboard::text, "name");
    EXPECT_EQ(keyboard->get_text()->ToUtf8(), "name");

    keyboard->Destroy();
    EXPECT_EQ(keyboard->m_Ptr, nullptr) << "the bridge is closed";
    // The recorder still holds "name" and would return it if asked, so the empty text shows that a
    // destroyed keyboard does not consult the shell.
    EXPECT_EQ(keyboard->get_text()->ToUtf8(), "");
    keyboard->Finalize(); // nothing left to close
    EXPECT_EQ(keyboard->m_Ptr, nullptr);
}

TEST_F(InputAndTimeTest, AFinaliserWhoseCloseRaisesRaisesItAgainAndTheRuntimeReportsItUnhandled)
{
    InputTestTrap trap;
    // The trap is declared before this guard and so outlives it: the guard is destroyed first,
    // while the object it installed still exists.
    ScopedOwnerService<IShellTrapService> installed(ShellTrapServiceSlot(), &trap);
    g_KeyboardCloseFails = true;
    // Blanks the crash record, so that what is read at the end was written by this test and not
    // left over from an earlier one.
    RecordScriptCrash("", "", "");

    // Called directly, the finaliser hands the close's exception on.
    Ref<TouchScreenKeyboard> direct = TouchScreenKeyboard::ShowKeyboard(System::String::New("a"), 0, false, false);
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { direct->Finalize(); }), "close failed");
    // The native pointer is cleared even though the close raised, so a second finalisation finds
    // nothing left to close.
    EXPECT_EQ(direct->m_Ptr, nullptr);
    // An exception that a caller catches is not unhandled, so the trap has not been reached at
    // this point.
    EXPECT_EQ(trap.traps, 0);

    // Run by the runtime, as the collector's finaliser drain runs it, nobody
    // catches it: it is reported as unhandled, which records the crash and
    // stops the player.
    Ref<TouchScreenKeyboard> collected = TouchScreenKeyboard::ShowKeyboard(System::String::New("b"), 0, false, false);
    // Taken from the class, because the runtime runs finalisers through this method entry and not
    // through the C++ member.
    ambrel::Method* finalizer = ambrel::ClassOf<TouchScreenKeyboard>()->m_Finalizer;
    ASSERT_NE(finalizer, nullptr);
    ScopedLogCapture log;
    // The last argument is null, so the runtime has nowhere to hand the exception and treats it as
    // unhandled. The trap's own exception is dropped on the way, which is why the call still
    // returns, with null.
    EXPECT_EQ(RuntimeApiInvoke(finalizer, collected.Get(), nullptr, nullptr), nullptr);
    const ScriptCrashInfo crash = GetScriptCrashInfo();
    // Type and message are joined so that one comparison checks both and a failure prints both.
    EXPECT_EQ(crash.type + "|" + crash.message, "System.InvalidOperationException|close failed");
    EXPECT_EQ(trap.traps, 1);
    const std::vector<std::string> errors = log.Errors();
    // The report is searched for among the errors, since the log may hold other entries as well.
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Unhandled script exception: System.InvalidOperationException: close failed"),
              errors.end());
}

TEST_F(InputAndTimeTest, TheKeyboardIsSupportedOnItsPlatformCodesOnly)
{
    std::string supported;
    // The range starts below zero and runs past the highest supported code, 32, so a code wrongly
    // accepted near either end would appear in the text.
    for (int32_t code = -1; code <= 40; ++code)
        if (TouchScreenKeyboard::SupportsPlatform(code))
            supported += std::to_string(code) + " ";
    EXPECT_EQ(supported, "8 11 23 26 30 31 32 ");
    // This device family reports 8.
    EXPECT_TRUE(TouchScreenKeyboard::IsSupportedOnPlatform());
}

TEST(InputHashTest, TextIsTheBytesOfEachWordLowestFirst)
{
    ApiTestScripts::EnsureApiTestWorld();
    using VeltoEngine::Hash128;
    // Each 32-bit word gives eight digits, four words give 32. The value 1 is stored as bytes 01
    // 00 00 00, hence "01" and 30 zeros; 256 is 00 01 00 00, hence "0001" and 28 zeros.
    EXPECT_EQ(Hash128(1, 0, 0, 0).ToString()->ToUtf8(), "01" + std::string(30, '0'));
    EXPECT_EQ(Hash128(256, 0, 0, 0).ToString()->ToUtf8(), "0001" + std::string(28, '0'));
    EXPECT_EQ(Hash128(0, 0, 0, 5).ToString()->ToUtf8(), std::string(24, '0') + "05000000");
    EXPECT_EQ(Hash128(0, 0, 0, 0).ToString()->ToUtf8(), std::string(32, '0'));
    // The first word gives eight f digits, the two middle words 16 zeros, and the last word
    // "01000000".
    EXPECT_EQ(Hash128(0xFFFFFFFFu, 0, 0, 1).ToString()->ToUtf8(), "ffffffff" + std::string(16, '0') + "01000000");
    const Hash128 hash(1, 2, 3, 4);
    EXPECT_TRUE(hash.Equals(Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<Hash128>(), &hash))));
    EXPECT_FALSE(hash.Equals(nullptr));
    // Four zero floats hold the same 16 zero bytes as the zero hash, so only a check of the boxed
    // object's class can tell them apart.
    const VeltoEngine::Vector4 sameBits(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Hash128(0, 0, 0, 0)
                     .Equals(Ref<System::Object>::FromObject(
                         ambrel::BoxValue(ambrel::ClassOf<VeltoEngine::Vector4>(), &sameBits))));
    // The hash code is the four words combined by exclusive or: 1 ^ 2 is 3, 3 ^ 3 is 0, 0 ^ 4 is
    // 4.
    EXPECT_EQ(hash.GetHashCode(), 1 ^ 2 ^ 3 ^ 4);
}

// The time that the fixture's clock reports. Tests move it by hand, so no test has to wait.
double s_InputTestRealTime = 0.0;
double InputTestRealtime()
{
    return s_InputTestRealTime;
}

class InputClockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreateObjectDefault);
        m_Time->Reset();
        // The clock is replaced and set to 100 before ResetTime, so the reset starts from the
        // controlled time and not from the machine's.
        m_Time->SetRealtimeClock(&InputTestRealtime);
        s_InputTestRealTime = 100.0;
        m_Time->ResetTime(true);
        // The manager table is shared by the whole program, so the former entry is kept. TearDown
        // puts it back before m_Time is destroyed, so the table does not keep a dangling pointer.
        m_Previous = GetManagerFromTable(kTimeManagerSlot);
        SetManagerInTable(kTimeManagerSlot, m_Time.get());
    }
    void TearDown() override { SetManagerInTable(kTimeManagerSlot, m_Previous); }

    std::unique_ptr<TimeManager> m_Time;
    GameManager* m_Previous = nullptr;
};

TEST_F(InputClockTest, ARealtimeWaitMadeWhileTimeStandsStillEndsAfterItsRealSeconds)
{
    // A scale of zero stops game time; a wait that counted scaled seconds would never end here.
    m_Time->SetTimeScale(0.0f);
    // Made at real time 100 for 2 seconds, so it ends at 102. At 101.5 it still waits; at exactly
    // 102.0 it is over, so the end itself no longer counts as waiting.
    Ref<VeltoEngine::RealtimeWait> wait = New<VeltoEngine::RealtimeWait>(2.0f);
    s_InputTestRealTime = 101.5;
    // The time manager has to be updated after the clock is moved, so that the wait sees the new
    // time.
    m_Time->Update();
    EXPECT_TRUE(wait->KeepWaiting());
    s_InputTestRealTime = 102.0;
    m_Time->Update();
    EXPECT_FALSE(wait->KeepWaiting());
}

TEST_F(InputClockTest, DampingWithTheFrameTimeUsesTheScaledDelta)
{
    m_Time->SetTimeScale(0.5f);
    m_Time->DidChangePauseState();
    m_Time->Update();
    const float delta = VeltoEngine::Time::get_deltaTime();
    // A step of zero would make the comparison below nearly empty, so the test stops here if no
    // time passed.
    ASSERT_GT(delta, 0.0f);
    float expectedVelocity = 0.0f;
    const float expected =
        VeltoEngine::Mathf::DampTowards(0.0f, 10.0f, expectedVelocity, 0.3f, VeltoEngine::Mathf::Infinity, delta);
    float velocity = 0.0f;
    // Both calls start from velocity 0 with the same arguments, so result and velocity must match
    // exactly; a different time step inside the short form would break the equality.
    EXPECT_EQ(VeltoEngine::Mathf::DampTowardsWithFrameTime(0.0f, 10.0f, velocity, 0.3f), expected);
    EXPECT_EQ(velocity, expectedVelocity);
}
} // namespace
