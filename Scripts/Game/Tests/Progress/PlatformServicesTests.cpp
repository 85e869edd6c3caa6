// The platform services facade over the simulated native packages.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/LocalNotifications.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/plugins/NativeServices.h"
#include "Platform/plugins/RatingPrompt.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/PlatformServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"
#include "Scripts/VeltoEngine/Texture.h"

using tovanix::PlatformServices;
using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
// Copy of the fixture's m_PersistentFolder at namespace scope, renewed by SetUp because each test
// gets a new temporary folder.
std::string s_PlatformTestFolder;

// The texture classes of this program (the capture tests use them too).
const TestClassRegistration s_PlatformTextureClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Opens in binary mode so that the PNG bytes arrive unaltered. A file that cannot be opened gives
// an empty string, which then fails in the decoder's header check rather than here.
std::string PlatformReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Leaves one line per press in Calls(), so a test can tell how often the handler ran as well as
// which title it was given.
void PlatformTestButton(Ref<System::String> title)
{
    Calls().push_back("button " + Utf8(title));
}

class PlatformServicesTest : public ProgressFixture
{
protected:
    // The base SetUp has to come first, because it creates the folder that is copied below. The
    // plug-in doubles, the region decision and Calls() are shared by the whole process, so each is
    // cleared here; otherwise a test would see the alerts, requests or region mode of the one
    // before it.
    void SetUp() override
    {
        ProgressFixture::SetUp();
        static bool s_Natives = [] { return true; }();
        (void)s_Natives;
        s_PlatformTestFolder = m_PersistentFolder;
        plugins::NativeServices::Reset();
        plugins::RatingPrompt::Reset();
        PlatformServices::ForgetRegionMode();
        Calls().clear();
    }
};

TEST_F(PlatformServicesTest, AHandlerSubscribedTwiceRunsOnce)
{
    // The reference is kept in a local because both subscriptions and the later unsubscription
    // must name the same handler object.
    Ref<PlatformServices::AlertButtonHandler> handler =
        PlatformServices::AlertButtonHandler::FromLambda([](Ref<System::String> title) { PlatformTestButton(title); });
    PlatformServices::SubscribeAlertButton(handler);
    PlatformServices::SubscribeAlertButton(handler);
    Ref<Array<System::String>> buttons = Array<System::String>::New(2);
    (*buttons)[0] = Text("Yes");
    (*buttons)[1] = Text("No");
    PlatformServices::ShowAlert(Text("Quit?"), Text("Leave the level?"), buttons);
    // An ASSERT, since the next line indexes the first alert and must not run on an empty list.
    ASSERT_EQ(1u, plugins::NativeServices::Alerts().size());
    EXPECT_EQ((std::vector<std::string>{"Yes", "No"}), plugins::NativeServices::Alerts()[0].buttons);
    plugins::NativeServices::PressAlertButton("Yes");
    EXPECT_EQ((std::vector<std::string>{"button Yes"}), Calls());
    // One unsubscription undoes both subscriptions: the second subscribe added no further entry,
    // so the press of "No" below leaves Calls() at the single "button Yes".
    PlatformServices::UnsubscribeAlertButton(handler);
    plugins::NativeServices::PressAlertButton("No");
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(PlatformServicesTest, RatingPromptGetsFixedFirstDelayAndCallersSpacing)
{
    // The ignored integer and first float differ from what the plug-in must get.
    EXPECT_FALSE(PlatformServices::AskForReviewAfterLaunches(20, Text("Rate"), Text("Enjoying it?"), Text("123"), 7,
                                                             5.0f, 168.0f));
    // The facade answered false, yet the request did reach the plug-in, exactly once. The return
    // value therefore doesn't tell whether the plug-in was called.
    ASSERT_EQ(1, plugins::RatingPrompt::RequestCount());
    const plugins::RatingPromptRequest& request = plugins::RatingPrompt::LastRequest();
    EXPECT_EQ(20, request.launchCount);
    // The 7 and the 5.0f passed above are dropped, and 48 arrives in their place. The last float
    // does get through, as a whole number of hours: 168.0f becomes 168.
    EXPECT_EQ(48, request.hoursUntilFirstPrompt);
    EXPECT_EQ(168, request.hoursBetweenPrompts);
}

TEST_F(PlatformServicesTest, MailBusyIndicatorPhotoAlbumAndRemoteNotificationsReachThePlugIn)
{
    // The last argument is the HTML switch: 1 here gives html true on the first mail, 0 on the
    // next gives false.
    PlatformServices::ShowMailComposer(Text("a@b.example"), Text("Hi"), Text("<b>x</b>"), 1);
    PlatformServices::ShowMailComposer(Text("c@d.example"), Text("Plain"), Text("y"), 0);
    const auto& mails = plugins::NativeServices::MailRequests();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, "a@b.example");
    EXPECT_EQ(mails[0].subject, "Hi");
    EXPECT_EQ(mails[0].body, "<b>x</b>");
    EXPECT_TRUE(mails[0].html);
    EXPECT_FALSE(mails[1].html);

    PlatformServices::ShowActivityView(Text("Loading"));
    EXPECT_TRUE(plugins::NativeServices::IsBusyIndicatorShown());
    EXPECT_EQ(plugins::NativeServices::BusyIndicatorLabel(), "Loading");
    PlatformServices::HideActivityView();
    EXPECT_FALSE(plugins::NativeServices::IsBusyIndicatorShown());
    // Hiding also empties the label, so "Loading" cannot reappear with a later indicator.
    EXPECT_EQ(plugins::NativeServices::BusyIndicatorLabel(), "");

    PlatformServices::SaveToPhotoAlbum(Text("shot.png"));
    EXPECT_EQ(plugins::NativeServices::PhotoAlbumRequests(), std::vector<std::string>{"shot.png"});

    // Any enabled type counts; none (off the device) is false.
    EXPECT_FALSE(PlatformServices::AreRemoteNotificationsEnabled());
    // A single non-zero value is enough for the answer to turn true; the test doesn't depend on
    // which type it stands for.
    plugins::NativeServices::SetRemoteNotificationTypes(4);
    EXPECT_TRUE(PlatformServices::AreRemoteNotificationsEnabled());
    plugins::NativeServices::Reset();
    EXPECT_FALSE(PlatformServices::AreRemoteNotificationsEnabled());
}

