#pragma once
// The start-up splash's sequence: a state machine on wall-clock time that
// shows the project's logos one after another (each at least 2 s, faded in
// and out), optionally the engine logo in a strip under them, then fades the
// background out over 0.5 s. Scene loading may force the fade and pause the
// clock while the first scene loads. Main thread only.
//
// Each frame of the render phase draws it in screen space: the background
// (the settings' colour through the built-in white texture, or an image
// cropped to fill the screen), the current logo and the engine logo strip,
// as immediate-mode quads with the "Hidden/Internal-GUITexture" material.
#include <cstdint>

#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/BaseObject.h"

class SplashScreenSettings;
class Texture;
struct SplashScreenLogo;

// Where a logo lands in its area and how opaque it is; false when it is not
// drawn at all (outside its time, or fully faded).
struct SplashLogoPlacement
{
    Rectf rect;
    float alpha = 0.0f;
};
bool PlaceSplashLogo(const Rectf& area, bool zoom, float zoomSpeed, float aspect, float scale, double now, double start,
                     double end, SplashLogoPlacement& out);

// The part of a background image's UV rectangle that fills a width x height
// screen without distortion, for an image of the given width / height.
Rectf CropSplashBackgroundUVs(const Rectf& uvs, float imageAspect, float width, float height);

class SplashImageRenderer
{
public:
    enum State : int32_t
    {
        kNotStarted = 0,
        kShowingLogos = 1,
        kFadingOut = 2,
        kFinished = 3,
    };

    // settings must outlive the splash. engineLogo is the built-in logo
    // sprite's instance ID (0 when it is missing) and its width / height.
    void Configure(const SplashScreenSettings* settings, InstanceID engineLogo, float engineLogoAspect,
                   ElapsedRealtimeClock clock = &ElapsedRealtime);
    // The texture the engine logo is drawn from and its UV rectangle.
    void SetEngineLogoImage(InstanceID texture, const Rectf& uvs);

    bool IsEnabled() const;
    void Begin();
    void Update();
    bool IsFinished();
    bool IsFadingOrDone() const { return m_State > kShowingLogos; }
    void BeginFadeOut();
    void SetPaused(bool paused);

    // Logo index past the list: no current logo, false. Otherwise the entry
    // (the engine logo when it names it) for max(duration, 2) s.
    bool SelectSplashLogo(int32_t index);
    // The engine logo for max(entry's duration or 0, 2) s, tinted by the style.
    void SelectEngineSplashLogo(const SplashScreenLogo* entry);

    // The colour of the background quad: white under an image; otherwise the
    // settings' colour pushed away from the logo colour by the overlay.
    ColorRGBAf GetBackgroundColor(bool hasImage) const;
    // The background image for a width x height screen and its cropped UV
    // rectangle; false (and image 0) when none is drawn.
    bool SelectBackgroundImage(float width, float height, InstanceID& image, Rectf& uvs) const;

    // The render phase's entry: draws a frame while the splash is not
    // finished, clearing the screen while the logos show.
    void RenderFrame();
    // Advances the sequence and draws one frame on the current device (in its
    // open frame, or in one of its own).
    void Draw(bool clear);
    // One textured, tinted screen rectangle (pixels, origin bottom left).
    void DrawSplashQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uvs);
    // A logo faded in and out over its time, optionally zoomed, keeping its
    // aspect, centred in the area.
    void DrawSplashLogo(const Rectf& area, Texture* texture, const Rectf& uvs, bool zoom, ColorRGBAf color,
                        float aspect, float scale, double now, double start, double end);
    // Forgets the GUI material (the device that drew with it is gone).
    void ReleaseDrawingResources();

    State GetState() const { return m_State; }
    double GetStepDuration() const { return m_StepDuration; }
    double GetStepStart() const { return m_StepStart; }
    double GetTotalLogoTime() const { return m_TotalLogoTime; }
    bool HasEngineLogoStrip() const { return m_EngineLogoStrip; }
    int32_t GetLogoIndex() const { return m_LogoIndex; }
    // The current logo's texture (0 when none is drawn), coordinates and aspect.
    InstanceID GetLogoTexture() const { return m_HasLogo ? m_LogoTexture : 0; }
    const Rectf& GetLogoUVs() const { return m_LogoUVs; }
    float GetLogoAspect() const { return m_LogoAspect; }
    bool IsShowingEngineLogo() const { return m_ShowingEngineLogo; }
    const ColorRGBAf& GetLogoTint() const { return m_LogoTint; }
    float GetLogoZoomSpeed() const { return m_LogoZoomSpeed; }
    float GetBackgroundZoomSpeed() const { return m_BackgroundZoomSpeed; }

private:
    const SplashScreenSettings* m_Settings = nullptr;
    ElapsedRealtimeClock m_Clock = &ElapsedRealtime;
    InstanceID m_EngineLogo = 0;
    float m_EngineLogoAspect = 1.0f;
    State m_State = kNotStarted;
    double m_StepStart = 0.0;
    double m_SplashStart = 0.0;
    double m_StepDuration = 0.0;
    double m_PauseTime = 0.0;
    bool m_Paused = false;
    float m_BackgroundZoomSpeed = 0.0f;
    float m_LogoZoomSpeed = 0.0f;
    double m_TotalLogoTime = 0.0;
    bool m_EngineLogoStrip = false;
    int32_t m_LogoIndex = 0;
    bool m_HasLogo = false;
    bool m_ShowingEngineLogo = false;
    float m_LogoAspect = 1.0f;
    ColorRGBAf m_LogoTint = ColorRGBAf(1, 1, 1, 1);
    InstanceID m_LogoTexture = 0;
    Rectf m_LogoUVs = Rectf(0, 0, 1, 1);
    InstanceID m_EngineLogoTexture = 0;
    Rectf m_EngineLogoUVs = Rectf(0, 0, 1, 1);
    InstanceID m_GUIMaterial = 0;
    bool m_ReportedMissingShader = false;
};

SplashImageRenderer& GetSplashImageRenderer();
