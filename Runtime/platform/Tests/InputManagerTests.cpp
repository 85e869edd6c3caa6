#include "Runtime/platform/InputManager.h"

#include <cmath>

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const TestClassRegistration s_RegisterInputManager(&InputManager::RegisterClass);

int g_InputTestView = 0;

class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Input = static_cast<InputManager*>(
            Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kInputManagerSlot, m_Input);
        ResetScreenState();
        GetScreenState().width = 640;
        GetScreenState().height = 960;
        TouchTable::Initialize();
        GUIEventQueue::Instance().Clear();
    }
    void TearDown() override
    {
        SetManagerInTable(kInputManagerSlot, nullptr);
        DestroyObject(m_Input);
        TouchTable::Shutdown();
        GUIEventQueue::Instance().Clear();
        ResetScreenState();
    }
    InputAxis& Axis(size_t index) { return m_Input->GetAxes()[index]; }
    // Touches of one event, each located in a 320 x 480 point view.
    static void Touches(std::initializer_list<std::pair<uint64_t, int32_t>> fingers, float x, float y)
    {
        std::vector<PlatformTouch> touches;
        float offset = 0;
        for (const auto& finger : fingers)
        {
            PlatformTouch t;
            t.id = finger.first;
            t.phase = finger.second;
            t.view = &g_InputTestView;
            t.x = t.previousX = x + offset;
            t.y = t.previousY = y;
            t.viewWidth = 320;
            t.viewHeight = 480;
            touches.push_back(t);
            offset += 10;
        }
        TouchTable::ProcessTouchEvents(touches.data(), touches.size(), touches.data(), touches.size());
    }
    InputManager* m_Input = nullptr;
};

