// Motion sensors, the on-screen keyboard and the notification queues on the
// shell side.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DeviceSettings.h"
#include "Classes/Velto/GameControllerInput.h"
#include "Classes/Velto/LocationService.h"
#include "Classes/Velto/MotionSensors.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/GameController.h"
#include "Platform/kit/LocationManager.h"
#include "Platform/kit/MotionManager.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/View.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TouchTable.h"

namespace
{

// Motion tests feed readings through m_Sensors, which the kit reads by pointer from SetUp until
// TearDown. A test changes its fields and then delivers a sample or calls UpdateMotionSensors to
// make the shell read them.
class ShellMotionTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first, and the sensors are installed before a test can launch,
        // so a launch already finds this hardware.
        ShellTest::SetUp();
        kit::SetMotionSensors(&m_Sensors);
    }
    void TearDown() override
    {
        // The sensors stop while their source is still installed. The pointer is then cleared
        // because m_Sensors dies with the fixture and the kit would be left holding a dangling
        // address.
        StopMotionSensors();
        kit::SetMotionSensors(nullptr);
        // The flags outlive a test. The gyroscope test turns the first one on, and the
        // accelerometer test relies on it being off.
        SetShellFeatureFlagsForTests(false, false);
        ShellTest::TearDown();
    }
    kit::FakeMotionSensors m_Sensors;
};
} // namespace

