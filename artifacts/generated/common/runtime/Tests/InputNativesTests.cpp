// Input, time and keyboard natives through declarations of the script side's
// shape, against an input manager and a time manager of the test's own, the
// touch table, and the keyboard bridge over a recorder of the shell keyboard.
#include <cstring>
#include <limits>
#include <memory>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Each native is called here through an InternalCall declaration that carries its full name and
// parameter list, and its answer is compared with the manager, touch table or shell keyboard
// behind it. The two fixtures put a manager of their own into the global manager table for one
// test and put the former one back in TearDown, so a test can drive the manager directly and read
// the effect through the native. The keyboard test has no fixture and swaps the global shell
// callbacks itself. The declarations are function statics, so they are constructed only after
// EnsureIcallWorld has registered the natives.
class InputNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Input = std::make_unique<InputManager>(kMemBaseObject, kCreateObjectDefault);
        // Read before the slot is overwritten, because TearDown needs it to restore the table.
        m_PreviousInput = GetManagerFromTable(kInputManagerSlot);
        // The table gets a bare pointer while m_Input keeps ownership, so the slot has to be
        // restored before the fixture is destroyed.
        SetManagerInTable(kInputManagerSlot, m_Input.get());
        TouchTable::Initialize();
    }
    void TearDown() override
    {
        TouchTable::Shutdown();
        // Runs while m_Input is still alive; members are destroyed after TearDown, so the slot
        // does not keep a pointer to a deleted manager.
        SetManagerInTable(kInputManagerSlot, m_PreviousInput);
    }

    std::unique_ptr<InputManager> m_Input;
    GameManager* m_PreviousInput = nullptr;
};

// A function static rather than a global: it is constructed on the first call, which comes after
// SetUp has started the world.
InternalCall<int32_t(int32_t)>& InputNativesGetKey()
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetKeyInt(System.Int32)");
    return s_Call;
}

TEST_F(InputNativesTest, KeyCodesOutsideTheEnumRaiseAndAKeyPressedAndReleasedInOneFrameReadsTrue)
{
    static InternalCall<int32_t(int32_t)> s_KeyDown("VeltoEngine.Input::GetKeyDownInt(System.Int32)");
    static InternalCall<int32_t(int32_t)> s_KeyUp("VeltoEngine.Input::GetKeyUpInt(System.Int32)");
    // Code 0 is inside the valid range, so it answers 0 and does not raise.
    EXPECT_EQ(InputNativesGetKey()(0), 0);
    // 570 is the first code past the last valid one, 569; -1 and the smallest int cover the
    // negative side.
    for (int32_t code : {570, -1, std::numeric_limits<int32_t>::min()})
    {
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { InputNativesGetKey()(code); }),
                  "Invalid KeyCode enum.")
            << code;
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_KeyUp(code); }), "Invalid KeyCode enum.") << code;
    }

    // Space (32) tapped within the frame: no longer held, but pressed this frame.
    m_Input->SetKeyState(32, true);
    // No ClearFrameInput lies between press and release, so both marks belong to the same frame.
    // GetKey counts the press of this frame as well as the held state, which is why all three
    // natives answer 1.
    m_Input->SetKeyState(32, false);
    EXPECT_EQ(InputNativesGetKey()(32), 1);
    EXPECT_EQ(s_KeyDown(32), 1);
    EXPECT_EQ(s_KeyUp(32), 1);
    EXPECT_EQ(InputNativesGetKey()(569), 0) << "the last code is valid";
    // Ends the frame: the pressed and released marks go, and since the key is no longer held
    // GetKey falls back to 0.
    m_Input->ClearFrameInput();
    EXPECT_EQ(InputNativesGetKey()(32), 0);

    // The opposite case, a key that stays down: after the frame is cleared the held state still
    // answers 1, but the press belongs to the frame before, so GetKeyDown answers 0.
    m_Input->SetKeyState(569, true);
    m_Input->ClearFrameInput();
    EXPECT_EQ(InputNativesGetKey()(569), 1) << "held across frames";
    EXPECT_EQ(s_KeyDown(569), 0);
}