TEST(KeyNameTest, NamesAndCodes)
{
    const std::pair<const char*, int32_t> cases[] = {{"joystick 2 button 5", 375},
                                                     {"joystick button 0", 330},
                                                     {"mouse 0", 323},
                                                     {"a", 97},
                                                     {"0", 48},
                                                     {"f15", 296},
                                                     {"world 95", 255},
                                                     {"[+]", 270},
                                                     {"undo", 322},
                                                     {"joystick 11 button 19", 569},
                                                     {"", 0},
                                                     {"no such key", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeFromName(std::string(c.first)), c.second) << c.first;
    EXPECT_EQ(KeyNameFromCode(375), "joystick 2 button 5");
    EXPECT_EQ(KeyNameFromCode(37), "");
    EXPECT_EQ(KeyNameFromCode(570), "");
    EXPECT_EQ(KeyNameFromCode(-1), "");
}

TEST_F(InputManagerTest, KeyAxisRisesWithSensitivitySnapsAndFallsWithGravity)
{
    InputAxis& horizontal = Axis(0);
    const float dt = 1.0f / 60.0f;
    m_Input->SetKeyState(KeyCodeFromName(std::string("right")), true);
    m_Input->ClearFrameInput(); // held from here on
    int frames = 0;
    while (horizontal.m_Value < 1.0f && frames < 100)
    {
        horizontal.Update(dt);
        ++frames;
    }
    EXPECT_GE(frames, 19);
    EXPECT_LE(frames, 21);
    EXPECT_EQ(horizontal.m_RawValue, 1.0f);

    m_Input->SetKeyState(KeyCodeFromName(std::string("right")), false);
    m_Input->ClearFrameInput();
    horizontal.Update(dt);
    EXPECT_NEAR(horizontal.m_Value, 1.0f - 3.0f * dt, 1e-6f);
    m_Input->SetKeyState(KeyCodeFromName(std::string("left")), true);
    horizontal.Update(dt); // snap: a positive value goes to 0 first
    EXPECT_EQ(horizontal.m_Value, 0.0f);
    EXPECT_EQ(horizontal.m_RawValue, -1.0f);
}

TEST_F(InputManagerTest, JoystickAxesApplyDeadZoneAndInversion)
{
    struct Case
    {
        float stick, value;
    };
    const Case cases[] = {{0.1f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f}, {2.0f, 1.0f}, {-3.0f, -1.0f}};
    for (const Case& c : cases)
    {
        m_Input->SetJoystickPosition(1, 0, c.stick);
        m_Input->ProcessFrame();
        EXPECT_NEAR(Axis(9).m_Value, c.value, 1e-6f) << c.stick; // joystick "Horizontal"
    }
    m_Input->SetJoystickPosition(1, 0, 0.0f);
    m_Input->SetJoystickPosition(2, 1, 0.595f); // combined into joystick 0
    m_Input->ProcessFrame();
    EXPECT_NEAR(Axis(10).m_Value, -0.5f, 1e-6f); // the inverted "Vertical"
    m_Input->ProcessFrame();
    EXPECT_NEAR(Axis(10).m_Value, -0.5f, 1e-6f); // inversion does not accumulate
    // An axis of a type the manager does not drive keeps its value, inverted or not.
    Axis(10).m_Type = 7;
    m_Input->ProcessFrame();
    EXPECT_NEAR(Axis(10).m_Value, -0.5f, 1e-6f);
    Axis(10).m_Type = 2;

    // Out of range: ignored on write, 0 on read.
    m_Input->SetJoystickPosition(12, 0, 1.0f);
    m_Input->SetJoystickPosition(0, 28, 1.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(12, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(-1, 0), 0.0f);
}

TEST_F(InputManagerTest, WheelTurnsBecomeTheNextFramesScrollAndTheWheelAxis)
{
    m_Input->QueueMouseScroll(0.0f, 1.0f);
    m_Input->QueueMouseScroll(0.0f, 2.0f);          // turns before the step add up
    m_Input->QueueMouseScroll(std::nanf(""), 5.0f); // ignored
    EXPECT_EQ(m_Input->m_MouseScrollDelta.y, 0.0f); // not before the step
    m_Input->ProcessFrame();
    EXPECT_EQ(m_Input->m_MouseScrollDelta.y, 3.0f);
    EXPECT_NE(m_Input->GetAxisRaw("Mouse ScrollWheel"), 0.0f);
    m_Input->ClearFrameInput();
    m_Input->ProcessFrame();
    EXPECT_EQ(m_Input->m_MouseScrollDelta.y, 0.0f); // one frame only
}

TEST_F(InputManagerTest, ByNameQueriesCombineAxesOfOneName)
{
    m_Input->SetKeyState(KeyCodeFromName(std::string("left")), true);
    m_Input->SetJoystickPosition(1, 0, 0.5f);
    m_Input->ProcessFrame();
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), -1.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Nothing"), 0.0f);

    EXPECT_FALSE(m_Input->GetButtonDown("Fire1"));
    m_Input->SetKeyState(KeyCodeFromName(std::string("joystick button 0")), true);
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    EXPECT_TRUE(m_Input->GetButtonDown("Submit"));
    m_Input->ClearFrameInput();
    EXPECT_FALSE(m_Input->GetButtonDown("Fire1")); // held, no longer pressed this frame
    EXPECT_TRUE(m_Input->GetKey(330));
}

TEST_F(InputManagerTest, FingersDriveMouseButtonsPositionAndGUIEvents)
{
    Touches({{1, kTouchBegan}}, 100, 100);
    TouchTable::UpdatePhases();
    EXPECT_TRUE(m_Input->GetKeyDown(323));
    EXPECT_FLOAT_EQ(m_Input->m_MousePosition.x, 200.0f);
    EXPECT_FLOAT_EQ(m_Input->m_MousePosition.y, 760.0f);
    ASSERT_GE(GUIEventQueue::Instance().Count(), 1);
    GUIInputEvent* down = GUIEventQueue::Instance().FindLastForDisplay(0);
    EXPECT_EQ(down->m_Type, 0);
    EXPECT_FLOAT_EQ(down->m_MousePosition.y, 200.0f); // GUI coordinates grow downwards
    GUIEventQueue::Instance().Clear();
    m_Input->ClearFrameInput();

    Touches({{1, kTouchEnded}}, 100, 100);
    TouchTable::UpdatePhases();
    EXPECT_TRUE(m_Input->GetKeyUp(323));
    EXPECT_FALSE(m_Input->GetKey(323));
    ASSERT_EQ(GUIEventQueue::Instance().Count(), 2);
    EXPECT_EQ(GUIEventQueue::Instance().EventAt(0).m_Type, 1);
    const GUIInputEvent* last = GUIEventQueue::Instance().FindLastForDisplay(0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->m_Type, 1);
    EXPECT_EQ(last->m_MousePosition.x, std::numeric_limits<float>::max());
    EXPECT_EQ(last->m_MousePosition.y, 3.4028235e38f);
    EXPECT_EQ(GUIEventQueue::Instance().FindLastForDisplay(1), nullptr);
}

TEST_F(InputManagerTest, TwoFingersHoldTwoButtonsWithTheMouseAtTheirMidpoint)
{
    Touches({{1, kTouchBegan}, {2, kTouchBegan}}, 100, 100);
    TouchTable::UpdatePhases();
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(324));
    EXPECT_FALSE(m_Input->GetKey(325));
    EXPECT_FLOAT_EQ(m_Input->m_MousePosition.x, 210.0f); // fingers at 200 and 220 pixels
}

