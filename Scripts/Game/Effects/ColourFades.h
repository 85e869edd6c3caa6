#pragma once
// Alpha fades of menu, HUD and tower elements, on the engine's frame time.
// Renderer faders (FadeInOnce, ColorFlash, RendererFade) drive the main
// colour of the renderer's own material instance as timed ramps. Quad faders
// (QuadFade, QuadFadeVisible, QuadGroupFade) drive the vertex colour of
// FastGUITextureC quads (the group fader also a child's material) through one
// state machine with delayed starts, reversible fades and immediate show and
// hide, and send "OnFadeInFinished" / "OnFadeOutFinished" to every script on
// their own game object (no receiver required). Only alpha is driven; red,
// green and blue come from `color`. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
// Renderer fader phases.
enum RendererFadeState : int32_t
{
    kRendererFadeHidden = 0,
    kRendererFadeIn = 1,
    kRendererFadeShown = 2,
    kRendererFadeOut = 3,
};

// Quad fader states.
enum QuadFadeState : int32_t
{
    kQuadHidden = 0,
    kQuadFadingIn = 1,
    kQuadFadingOut = 2,
    kQuadShown = 3,
    kQuadWaiting = 4,
};

// What a finished fade-out or an immediate hide does (other values: nothing).
enum QuadHideMode : int32_t
{
    kQuadHideDisablesComponent = 0,
    kQuadHideDeactivatesObject = 1,
};

// Fades in once over `duration`, then removes itself (renderer stays opaque).
class FadeInOnce : public VeltoEngine::MonoBehaviour
{
public:
    float duration = 1.0f;
    float elapsed = 0.0f;
    Ref<VeltoEngine::Renderer> targetRenderer;
    Ref<VeltoEngine::Material> material;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 0.0f};

    void Awake();
    void Play();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<FadeInOnce>& c);
};

// Fade in, hold, fade out; Trigger starts, extends or reverses the flash.
class ColorFlash : public VeltoEngine::MonoBehaviour
{
public:
    float fadeInTime = 0.5f;
    float holdTime = 1.0f;
    float fadeOutTime = 0.5f;
    float elapsed = 0.0f;
    int32_t state = kRendererFadeHidden;
    Ref<VeltoEngine::Renderer> targetRenderer;
    Ref<VeltoEngine::Material> material;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    void Awake();
    void Trigger();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<ColorFlash>& c);
};

// Show and hide with an optional automatic hide; reversals continue from
// the alpha reached. `targetRenderer` must be set in scene data.
class RendererFade : public VeltoEngine::MonoBehaviour
{
public:
    float holdTime = 1.0f;
    float fadeInTime = 0.25f;
    float fadeOutTime = 0.25f;
    float altFadeInTime = 0.25f;
    float altFadeOutTime = 1.0f;
    Ref<VeltoEngine::Renderer> targetRenderer;
    float elapsed = 0.0f;
    int32_t state = kRendererFadeHidden;
    Ref<VeltoEngine::Material> material;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 0.0f};
    float autoHideTime = -1.0f;
    float currentFadeIn = 0.25f;
    float currentFadeOut = 0.25f;

    void Awake();
    void Update();
    bool IsShown() { return state == kRendererFadeShown; }
    void Show();
    // Show, then fade out by itself after staying shown that long.
    void ShowFor(float seconds);
    void Hide();
    void Toggle();
    void UseAlternativeDurations();

    static void DescribeClass(ambrel::ClassBuilder<RendererFade>& c);
};

// The quad faders' shared state machine. `position` runs from 0
// (transparent) to `duration` (full); during fades the alpha is
// maxAlpha × position ÷ duration, while the immediate operations and the
// delayed starts write alpha 1 for full.
class QuadFaderBase : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kFadeInFinished = "OnFadeInFinished";
    static constexpr const char* kFadeOutFinished = "OnFadeOutFinished";

    float duration = 0.2f;
    int32_t hideMode = kQuadHideDisablesComponent;
    int32_t state = kQuadHidden;
    int32_t pendingFade = 0;
    float position = 0.0f;
    float delayTimer = 0.0f;
    float maxAlpha = 0.0f;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    void Update();
    void FadeInAfter(float delay);
    void FadeOutAfter(float delay);
    void BeginFadeIn();
    void BeginFadeOut();
    void HideNow();
    void ShowNow();

    static void DescribeClass(ambrel::ClassBuilder<QuadFaderBase>& c);

protected:
    void SetVisibleState(bool visible);
    // Writes `color` (its alpha the current alpha) to the target.
    virtual void Apply() {}

private:
    void SetAlphaAndApply(float alpha);
    void ApplyFadeAlpha();
    void RunHideMode();
    void SendFinished(const char* message);
    void FadeInStep(float dt);
    void FadeOutStep(float dt);
    void WaitStep(float dt);
};

class QuadFade : public QuadFaderBase
{
public:
    Ref<FastGUITextureC> quad;

    void Awake();
    bool IsHidden() { return state == kQuadHidden; }
    void SetVisible(bool visible) { SetVisibleState(visible); }

    static void DescribeClass(ambrel::ClassBuilder<QuadFade>& c);

protected:
    void Apply() override;
};

// A quad fader that starts fully shown.
class QuadFadeVisible : public QuadFaderBase
{
public:
    Ref<FastGUITextureC> quad;

    QuadFadeVisible()
    {
        state = kQuadShown;
        pendingFade = 3;
    }

    void Awake();
    bool IsShowing() { return state != kQuadHidden && state != kQuadFadingOut; }
    void SetVisible(bool visible, bool ignored);

    static void DescribeClass(ambrel::ClassBuilder<QuadFadeVisible>& c);

protected:
    void Apply() override;
};

// Fades the material of its direct child "FadeTarget" (looked up at every
// write) together with every quad of `quads`, in array order.
class QuadGroupFade : public QuadFaderBase
{
public:
    static constexpr const char* kChildName = "FadeTarget";

    Ref<Array<FastGUITextureC>> quads;
    Ref<VeltoEngine::GameObject> childObject;

    void Awake();
    bool IsHidden() { return state == kQuadHidden; }
    void SetVisible(bool visible) { SetVisibleState(visible); }

    static void DescribeClass(ambrel::ClassBuilder<QuadGroupFade>& c);

protected:
    void Apply() override;
};
} // namespace tovanix
