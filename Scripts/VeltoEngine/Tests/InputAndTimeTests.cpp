// Touches, the on-screen keyboard, the platform test, hash texts and the
// clocks of real-time waits and damping, through the engine's natives with
// doubles in the platform hooks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/TimeManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Input;
using VeltoEngine::Touch;
using VeltoEngine::TouchScreenKeyboard;

struct InputTestTouches
{
    static inline int32_t count = 0;
    static int32_t Count() { return count; }
    // Touch i: finger 10 + i, phase 3 (ended), kind 2, every other byte 0xAB.
    static bool Read(int32_t index, void* touch68)
    {
        unsigned char bytes[68];
        std::memset(bytes, 0xAB, sizeof(bytes));
        const int32_t finger = 10 + index;
        const int32_t phase = 3;
        const int32_t kind = 2;
        std::memcpy(bytes + 0, &finger, 4);
        std::memcpy(bytes + 36, &phase, 4);
        std::memcpy(bytes + 40, &kind, 4);
        std::memcpy(touch68, bytes, sizeof(bytes));
        return true;
    }
};

class InputAndTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        m_Input = GetInputHooks();
        m_Keyboard = GetKeyboardBridgeHooks();
        m_Platform = GetPlatformServiceHooks();
    }
    void TearDown() override
    {
        SetInputHooks(m_Input);
        SetKeyboardBridgeHooks(m_Keyboard);
        SetPlatformServiceHooks(m_Platform);
    }

    InputHooks m_Input;
    KeyboardBridgeHooks m_Keyboard;
    PlatformServiceHooks m_Platform;
};

TEST_F(InputAndTimeTest, TouchesAreWhole68ByteRecordsInANewArrayEachCall)
{
    InputHooks hooks;
    hooks.getTouchCount = &InputTestTouches::Count;
    hooks.getTouch = &InputTestTouches::Read;
    SetInputHooks(hooks);

    InputTestTouches::count = 0;
    Ref<Array<Touch>> first = Input::GetAllTouches();
    Ref<Array<Touch>> second = Input::GetAllTouches();
    EXPECT_EQ(first->Count(), 0);
    EXPECT_NE(first.GetObject(), second.GetObject());
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { Input::GetTouch(0); }), "Index out of bounds.");

    InputTestTouches::count = 2;
    Ref<Array<Touch>> touches = Input::GetAllTouches();
    ASSERT_EQ(touches->Count(), 2);
    EXPECT_EQ(ambrel::ClassOf<Touch>()->m_ValueSize, 68u);
    const Touch touch = (*touches)[1];
    EXPECT_EQ(touch.GetFingerId(), 11);
    EXPECT_EQ(touch.GetPhase(), 3);
    EXPECT_EQ(touch.GetTouchKind(), 2);
    unsigned char expected[68];
    InputTestTouches::Read(1, expected);
    EXPECT_EQ(std::memcmp(&touch, expected, 68), 0) << "every byte of the record crosses";
}

struct InputTestKeyboard
{
    static inline KeyboardOpenArguments arguments;
    static inline std::string text;
    static inline std::string placeholder;
    static inline int record = 0;
    static inline int closed = 0;
    static void* Open(const KeyboardOpenArguments& a, const std::string& t, const std::string& p)
    {
        arguments = a;
        text = t;
        placeholder = p;
        return &record;
    }
    static void Close(void*) { ++closed; }
    static std::string GetText(void*) { return text; }
};

TEST_F(InputAndTimeTest, ShowKeyboardPacksItsFlagsAndADestroyedKeyboardReadsEmpty)
{
    KeyboardBridgeHooks hooks;
    hooks.open = &InputTestKeyboard::Open;
    hooks.close = &InputTestKeyboard::Close;
    hooks.getText = &InputTestKeyboard::GetText;
    SetKeyboardBridgeHooks(hooks);
    InputTestKeyboard::closed = 0;

    Ref<TouchScreenKeyboard> keyboard = TouchScreenKeyboard::ShowKeyboard(System::String::New("name"), 3, true, false);
    EXPECT_EQ(InputTestKeyboard::arguments.keyboardType, 3);
    EXPECT_TRUE(InputTestKeyboard::arguments.autocorrection);
    EXPECT_FALSE(InputTestKeyboard::arguments.multiline);
    EXPECT_FALSE(InputTestKeyboard::arguments.secure);
    EXPECT_FALSE(InputTestKeyboard::arguments.alert);
    EXPECT_EQ(InputTestKeyboard::text, "name");
    EXPECT_EQ(keyboard->get_text()->ToUtf8(), "name");

    keyboard->Destroy();
    EXPECT_EQ(InputTestKeyboard::closed, 1);
    EXPECT_EQ(keyboard->get_text()->ToUtf8(), "");
    keyboard->Finalize(); // nothing left to close
    EXPECT_EQ(InputTestKeyboard::closed, 1);
}