TEST_F(InputNativesTest, MouseButtonsAreKeyCodesFrom323AndOthersRaise)
{
    static InternalCall<int32_t(int32_t)> s_Button("VeltoEngine.Input::GetMouseButton(System.Int32)");
    static InternalCall<int32_t(int32_t)> s_ButtonUp("VeltoEngine.Input::GetMouseButtonUp(System.Int32)");
    // Buttons 0 to 6 are valid, so 7 and -1 are the nearest refused values on either side.
    for (int32_t button : {7, -1})
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_Button(button); }), "Invalid mouse button index.")
            << button;
    EXPECT_EQ(s_Button(0), 0);
    // Button n reads key code 323 + n, so setting 323 turns on button 0 and leaves button 1, code
    // 324, at 0.
    m_Input->SetKeyState(323, true);
    EXPECT_EQ(s_Button(0), 1);
    EXPECT_EQ(s_Button(1), 0);
    // 329 is 323 + 6, the last button. It is pressed and released within one frame, so the release
    // is visible to GetMouseButtonUp.
    m_Input->SetKeyState(329, true);
    m_Input->SetKeyState(329, false);
    EXPECT_EQ(s_ButtonUp(6), 1);
}

// Only the address matters: it identifies the view, and the touches below must carry the same
// pointer that is registered with the touch table.
int g_InputNativesView = 0;

TEST_F(InputNativesTest, TouchesAreCopiedWhole68BytesAndIndexesOutsideTheCountRaise)
{
    static InternalCall<int32_t()> s_Count("VeltoEngine.Input::get_touchCount()");
    static InternalCall<void(int32_t, void*)> s_GetTouch(
        "VeltoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VeltoEngine.Touch&)");
    // Four bytes longer than the 68-byte record. The 0xEE filling shows both a write on a refused
    // read and a write past the record's end.
    unsigned char touch[72];
    std::memset(touch, 0xEE, sizeof(touch));
    // Nothing published yet: no touches.
    EXPECT_EQ(s_Count(), 0);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_GetTouch(0, touch); }), "Index out of bounds.");

    // Two fingers in one event, published by the frame's phase step.
    ResetScreenState();
    // Screen state is global, so it is reset before and after. The screen is twice the 320 by 480
    // view given with the touches.
    GetScreenState().width = 640;
    GetScreenState().height = 960;
    TouchTable::SetViewTouchProcessing(&g_InputNativesView, 2);
    PlatformTouch fingers[2];
    for (int i = 0; i < 2; ++i)
    {
        // Finger 0 has id 11 at (40, 60) with force 0.25, finger 1 has id 12 at (140, 110) with
        // force 0.75. The differing values make a copy of the wrong record show up in the
        // comparison.
        fingers[i].id = 11 + i;
        fingers[i].view = &g_InputNativesView;
        // The previous position equals the current one, so the touches carry no movement.
        fingers[i].x = fingers[i].previousX = 40.0f + 100.0f * i;
        fingers[i].y = fingers[i].previousY = 60.0f + 50.0f * i;
        fingers[i].viewWidth = 320;
        fingers[i].viewHeight = 480;
        fingers[i].force = 0.25f + 0.5f * i;
    }
    // The count is read only after UpdatePhases, the step that publishes what ProcessTouchEvents
    // took in.
    TouchTable::ProcessTouchEvents(fingers, 2, fingers, 2);
    TouchTable::UpdatePhases();
    EXPECT_EQ(s_Count(), 2);
    // With two touches the valid indexes are 0 and 1, so 2 is the first one refused.
    for (int32_t index : {2, -1})
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_GetTouch(index, touch); }), "Index out of bounds.");
    EXPECT_EQ(touch[0], 0xEE) << "a refused read leaves the caller's touch";

    Touch published;
    // The table's own record is the reference for the byte comparison, so the test needs no
    // knowledge of how the fields were converted.
    ASSERT_TRUE(TouchTable::GetTouch(1, published));
    s_GetTouch(1, touch);
    EXPECT_EQ(std::memcmp(touch, &published, sizeof(published)), 0) << "the whole record";
    EXPECT_EQ(touch[68], 0xEE) << "68 bytes, no more";
    ResetScreenState();
}

// Seconds answered by the fake clock. It moves only when a test assigns it, which makes real-time
// results exact.
double s_InputNativesRealTime = 0.0;
double InputNativesFakeRealtime()
{
    return s_InputNativesRealTime;
}

class TimeNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreateObjectDefault);
        m_Time->Reset();
        // The clock has to be in place, and set to 10.0, before ResetTime, because real time since
        // startup is counted from the clock's value at that reset.
        m_Time->SetRealtimeClock(&InputNativesFakeRealtime);
        s_InputNativesRealTime = 10.0;
        m_Time->ResetTime(true);
        m_Previous = GetManagerFromTable(kTimeManagerSlot);
        SetManagerInTable(kTimeManagerSlot, m_Time.get());
    }
    void TearDown() override { SetManagerInTable(kTimeManagerSlot, m_Previous); }

    // Frames that each advance by exactly the scale times 0.02 (the first step
    // after a pause), whatever the real time does.
    void AdvanceScaledFrames(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Called before every Update so that each frame counts as the first after a pause. The
            // step is then the fixed scale times 0.02 and not a measurement of the fake clock,
            // which stands still here.
            m_Time->DidChangePauseState();
            m_Time->Update();
        }
    }

    std::unique_ptr<TimeManager> m_Time;
    GameManager* m_Previous = nullptr;
};