// Calls the correction functions directly, with no host or sensors, so the turn for each
// orientation is checked apart from the delivery path.
TEST(MotionSensorTests, VectorsAttitudesAndHeadingsFollowTheContentOrientation)
{
    struct Case
    {
        // Orientation 0 is expected to behave like 1 and leave the values as they are.
        int32_t orientation;
        float x, y, heading;
    };
    // A device lying flat, tilted: (0.5, 0, -0.8); compass heading 10.
    const Case cases[] = {{1, 0.5f, 0.0f, 10.0f},
                          {2, -0.5f, 0.0f, 190.0f},
                          {3, 0.0f, 0.5f, 100.0f},
                          {4, 0.0f, -0.5f, 280.0f},
                          {0, 0.5f, 0.0f, 10.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        float x = 0.5f, y = 0.0f;
        // Works in place on x and y; z takes no part in the turn. For orientation 3, (x, y)
        // becomes (-y, x), so (0.5, 0) gives (0, 0.5); orientation 4 is the opposite turn and
        // gives (0, -0.5).
        CorrectVectorForOrientation(c.orientation, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        // Turning a zero can yield -0.0, and adding 0.0f makes that a plain zero. The two compare
        // equal either way, so this affects just the value a failure prints.
        EXPECT_FLOAT_EQ(y + 0.0f, c.y);
        // Headings stay within one circle: for orientation 4, 10 - 90 = -80 is reported as 280.
        EXPECT_FLOAT_EQ(CorrectHeadingForOrientation(c.orientation, 10.0f), c.heading);
    }
    // The identity attitude becomes the orientation's own turn; q x r, not r x q.
    float qx = 0, qy = 0, qz = 0, qw = 1;
    // Identity times r is r itself, so this reads out the turn used for orientation 3: z = 0.7071
    // and w = -0.7071. The sign of w matters to the exact comparison, although the negated
    // quaternion would describe the same rotation.
    CorrectAttitudeForOrientation(3, qx, qy, qz, qw);
    EXPECT_FLOAT_EQ(qz, 0.70710677f);
    EXPECT_FLOAT_EQ(qw, -0.70710677f);
    qx = 1, qy = 0, qz = 0, qw = 0; // a half turn about x, then the quarter turn about z
    // This input tells the two product orders apart. With q = (1, 0, 0, 0) and r = (0, 0, s, -s),
    // q x r gives (-s, -s, 0, 0), while r x q would give y = +s.
    CorrectAttitudeForOrientation(3, qx, qy, qz, qw);
    EXPECT_FLOAT_EQ(qx, -0.70710677f);
    EXPECT_FLOAT_EQ(qy, -0.70710677f);
    EXPECT_FLOAT_EQ(qz, 0.0f);
    EXPECT_FLOAT_EQ(qw, 0.0f);
    qx = 0.1f, qy = 0.2f, qz = 0.3f, qw = 0.9f;
    CorrectAttitudeForOrientation(1, qx, qy, qz, qw);
    // Exact comparison on purpose: orientation 1 must not touch the quaternion. This one is not of
    // unit length (its squares sum to 0.95), so even a renormalisation would show up.
    EXPECT_EQ(qx, 0.1f);
    EXPECT_EQ(qw, 0.9f);
}

// Follows one sample from the kit through the sensor queue into the touch table, then checks that
// termination removes the motion manager.
TEST_F(ShellMotionTest, AccelerometerSamplesReachTheEngineFromTheSensorQueueTurnedUpright)
{
    // Must be set before Launch, because the launch starts the sensors and the update interval is
    // taken from this frequency: 60 gives 1/60 second.
    Recorder().settings["accelerometerFrequency"] = 60;
    Launch();
    kit::MotionManager* manager = ShellMotionManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsAccelerometerActive());
    EXPECT_DOUBLE_EQ(manager->AccelerometerUpdateInterval(), 1.0 / 60.0);
    // The gyroscope flag is off: no gyroscope or device-motion updates.
    EXPECT_FALSE(manager->IsGyroActive());
    EXPECT_FALSE(manager->IsDeviceMotionActive());

    kit::AccelerometerData sample;
    sample.acceleration = {0.5, 0.0, -0.8};
    sample.timestamp = 12.5;
    kit::MotionManager::DeliverAccelerometerSample(sample);
    // The sample is handled on the sensor queue, not inside the delivery call. Without this wait
    // the table could still be empty when it is read.
    WaitForMotionSensorQueue();
    // The engine's touch table holds the sample, turned upright.
    const std::vector<TouchTable::AccelerationSample> samples = TouchTable::GetAccelerationSamples();
    ASSERT_EQ(samples.size(), 1u);
    float x = 0.5f, y = 0.0f;
    // The expected value comes from the function tested on its own above. At orientation 3, (0.5,
    // 0) becomes (0, 0.5), while z passes through unchanged.
    CorrectVectorForOrientation(ShellContentOrientation(), x, y);
    EXPECT_EQ(ShellContentOrientation(), 3);
    EXPECT_FLOAT_EQ(samples[0].x, x);
    EXPECT_FLOAT_EQ(samples[0].y, y);
    EXPECT_FLOAT_EQ(samples[0].z, -0.8f);
    float last[3] = {0, 0, 0};
    TouchTable::GetLastAcceleration(last);
    EXPECT_FLOAT_EQ(last[0], x);

    m_Host->Terminate();
    // Termination gives up the manager itself, not just its updates.
    EXPECT_EQ(ShellMotionManager(), nullptr);
}

// Checks the three ways to end up without accelerometer updates. In each of them the manager is
// still created, just with the accelerometer inactive.
TEST_F(ShellMotionTest, NoAccelerometerUpdatesWithoutFrequencyOrHardware)
{
    struct Case
    {
        const char* name;
        bool setting;
        int32_t frequency;
        bool hardware;
    };
    const Case cases[] = {
        {"frequency 0", true, 0, true}, {"no setting", false, 0, true}, {"no accelerometer", true, 60, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh start, because the setting and the hardware are looked at when
        // the sensors start.
        StopMotionSensors();
        Recorder().settings.clear();
        // Clearing first and then setting conditionally keeps a missing key distinct from a key
        // whose value is 0; both must lead to no updates.
        if (c.setting)
            Recorder().settings["accelerometerFrequency"] = c.frequency;
        m_Sensors.accelerometer = c.hardware;
        StartMotionSensors();
        ASSERT_NE(ShellMotionManager(), nullptr);
        EXPECT_FALSE(ShellMotionManager()->IsAccelerometerActive());
        kit::MotionManager::DeliverAccelerometerSample(kit::AccelerometerData());
        // Draining the queue gives a wrongly accepted sample time to arrive, so the empty table
        // below means that the sample was dropped.
        WaitForMotionSensorQueue();
        EXPECT_TRUE(TouchTable::GetAccelerationSamples().empty());
    }
}

// Unlike accelerometer samples, which are pushed, gyroscope and device-motion readings are pulled
// when UpdateMotionSensors runs.
TEST_F(ShellMotionTest, GyroscopeAndDeviceMotionAreReadOncePerUpdateTurnedUpright)
{
    // Makes the host without launching, so the update below runs while no motion manager has been
    // started.
    MakeHost();
    // Before the sensors start: zeros and the identity attitude, turned.
    UpdateMotionSensors();
    EXPECT_EQ(LatestMotionValues().gravity.y, 0.0f);
    EXPECT_FALSE(IsGyroAvailable());

    // Turns on the flag for gyroscope and device motion. It has to happen before Launch, since the
    // sensors are started there.
    SetShellFeatureFlagsForTests(true, false);
    Launch();
    ASSERT_NE(ShellMotionManager(), nullptr);
    EXPECT_TRUE(ShellMotionManager()->IsGyroActive());
    EXPECT_TRUE(ShellMotionManager()->IsDeviceMotionActive());
    EXPECT_TRUE(IsGyroAvailable());
    const int32_t orientation = ShellContentOrientation();
    ASSERT_EQ(orientation, 3);

    m_Sensors.hasGyroReading = true;
    // The gyroscope rate and the device-motion rate differ on purpose, so the checks can tell
    // which source fills rotationRate and which fills rotationRateUnbiased.
    m_Sensors.gyroRate = {1.0, 2.0, 3.0};
    m_Sensors.hasMotionReading = true;
    m_Sensors.motion.rotationRate = {4.0, 5.0, 6.0};
    // Gravity along -y must come out along +x at orientation 3: (0, -1) becomes (1, 0).
    m_Sensors.motion.gravity = {0.0, -1.0, 0.0};
    m_Sensors.motion.userAcceleration = {0.25, 0.0, 0.0};
    UpdateMotionSensors();
    // Kept as a reference and read again after the next update below, so LatestMotionValues has to
    // refer to storage that is updated in place.
    const ShellMotionValues& v = LatestMotionValues();
    // Landscape (3): (x, y) becomes (-y, x).
    EXPECT_FLOAT_EQ(v.rotationRate.x, -2.0f);
    EXPECT_FLOAT_EQ(v.rotationRate.y, 1.0f);
    EXPECT_FLOAT_EQ(v.rotationRate.z, 3.0f);
    // The unbiased rate comes from device motion: (4, 5) becomes (-5, 4).
    EXPECT_FLOAT_EQ(v.rotationRateUnbiased.x, -5.0f);
    EXPECT_FLOAT_EQ(v.gravity.x, 1.0f);
    EXPECT_FLOAT_EQ(v.userAcceleration.y, 0.25f);
    // No attitude was set in the reading, so what shows here is the orientation's own quarter
    // turn.
    EXPECT_FLOAT_EQ(v.attitude.z, 0.70710677f);

    // No reading yet from a sensor: its values are zeros again.
    m_Sensors.hasGyroReading = false;
    m_Sensors.hasMotionReading = false;
    // Old readings must not linger: once a sensor has nothing to report, the update overwrites the
    // values of the previous one.
    UpdateMotionSensors();
    EXPECT_EQ(v.rotationRate.x, 0.0f);
    EXPECT_EQ(v.gravity.x, 0.0f);
}

// Location tests push readings through m_Source. As with the motion sensors, the kit holds a
// pointer to it between SetUp and TearDown.
class ShellLocationTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        kit::SetLocationSource(&m_Source);
    }
    void TearDown() override
    {
        // Stops the service before its source is withdrawn, and withdraws the source before the
        // fixture destroys it.
        StopLocationService();
        kit::SetLocationSource(nullptr);
        ShellTest::TearDown();
    }
    kit::FakeLocationSource m_Source;
};