struct InputTestFailingClose
{
    static inline std::vector<std::string> crashes;
    static void Close(void*) { Raise<System::InvalidOperationException>("close failed"); }
    static void Crash(const std::string& type, const std::string& message, const std::string&)
    {
        crashes.push_back(type + "|" + message);
    }
    static void Trap() {}
};

TEST_F(InputAndTimeTest, AFinaliserWhoseCloseRaisesRaisesItAgainAndTheRuntimeReportsItUnhandled)
{
    KeyboardBridgeHooks hooks;
    hooks.open = &InputTestKeyboard::Open;
    hooks.close = &InputTestFailingClose::Close;
    SetKeyboardBridgeHooks(hooks);
    PlatformServiceHooks platform = m_Platform;
    platform.recordScriptCrash = &InputTestFailingClose::Crash;
    platform.trap = &InputTestFailingClose::Trap;
    SetPlatformServiceHooks(platform);
    InputTestFailingClose::crashes.clear();

    // Called directly, the finaliser hands the close's exception on.
    Ref<TouchScreenKeyboard> direct = TouchScreenKeyboard::ShowKeyboard(System::String::New("a"), 0, false, false);
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { direct->Finalize(); }), "close failed");
    EXPECT_EQ(direct->m_Ptr, nullptr);

    // Run by the runtime, as the collector's finaliser drain runs it, nobody
    // catches it: it is reported as unhandled, which stops the player.
    Ref<TouchScreenKeyboard> collected = TouchScreenKeyboard::ShowKeyboard(System::String::New("b"), 0, false, false);
    ambrel::Method* finalizer = ambrel::ClassOf<TouchScreenKeyboard>()->m_Finalizer;
    ASSERT_NE(finalizer, nullptr);
    ScopedLogCapture log;
    EXPECT_EQ(RuntimeApiInvoke(finalizer, collected.Get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(InputTestFailingClose::crashes, std::vector<std::string>{"System.InvalidOperationException|close failed"});
    const std::vector<std::string> errors = log.Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Unhandled script exception: System.InvalidOperationException: close failed"),
              errors.end());
}

TEST_F(InputAndTimeTest, TheKeyboardIsSupportedOnItsPlatformCodesOnly)
{
    std::string supported;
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
    EXPECT_EQ(Hash128(1, 0, 0, 0).ToString()->ToUtf8(), "01" + std::string(30, '0'));
    EXPECT_EQ(Hash128(256, 0, 0, 0).ToString()->ToUtf8(), "0001" + std::string(28, '0'));
    EXPECT_EQ(Hash128(0, 0, 0, 5).ToString()->ToUtf8(), std::string(24, '0') + "05000000");
    EXPECT_EQ(Hash128(0, 0, 0, 0).ToString()->ToUtf8(), std::string(32, '0'));
    EXPECT_EQ(Hash128(0xFFFFFFFFu, 0, 0, 1).ToString()->ToUtf8(), "ffffffff" + std::string(16, '0') + "01000000");
    const Hash128 hash(1, 2, 3, 4);
    EXPECT_TRUE(hash.Equals(Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<Hash128>(), &hash))));
    EXPECT_FALSE(hash.Equals(nullptr));
    const VeltoEngine::Vector4 sameBits(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Hash128(0, 0, 0, 0).Equals(
        Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<VeltoEngine::Vector4>(), &sameBits))));
    EXPECT_EQ(hash.GetHashCode(), 1 ^ 2 ^ 3 ^ 4);
}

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
        m_Time->SetRealtimeClock(&InputTestRealtime);
        s_InputTestRealTime = 100.0;
        m_Time->ResetTime(true);
        m_Previous = GetManagerFromTable(kTimeManagerSlot);
        SetManagerInTable(kTimeManagerSlot, m_Time.get());
    }
    void TearDown() override { SetManagerInTable(kTimeManagerSlot, m_Previous); }

    std::unique_ptr<TimeManager> m_Time;
    GameManager* m_Previous = nullptr;
};

TEST_F(InputClockTest, ARealtimeWaitMadeWhileTimeStandsStillEndsAfterItsRealSeconds)
{
    m_Time->SetTimeScale(0.0f);
    Ref<VeltoEngine::RealtimeWait> wait = New<VeltoEngine::RealtimeWait>(2.0f);
    s_InputTestRealTime = 101.5;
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
    ASSERT_GT(delta, 0.0f);
    float expectedVelocity = 0.0f;
    const float expected = VeltoEngine::Mathf::DampTowards(0.0f, 10.0f, expectedVelocity, 0.3f,
                                                           VeltoEngine::Mathf::Infinity, delta);
    float velocity = 0.0f;
    EXPECT_EQ(VeltoEngine::Mathf::DampTowardsWithFrameTime(0.0f, 10.0f, velocity, 0.3f), expected);
    EXPECT_EQ(velocity, expectedVelocity);
}
} // namespace
