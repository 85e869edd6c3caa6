#include "Runtime/renderers/SplashImageRenderer.h"

#include <gtest/gtest.h>

#include "Runtime/renderers/SplashScreenSettings.h"

namespace
{
double s_SplashNow = 0.0;
double SplashTestClock()
{
    return s_SplashNow;
}

const InstanceID kEngineLogoID = 77;

class SplashImageRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_SplashNow = 100.0;
        m_Settings.m_ShowVeltoSplashScreen = true;
        m_Settings.m_ShowVeltoSplashLogo = true;
    }

    void AddLogo(InstanceID sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo.instanceID = sprite;
        logo.duration = duration;
        m_Settings.m_SplashScreenLogos.PushBack(logo);
    }

    // Advances the clock in 0.01 s frames until the splash finishes; answers
    // the seconds it ran.
    double RunToEnd()
    {
        const double start = s_SplashNow;
        while (!m_Splash.IsFinished() && s_SplashNow - start < 100.0)
            s_SplashNow += 0.01;
        return s_SplashNow - start;
    }

    SplashScreenSettings m_Settings;
    SplashImageRenderer m_Splash;
};

TEST_F(SplashImageRendererTest, ShortLogosShowForTwoSecondsEach)
{
    AddLogo(5, 0.0f);
    AddLogo(6, 1.0f);
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    m_Splash.Begin();
    EXPECT_DOUBLE_EQ(m_Splash.GetTotalLogoTime(), 4.0);
    EXPECT_TRUE(m_Splash.HasEngineLogoStrip());
    EXPECT_DOUBLE_EQ(m_Splash.GetStepDuration(), 2.0);
    s_SplashNow += 2.05;
    m_Splash.Update();
    EXPECT_EQ(m_Splash.GetLogoIndex(), 1);
    EXPECT_EQ(m_Splash.GetState(), SplashImageRenderer::kShowingLogos);
    // Two logos of 2 s and the 0.5 s fade.
    EXPECT_NEAR(RunToEnd(), 2.0 + 0.5, 0.05);
}

TEST_F(SplashImageRendererTest, EngineLogoAloneWithoutAStrip)
{
    m_Settings.m_SplashScreenLogoStyle = 0;
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    m_Splash.Begin();
    EXPECT_FALSE(m_Splash.HasEngineLogoStrip());
    EXPECT_TRUE(m_Splash.IsShowingEngineLogo());
    EXPECT_DOUBLE_EQ(m_Splash.GetStepDuration(), 2.0);
    EXPECT_FLOAT_EQ(m_Splash.GetLogoTint().r, 34.0f / 255.0f); // style 0: dark
    EXPECT_NEAR(RunToEnd(), 2.5, 0.05);

    // A list naming the engine logo shows no strip either.
    AddLogo(kEngineLogoID, 3.0f);
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    m_Splash.Begin();
    EXPECT_FALSE(m_Splash.HasEngineLogoStrip());
    EXPECT_DOUBLE_EQ(m_Splash.GetStepDuration(), 3.0);
}

TEST_F(SplashImageRendererTest, PauseExtendsTheCurrentLogo)
{
    AddLogo(5, 2.0f);
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    m_Splash.Begin();
    s_SplashNow += 1.0;
    m_Splash.SetPaused(true);
    s_SplashNow += 3.0;
    EXPECT_FALSE(m_Splash.IsFinished()); // the clock is frozen
    m_Splash.SetPaused(false);
    s_SplashNow += 0.9;
    m_Splash.Update();
    EXPECT_EQ(m_Splash.GetState(), SplashImageRenderer::kShowingLogos);
    s_SplashNow += 0.2;
    m_Splash.Update();
    EXPECT_EQ(m_Splash.GetState(), SplashImageRenderer::kFadingOut);
}

TEST_F(SplashImageRendererTest, DisabledSplashIsFinishedAtOnceAndFadeCanBeForced)
{
    m_Settings.m_ShowVeltoSplashScreen = false;
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    EXPECT_TRUE(m_Splash.IsFinished());

    m_Settings.m_ShowVeltoSplashScreen = true;
    AddLogo(5, 10.0f);
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    EXPECT_FALSE(m_Splash.IsFinished()); // not started: begins on the first update
    EXPECT_FALSE(m_Splash.IsFadingOrDone());
    m_Splash.BeginFadeOut();
    EXPECT_TRUE(m_Splash.IsFadingOrDone());
    s_SplashNow += 0.6;
    EXPECT_TRUE(m_Splash.IsFinished());
}

TEST_F(SplashImageRendererTest, BackgroundColourMovesAwayFromTheLogo)
{
    m_Settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
    m_Settings.m_SplashScreenOverlayOpacity = 1.0f;
    m_Settings.m_SplashScreenLogoStyle = 1;
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    const float k = 1.0f - 0.5f / 0.9f;
    const ColorRGBAf dark = m_Splash.GetBackgroundColor(false);
    EXPECT_NEAR(dark.r, 0.9f * (1.0f - k), 1e-6f);
    EXPECT_NEAR(dark.a, 1.0f, 1e-6f);
    EXPECT_EQ(m_Splash.GetBackgroundColor(true), ColorRGBAf(1, 1, 1, 1));

    m_Settings.m_SplashScreenLogoStyle = 0;
    m_Settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.5f);
    const float k2 = 1.0f - 0.5f / 0.8f;
    const ColorRGBAf light = m_Splash.GetBackgroundColor(false);
    EXPECT_NEAR(light.r, k2 + 0.2f * (1.0f - k2), 1e-6f);
    EXPECT_NEAR(light.a, k2 + 0.5f * (1.0f - k2), 1e-6f);
}