// Walks the service through its states: stopped after launch, updating after the start, running
// once a reading arrives, and failed after an error.
TEST_F(ShellLocationTest, PositionAndCompassUpdatesReachTheEngineTurnedUpright)
{
    Launch();
    ASSERT_EQ(ShellContentOrientation(), 3);
    // This reference is taken before the start and used throughout, so it must follow the live
    // record: manager is null here and set after StartLocationService.
    const LocationServiceRecord& record = ShellLocationService();
    EXPECT_EQ(record.manager, nullptr);
    EXPECT_EQ(record.locationStatus, kLocationServiceStopped);
    EXPECT_FLOAT_EQ(record.desiredAccuracy, 1000.0f);
    EXPECT_FLOAT_EQ(record.distanceFilter, 500.0f);

    StartLocationService();
    ASSERT_NE(record.manager, nullptr);
    EXPECT_DOUBLE_EQ(record.manager->DesiredAccuracy(), 1000.0);
    EXPECT_DOUBLE_EQ(record.manager->DistanceFilter(), 500.0);
    EXPECT_TRUE(record.manager->IsUpdatingLocation());
    EXPECT_TRUE(record.manager->IsUpdatingHeading());
    // Starting is not enough to count as running. The status changes when the first reading
    // arrives, even though the manager is already updating.
    EXPECT_EQ(record.locationStatus, kLocationServiceStopped);
    // The delegate turns down the system's calibration display.
    EXPECT_FALSE(record.delegate->ShouldDisplayHeadingCalibration(*record.manager));

    // The newest of a list counts; the timestamp keeps its fraction.
    kit::Location older;
    older.latitude = 1.0;
    kit::Location newest;
    newest.timestamp = 1700000000.25;
    newest.latitude = 48.5;
    newest.longitude = -3.25;
    newest.altitude = 120.0;
    newest.horizontalAccuracy = 65.0;
    newest.verticalAccuracy = 10.0;
    m_Source.PushLocations({older, newest});
    // Location and heading keep separate statuses, so a position moves just the first of them to
    // running.
    EXPECT_EQ(record.locationStatus, kLocationServiceRunning);
    EXPECT_EQ(record.headingStatus, kLocationServiceStopped);
    const ShellLocationValues& location = LatestLocationValues();
    // The timestamp has to stay a double. Near 1.7 billion, neighbouring floats are 128 apart, so
    // the quarter second would be lost; the coordinates are narrowed to float.
    EXPECT_DOUBLE_EQ(location.timestamp, 1700000000.25);
    EXPECT_FLOAT_EQ(location.latitude, 48.5f);
    EXPECT_FLOAT_EQ(location.longitude, -3.25f);
    EXPECT_FLOAT_EQ(location.altitude, 120.0f);
    EXPECT_FLOAT_EQ(location.horizontalAccuracy, 65.0f);
    EXPECT_FLOAT_EQ(location.verticalAccuracy, 10.0f);

    kit::Heading heading;
    heading.magneticHeading = 10.0;
    heading.trueHeading = 20.0;
    heading.x = 1.0;
    heading.y = 2.0;
    heading.z = 3.0;
    heading.timestamp = 1700000001.5;
    m_Source.PushHeading(heading);
    EXPECT_EQ(record.headingStatus, kLocationServiceRunning);
    // The turned heading is wrapped back into the circle: 10 - 270 = -260, plus 360 is 100. The
    // true heading goes from 20 to 110 in the same way.
    const ShellHeadingValues& compass = LatestHeadingValues();
    // Landscape (3): headings turn by -270 degrees, (x, y) becomes (-y, x).
    EXPECT_FLOAT_EQ(compass.magneticHeading, 100.0f);
    EXPECT_FLOAT_EQ(compass.trueHeading, 110.0f);
    EXPECT_FLOAT_EQ(compass.x, -2.0f);
    EXPECT_FLOAT_EQ(compass.y, 1.0f);
    EXPECT_FLOAT_EQ(compass.z, 3.0f);
    EXPECT_DOUBLE_EQ(compass.timestamp, 1700000001.5);
    // A true heading not known (negative) stays not known.
    heading.trueHeading = -1.0;
    m_Source.PushHeading(heading);
    // The marker must skip the turn: -1 put through it would become 89 and look like a real
    // heading. The magnetic heading of the same reading is still turned.
    EXPECT_FLOAT_EQ(LatestHeadingValues().trueHeading, -1.0f);
    EXPECT_FLOAT_EQ(LatestHeadingValues().magneticHeading, 100.0f);

    // A failure ends both; later readings are not delivered.
    m_Source.PushError(kit::kLocationErrorUnavailable);
    // One error from the source marks both services as failed and stops the updates.
    EXPECT_EQ(record.locationStatus, kLocationServiceFailed);
    EXPECT_EQ(record.headingStatus, kLocationServiceFailed);
    EXPECT_FALSE(record.manager->IsUpdatingLocation());
    m_Source.PushLocations({older});
    // The pushed location has latitude 1.0, so 48.5 shows that the last good values are kept after
    // the failure.
    EXPECT_FLOAT_EQ(LatestLocationValues().latitude, 48.5f);
}

