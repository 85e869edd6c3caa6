#include "Runtime/player/PlayerSplashHooks.h"

#include "Runtime/graphics/Texture2D.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/renderers/SplashImageRenderer.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/services/PlayerSettings.h"

namespace
{
constexpr const char* kEngineLogoName = "VeltoSplash-cube.png";
bool s_SplashConfigured = false;

// The engine's real time (the time manager's clock, which sample runs may
// fake); the process clock only while there is no time manager. The time
// manager restarts its real time when the first scene loads and runs may
// swap its source: a step back is carried over, so the splash's clock never
// goes backwards and the splash does not stall.
double s_SplashClockLastRaw = 0.0;
double s_SplashClockCarry = 0.0;
double SplashEngineClock()
{
    const TimeManager* time = TimeManagerInstance();
    const double raw = time != nullptr ? time->RealtimeSinceStartup() : ElapsedRealtime();
    if (raw < s_SplashClockLastRaw)
        s_SplashClockCarry += s_SplashClockLastRaw - raw;
    s_SplashClockLastRaw = raw;
    return raw + s_SplashClockCarry;
}

// Reads the settings and the engine logo once. The logo may be missing from
// the built-in resources: the splash then shows no logo at all.
SplashImageRenderer& ConfiguredSplash()
{
    SplashImageRenderer& splash = GetSplashImageRenderer();
    if (s_SplashConfigured)
        return splash;
    PlayerSettings* settings = PlayerSettingsInstanceIfExists();
    if (settings == nullptr)
        return splash;
    s_SplashConfigured = true;
    // The engine logo is the built-in sprite: the project's logo list names
    // it by the sprite's ID, and it is drawn from the sprite's texture
    // rectangle with the sprite rectangle's aspect.
    InstanceID logoID = 0;
    InstanceID textureID = 0;
    float logoAspect = 1.0f;
    Rectf logoUVs(0.0f, 0.0f, 1.0f, 1.0f);
    if (BuiltinResourceTable* table = BuiltinResourceTableInstance())
    {
        const InstanceID id = table->GetResourceInstanceID(Sprite::GetClassInfoStatic(), kEngineLogoName);
        const auto* logo = id != 0 ? ObjectCast<Sprite>(ResolveInstanceID(id)) : nullptr;
        const Texture2D* texture = logo != nullptr ? logo->GetRenderData().ResolveTexture() : nullptr;
        if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
        {
            logoID = id;
            textureID = texture->GetInstanceID();
            const float w = float(texture->GetDataWidth());
            const float h = float(texture->GetDataHeight());
            const Rectf& r = logo->GetRenderData().textureRect;
            logoUVs = Rectf(r.x / w, r.y / h, r.width / w, r.height / h);
            logoAspect = logo->m_Rect.height > 0.0f ? logo->m_Rect.width / logo->m_Rect.height : 1.0f;
        }
    }
    splash.Configure(&settings->GetSplashScreenSettings(), logoID, logoAspect, &SplashEngineClock);
    splash.SetEngineLogoImage(textureID, logoUVs);
    return splash;
}

bool SplashEnabledForShell()
{
    return ConfiguredSplash().IsEnabled();
}
bool SplashFinishedForShell()
{
    return ConfiguredSplash().IsFinished();
}
void StartSplashForShell()
{
    ConfiguredSplash().Begin();
}
bool SplashPassedFirstPhaseForShell()
{
    return ConfiguredSplash().IsFadingOrDone();
}
// The fade always takes the splash's own 0.5 s.
void StartSplashFadeOutForShell(float /*seconds*/)
{
    ConfiguredSplash().BeginFadeOut();
}
void FreezeSplashTimerForShell(bool frozen)
{
    ConfiguredSplash().SetPaused(frozen);
}
// The shell's engine splash ("EngineSplash" owner service).
class EngineSplashService final : public IEngineSplashService
{
public:
    bool IsEnabled() override { return SplashEnabledForShell(); }
    bool IsFinished() override { return SplashFinishedForShell(); }
    void Start() override { StartSplashForShell(); }
    bool PassedFirstPhase() override { return SplashPassedFirstPhaseForShell(); }
    void StartFadeOut(float seconds) override { StartSplashFadeOutForShell(seconds); }
    void FreezeTimer(bool frozen) override { FreezeSplashTimerForShell(frozen); }
};
EngineSplashService s_EngineSplashService;
} // namespace

void RenderSplashFrame()
{
    if (s_SplashConfigured)
        GetSplashImageRenderer().RenderFrame();
}

void InstallSplashHooks()
{
    // A splash a test installed first stays.
    if (!EngineSplashServiceSlot().IsPresent())
        EngineSplashServiceSlot().Register(&s_EngineSplashService);
}