TEST_F(TimeNativesTest, TimeScaleOutsideZeroToHundredIsRefusedWithItsMessage)
{
    static InternalCall<void(float)> s_SetScale("VeltoEngine.Time::set_timeScale(System.Single)");
    static InternalCall<float()> s_GetScale("VeltoEngine.Time::get_timeScale()");
    // Both ends of the range are accepted: 100 and 0 are stored as given.
    s_SetScale(100.0f);
    EXPECT_EQ(s_GetScale(), 100.0f);
    s_SetScale(0.0f);
    EXPECT_EQ(s_GetScale(), 0.0f);
    // A value unlike both limits, so a refused write that clamped or reset the scale would be
    // noticed.
    s_SetScale(2.5f);
    // NaN compares false with both limits, so a check written as below 0 or above 100 would let it
    // through; it has to be refused as well.
    for (float refused :
         {100.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // A new capture for each value, so the list must hold exactly one message per refused
        // write.
        ScopedLogCapture log;
        s_SetScale(refused);
        EXPECT_EQ(s_GetScale(), 2.5f) << refused;
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"Time.timeScale is out of range. Needs to be between 0 and 100."})
            << refused;
    }
}

TEST_F(TimeNativesTest, TimeSinceLevelLoadIsAddedInDoublePrecisionBeforeNarrowing)
{
    static InternalCall<float()> s_SinceLevelLoad("VeltoEngine.Time::get_timeSinceLevelLoad()");
    static InternalCall<float()> s_Time("VeltoEngine.Time::get_time()");
    // Scale 100 steps 2 seconds a frame: 100000 seconds of game time.
    m_Time->SetTimeScale(100.0f);
    // This first Update adds no game time: the 50000 frames that follow, at 100 * 0.02 = 2 seconds
    // each, already make up the exact 100000 asserted below.
    m_Time->Update();
    AdvanceScaledFrames(50000);
    ASSERT_EQ(m_Time->GetActiveTime(), 100000.0);
    // The load is followed by an Update before the scale changes. The clock still stands at 100000
    // then, and the offset becomes its negative.
    m_Time->OnLevelLoaded();
    m_Time->Update();
    m_Time->SetTimeScale(5.0f);
    // One frame at scale 5 adds 5 * 0.02 = 0.1 second, giving 100000.1.
    AdvanceScaledFrames(1);
    ASSERT_NEAR(m_Time->GetActiveTime(), 100000.1, 1e-6);
    EXPECT_EQ(m_Time->GetLevelLoadOffset(), -100000.0);
    EXPECT_FLOAT_EQ(s_SinceLevelLoad(), 0.1f);
    // Floats near 100000 are 0.0078125 apart, so 100000.1 narrows to 100000.1015625. Subtracting
    // 100000 after that would give 0.1015625, while adding the offset in double keeps 0.1.
    EXPECT_NE(s_SinceLevelLoad(), 0.1015625f) << "narrowed first, the fraction is lost";
    EXPECT_EQ(s_Time(), static_cast<float>(100000.1));
}

TEST_F(TimeNativesTest, ClocksReadTheActiveClockAndRealTimeSinceTheReset)
{
    static InternalCall<float()> s_Delta("VeltoEngine.Time::get_deltaTime()");
    static InternalCall<float()> s_Fixed("VeltoEngine.Time::get_fixedDeltaTime()");
    static InternalCall<int32_t()> s_Frames("VeltoEngine.Time::get_frameCount()");
    static InternalCall<float()> s_Realtime("VeltoEngine.Time::get_realtimeSinceStartup()");
    // The reset took place at 10.0, so 12.5 reads as 2.5 seconds, without any Update in between.
    s_InputNativesRealTime = 12.5;
    EXPECT_EQ(s_Realtime(), 2.5f);
    m_Time->Update();
    EXPECT_EQ(s_Frames(), 1);
    EXPECT_EQ(s_Delta(), m_Time->GetActiveDeltaTime());
    EXPECT_EQ(s_Fixed(), 0.02f);
}

// ---- on-screen keyboard ----

// The shell's keyboard as the bridge reaches it.
struct InputNativesKeyboard
{
    // Static members, so the capture-free lambdas below can reach them. The text callback hands
    // out a pointer into this string, valid until the string is next changed.
    static inline std::string text;
    static inline std::string placeholder;
    static inline KeyboardOpenArguments arguments;
    static inline int opened = 0;
};