// This machine's source, and a device whose location services are off: the
// start fails at once and the engine's values stay at zero.
TEST_F(ShellLocationTest, WithoutLocationServicesAStartFails)
{
    // The heading field is both an input to m_Source and the expected answer of
    // IsHeadingAvailable.
    struct Case
    {
        const char* name;
        bool machineSource;
        bool heading;
    };
    const Case cases[] = {{"this machine", true, false}, {"services off, compass", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ends the previous round's service before the source is changed under it.
        StopLocationService();
        m_Source.enabled = false;
        m_Source.heading = c.heading;
        // With null installed, the kit falls back to this machine's own source, and the m_Source
        // fields set above have no effect on that round.
        kit::SetLocationSource(c.machineSource ? nullptr : &m_Source);
        EXPECT_EQ(IsHeadingAvailable(), c.heading);
        StartLocationService();
        const LocationServiceRecord& record = ShellLocationService();
        EXPECT_EQ(record.locationStatus, kLocationServiceFailed);
        EXPECT_FALSE(record.manager->IsUpdatingLocation());
        // In the compass round the manager does update headings, yet headingStatus is failed: the
        // failed location start marks both services, whatever the compass could deliver.
        EXPECT_EQ(record.manager->IsUpdatingHeading(), c.heading);
        EXPECT_EQ(record.headingStatus, kLocationServiceFailed);
        EXPECT_EQ(LatestLocationValues().timestamp, 0.0);
        EXPECT_EQ(LatestHeadingValues().magneticHeading, 0.0f);
    }
}

// Keyboard tests on the plain gtest fixture, without a shell host. KeyboardDelegate is a single
// shared object, so it is destroyed before and after each test to keep text, flags and
// first-responder state from leaking between them.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyboardDelegate::DestroyForTests();
        // The handler records the message and returns, so a failed shell assertion does not end
        // the test and its text can be compared.
        SetShellAssertHandler([](const std::string& text) { g_KeyboardAssertions.push_back(text); });
        // Cleared after the old keyboard is gone and the handler is installed, so the list starts
        // empty for the test body.
        g_KeyboardAssertions.clear();
    }
    void TearDown() override
    {
        KeyboardDelegate::DestroyForTests();
        SetShellAssertHandler(nullptr);
    }
    // Configures and shows the keyboard, then returns the one shared delegate. A second call
    // reconfigures that same object, so references from earlier calls then describe the new
    // keyboard.
    static KeyboardDelegate& Open(int32_t type, const char* text, bool multiline = false)
    {
        KeyboardSetParams(type, true, multiline, false, false, text, "placeholder");
        KeyboardShow();
        return *KeyboardDelegate::Existing();
    }
    // Static so that the assertion handler, a lambda without captures, can reach it.
    static std::vector<std::string> g_KeyboardAssertions;
};
std::vector<std::string> KeyboardTest::g_KeyboardAssertions;

// Also checks the keyboard functions before a keyboard exists: they must answer with neutral
// values instead of needing a delegate.
TEST_F(KeyboardTest, CancelAnswersTheInitialTextAndMarksDoneAndCancelled)
{
    EXPECT_FALSE(KeyboardExists());
    EXPECT_FALSE(KeyboardIsActive());
    int32_t start = 7, length = 7;
    KeyboardGetSelection(&start, &length);
    // Both outputs began at 7, so a sum of 0 shows that they are written even when there is no
    // keyboard.
    EXPECT_EQ(start + length, 0);

    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so the text is 5 bytes
    // long while the caret is at 4.
    KeyboardDelegate& keyboard = Open(0, "caf\xc3\xa9");
    KeyboardGetSelection(&start, &length);
    EXPECT_EQ(start, 4); // the caret at the end, in UTF-16 units
    // Positions are UTF-16 units too. Replacing 0 units at 4 appends; taken as a byte offset, 4
    // would split the accented letter.
    EXPECT_TRUE(keyboard.ReplaceText(4, 0, " au lait"));
    EXPECT_STREQ(KeyboardGetText(), "caf\xc3\xa9 au lait");
    // Cancelling puts back the text given when the keyboard was opened, dropping the edit, and
    // sets both the done and the cancelled flag.
    keyboard.TextInputCancel();
    EXPECT_STREQ(KeyboardGetText(), "caf\xc3\xa9");
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_FALSE(keyboard.InputIsFirstResponder());
}

