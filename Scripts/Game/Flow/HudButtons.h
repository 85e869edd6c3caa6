#pragma once
// The three corner buttons of the battle HUD, each a script component on its
// own object with a renderer (its picture) and an audio source (its click).
// A button's tap (OnTap) runs its step; the GUI's press message reaches it.
// - GUIButtonSpeed switches the game clock between normal and fast speed and
//   shows which is on by swapping its quad's texture rectangle; the clock
//   holds the speed, the button only mirrors it.
// - GUIButtonPause pauses the level and opens the pause screen; the same step
//   runs when the application goes to the background during a running level.
// - GUIButtonPlay calls the current wave early; it is shown only while that
//   makes sense.
// A disabled (hidden) button has its renderer off and ignores taps; in a
// tutorial level the speed and play buttons hold a lock that keeps the wave
// events from showing or hiding them. Taps while the level is not running
// (state other than 2) are ignored. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/MonsterBoss.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace tovanix
{
// No arguments, no result.
using HudButtonHandler = System::Action<>;

class GUIButtonSpeed : public VeltoEngine::MonoBehaviour
{
public:
    // Texture rectangles as (left, top, right, bottom): the quad's uvMin is
    // (left, top) and its uvMax (right, bottom).
    VeltoEngine::Vector4 fastRegion{};
    Ref<VeltoEngine::Renderer> renderer;
    Ref<VeltoEngine::AudioSource> click;
    VeltoEngine::Vector4 normalRegion{};
    Ref<FastGUITextureC> picture;
    bool disabled = false;
    bool tutorialLock = false;
    // The handlers subscribed in Awake (removed by OnDestroy).
    Ref<HudButtonHandler> battleStartedHandler;
    Ref<HudButtonHandler> pausePressedHandler;
    Ref<HudButtonHandler> restartedHandler;
    Ref<MonsterBossHandler> bossPhaseHandler;
    Ref<TemplateEventHandler> powerUpHandler;

    void Awake();
    void Start();
    void OnDestroy();
    // Tap message: the next frame's step toggles fast forward.
    void OnTap();
    // The GUI's press message (value: the finger id) is this button's tap.
    void Press(int32_t) { OnTap(); }
    // The per-frame step; it runs once per tap and switches itself off.
    void Update();

    // The picture back to the normal region (the clock's speed is set by
    // whoever paused or restarted). One form per event shape.
    void ShowNormal();
    void ShowNormalFor(Ref<MonsterBoss> boss);
    // At fast speed, the next step toggles fast forward off.
    void OnFastCancel();
    void OnFastCancelFor(Ref<Template> powerUp);
    void OnBattleStarted();

    void SetDisabled(bool value);
    bool IsDisabled() { return disabled; }
    bool GetTutorialLock() { return tutorialLock; }
    void SetTutorialLock(bool value) { tutorialLock = value; }

    static void DescribeClass(ambrel::ClassBuilder<GUIButtonSpeed>& c);

protected:
    // Plays the click (nothing without an audio source).
    virtual void PlayClick();

private:
    void ShowRegion(VeltoEngine::Vector4 region);
};

class GUIButtonPause : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Renderer> renderer;
    Ref<VeltoEngine::AudioSource> click;
    bool locked = false;

    struct StaticFields
    {
        Ref<HudButtonHandler> PausePressed;
        // The newest pause button; Level runs its step before saving a
        // battle sent to the background.
        Ref<GUIButtonPause> Instance;
    };
    static inline StaticFields s_Statics;
    static void add_PausePressed(Ref<HudButtonHandler> handler);
    static void remove_PausePressed(Ref<HudButtonHandler> handler);
    static Ref<GUIButtonPause> get_Instance() { return Statics<GUIButtonPause>().Instance; }

    void Awake();
    void Start();
    // Tap message; also the last step of the GUI's back navigation.
    void OnTap();
    // The GUI's press message (value: the finger id) is this button's tap.
    void Press(int32_t) { OnTap(); }
    // The application's pause message (true: it goes to the background).
    void OnApplicationPause(bool paused);
    void Hide();
    void Show();
    bool IsLocked() { return locked; }
    void SetLocked(bool value) { locked = value; }

    static void DescribeClass(ambrel::ClassBuilder<GUIButtonPause>& c);

protected:
    virtual void PlayClick();
};

class GUIButtonPlay : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Renderer> renderer;
    Ref<VeltoEngine::AudioSource> click;
    bool disabled = false;
    bool tutorialLock = false;
    Ref<WaveHandler> spawningStartedHandler;
    Ref<WaveHandler> spawningFinishedHandler;
    Ref<WaveHandler> waveReadyHandler;
    Ref<HudButtonHandler> battleStartedHandler;
    Ref<HudButtonHandler> pausePressedHandler;

    void Awake();
    void OnDestroy();
    // Tap message: hurries the current wave and hides the button.
    void OnTap();
    // The GUI's press message (value: the finger id) is this button's tap.
    void Press(int32_t) { OnTap(); }

    void OnWaveHide(Ref<Wave> wave);
    // Shown after a wave has spawned everything when a later wave remains
    // to be called early.
    void OnWaveMore(Ref<Wave> wave);
    // Shown when the first wave is ready.
    void OnFirstWave(Ref<Wave> wave);
    void OnBattleStarted();
    // The pause button's event changes nothing here.
    void OnPausePressed() {}

    void SetDisabled(bool value);
    bool IsDisabled() { return disabled; }
    bool GetTutorialLock() { return tutorialLock; }
    void SetTutorialLock(bool value) { tutorialLock = value; }

    static void DescribeClass(ambrel::ClassBuilder<GUIButtonPlay>& c);

protected:
    virtual void PlayClick();
};
} // namespace tovanix