TEST_F(PlatformServicesTest, RegionModeIsDecidedOncePerRun)
{
    // The locale value must be set before the first region query, since that query fixes the mode.
    // Metric gives mode 2 and the factor 0.031075.
    plugins::NativeServices::SetLocaleValue("measurement-system", "metric");
    EXPECT_EQ(2, PlatformServices::GetRegionMode());
    EXPECT_FLOAT_EQ(0.031075f, PlatformServices::GetRegionFactor());
    // This change comes after the decision, so the mode stays 2 although the locale now says
    // imperial. Only once ForgetRegionMode has run does the next query read the locale again and
    // return 0.05.
    plugins::NativeServices::SetLocaleValue("measurement-system", "imperial");
    EXPECT_TRUE(PlatformServices::IsOtherRegion());
    EXPECT_EQ(2, PlatformServices::GetRegionMode());
    PlatformServices::ForgetRegionMode();
    EXPECT_FLOAT_EQ(0.05f, PlatformServices::GetRegionFactor());
}

// The reminders go to the application's scheduler: on its fake clock the one
// due now fires at once, the other one its delay later, and cancelling leaves
// nothing pending and the badge cleared.
TEST_F(PlatformServicesTest, RemindersFireOnTheSchedulersClockAndCancelLeavesNothingPending)
{
    // The notification queues belong to the process, so they are emptied before the test and again
    // at its end.
    NotificationQueues::Reset();
    // Clock and loop are declared outside the inner block so that they outlive the application,
    // whose reminders run on them.
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    struct Recorder : kit::ApplicationDelegate
    {
        // Puts each delivered reminder in the queue as well as in Calls(). Without that the queue
        // would be empty from the start, and the check after CancelNotifications would prove
        // nothing.
        void DidReceiveLocalNotification(kit::Application&, const kit::LocalNotification& notification) override
        {
            Calls().push_back("fired " + notification.alertBody.value_or("(none)"));
            NotificationQueues::QueueLocalNotification(notification);
        }
    };
    {
        kit::Application application(std::make_unique<Recorder>());
        // The clock's zero is the wall clock's second (rounded down), so a
        // reminder due now falls before 1 s on the fake clock, and one 60 s
        // from now between 60 and 61 s.
        application.LocalNotifications().SetReferenceDateAtClockZero(static_cast<double>(std::time(nullptr)) -
                                                                     kit::kReferenceDateSince1970);
        PlatformServices::ScheduleNotification(0, 0, Text("Come back"));
        PlatformServices::ScheduleNotification(60, 0, Text("Later"));
        EXPECT_EQ(application.LocalNotifications().ScheduledCount(), 2u);
        // Moving the fake clock doesn't deliver anything by itself; the loop has to run once after
        // each step for due reminders to reach the delegate.
        clock.Advance(1.0);
        loop.RunOnce(false);
        EXPECT_EQ(Calls(), std::vector<std::string>({"fired Come back"}));
        // The clock now stands at 1 + 58 = 59 s, just short of the earliest moment, 60 s, at which
        // the second reminder can be due.
        clock.Advance(58.0);
        loop.RunOnce(false);
        EXPECT_EQ(Calls().size(), 1u);
        // 59 + 3 = 62 s lies past the latest possible due time of 61 s, so the result doesn't
        // depend on the fraction of a second lost in rounding.
        clock.Advance(3.0);
        loop.RunOnce(false);
        EXPECT_EQ(Calls(), std::vector<std::string>({"fired Come back", "fired Later"}));
        EXPECT_EQ(application.LocalNotifications().ScheduledCount(), 0u);

        // The badge is set by hand so that its return to 0 can be seen to come from the
        // cancelling.
        application.LocalNotifications().SetBadgeNumber(2);
        PlatformServices::ScheduleNotification(30, 0, Text("Never"));
        PlatformServices::CancelNotifications();
        EXPECT_EQ(application.LocalNotifications().ScheduledCount(), 0u);
        EXPECT_EQ(application.LocalNotifications().GetBadgeNumber(), 0);
        EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
        // Goes well beyond the 30 s of the cancelled reminder. Calls() staying at two entries
        // shows that it was really withdrawn and not just left out of the count.
        clock.Advance(60.0);
        loop.RunOnce(false);
        EXPECT_EQ(Calls().size(), 2u);
    }
    // The loop is a local of this test, so the global pointer to it has to be cleared before the
    // function returns.
    kit::RunLoop::SetMain(nullptr);
    NotificationQueues::Reset();
}