TEST_F(SplashImageRendererTest, LogosFadeOverTheirEndsAndKeepTheirAspect)
{
    const Rectf wide(10.0f, 20.0f, 200.0f, 100.0f);
    SplashLogoPlacement placement;
    // Nothing at the very start and end, half at 0.4 s, full from 0.8 s.
    EXPECT_FALSE(PlaceSplashLogo(wide, false, 0.0f, 1.0f, 1.0f, 5.0, 5.0, 7.0, placement));
    EXPECT_FALSE(PlaceSplashLogo(wide, false, 0.0f, 1.0f, 1.0f, 7.0, 5.0, 7.0, placement));
    ASSERT_TRUE(PlaceSplashLogo(wide, false, 0.0f, 1.0f, 1.0f, 5.4, 5.0, 7.0, placement));
    EXPECT_NEAR(placement.alpha, 0.5f, 1e-6f);
    ASSERT_TRUE(PlaceSplashLogo(wide, false, 0.0f, 1.0f, 0.8f, 6.0, 5.0, 7.0, placement));
    EXPECT_FLOAT_EQ(placement.alpha, 1.0f);
    // A square logo in a wide area: a centred square of the scaled height.
    EXPECT_FLOAT_EQ(placement.rect.width, 80.0f);
    EXPECT_FLOAT_EQ(placement.rect.height, 80.0f);
    EXPECT_FLOAT_EQ(placement.rect.x + placement.rect.width / 2, 110.0f);
    EXPECT_FLOAT_EQ(placement.rect.y + placement.rect.height / 2, 70.0f);
    // A wide logo in a tall area is limited by the width.
    ASSERT_TRUE(PlaceSplashLogo(Rectf(0, 0, 100, 300), false, 0.0f, 4.0f, 1.0f, 6.0, 5.0, 7.0, placement));
    EXPECT_FLOAT_EQ(placement.rect.width, 100.0f);
    EXPECT_FLOAT_EQ(placement.rect.height, 25.0f);
    EXPECT_FLOAT_EQ(placement.rect.y, 137.5f);
    // Zoomed: 1 s before the end at speed 0.6 the size is 1 / (0.03 + 1).
    ASSERT_TRUE(PlaceSplashLogo(Rectf(0, 0, 100, 100), true, 0.6f, 1.0f, 1.0f, 6.0, 5.0, 7.0, placement));
    EXPECT_NEAR(placement.rect.width, 100.0f / 1.03f, 1e-4f);
}

TEST_F(SplashImageRendererTest, BackgroundImagesFillTheScreenAndPortraitNeedsBoth)
{
    m_Settings.m_SplashScreenBackgroundLandscapeAspect = 2.0f;
    m_Settings.m_SplashScreenBackgroundPortraitAspect = 0.5f;
    m_Settings.m_SplashScreenBackgroundLandscapeUvs = Rectf(0, 0, 1, 1);
    m_Settings.m_SplashScreenBackgroundPortraitUvs = Rectf(0.5f, 0, 0.5f, 1);
    m_Splash.Configure(&m_Settings, kEngineLogoID, 2.0f, &SplashTestClock);
    InstanceID image = 99;
    Rectf uvs;
    m_Settings.m_SplashScreenBackgroundPortrait.instanceID = 31;
    EXPECT_FALSE(m_Splash.SelectBackgroundImage(100, 200, image, uvs)); // no landscape image: none at all
    EXPECT_EQ(image, 0);

    m_Settings.m_SplashScreenBackgroundLandscape.instanceID = 30;
    ASSERT_TRUE(m_Splash.SelectBackgroundImage(100, 200, image, uvs));
    EXPECT_EQ(image, 31);
    // 100 x 200 is exactly the portrait image's shape: nothing is cropped.
    EXPECT_EQ(uvs, Rectf(0.5f, 0, 0.5f, 1));
    ASSERT_TRUE(m_Splash.SelectBackgroundImage(200, 200, image, uvs));
    EXPECT_EQ(image, 30); // a square screen is not taller than wide
    // The 2:1 image on a square screen keeps the middle half of its width.
    EXPECT_EQ(uvs, Rectf(0.25f, 0, 0.5f, 1));
    m_Settings.m_SplashScreenBackgroundPortrait.instanceID = 0;
    ASSERT_TRUE(m_Splash.SelectBackgroundImage(100, 200, image, uvs));
    EXPECT_EQ(image, 30);

    // A screen wider than the image keeps the middle of its height.
    EXPECT_EQ(CropSplashBackgroundUVs(Rectf(0, 0, 1, 1), 2.0f, 400, 100), Rectf(0, 0.25f, 1, 0.5f));
}
} // namespace