// Sends each text through ReplaceText, which answers whether it took the text. A refusal covers
// the whole replacement: with a flag after "ok ", the plain part is not inserted either.
TEST_F(KeyboardTest, EmojiFlagsAndKeycapsAreRefusedAndOtherTextIsTaken)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"plain text", true},
        {"\xc2\xa8", true},                             // U+00A8 diaeresis
        {"\xe6\x97\xa5\xe6\x9c\xac", true},             // CJK
        {"e\xcc\x81", true},                            // e with a combining accent
        {"\xf0\x9f\x98\x80", false},                    // U+1F600
        {"ok \xf0\x9f\x87\xab\xf0\x9f\x87\xb7", false}, // a flag after text
        {"1\xe2\x83\xa3", false},                       // keycap 1
        {"\xc2\xa9", false},                            // U+00A9
        {"\xe2\x98\x80\xef\xb8\x8f", false},            // U+2600 with a variation selector
        {"\xf0\x9d\x90\x80", false},                    // U+1D400, inside the pictographic block range
        {"\xf0\xa0\x80\x80", true},                     // U+20000, a supplementary ideograph
    };
    KeyboardDelegate& keyboard = Open(0, "");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Empties the text first, so that inserting at 0 leaves either exactly this case's text or
        // nothing.
        KeyboardSetText("");
        EXPECT_EQ(keyboard.ReplaceText(0, 0, c.text), c.accepted);
        EXPECT_STREQ(KeyboardGetText(), c.accepted ? c.text : "");
    }
    // The text is still the last case's ideograph, which takes two UTF-16 units, so position 5
    // lies beyond its end.
    EXPECT_FALSE(keyboard.ReplaceText(5, 0, "x")); // a range outside the text changes nothing
}

TEST_F(KeyboardTest, HiddenInputHidesTheBarExceptOnNumberPads)
{
    // No keyboard exists yet, so the request is remembered and takes effect when UpdateInputHidden
    // runs on the one opened next.
    KeyboardSetInputHidden(true);
    KeyboardDelegate& text = Open(0, "secret");
    text.UpdateInputHidden();
    EXPECT_TRUE(text.InputHidden());
    EXPECT_TRUE(text.EditView()->IsHidden());
    EXPECT_TRUE(text.InputView()->IsHidden());
    EXPECT_EQ(text.ReturnKeyType(), 9);

    // The same delegate with type 4. The request to hide is still in force, but this type
    // overrides it and the return key type goes back to 0.
    KeyboardDelegate& number = Open(4, "12");
    number.UpdateInputHidden();
    EXPECT_FALSE(number.InputHidden());
    EXPECT_FALSE(number.EditView()->IsHidden());
    EXPECT_EQ(number.ReturnKeyType(), 0);

    KeyboardSetInputHidden(false); // applied at once to the active keyboard
    KeyboardDelegate& again = Open(0, "x");
    // Here the keyboard is already active, so no UpdateInputHidden call is needed before the
    // check.
    KeyboardSetInputHidden(true);
    EXPECT_TRUE(again.InputHidden());
}

// Both keyboards are the same delegate configured twice, so first stays valid and later describes
// the second one.
TEST_F(KeyboardTest, ASecondKeyboardHidesTheFirstAndStartsAfresh)
{
    KeyboardDelegate& first = Open(0, "one");
    // Leaves the done and cancelled flags set, so the checks further down show that a new setup
    // clears them.
    first.TextInputCancel();
    KeyboardSetParams(0, true, false, false, false, "x", nullptr); // active again
    KeyboardShow();
    EXPECT_TRUE(first.InputIsFirstResponder());
    // Setting parameters while a keyboard is open hides the open one as part of the call. A null
    // text starts the new keyboard empty.
    KeyboardSetParams(7, true, true, false, false, nullptr, nullptr);
    EXPECT_FALSE(first.InputIsFirstResponder()); // hidden before the new one is set up
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());
    // Active straight after the parameters are set, before KeyboardShow is called.
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_STREQ(KeyboardGetText(), "");
    EXPECT_EQ(first.Autocapitalization(), 0); // e-mail
    KeyboardSetParams(0, true, false, false, false, nullptr, nullptr);
    // The capitalisation follows the keyboard type on each setup, so the value for type 7 does not
    // stick to type 0.
    EXPECT_EQ(first.Autocapitalization(), 2);
}

// Covers both ways to break the single-instance rule: calling Initialize twice and constructing a
// second delegate directly.
TEST_F(KeyboardTest, InitializeAfterTheKeyboardExistsFailsTheAssertion)
{
    KeyboardDelegate::Initialize();
    EXPECT_TRUE(g_KeyboardAssertions.empty());
    KeyboardDelegate::Initialize();
    EXPECT_EQ(g_KeyboardAssertions,
              std::vector<std::string>{"[KeyboardDelegate Initialize] called after creating keyboard"});
    g_KeyboardAssertions.clear();
    // Constructing a second delegate asserts but must not take over: Existing still answers the
    // first one. The local object is gone before TearDown destroys the registered delegate.
    KeyboardDelegate second;
    EXPECT_EQ(g_KeyboardAssertions, std::vector<std::string>{"You can have only one instance of KeyboardDelegate"});
    EXPECT_NE(KeyboardDelegate::Existing(), &second);
}

