/*
 * Runs the shell against a scripted host and checks what ends up on screen: the splash, the view
 * and its surfaces, the web page and the root controllers. The fixture tests set their inputs
 * first (info keys, device, API list, player settings), then make or launch the host and advance
 * its loop, because launching and repainting happen in loop turns. Recorder() stands on the
 * engine's side: it supplies settings and keeps the pause state and the calls the tests read back.
 * Sizes are in points for views and in pixels for surfaces, with a factor of 2 between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/VeltoViewController.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/View.h"
#include "Platform/kit/web/WebViewController.h"
#include "Runtime/platform/ShellInterface.h"

TEST_F(ShellTest, SplashShowsFromLaunchUntilTheGameUIWithTheIndicatorStyleFromInfo)
{
    // The value is 0 on purpose: an indicator still appears, so the presence of the key decides,
    // not a non-zero value.
    kit::Bundle::Main().Set("Velto_LoadingActivityIndicatorStyle", int64_t{0});
    MakeHost();
    m_Host->Loop().Post([this] { m_Host->App().Launch({}); });
    // One turn runs the posted launch and nothing of the activation, so the splash can be seen
    // before the game UI replaces it.
    m_Host->RunTurns(1);
    EXPECT_TRUE(IsSplashScreenShown());
    EXPECT_TRUE(IsActivityIndicatorShown());
    m_Host->Activate();
    m_Host->RunTurns(2);
    EXPECT_TRUE(ShellFlags().appReady);
    EXPECT_FALSE(IsSplashScreenShown());
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(ShellTest, NoIndicatorWithoutTheInfoKey)
{
    MakeHost();
    m_Host->Loop().Post([this] { m_Host->App().Launch({}); });
    m_Host->RunTurns(1);
    EXPECT_TRUE(IsSplashScreenShown());
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(ShellTest, AMoveDoesNotAskForANewSurfaceButAResizeDoes)
{
    MakeHost();
    m_Host->Loop().Post([this] { m_Host->App().Launch({}); });
    m_Host->RunTurns(1);
    VeltoView* view = Controller().GetVeltoView();
    ASSERT_NE(view, nullptr);
    // Only the origin changes here. Width and height are passed back as they were, so the existing
    // surface still fits.
    view->SetFrame({10, 10, view->Frame().width, view->Frame().height});
    EXPECT_FALSE(view->NeedsRecreate());
    view->SetFrame({0, 0, 375, 667});
    EXPECT_TRUE(view->NeedsRecreate());
    // No graphics device yet: recreating only clears the request.
    view->RecreateGLESSurface();
    EXPECT_FALSE(view->NeedsRecreate());
    EXPECT_EQ(DisplayManager::Instance().MainDisplay()->Surface(), nullptr);
}

TEST_F(ShellTest, ARotatedViewIsRecreatedAtItsNewSizeOnTheNextRepaint)
{
    Recorder().apiList = {11};
    Launch();
    VeltoView* view = Controller().GetVeltoView();
    view->SetFrame({0, 0, 375, 667});
    // SetFrame only marks the view. The surface is rebuilt during a repaint, so the loop has to
    // advance before the sizes are read.
    m_Host->AdvancePeriods(2);
    const VeltoDisplaySurfaceBase* surface = DisplayManager::Instance().MainDisplay()->Surface();
    // 375 x 667 points at a scale of 2 make 750 x 1334 pixels.
    EXPECT_EQ(surface->systemWidth, 750u);
    EXPECT_EQ(surface->systemHeight, 1334u);
    // The layer's storage must have been reallocated too, not just the size noted in the surface
    // record.
    EXPECT_EQ(DisplayManager::Instance().MainDisplay()->SurfaceGLES()->layer->StorageHeight(), 1334);
    EXPECT_FALSE(view->NeedsRecreate());
}

TEST_F(ShellTest, ARequestedRenderingResolutionIsServedByTheNextPresent)
{
    Recorder().apiList = {11};
    Launch();
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    main->RequestRenderingResolution({800, 450});
    // The request alone changes nothing: the target keeps its launch width until Present picks the
    // request up.
    EXPECT_EQ(main->Surface()->targetWidth, 1334u);
    {
        ScopedGLESContext scope(main->SurfaceGLES()->context);
        main->Present();
    }
    EXPECT_EQ(main->Surface()->targetWidth, 800u);
    EXPECT_EQ(main->Surface()->targetHeight, 450u);
    // Rendering at 800 x 450 for a larger system surface needs a framebuffer of its own, and 0 is
    // never the name of a generated one.
    EXPECT_NE(main->SurfaceGLES()->targetFramebuffer, 0u);
}

TEST_F(ShellTest, BeforeVersionEightResigningMakesNoSnapshot)
{
    kit::DeviceProfile device;
    // The version has to be in the profile before MakeHost, and the host made from it is the one
    // Launch starts.
    device.systemVersion = "7.1";
    MakeHost(device);
    Launch();
    m_Host->Resign();
    m_Host->RunTurns(2);
    EXPECT_EQ(Recorder().pauseState, 2); // paused as usual
    EXPECT_EQ(Controller().SnapshotView(), nullptr);
}

// The page covers the game on the key window and pauses it; its close button
// takes the page away and resumes a paused engine, and leaves one that runs
// again meanwhile running. The load fails here (no web framework): the page
// is the error page, and closing still works.
TEST_F(ShellTest, AWebPageOverTheGamePausesItAndItsCloseButtonResumesIt)
{
    Launch();
    kit::Window* window = Controller().GetWindow();
    ASSERT_NE(window, nullptr);
    // Counted before any page is shown, so the checks below hold however many views the game
    // itself has.
    const size_t gameViews = window->Subviews().size();
    // Both passes share one host and window, so the first must leave the views and the pause state
    // as it found them for the second to start correctly.
    for (const bool resumedMeanwhile : {false, true})
    {
        SCOPED_TRACE(resumedMeanwhile ? "resumed while shown" : "paused while shown");
        kit::WebViewController* page = Controller().ShowWebPage("https://example.org/help");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Controller().WebPage(), page);
        EXPECT_EQ(Recorder().pauseState, 2);
        // The web view comes first and the close button after it, because later subviews lie on
        // top and the button must stay reachable.
        ASSERT_EQ(window->Subviews().size(), gameViews + 2);
        EXPECT_EQ(window->Subviews()[gameViews], &page->GetWebView());
        EXPECT_EQ(window->Subviews()[gameViews + 1], &page->GetCloseButton());
        EXPECT_NE(page->GetWebView().LoadedHTML().find("An error occurred:<br>"), std::string::npos);
        if (resumedMeanwhile)
            VeltoPause(0);
        const auto pauseCalls = [] { return std::count(Recorder().calls.begin(), Recorder().calls.end(), "pause 0"); };
        // Read after the optional VeltoPause(0), so that call is not mistaken for one made by the
        // close button.
        const auto resumes = pauseCalls();
        page->GetCloseButton().TouchUpInside();
        EXPECT_EQ(Recorder().pauseState, 0);
        // A running engine is not told to resume again.
        EXPECT_EQ(pauseCalls(), resumes + (resumedMeanwhile ? 0 : 1));
        EXPECT_EQ(window->Subviews().size(), gameViews);
    }
}

// No fixture is needed, as the controllers are made directly. Each mask is 1 shifted left by the
// orientation: 1 gives 2, 2 gives 4, 3 gives 8 and 4 gives 16.
TEST(ShellRootViewControllerTest, EachFixedOrientationHasItsOwnController)
{
    struct Case
    {
        int32_t orientation;
        int mask;
        // A dynamic_cast needs its class at compile time, so each row carries a captureless lambda
        // that tests for its own class.
        bool (*isExpectedClass)(const VeltoViewControllerBase&);
    };
    const Case cases[] = {
        {1, 2,
         [](const VeltoViewControllerBase& c)
         { return dynamic_cast<const VeltoPortraitOnlyViewController*>(&c) != nullptr; }},
        {2, 4,
         [](const VeltoViewControllerBase& c)
         { return dynamic_cast<const VeltoPortraitUpsideDownOnlyViewController*>(&c) != nullptr; }},
        {3, 8,
         [](const VeltoViewControllerBase& c)
         { return dynamic_cast<const VeltoLandscapeRightOnlyViewController*>(&c) != nullptr; }},
        {4, 16,
         [](const VeltoViewControllerBase& c)
         { return dynamic_cast<const VeltoLandscapeLeftOnlyViewController*>(&c) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<VeltoViewControllerBase> controller = NewRootViewController(c.orientation);
        ASSERT_NE(controller, nullptr) << c.orientation;
        EXPECT_TRUE(c.isExpectedClass(*controller)) << c.orientation;
        EXPECT_EQ(controller->FixedOrientation(), c.orientation);
        EXPECT_EQ(controller->SupportedInterfaceOrientations(), c.mask) << c.orientation;
    }
    // Orientation 0 is valid and gives the default controller, while values on either side of 0 to
    // 4 give null.
    const std::unique_ptr<VeltoViewControllerBase> automatic = NewRootViewController(0);
    ASSERT_NE(automatic, nullptr);
    EXPECT_NE(dynamic_cast<VeltoDefaultViewController*>(automatic.get()), nullptr);
    EXPECT_EQ(automatic->FixedOrientation(), 0);
    EXPECT_EQ(NewRootViewController(5), nullptr);
    EXPECT_EQ(NewRootViewController(-1), nullptr);
}

// The game's player settings give the screen of a device no host chose its
// size in points, so the view and its surface (at the device's scale of 2)
// follow them; a device a host chose keeps its own screen, and a size the
// surfaces cannot be made at leaves the device's.
TEST_F(ShellTest, ThePlayerSettingsSizeOnlyAScreenNoOneChose)
{
    struct Row
    {
        bool chosen;
        int32_t width, height;
        uint32_t pixelWidth, pixelHeight;
    };
    // 500 x 300 points become 1000 x 600 pixels on a screen no one chose. The chosen device, the
    // width of 5000 and the height of -1 all end at the device's own 1334 x 750.
    for (const Row& row : {Row{false, 500, 300, 1000u, 600u}, Row{true, 500, 300, 1334u, 750u},
                           Row{false, 5000, 300, 1334u, 750u}, Row{false, 500, -1, 1334u, 750u}})
    {
        SCOPED_TRACE(testing::Message() << (row.chosen ? "chosen " : "") << row.width << " x " << row.height);
        // Every row needs a fresh fixture. The test framework has already called SetUp once and
        // will call TearDown at the end, so the loop tears down first and leaves the last row set
        // up.
        TearDown();
        SetUp();
        Recorder().apiList = {11};
        Recorder().settings = {{"defaultScreenWidth", row.width}, {"defaultScreenHeight", row.height}};
        MakeHost();
        if (!row.chosen)
            kit::SetCurrentDevice(kit::CurrentDevice(), false); // as the player's own default device
        Launch();
        const VeltoDisplaySurfaceBase* surface = DisplayManager::Instance().MainDisplay()->Surface();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->systemWidth, row.pixelWidth);
        EXPECT_EQ(surface->systemHeight, row.pixelHeight);
        // The view is measured in points, so the expected pixel width is halved: 1000 gives 500.
        EXPECT_DOUBLE_EQ(Controller().GetVeltoView()->Bounds().width, row.pixelWidth / 2.0);
    }
}
