#include "Platform/kit/web/WebViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
bool WebViewHasSubview(const kit::View& parent, const kit::View* child)
{
    const auto& subviews = parent.Subviews();
    return std::find(subviews.begin(), subviews.end(), child) != subviews.end();
}

// Closing takes the page off the window, hides the status bar and resumes the
// engine whether it was paused or running; the page can be shown again.
TEST(WebViewControllerTest, ClosingThePageResumesTheEngineAndShowingAgainReusesTheViews)
{
    for (const uint32_t pauseBefore : {1u, 0u})
    {
        uint32_t pause = pauseBefore;
        kit::Window window({0, 0, 320, 480}, nullptr);
        kit::WebViewController controller([&pause] { pause = 0; });
        EXPECT_EQ(controller.GetWebView().Frame().y, 16.0);
        EXPECT_EQ(controller.GetWebView().Frame().height, 432.0);
        EXPECT_EQ(controller.GetCloseButton().Frame().y, 448.0);
        EXPECT_EQ(controller.GetCloseButton().Title(), "Close");
        EXPECT_TRUE(controller.GetWebView().ScalesPageToFit());

        kit::SetStatusBarHidden(true);
        controller.Load("https://example.org/help", window);
        ASSERT_EQ(window.Subviews().size(), 2u);
        EXPECT_EQ(window.Subviews()[0], &controller.GetWebView()); // the button above the page
        EXPECT_EQ(window.Subviews()[1], &controller.GetCloseButton());
        EXPECT_FALSE(kit::IsStatusBarHidden());
        EXPECT_EQ(controller.GetWebView().RequestedUrl(), "https://example.org/help");
        EXPECT_EQ(pause, pauseBefore); // showing does not touch the engine

        controller.GetCloseButton().TouchUpInside();
        EXPECT_TRUE(window.Subviews().empty());
        EXPECT_TRUE(kit::IsStatusBarHidden());
        EXPECT_EQ(pause, 0u);

        controller.Load("https://example.org/again", window);
        EXPECT_TRUE(WebViewHasSubview(window, &controller.GetWebView()));
        EXPECT_TRUE(WebViewHasSubview(window, &controller.GetCloseButton()));
    }
}

// Without a web framework the load fails: the page becomes the error page,
// whose text is escaped so that a description cannot add markup.
TEST(WebViewControllerTest, AFailedLoadShowsTheEscapedErrorPage)
{
    kit::Window window({0, 0, 320, 480}, nullptr);
    kit::WebViewController controller(nullptr);
    controller.Load("https://example.org/", window);
    EXPECT_EQ(controller.GetWebView().LoadedHTML(),
              "<html><center><font size=+5 color='red'>An error occurred:<br>The web view is not available on this "
              "machine.</font></center></html>");
    EXPECT_EQ(kit::WebViewController::ErrorPage("<script>x('1' & \"2\")</script>"),
              "<html><center><font size=+5 color='red'>An error occurred:<br>&lt;script&gt;x(&#39;1&#39; &amp; "
              "&quot;2&quot;)&lt;/script&gt;</font></center></html>");
    controller.Close(); // no resume given: nothing to call
    EXPECT_TRUE(window.Subviews().empty());
}
} // namespace