// Runs with a launched shell, because placing the bar needs the real view and its bounds.
TEST_F(ShellTest, KeyboardFramesPlaceTheBarAndAFrameBelowTheViewHidesIt)
{
    Launch();
    VeltoView* view = ShellVeltoView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(KeyboardExists()); // made at launch
    KeyboardSetParams(0, true, false, false, false, "x", nullptr);
    // The engine shows the keyboard at the next repaint, not inside the script call.
    SetKeyboardShowPending();
    // Carries out the show requested by the pending mark; the bar joins the view hierarchy and the
    // input takes focus here.
    ShowDeferredKeyboard();
    KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    EXPECT_EQ(keyboard.EditView()->Superview(), view);
    EXPECT_TRUE(keyboard.InputIsFirstResponder());

    const double height = view->Bounds().height;
    // A keyboard 200 high along the bottom edge. The bar sits on top of it and adds 40, which
    // gives the height - 240 expected below.
    const kit::Rect frame{0, height - 200, view->Bounds().width, 200};
    keyboard.KeyboardDidShow(frame);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_EQ(keyboard.EditView()->Frame().y, height - 240);
    EXPECT_EQ(keyboard.InputView()->Frame().width, view->Bounds().width - 154);
    // The reported area covers bar and keyboard together: it starts at the bar's top and is 200 +
    // 40 = 240 high.
    EXPECT_EQ(keyboard.QueryArea().y, height - 240);

    // During a rotation the keyboard stays active whatever the system reports.
    KeyboardDelegate::StartReorientation();
    // Between StartReorientation and FinishReorientation this report is ignored, so the area keeps
    // its 240.
    keyboard.KeyboardWillHide();
    EXPECT_EQ(keyboard.QueryArea().height, 240);
    KeyboardDelegate::FinishReorientation();

    keyboard.KeyboardDidChangeFrame({0, height, frame.width, 200}); // at the bottom edge: gone
    EXPECT_TRUE(KeyboardIsActive());                                // still first responder
    // A frame that starts at the view's bottom edge covers none of it, so the area is empty
    // although the keyboard still counts as active.
    EXPECT_EQ(keyboard.QueryArea().width, 0);
    KeyboardHide();
    // The keyboard becomes inactive after both steps: the request to hide gives up focus, and the
    // system's report ends the visible state.
    keyboard.KeyboardWillHide();
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_TRUE(KeyboardIsDone());
}

namespace
{
// One log shared by the observers and the completion handler, so their relative order can be
// compared as a single list.
std::vector<std::string> g_Queued;
}

// Sends four notification events through the controller and checks the order of posting,
// completion and queueing, then the contents of the queues.
TEST_F(ShellTest, NotificationEventsReachTheEngineQueuesAfterTheirPost)
{
    g_Queued.clear();
    // The queues are shared by the whole process, so entries from other tests would spoil the
    // counts logged below.
    NotificationQueues::Reset();
    MakeHost();
    // Just its address is used, as the key under which the observers are registered and later
    // removed with one call.
    int observer = 0;
    // Each observer sees the queues as they were before its event was queued.
    for (const char* name : {"kVeltoDidReceiveLocalNotification", "kVeltoDidReceiveRemoteNotification",
                             "kVeltoDidRegisterForRemoteNotificationsWithDeviceToken",
                             "kVeltoDidFailToRegisterForRemoteNotificationsWithError"})
        kit::NotificationCenter::Default().AddObserver(
            &observer, name,
            [](const kit::Notification& n)
            {
                // The two digits are the local and the remote queue size at the time of the post:
                // "10" means one local notification queued and no remote one.
                g_Queued.push_back("posted " + n.name + " " +
                                   std::to_string(NotificationQueues::LocalNotifications().size()) +
                                   std::to_string(NotificationQueues::RemoteNotifications().size()));
            });

    kit::LocalNotification local;
    local.alertBody = std::string("reminder");
    Controller().DidReceiveLocalNotification(local);
    PropertyListValue payload;
    // The aps dictionary supplies the alert text and the badge; level lies outside it and should
    // survive as user data.
    ASSERT_TRUE(ParsePropertyList("<plist><dict><key>aps</key><dict><key>alert</key><string>hi</string>"
                                  "<key>badge</key><integer>3</integer></dict>"
                                  "<key>level</key><string>12</string></dict></plist>",
                                  payload));
    std::vector<int> results;
    Controller().DidReceiveRemoteNotification(payload,
                                              [&](int result)
                                              {
                                                  results.push_back(result);
                                                  // Logged to show that the completion handler runs
                                                  // after the remote notification has been posted.
                                                  g_Queued.push_back("completion");
                                              });
    Controller().DidRegisterForRemoteNotificationsWithDeviceToken("abcd");
    Controller().DidFailToRegisterForRemoteNotificationsWithError("");
    kit::NotificationCenter::Default().RemoveObserver(&observer);
    // The remote post sees "10" because the local event is queued by then and its own is not. The
    // last two events leave both queue sizes alone, hence "11" twice.
    EXPECT_EQ(g_Queued, (std::vector<std::string>{"posted kVeltoDidReceiveLocalNotification 00",
                                                  "posted kVeltoDidReceiveRemoteNotification 10", "completion",
                                                  "posted kVeltoDidRegisterForRemoteNotificationsWithDeviceToken 11",
                                                  "posted kVeltoDidFailToRegisterForRemoteNotificationsWithError 11"}));
    EXPECT_EQ(results, std::vector<int>{1});
    ASSERT_EQ(NotificationQueues::LocalNotifications().size(), 1u);
    EXPECT_EQ(NotificationQueues::LocalNotifications()[0]->alertBody, std::string("reminder"));
    ASSERT_EQ(NotificationQueues::RemoteNotifications().size(), 1u);
    const RemoteNotificationRecord& remote = NotificationQueues::RemoteNotifications()[0];
    EXPECT_EQ(remote.alertBody, std::string("hi"));
    // The payload says nothing about an action, so this is the value a record gets without one.
    EXPECT_EQ(remote.hasAction, 1);
    EXPECT_EQ(remote.badgeNumber, 3);
    ASSERT_TRUE(remote.userInfo.has_value());
    // The aps entry is taken out of the user data, which leaves level alone.
    ASSERT_EQ(remote.userInfo->entries.size(), 1u);
    EXPECT_EQ(remote.userInfo->entries[0].first, "level");
    EXPECT_EQ(remote.userInfo->entries[0].second.text, "12");
    EXPECT_EQ(NotificationQueues::DeviceToken(), "abcd");
    EXPECT_EQ(NotificationQueues::RegistrationError(), "unknown error");
    NotificationQueues::ClearLocalNotifications();
    EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
    NotificationQueues::Reset();
}