TEST_F(PlatformServicesTest, ImageErrorsAreLoggedAndShownInOneButtonAlert)
{
    for (const char* name : {"shot.png", "../shot.png", "a/b.png", ""})
    {
        SCOPED_TRACE(name);
        // Clears the alert of the previous name; each pass then expects exactly one.
        plugins::NativeServices::Reset();
        ScopedLogCapture log;
        // The texture is null for every name, so even the acceptable "shot.png" fails. Where name
        // and texture are both bad there is still one log line and one alert, not two.
        PlatformServices::SaveTexturePng(Text(name), nullptr);
        EXPECT_EQ(1u, log.Errors().size());
        ASSERT_EQ(1u, plugins::NativeServices::Alerts().size());
        EXPECT_EQ(1u, plugins::NativeServices::Alerts()[0].buttons.size());
    }
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("LastImagePath")));
}

TEST_F(PlatformServicesTest, SaveTexturePngWritesTheTexturesPixelsAndRemembersThePath)
{
    // The remembered path is compared in canonical form, because the temporary folder may be
    // reached through a symbolic link. weakly_canonical resolves what exists of the path.
    const std::string path = std::filesystem::weakly_canonical(s_PlatformTestFolder).string() + "/pic.png";
    // Puts a file in the way, so that the save has to replace existing content and not just create
    // a new file.
    std::ofstream(path) << "an older picture";
    Ref<VeltoEngine::Texture2D> texture =
        New<VeltoEngine::Texture2D>(2, 1, static_cast<int32_t>(VeltoEngine::kTextureFormatARGB32), false);
    // Red on the left and blue on the right: swapped pixels or swapped red and blue channels would
    // both show in the comparison below. With a single row, vertical order plays no part.
    texture->SetPixel(0, 0, VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    texture->SetPixel(1, 0, VeltoEngine::Color(0.0f, 0.0f, 1.0f, 1.0f));
    ScopedLogCapture log;
    PlatformServices::SaveTexturePng(Text("pic.png"), texture);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(plugins::NativeServices::Alerts().empty());
    EXPECT_EQ(path, Utf8(SaveManager::GetPlainString(Text("LastImagePath"), Text(""))));
    // Written through a temporary beside it, which is gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const std::string png = PlatformReadFile(path);
    PngDecoder decoder;
    ASSERT_TRUE(decoder.SetMemorySourceAndReadHeader(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    // Two pixels of four bytes each fill the 8-byte buffer that Decode writes into, so the width
    // is asserted before decoding.
    ASSERT_EQ(2u, decoder.GetWidth());
    uint8_t rgba[8] = {};
    ASSERT_TRUE(decoder.Decode(rgba, 8, false, TextureFormat::RGBA32));
    const uint8_t expected[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_TRUE(std::equal(expected, expected + 8, rgba));
}

TEST_F(PlatformServicesTest, SaveTexturePngOfSomethingElseThanATextureIsAnImageError)
{
    ScopedLogCapture log;
    // The parameter accepts a string object, so the type is checked at run time. The refusal must
    // come before anything is written: neither the file nor the remembered path may exist
    // afterwards.
    PlatformServices::SaveTexturePng(Text("pic.png"), Text("not a texture"));
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].find("2D texture"));
    EXPECT_EQ(1u, plugins::NativeServices::Alerts().size());
    EXPECT_FALSE(std::filesystem::exists(s_PlatformTestFolder + "/pic.png"));
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("LastImagePath")));
}

