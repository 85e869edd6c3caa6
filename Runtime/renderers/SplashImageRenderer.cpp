#include "Runtime/renderers/SplashImageRenderer.h"

#include <algorithm>

#include "Runtime/services/SplashScreenSettings.h"

namespace
{
const ColorRGBAf kSplashLight(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kSplashDark(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
const double kSplashMinimumLogoTime = 2.0;
const double kSplashFadeTime = 0.5;
} // namespace

void SplashImageRenderer::Configure(const SplashScreenSettings* settings, InstanceID engineLogo,
    float engineLogoAspect, ElapsedRealtimeClock clock)
{
    *this = SplashImageRenderer();
    m_Settings = settings;
    m_EngineLogo = engineLogo;
    m_EngineLogoAspect = engineLogoAspect;
    m_Clock = clock != nullptr ? clock : &ElapsedRealtime;
}

bool SplashImageRenderer::IsEnabled() const
{
    return m_Settings != nullptr && m_Settings->m_ShowVeltoSplashScreen;
}

void SplashImageRenderer::Begin()
{
    m_State = kShowingLogos;
    m_StepStart = m_SplashStart = m_Clock();
    if (m_Settings == nullptr)
        return;
    switch (m_Settings->m_SplashScreenAnimation)
    {
    case 1:
        m_BackgroundZoomSpeed = 0.2f;
        m_LogoZoomSpeed = 0.6f;
        break;
    case 2:
        m_BackgroundZoomSpeed = m_Settings->m_SplashScreenBackgroundAnimationZoom;
        m_LogoZoomSpeed = m_Settings->m_SplashScreenLogoAnimationZoom;
        break;
    default:
        m_BackgroundZoomSpeed = m_LogoZoomSpeed = 0.0f;
        break;
    }
    if (m_EngineLogo == 0)
        return; // without the engine logo nothing is shown
    m_TotalLogoTime = 0.0;
    bool listHasEngineLogo = false;
    for (const SplashScreenLogo& entry : m_Settings->m_SplashScreenLogos)
    {
        m_TotalLogoTime += std::max(double(entry.duration), kSplashMinimumLogoTime);
        listHasEngineLogo |= entry.logo.instanceID == m_EngineLogo;
    }
    m_TotalLogoTime = std::max(m_TotalLogoTime, kSplashMinimumLogoTime);
    m_EngineLogoStrip = m_Settings->m_ShowVeltoSplashLogo && !listHasEngineLogo;
    m_LogoIndex = 0;
    if (!SelectSplashLogo(0) && m_Settings->m_ShowVeltoSplashLogo)
    {
        m_EngineLogoStrip = false;
        SelectEngineSplashLogo(nullptr);
    }
}

bool SplashImageRenderer::SelectSplashLogo(int32_t index)
{
    m_ShowingEngineLogo = false;
    if (m_Settings == nullptr || index < 0 || size_t(index) >= m_Settings->m_SplashScreenLogos.size())
    {
        m_HasLogo = false;
        return false;
    }
    const SplashScreenLogo& entry = m_Settings->m_SplashScreenLogos[size_t(index)];
    if (entry.logo.instanceID != 0 && entry.logo.instanceID == m_EngineLogo)
    {
        SelectEngineSplashLogo(&entry);
        return true;
    }
    // Project logos are sprites, which this build cannot resolve yet: the
    // entry keeps its time but has nothing to draw.
    m_HasLogo = false;
    m_LogoTint = kSplashLight;
    m_StepDuration = std::max(double(entry.duration), kSplashMinimumLogoTime);
    return true;
}

void SplashImageRenderer::SelectEngineSplashLogo(const SplashScreenLogo* entry)
{
    m_StepDuration = std::max(entry != nullptr ? double(entry->duration) : 0.0, kSplashMinimumLogoTime);
    m_LogoAspect = m_EngineLogoAspect;
    m_HasLogo = m_EngineLogo != 0;
    m_ShowingEngineLogo = true;
    m_LogoTint = m_Settings != nullptr && m_Settings->m_SplashScreenLogoStyle != 0 ? kSplashLight : kSplashDark;
}

void SplashImageRenderer::Update()
{
    if (m_Paused || m_State == kFinished)
        return;
    if (m_State == kNotStarted)
        Begin();
    const double now = m_Clock();
    if (now - m_StepStart < m_StepDuration)
        return;
    if (m_State == kShowingLogos)
    {
        ++m_LogoIndex;
        if (!SelectSplashLogo(m_LogoIndex))
        {
            m_State = kFadingOut;
            m_StepDuration = kSplashFadeTime;
        }
    }
    else if (m_State == kFadingOut)
    {
        m_State = kFinished;
    }
    m_StepStart = now;
}

bool SplashImageRenderer::IsFinished()
{
    if (m_State == kNotStarted)
        return !IsEnabled();
    Update();
    return m_State == kFinished;
}

void SplashImageRenderer::BeginFadeOut()
{
    m_State = kFadingOut;
    m_StepDuration = kSplashFadeTime;
    m_StepStart = m_Clock();
}

void SplashImageRenderer::SetPaused(bool paused)
{
    if (paused == m_Paused)
        return;
    if (paused)
    {
        m_PauseTime = m_Clock();
    }
    else
    {
        // The paused interval does not count towards the current step.
        m_StepStart += m_Clock() - m_PauseTime;
    }
    m_Paused = paused;
}

ColorRGBAf SplashImageRenderer::GetBackgroundColor(bool hasImage) const
{
    if (hasImage || m_Settings == nullptr)
        return kSplashLight;
    ColorRGBAf c = m_Settings->m_SplashScreenBackgroundColor;
    const float o = m_Settings->GetOverlayOpacity();
    if (!(o > 0.0f))
        return c;
    if (m_Settings->m_SplashScreenLogoStyle == 1)
    {
        const float m = std::max(std::max(c.r, c.g), c.b);
        if (m > 0.5f)
        {
            // Darkened, so that a light logo stands out.
            const float k = (1.0f - 0.5f / m) * o;
            return ColorRGBAf(c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), k + c.a * (1.0f - k));
        }
        return c;
    }
    const float m = std::min(std::min(c.r, c.g), c.b);
    if (m < 0.5f)
    {
        // Brightened towards white, alpha included.
        const float k = (1.0f - 0.5f / (1.0f - m)) * o;
        return ColorRGBAf(k + c.r * (1.0f - k), k + c.g * (1.0f - k), k + c.b * (1.0f - k), k + c.a * (1.0f - k));
    }
    return c;
}

SplashImageRenderer& GetSplashImageRenderer()
{
    static SplashImageRenderer s_Splash;
    return s_Splash;
}