// Checks a notification that arrives with the launch itself, then the facts the shell reports
// about the device and the bundle.
TEST_F(ShellTest, ALaunchNotificationIsQueuedAndTheShellAnswersDeviceFacts)
{
    NotificationQueues::Reset();
    kit::Bundle::Main().Set("UILaunchStoryboardName", std::string("LaunchScreen-iPhone"));
    kit::DeviceProfile device;
    // The languages decide the fallback fonts: with Korean first, the list begins with a Korean
    // font. The other profile fields keep their defaults, which the model and system version
    // checks rely on.
    device.languages = {"ko-KR"};
    MakeHost(device);
    kit::LocalNotification launch;
    launch.alertBody = std::string("launch");
    kit::LaunchOptions options;
    // The options hold a pointer, so launch must stay alive until DidFinishLaunching has returned.
    options.values["localNotification"] = &launch;
    Controller().DidFinishLaunching(m_Host->App(), options);
    ASSERT_EQ(NotificationQueues::LocalNotifications().size(), 1u);
    EXPECT_EQ(NotificationQueues::LocalNotifications()[0]->alertBody, std::string("launch"));
    NotificationQueues::Reset();

    EXPECT_STREQ(DeviceModel(), "iPhone7,2");
    EXPECT_STREQ(DeviceSystemVersion(), "10.0");
    EXPECT_STREQ(LaunchStoryboardName(), "LaunchScreen-iPhone");
    EXPECT_STREQ(FallbackFontNames()[0], "Apple SD Gothic Neo");
}

TEST_F(ShellTest, AnOpenKeyboardKeepsItsPlaceWhileTheInterfaceTurns)
{
    Launch();
    KeyboardSetParams(0, true, false, false, false, "x", nullptr);
    KeyboardShow();
    KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    // Measured before the turn and still used after it. Orientations 3 and 4 are both landscape,
    // so the view's height stays the same.
    const double height = ShellVeltoView()->Bounds().height;
    keyboard.KeyboardDidShow({0, height - 200, 300, 200});
    ASSERT_EQ(keyboard.QueryArea().y, height - 240);
    // The system reports the keyboard hidden while the new root controller
    // appears; the report is ignored during the turn.
    int observer = 0;
    int reports = 0;
    kit::NotificationCenter::Default().AddObserver(&observer, "kVeltoViewWillAppear",
                                                   [&](const kit::Notification&)
                                                   {
                                                       // The count proves that the hide was reported during
                                                       // the turn. Without it, the checks that the keyboard
                                                       // stayed would also pass if the notification had not
                                                       // come.
                                                       ++reports;
                                                       keyboard.KeyboardWillHide();
                                                   });
    // Picks the landscape orientation not in use, so that a real turn takes place.
    RequestOrientation(Controller().InterfaceOrientation() == 4 ? 3 : 4);
    m_Host->AdvancePeriods(2);
    // The observer captures local variables by reference, so it must be gone before they are.
    kit::NotificationCenter::Default().RemoveObserver(&observer);
    ASSERT_EQ(reports, 1);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_EQ(keyboard.QueryArea().y, height - 240);
    keyboard.KeyboardWillHide(); // after the turn, a hide counts again
    EXPECT_EQ(keyboard.QueryArea().height, 0);
}

