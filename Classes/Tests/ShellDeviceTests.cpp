/*
 * Checks the shell's device-facing parts: orientation codes, launch-image names, per-model device
 * settings, and the routing of app, render and view-controller events. The first three tests call
 * free functions directly; the rest drive a hosted app through the ShellTest fixture and step
 * display periods by hand. The small listener and delegate types state through RespondsTo which
 * selectors they take and record what reaches them. The current device and the default
 * notification center are shared by the whole process, so the device is put back after use and
 * listeners are unregistered before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/Velto/DeviceSettings.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/NotificationCenter.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellInterface.h"

TEST(OrientationSupportTests, QuarterTurnsMapCodes)
{
    // From code 1, a turn of +90 degrees gives 3 and -90 gives 4; a half turn takes 3 to 4.
    EXPECT_EQ(OrientationAfterTransform(1, kit::AffineTransform::Rotation(M_PI_2)), 3);
    EXPECT_EQ(OrientationAfterTransform(1, kit::AffineTransform::Rotation(-M_PI_2)), 4);
    EXPECT_EQ(OrientationAfterTransform(3, kit::AffineTransform::Rotation(M_PI)), 4);
    EXPECT_EQ(OrientationAfterTransform(2, kit::AffineTransform()), 2);
    // Code 7 comes back unchanged and the turn is logged in whole degrees, pi/2 as 90. Capture has
    // to start before the call for the text to be compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrientationAfterTransform(7, kit::AffineTransform::Rotation(M_PI_2)), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: 90\n");
    // The two functions must agree on the direction of rotation: the transform built from 1 to 3
    // has to lead from 1 to 3 again.
    EXPECT_EQ(OrientationAfterTransform(1, TransformBetweenOrientations(1, 3)), 3);
    // 0.5 radians is about 28.6 degrees, not a quarter turn, and stops at an assertion. The death
    // test runs the call in a child process, so this one goes on.
    EXPECT_DEATH(OrientationAfterTransform(1, kit::AffineTransform::Rotation(0.5)), "rotDeg == 0");
}

TEST(SplashScreenTests, LaunchImageFileNames)
{
    LaunchImageQuery phone;
    phone.screenPoints = 667;
    phone.screenScale = 3;
    // Scale 3 still yields "@2x", the same file as scale 2 below.
    EXPECT_EQ(LaunchImageFileName(phone), "LaunchImage-800-667h@2x");
    phone.screenScale = 2;
    EXPECT_EQ(LaunchImageFileName(phone), "LaunchImage-800-667h@2x");
    phone.screenPoints = 568;
    // The number before the height follows the height: 568 points give 700, where 667 gave 800.
    EXPECT_EQ(LaunchImageFileName(phone), "LaunchImage-700-568h@2x");
    LaunchImageQuery pad;
    pad.idiom = 1;
    pad.screenPoints = 1024;
    pad.screenScale = 2;
    pad.rotatingSplash = true;
    pad.orientation = 3;
    // A pad's name carries the direction in place of the height, so the 1024 points do not appear.
    EXPECT_EQ(LaunchImageFileName(pad), "LaunchImage-700-Landscape@2x~ipad");
    pad.screenScale = 3; // capped at 2 on a pad
    pad.orientation = 1;
    pad.portraitSupported = false;
    // Orientation 1 alone would not ask for landscape; unsupported portrait forces it.
    EXPECT_EQ(LaunchImageFileName(pad), "LaunchImage-700-Landscape@2x~ipad");
}

TEST(DeviceSettingsTests, GenerationAndDensityByModel)
{
    struct Case
    {
        const char* model;
        int32_t generation;
        float dpi;
        bool pro;
    };
    // iPad6,8 and iPad6,5 differ in generation and in the pro flag, so the part after the comma
    // matters. iPad6,5 and iPad5,0 share generation 10002 and still have density 264.
    const Case cases[] = {{"iPhone5,3", 17, 326, false},  {"iPhone5,2", 13, 326, false},  {"iPad6,8", 27, 264, true},
                          {"iPad6,5", 10002, 264, false}, {"iPad5,0", 10002, 264, false}, {"iPhone7,2", 21, 326, false},
                          {"iPhone9,4", 32, 401, false},  {"iPod4,1", 9, 326, false}};
    const kit::DeviceProfile saved = kit::CurrentDevice();
    for (const Case& c : cases)
    {
        kit::DeviceProfile device;
        device.model = c.model;
        kit::SetCurrentDevice(device);
        // Without the reset, a row could be compared with values cached for the previous model.
        ResetDeviceSettingsCache();
        EXPECT_EQ(GetDeviceGeneration(), c.generation) << c.model;
        EXPECT_EQ(GetScreenDPI(), c.dpi) << c.model;
        EXPECT_EQ(IsIPadProDevice(), c.pro) << c.model;
    }
    // An unknown model gives 0, which is asked again; its density 0 is kept.
    kit::DeviceProfile unknown;
    unknown.model = "Pixel9";
    kit::SetCurrentDevice(unknown);
    ResetDeviceSettingsCache();
    EXPECT_EQ(GetDeviceGeneration(), 0);
    EXPECT_EQ(GetScreenDPI(), 0.0f);
    // The lookup takes its model as an argument, so it gives 17 while the current device is still
    // the unknown one, and it leaves the kept density at 0.
    EXPECT_EQ(DeviceGenerationForModel("iPhone5,3"), 17);
    EXPECT_EQ(GetScreenDPI(), 0.0f);
    kit::SetCurrentDevice(saved);
    // Drops the unknown model's cached density, which later callers would otherwise still get for
    // the restored device.
    ResetDeviceSettingsCache();
    EXPECT_STREQ(GetDeviceModelIdentifier(), saved.model.c_str());
    EXPECT_EQ(GetVendorIdentifier(), nullptr);
    EXPECT_EQ(GetAdvertisingIdentifier(), nullptr);
}

namespace
{
struct OpenUrlListener : ShellListener
{
    std::vector<std::string> received;
    bool RespondsTo(std::string_view selector) const override
    {
        return selector == "onOpenURL:" || selector == "didBecomeActive:";
    }
    void Receive(std::string_view selector, const kit::Notification& n) override
    {
        // A notification without a "url" entry is recorded with nothing after the space; calling
        // at() on the missing key would throw.
        received.push_back(std::string(selector) + " " + (n.userInfo.count("url") ? n.userInfo.at("url") : ""));
    }
};

struct FrameOnlyDelegate : RenderPluginDelegate
{
    int frames = 0;
    bool RespondsTo(std::string_view selector) const override { return selector == "onFrameResolved"; }
    void OnFrameResolved() override { ++frames; }
    // RespondsTo does not list this callback, so a wrongly forwarded call shows up as a jump of
    // 1000 in the frame count.
    void OnAfterMainDisplaySurfaceRecreate() override { frames += 1000; }
};
} // namespace

TEST_F(ShellTest, ListenerAnsweringOnlyOpenUrlObservesOnlyItAndItsLifeCycleSelectors)
{
    MakeHost();
    OpenUrlListener listener;
    RegisterAppDelegateListener(&listener);
    // Registration observes just the names whose selectors the listener answers, here two.
    EXPECT_EQ(kit::NotificationCenter::Default().ObservedNames(&listener),
              (std::vector<std::string>{kit::kApplicationDidBecomeActiveNotification, "kVeltoOnOpenURL"}));
    m_Host->App().OpenURL("velto://level/3", nullptr, nullptr);
    EXPECT_EQ(listener.received, std::vector<std::string>{"onOpenURL: velto://level/3"});
    // The center outlives this local listener, so it must let go of it before the test returns.
    kit::NotificationCenter::Default().RemoveObserver(&listener);
}

TEST_F(ShellTest, ArrayDelegateForwardsOnlyWhatEachElementAnswers)
{
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    auto element = std::make_shared<FrameOnlyDelegate>();
    array->SetDelegateArray({element});
    MakeHost();
    // Set before launch, so that the delegate is in place when the main display surface is made.
    Controller().SetRenderDelegate(array);
    Launch();
    EXPECT_NE(array->MainDisplaySurface(), nullptr);
    // The element does not answer the surface callback, so the array keeps the surface to itself.
    EXPECT_EQ(element->MainDisplaySurface(), nullptr);
    EXPECT_EQ(element->frames, 1); // the one presented start frame
    m_Host->AdvancePeriods(2);
    // Two periods bring one more resolved frame, from 1 to 2.
    EXPECT_EQ(element->frames, 2);
    EXPECT_EQ(kit::NotificationCenter::Default().ObservedNames(array.get()).size(), 5u);
    kit::NotificationCenter::Default().RemoveObserver(array.get());
}

TEST_F(ShellTest, NotificationEventsPostTheirNamesAndOpenUrlKeepsOnlyGivenArguments)
{
    MakeHost();
    std::vector<kit::Notification> posted;
    int observer = 0;
    for (const char* name : {"kVeltoDidReceiveRemoteNotification", "kVeltoOnOpenURL"})
        kit::NotificationCenter::Default().AddObserver(&observer, name,
                                                       [&](const kit::Notification& n) { posted.push_back(n); });
    std::vector<int> results;
    PropertyListValue hi;
    ASSERT_TRUE(ParsePropertyList("<plist><dict><key>aps</key><dict><key>alert</key><string>hi</string></dict>"
                                  "</dict></plist>",
                                  hi));
    Controller().DidReceiveRemoteNotification(hi, [&](int result) { results.push_back(result); });
    Controller().DidReceiveRemoteNotification(hi, nullptr);
    // Two calls leave one result: the first handler gets 1, and the null handler is skipped.
    EXPECT_EQ(results, std::vector<int>{1});
    const std::string annotation = "note";
    m_Host->App().OpenURL("velto://x", nullptr, &annotation);
    // Two remote notifications and one URL; the assertion also guards the indexing below.
    ASSERT_EQ(posted.size(), 3u);
    // The payload points at the caller's own value, so it is valid only while that value lives.
    EXPECT_EQ(posted[0].payload, &hi);
    EXPECT_EQ(posted[0].object, &Controller());
    // The null second argument of OpenURL leaves no key behind.
    EXPECT_EQ(posted[2].userInfo, (std::map<std::string, std::string>{{"url", "velto://x"}, {"annotation", "note"}}));
}

namespace
{
struct AppearListener : ShellListener
{
    int appeared = 0;
    bool RespondsTo(std::string_view selector) const override { return selector == "viewWillAppear:"; }
    void Receive(std::string_view, const kit::Notification&) override { ++appeared; }
};
} // namespace

TEST_F(ShellTest, OrientationRequestSwitchesTheFixedRootControllerAndNotifiesListeners)
{
    Launch();
    AppearListener listener;
    RegisterViewControllerListener(&listener);
    EXPECT_EQ(kit::NotificationCenter::Default().ObservedNames(&listener),
              std::vector<std::string>{"kVeltoViewWillAppear"});
    kit::ViewController* before = Controller().RootViewController();
    const int32_t current = Controller().InterfaceOrientation();
    // A request for the current orientation changes nothing and is cleared.
    RequestOrientation(current);
    m_Host->AdvancePeriods(2);
    EXPECT_EQ(Controller().RootViewController(), before);
    EXPECT_FALSE(IsOrientationChangePending());
    EXPECT_EQ(listener.appeared, 0);
    // Differs from the current code whatever that is: 4 gives 3, and 1, 2 or 3 gives 4.
    const int32_t wanted = current == 4 ? 3 : 4;
    RequestOrientation(wanted);
    m_Host->AdvancePeriods(2);
    EXPECT_EQ(Controller().InterfaceOrientation(), wanted);
    EXPECT_NE(Controller().RootViewController(), before);
    // The controller is replaced but the root view is kept and handed to the new one.
    EXPECT_EQ(Controller().RootViewController()->GetView(), Controller().RootView());
    EXPECT_EQ(m_Host->App().StatusBarOrientation(), wanted);
    // Exactly one appearance, from the real change; the earlier request for the current
    // orientation added none.
    EXPECT_EQ(listener.appeared, 1);
    UnregisterViewControllerListener(&listener);
    EXPECT_TRUE(kit::NotificationCenter::Default().ObservedNames(&listener).empty());
}

namespace
{
// Notes each root-controller change it is told of: "new old" as the window
// shows them at that moment.
class TransitionRecordingController : public VeltoAppController
{
public:
    void WillTransitionToViewController(kit::ViewController* to, kit::ViewController* from) override
    {
        // The window's root is read during the call, which is what lets the test tell whether the
        // swap has already happened.
        transitions.push_back({to, from, GetWindow()->RootViewController()});
    }
    struct Transition
    {
        kit::ViewController* to;
        kit::ViewController* from;
        kit::ViewController* windowRoot;
    };
    std::vector<Transition> transitions;
};
} // namespace

TEST_F(ShellTest, AnOrientationChangeTellsTheControllerBeforeTheRootChanges)
{
    auto owned = std::make_unique<TransitionRecordingController>();
    // The host takes ownership below, so a plain pointer is kept to reach the recorded
    // transitions.
    TransitionRecordingController* controller = owned.get();
    MakeHost(kit::DeviceProfile(), std::move(owned));
    Launch();
    kit::ViewController* before = controller->RootViewController();
    EXPECT_EQ(controller->TopMostController(), before);
    const int32_t wanted = controller->InterfaceOrientation() == 4 ? 3 : 4;
    RequestOrientation(wanted);
    m_Host->AdvancePeriods(2);
    // One entry in all means that setting the first root at launch is not reported as a
    // transition.
    ASSERT_EQ(controller->transitions.size(), 1u);
    EXPECT_EQ(controller->transitions[0].from, before);
    EXPECT_EQ(controller->transitions[0].to, controller->RootViewController());
    // The window still shows the old root during the call, so the notice comes before the swap.
    EXPECT_EQ(controller->transitions[0].windowRoot, before);
    EXPECT_EQ(controller->TopMostController(), controller->RootViewController());
    EXPECT_FALSE(controller->GetWindow()->IsHidden());
}