TEST(KeyboardNativesTest, AfterDestroyOrOnANullWrapperTheKeyboardReadsEmptyAndIgnoresWrites)
{
    EnsureIcallWorld();
    // Shell callbacks are global; the former set is put back at the end of the test.
    const ShellCallbacks previous = GetShellCallbacks();
    ShellCallbacks shell;
    shell.keyboardSetParams = [](int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                                 const char* text, const char* placeholder)
    {
        InputNativesKeyboard::arguments = {type, autocorrection, multiline, secure, alert};
        InputNativesKeyboard::text = text;
        InputNativesKeyboard::placeholder = placeholder;
        ++InputNativesKeyboard::opened;
    };
    // Existence and the three state callbacks all answer true, so a 0 read after the destroy
    // cannot have come from the shell.
    shell.keyboardExists = [] { return true; };
    shell.keyboardGetText = [] { return InputNativesKeyboard::text.c_str(); };
    shell.keyboardSetText = [](const char* text) { InputNativesKeyboard::text = text; };
    shell.keyboardIsActive = [] { return true; };
    shell.keyboardIsDone = [] { return true; };
    shell.keyboardWasCanceled = [] { return true; };
    SetShellCallbacks(shell);
    // Statics outlive a run of the test, so the count starts from zero here for a repeated run.
    InputNativesKeyboard::opened = 0;

    using Self = System::Object*;
    static InternalCall<void(Self, int32_t*, System::String*, System::String*)> s_Construct(
        "VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
        "VeltoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    static InternalCall<void(Self)> s_Destroy("VeltoEngine.TouchScreenKeyboard::Destroy()");
    static InternalCall<System::String*(Self)> s_GetText("VeltoEngine.TouchScreenKeyboard::get_text()");
    static InternalCall<void(Self, System::String*)> s_SetText(
        "VeltoEngine.TouchScreenKeyboard::set_text(System.String)");
    static InternalCall<int32_t(Self)> s_Active("VeltoEngine.TouchScreenKeyboard::get_active()");
    static InternalCall<int32_t(Self)> s_Done("VeltoEngine.TouchScreenKeyboard::get_done()");
    static InternalCall<int32_t(Self)> s_Canceled("VeltoEngine.TouchScreenKeyboard::get_wasCanceled()");

    // Any native-handle wrapper serves: the record is the first field.
    Ref<VeltoEngine::AsyncOperation> wrapper = New<VeltoEngine::AsyncOperation>();
    Self self = wrapper.Get();
    // The helper's arguments as five ints in the order of the shell callback: type 3,
    // autocorrection on, multiline off, secure 2, alert off. The 2 checks that a flag other than 0
    // or 1 still arrives as true.
    int32_t arguments[5] = {3, 1, 0, 2, 0};
    s_Construct(self, arguments, System::String::New("hello"), nullptr);
    // Construct stores its record in the wrapper's handle field, which the later natives find
    // through self.
    ASSERT_NE(wrapper->m_NativeOperation, nullptr) << "the bridge record";
    EXPECT_EQ(InputNativesKeyboard::opened, 1);
    EXPECT_EQ(InputNativesKeyboard::arguments.keyboardType, 3);
    EXPECT_TRUE(InputNativesKeyboard::arguments.autocorrection);
    EXPECT_TRUE(InputNativesKeyboard::arguments.secure) << "2 is true";
    EXPECT_EQ(InputNativesKeyboard::placeholder, "") << "a null placeholder is empty";
    EXPECT_EQ(s_GetText(self)->ToUtf8(), "hello");
    EXPECT_EQ(s_Active(self), 1);

    s_Destroy(self);
    EXPECT_EQ(wrapper->m_NativeOperation, nullptr);
    s_Destroy(self); // the record was closed once; a second destroy has nothing to close
    // A destroyed wrapper and a null self must behave alike: reads answer empty or 0, and writes
    // are dropped without raising.
    for (Self target : {self, Self(nullptr)})
    {
        System::String* text = s_GetText(target);
        ASSERT_NE(text, nullptr) << "empty, not null";
        EXPECT_EQ(text->ToUtf8(), "");
        EXPECT_EQ(s_Active(target), 0);
        EXPECT_EQ(s_Done(target), 0);
        EXPECT_EQ(s_Canceled(target), 0);
        s_SetText(target, System::String::New("ignored"));
    }
    // Still the text from construction, so neither ignored write reached the shell.
    EXPECT_EQ(InputNativesKeyboard::text, "hello");
    SetShellCallbacks(previous);
}
} // namespace