namespace
{
// Polls connected pads into the engine's input manager. Joystick numbers follow the order in which
// a test connects its pads, starting at 1.
class GameControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellTables();
        ResetGameControllerInput();
        // Pads live in a process-wide registry, so leftovers from other tests would shift the
        // joystick numbers.
        kit::GameControllers::Instance().DisconnectAll();
        m_Input = std::make_unique<ScopedShellInputManager>();
    }
    void TearDown() override
    {
        kit::GameControllers::Instance().DisconnectAll();
        m_Input.reset();
        ResetShellTables();
    }
    // One frame: the engine clears the frame's presses, then the shell polls.
    void Poll()
    {
        (*m_Input)->ClearFrameInput();
        // Polling comes after the clear. The other way round, presses from this poll would be
        // wiped before a test could see them.
        PollGameControllers();
    }
    bool Held(const char* name) const { return (*m_Input)->GetKey(KeyCodeFromName(name)); }
    float Axis(int32_t joystick, int32_t axis) const { return (*m_Input)->GetJoystickPosition(joystick, axis); }

    // Held by pointer so that it can be created after the resets in SetUp and destroyed in
    // TearDown before the tables are reset.
    std::unique_ptr<ScopedShellInputManager> m_Input;
};

// Pause arrives as an event through a handler rather than as a held state, so one press must read
// as down for exactly one poll.
TEST_F(GameControllerTest, APausePressIsOneFrameOfButtonZero)
{
    kit::GameController* pad = kit::GameControllers::Instance().Connect(true);
    Poll(); // installs the pause handler
    pad->SetControl("pause", 1);
    Poll();
    EXPECT_TRUE(Held("joystick 1 button 0"));
    EXPECT_TRUE(Held("joystick button 0"));
    // The control is still at 1 here, so the button goes up because the event was used up, not
    // because of a release.
    Poll();
    EXPECT_FALSE(Held("joystick 1 button 0"));
    EXPECT_FALSE(Held("joystick button 0"));
}

// Names without a joystick number combine the pads: the button stays held until the last pad lets
// go.
TEST_F(GameControllerTest, AnyPadButtonIsHeldWhileSomePadHoldsIt)
{
    kit::GameController* first = kit::GameControllers::Instance().Connect(true);
    kit::GameController* second = kit::GameControllers::Instance().Connect(true);
    first->SetControl("a", 1);
    second->SetControl("a", 1);
    Poll();
    EXPECT_TRUE(Held("joystick 1 button 14"));
    EXPECT_TRUE(Held("joystick 2 button 14"));
    EXPECT_TRUE(Held("joystick button 14"));
    first->SetControl("a", 0);
    Poll();
    EXPECT_FALSE(Held("joystick 1 button 14"));
    EXPECT_TRUE(Held("joystick button 14"));
}

// The first pad is connected with false and the second with true. Pushing up gives a negative
// value on axis 1 for the d-pad of one and the left stick of the other.
TEST_F(GameControllerTest, StickAndDpadAxesPointDownwardsPositive)
{
    kit::GameController* standard = kit::GameControllers::Instance().Connect(false);
    kit::GameController* extended = kit::GameControllers::Instance().Connect(true);
    standard->SetControl("up", 1);
    extended->SetControl("lefty", 0.5f);
    extended->SetControl("righttrigger", 0.25f);
    Poll();
    EXPECT_EQ(Axis(1, 1), -1.0f);
    EXPECT_TRUE(Held("joystick 1 button 4"));
    // The d-pad direction is also a button with an axis of its own, which reads positive while
    // pressed.
    EXPECT_EQ(Axis(1, 4), 1.0f);
    EXPECT_EQ(Axis(2, 1), -0.5f);
    // The trigger is pulled to 0.25, yet its axis reads 1.0: it reports held or not held, rather
    // than the amount.
    EXPECT_EQ(Axis(2, 11), 1.0f);
    EXPECT_TRUE(Held("joystick 2 button 11"));
}

// Motion and button 15 compete for axis 15. A pad with motion data uses it for gravity x, and one
// without uses it for the button.
TEST_F(GameControllerTest, APadWithMotionReportsItOnAxes15To27OverButton15sAxis)
{
    kit::GameController* moving = kit::GameControllers::Instance().Connect(true);
    kit::GameController* still = kit::GameControllers::Instance().Connect(true);
    const char* const controls[] = {"gravityx",      "gravityy",  "gravityz",  "accelerationx", "accelerationy",
                                    "accelerationz", "rotationx", "rotationy", "rotationz",     "attitudex",
                                    "attitudey",     "attitudez", "attitudew"};
    float value = 0.5f;
    // Gives the thirteen controls distinct values from 0.75 to 3.75, so a swapped pair of axes
    // would be noticed. Quarter steps are exact in a float, which allows exact comparison.
    for (const char* control : controls)
        ASSERT_TRUE(moving->SetControl(control, value += 0.25f)) << control;
    moving->SetControl("x", 1);
    still->SetControl("x", 1);
    Poll();
    // Starts the same sequence again, so axis 15 must match the first control in the list and axis
    // 27 the last.
    value = 0.5f;
    for (int32_t axis = 15; axis <= 27; ++axis)
        EXPECT_EQ(Axis(1, axis), value += 0.25f) << axis;
    EXPECT_TRUE(Held("joystick 1 button 15")); // the button itself still reads
    EXPECT_EQ(Axis(2, 15), 1.0f);              // no motion: button X's axis
    EXPECT_EQ(Axis(2, 16), 0.0f);
}
} // namespace