TEST_F(PlatformServicesTest, ScreenCapturesTakePlainFileNamesOnly)
{
    // Besides names with a slash, a backslash, the bare parent folder ".." and the empty name are
    // refused too.
    for (const char* name : {"../shot.png", "a/b.png", "a\\b.png", "..", ""})
    {
        SCOPED_TRACE(name);
        plugins::NativeServices::Reset();
        ScopedLogCapture log;
        PlatformServices::CaptureScreenPng(Text(name));
        EXPECT_EQ(1u, log.Errors().size());
        ASSERT_EQ(1u, plugins::NativeServices::Alerts().size());
        EXPECT_EQ(1u, plugins::NativeServices::Alerts()[0].buttons.size());
    }
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("LastImagePath")));
    // Removes the alert left by the last refused name, so that the empty list below speaks for
    // "shot.png" alone.
    plugins::NativeServices::Reset();
    PlatformServices::CaptureScreenPng(Text("shot.png"));
    EXPECT_TRUE(plugins::NativeServices::Alerts().empty());
    EXPECT_EQ(std::filesystem::weakly_canonical(s_PlatformTestFolder).string() + "/shot.png",
              Utf8(SaveManager::GetPlainString(Text("LastImagePath"), Text(""))));
}

TEST_F(PlatformServicesTest, DeleteRememberedImageStaysInsideThePersistentFolder)
{
    PlatformServices::DeleteRememberedImage(); // nothing remembered: nothing happens
    // Lies directly in m_Folder, one level above the persistent folder, where TearDown still
    // removes it.
    const std::string outside = m_Folder + "/outside.png";
    std::ofstream(outside) << "x";
    // As text this path begins with the persistent folder, but its ".." leads out again. A plain
    // prefix comparison would let it through; the deletion has to resolve the path first.
    PlatformServices::RememberImagePath(Text(s_PlatformTestFolder + "/../outside.png"));
    ScopedLogCapture log;
    PlatformServices::DeleteRememberedImage();
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(1u, log.Errors().size());

    const std::string inside = s_PlatformTestFolder + "/shot.png";
    std::ofstream(inside) << "x";
    PlatformServices::RememberImagePath(Text(inside));
    PlatformServices::DeleteRememberedImage();
    EXPECT_FALSE(std::filesystem::exists(inside));
    PlatformServices::DeleteRememberedImage(); // already gone: silent
    // Still the one error from the outside path: neither the successful deletion nor the repeated
    // one added another.
    EXPECT_EQ(1u, log.Errors().size());
}
} // namespace
} // namespace GameTests