TEST_F(InputManagerTest, ScriptedTapMakesFire1DownInItsFrame)
{
    Touches({{7, kTouchBegan}}, 50, 50);
    TouchTable::UpdatePhases();
    m_Input->ProcessFrame();
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    EXPECT_EQ(m_Input->GetAxisRaw("Fire1"), 1.0f);
}

TEST_F(InputManagerTest, AxesRoundTripAndVersionOneDataGainsNavigationAxes)
{
    Axis(0).m_Sensitivity = 7.0f;
    Axis(1).m_PositiveButton = 375;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { m_Input->Transfer(t); });
    InputManager* copy = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->GetAxes().clear();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
    ASSERT_EQ(copy->GetAxes().size(), 18u);
    EXPECT_EQ(copy->GetAxes()[0].m_Sensitivity, 7.0f);
    EXPECT_EQ(copy->GetAxes()[1].m_PositiveButton, 375);
    EXPECT_EQ(copy->GetAxes()[17].GetName(), core::string("Cancel"));

    // Stored version 1, with one axis of its own.
    TypeTree stored;
    {
        TypeTreeBuilder builder(stored, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "InputManager", nullptr, 0);
        builder.SetFieldVersion(1);
        std::vector<InputAxis> axes(1);
        TransferField(builder, "m_Axes", axes);
        builder.EndField();
    }
    std::vector<InputAxis> one(1);
    one[0].SetName("Spin");
    const ByteArray old = WriteWith([&](DirectBinaryWrite& t) { TransferField(t, "m_Axes", one); });
    EXPECT_TRUE(ReadTolerantWith(stored.Root(), old, [&](TolerantBinaryRead& t) { copy->Transfer(t); }));
    ASSERT_EQ(copy->GetAxes().size(), 4u);
    EXPECT_EQ(copy->GetAxes()[0].GetName(), core::string("Spin"));
    EXPECT_EQ(copy->GetAxes()[1].GetName(), core::string("Submit"));
    EXPECT_EQ(copy->GetAxes()[2].GetName(), core::string("Submit"));
    EXPECT_EQ(copy->GetAxes()[3].GetName(), core::string("Cancel"));
    EXPECT_EQ(copy->GetAxes()[3].m_PositiveButton, 27);
    DestroyObject(copy);
}

TEST_F(InputManagerTest, AStoredAxisCountBeyondTheBytesLeftFailsWithoutAllocating)
{
    // A count of a billion axes followed by nothing.
    const ByteArray bytes = MakeBytes({0x00, 0xCA, 0x9A, 0x3B});
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { m_Input->Transfer(t); }));
}
} // namespace
