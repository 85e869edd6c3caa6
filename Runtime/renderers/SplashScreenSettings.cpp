/*
 * Gives the splash-screen record its defaults. The constructor only sets up the logo list under
 * its memory label and leaves the other values to Reset, so a new record and a reset one hold the
 * same settings.
 */
#include "Runtime/renderers/SplashScreenSettings.h"

#include "Runtime/memory/MemoryLabels.h"

namespace
{
// The default clear colour, 34, 44, 54 out of 255, computed once.
const ColorRGBAf& SplashDefaultBackgroundColor()
{
    // Built on the first call, so it does not depend on the order in which other files' statics
    // are set up.
    static const ColorRGBAf s_Color(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    return s_Color;
}
} // namespace

SplashScreenSettings::SplashScreenSettings()
    : m_SplashScreenLogos(kMemDynamicArray)
{
    // The bools, numbers and style fields have no initialisers in the class, so this call is what
    // gives them defined values.
    Reset();
}

void SplashScreenSettings::Reset()
{
    m_ShowVeltoSplashScreen = true;
    m_ShowVeltoSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.FreeStorage();
    m_SplashScreenBackgroundLandscape = Texture2DReference();
    m_SplashScreenBackgroundPortrait = Texture2DReference();
    m_SplashScreenBackgroundColor = SplashDefaultBackgroundColor();
    m_VirtualRealitySplashScreen = Texture2DReference();
}
