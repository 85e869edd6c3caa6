/*
 * Connects the three battle buttons to the level, the clock and the waves. Awake fetches
 * components and, for the speed and play buttons, subscribes handlers that OnDestroy takes off
 * again; Start places the speed and pause buttons in the upper corners. A tap passes the button's
 * own guards and HudLevelRunning before it acts. The pause button raises PausePressed, which the
 * speed button answers by showing its normal picture. The speed button uses its own enabled flag
 * as a one-shot request: a tap or event sets it, and Update serves and clears it.
 */
#include "Scripts/Game/Flow/HudButtons.h"

#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// The buttons stand this far (GUI world units) inside the screen's corners.
constexpr float kHudCornerInset = 25.0f;
// PlayClick is protected and virtual in each class, and is registered with the same two traits.
constexpr uint32_t kHudVirtual = ambrel::kMethodFamily | ambrel::kMethodVirtual;

// The gate for taps and for the speed button's Update. A missing or destroyed level counts as not
// running, so callers that got true may use Level::get_Instance() without a further check.
bool HudLevelRunning()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}

// A button without an audio source stays silent; its tap still takes effect.
void HudPlay(Ref<VeltoEngine::AudioSource> click)
{
    if (VeltoEngine::Object::Exists(click))
        click->Play(0);
}

// A button without a renderer has nothing to show or hide.
void HudShowRenderer(Ref<VeltoEngine::Renderer> renderer, bool shown)
{
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_enabled(shown);
}

// Only x and y change. The object's z is read back and kept, so its depth relative to other GUI
// objects stays as placed in the scene.
void HudMoveTo(VeltoEngine::MonoBehaviour* button, float x, float y)
{
    Ref<VeltoEngine::Transform> own = button->get_transform();
    VeltoEngine::Vector3 position = own->get_position();
    position.x = x;
    position.y = y;
    own->set_position(position);
}
} // namespace

// ---- GUIButtonSpeed ----

void GUIButtonSpeed::Awake()
{
    // renderer is not fetched here: unlike click and picture it is a serialized field, filled from
    // the scene.
    click = GetComponent<VeltoEngine::AudioSource>();
    picture = GetComponent<FastGUITextureC>();
    // The normal rectangle is whatever the quad shows at this moment, so it has to be read before
    // the first ShowRegion call overwrites uvMin and uvMax.
    if (VeltoEngine::Object::Exists(picture))
        normalRegion = VeltoEngine::Vector4(picture->uvMin.x, picture->uvMin.y, picture->uvMax.x, picture->uvMax.y);
    Ref<GUIButtonSpeed> self(this);
    // Each delegate is kept in a field because OnDestroy has to hand the same subscriptions back.
    battleStartedHandler = HudButtonHandler::Create<&GUIButtonSpeed::OnBattleStarted>(self);
    pausePressedHandler = HudButtonHandler::Create<&GUIButtonSpeed::ShowNormal>(self);
    restartedHandler = HudButtonHandler::Create<&GUIButtonSpeed::OnFastCancel>(self);
    bossPhaseHandler = MonsterBossHandler::Create<&GUIButtonSpeed::ShowNormalFor>(self);
    GameStatus::add_BattleStarted(battleStartedHandler);
    GUIButtonPause::add_PausePressed(pausePressedHandler);
    Level::add_Restarted(restartedHandler);
    MonsterBoss::add_Transforming(bossPhaseHandler);
    powerUpHandler = TemplateEventHandler::Create<&GUIButtonSpeed::OnFastCancelFor>(self);
    Template::add_Spawned(powerUpHandler);
    // Hidden and deaf to taps until OnBattleStarted enables it; in a tutorial level it stays that
    // way until other code calls SetDisabled(false).
    SetDisabled(true);
}

// Upper left corner: x comes from the bottom-left point and y from the top-right one. With corners
// (-400, -300) and (400, 300) the button lands at (-375, 275).
void GUIButtonSpeed::Start()
{
    Ref<GUICamera> gui = GUICamera::get_Instance();
    HudMoveTo(this, gui->GetScreenBottomLeft().x + kHudCornerInset, gui->GetScreenTopRight().y - kHudCornerInset);
    // Stops Update from running until a tap or a cancel event asks for it; otherwise the first
    // frame would toggle the speed.
    set_enabled(false);
}

// Mirrors Awake one for one. The events are static and outlive the button, so a subscription left
// behind would still call into it after its destruction. A new subscription needs its line in both
// places.
void GUIButtonSpeed::OnDestroy()
{
    GameStatus::remove_BattleStarted(battleStartedHandler);
    GUIButtonPause::remove_PausePressed(pausePressedHandler);
    Level::remove_Restarted(restartedHandler);
    MonsterBoss::remove_Transforming(bossPhaseHandler);
    Template::remove_Spawned(powerUpHandler);
}

// Only requests the toggle. Two taps before the next Update set the same flag twice and so give
// one toggle, not two.
void GUIButtonSpeed::OnTap()
{
    if (disabled || !HudLevelRunning())
        return;
    set_enabled(true);
    PlayClick();
}

void GUIButtonSpeed::Update()
{
    // The level is tested again because it may have stopped since the tap; the request is then
    // dropped, not kept for later.
    if (HudLevelRunning())
    {
        // The picture follows the value the toggle returns, so it agrees with the clock even if
        // something else changed the speed in between.
        const bool fast = GameStatus::get_Instance()->ToggleFastSpeed();
        ShowRegion(fast ? fastRegion : normalRegion);
    }
    set_enabled(false);
}

// Touches the picture only. Whoever raises the event must see to the clock; the pause button, for
// one, sets speed 1 before raising PausePressed.
void GUIButtonSpeed::ShowNormal()
{
    ShowRegion(normalRegion);
}

void GUIButtonSpeed::ShowNormalFor(Ref<MonsterBoss>)
{
    ShowNormal();
}

// Goes through the same toggle as a tap, hence the speed test: at speed 1 the toggle would turn
// fast forward on instead of off. It sets the flag directly, so it plays no click and ignores
// disabled.
void GUIButtonSpeed::OnFastCancel()
{
    if (GameClock::GetSpeed() >= 2)
        set_enabled(true);
}

void GUIButtonSpeed::OnFastCancelFor(Ref<Template>)
{
    OnFastCancel();
}

// The lock is read afresh at each battle start.
void GUIButtonSpeed::OnBattleStarted()
{
    tutorialLock = Level::get_Instance()->IsTutorial();
    if (!tutorialLock)
        SetDisabled(false);
}

// Keeps the flag and the renderer in step; writing disabled alone would leave a visible button
// that ignores taps.
void GUIButtonSpeed::SetDisabled(bool value)
{
    disabled = value;
    HudShowRenderer(renderer, !value);
}

void GUIButtonSpeed::PlayClick()
{
    HudPlay(click);
}

// Both corners are set before the single ApplyUVs call, so the quad changes from one rectangle to
// the other in one step.
void GUIButtonSpeed::ShowRegion(VeltoEngine::Vector4 region)
{
    picture->uvMin = VeltoEngine::Vector2(region.x, region.y);
    picture->uvMax = VeltoEngine::Vector2(region.z, region.w);
    picture->ApplyUVs();
}

void GUIButtonSpeed::DescribeClass(ambrel::ClassBuilder<GUIButtonSpeed>& c)
{
    // Fields marked with this are filled at run time by Awake or the events; fastRegion and
    // renderer lack it, as their values come from the scene.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUIButtonSpeed, fastRegion)
        .VELTO_FIELD(GUIButtonSpeed, renderer)
        .VELTO_FIELD(GUIButtonSpeed, click, kRunTime)
        .VELTO_FIELD(GUIButtonSpeed, normalRegion, kRunTime)
        .VELTO_FIELD(GUIButtonSpeed, picture, kRunTime)
        .VELTO_FIELD(GUIButtonSpeed, disabled, kRunTime)
        .VELTO_FIELD(GUIButtonSpeed, tutorialLock, kRunTime)
        .VELTO_METHOD(GUIButtonSpeed, OnTap)
        .VELTO_METHOD(GUIButtonSpeed, Press)
        .VELTO_METHOD(GUIButtonSpeed, ShowNormal)
        .VELTO_METHOD(GUIButtonSpeed, OnFastCancel)
        .VELTO_METHOD(GUIButtonSpeed, OnBattleStarted)
        .VELTO_METHOD(GUIButtonSpeed, SetDisabled)
        .VELTO_METHOD(GUIButtonSpeed, IsDisabled)
        .VELTO_METHOD(GUIButtonSpeed, GetTutorialLock)
        .VELTO_METHOD(GUIButtonSpeed, SetTutorialLock)
        .VELTO_METHOD(GUIButtonSpeed, PlayClick, kHudVirtual);
}

// ---- GUIButtonPause ----

void GUIButtonPause::add_PausePressed(Ref<HudButtonHandler> handler)
{
    // Delegates are immutable: Combine returns a new one, which must be stored back.
    auto& statics = Statics<GUIButtonPause>();
    statics.PausePressed = System::Delegate::Combine(statics.PausePressed, handler);
}

void GUIButtonPause::remove_PausePressed(Ref<HudButtonHandler> handler)
{
    // Remove gives null once the last handler is gone, which is why OnTap tests PausePressed
    // before invoking it.
    auto& statics = Statics<GUIButtonPause>();
    statics.PausePressed = System::Delegate::Remove(statics.PausePressed, handler);
}

void GUIButtonPause::Awake()
{
    renderer = GetComponent<VeltoEngine::Renderer>();
    click = GetComponent<VeltoEngine::AudioSource>();
    Statics<GUIButtonPause>().Instance = Ref<GUIButtonPause>(this);
}

// Upper right corner, inset on both axes: a corner at (400, 300) puts the button at (375, 275).
void GUIButtonPause::Start()
{
    const VeltoEngine::Vector3 corner = GUICamera::get_Instance()->GetScreenTopRight();
    HudMoveTo(this, corner.x - kHudCornerInset, corner.y - kHudCornerInset);
}

// Pauses the level, opens the pause screen, resets the clock and only then tells the listeners, so
// a handler finds the game already paused at speed 1.
void GUIButtonPause::OnTap()
{
    if (locked || !HudLevelRunning())
        return;
    // This button has no disabled flag; its renderer plays that part. Hide therefore blocks taps
    // as well as the picture.
    if (!VeltoEngine::Object::Exists(renderer) || !renderer->get_enabled())
        return;
    Level::get_Instance()->SetPaused(true);
    GUICamera::get_Instance()->ShowPauseScreen(true);
    GameClock::SetSpeed(1);
    PlayClick();
    if (Ref<HudButtonHandler> handlers = Statics<GUIButtonPause>().PausePressed)
        handlers->Invoke();
}

// Reuses the tap, with its guards: a locked or hidden button does not pause the level here either.
// Coming back (false) does nothing, so the pause screen stays for the player to close.
void GUIButtonPause::OnApplicationPause(bool paused)
{
    if (paused && HudLevelRunning())
        OnTap();
}

void GUIButtonPause::Hide()
{
    HudShowRenderer(renderer, false);
}

void GUIButtonPause::Show()
{
    HudShowRenderer(renderer, true);
}

void GUIButtonPause::PlayClick()
{
    HudPlay(click);
}

void GUIButtonPause::DescribeClass(ambrel::ClassBuilder<GUIButtonPause>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/GUIButtonPause">)
        .VELTO_FIELD(GUIButtonPause, renderer, kRunTime)
        .VELTO_FIELD(GUIButtonPause, click, kRunTime)
        .VELTO_FIELD(GUIButtonPause, locked)
        .StaticField("PausePressed", &s_Statics.PausePressed, ambrel::kFieldPrivate)
        .StaticField("Instance", &s_Statics.Instance, ambrel::kFieldPrivate)
        .VELTO_METHOD(GUIButtonPause, OnTap)
        .VELTO_METHOD(GUIButtonPause, Press)
        .VELTO_METHOD(GUIButtonPause, Hide)
        .VELTO_METHOD(GUIButtonPause, Show)
        .VELTO_METHOD(GUIButtonPause, IsLocked)
        .VELTO_METHOD(GUIButtonPause, SetLocked)
        .VELTO_METHOD(GUIButtonPause, PlayClick, kHudVirtual);
}

// ---- GUIButtonPlay ----

void GUIButtonPlay::Awake()
{
    click = GetComponent<VeltoEngine::AudioSource>();
    Ref<GUIButtonPlay> self(this);
    spawningStartedHandler = WaveHandler::Create<&GUIButtonPlay::OnWaveHide>(self);
    spawningFinishedHandler = WaveHandler::Create<&GUIButtonPlay::OnWaveMore>(self);
    waveReadyHandler = WaveHandler::Create<&GUIButtonPlay::OnFirstWave>(self);
    battleStartedHandler = HudButtonHandler::Create<&GUIButtonPlay::OnBattleStarted>(self);
    pausePressedHandler = HudButtonHandler::Create<&GUIButtonPlay::OnPausePressed>(self);
    // Arrived hides the button, Finished shows it if another wave is left, and WaveReady shows it
    // for the first wave.
    Wave::add_Arrived(spawningStartedHandler);
    Wave::add_Finished(spawningFinishedHandler);
    GameStatus::add_WaveReady(waveReadyHandler);
    GameStatus::add_BattleStarted(battleStartedHandler);
    GUIButtonPause::add_PausePressed(pausePressedHandler);
    SetDisabled(true);
    set_enabled(false);
}

void GUIButtonPlay::OnDestroy()
{
    Wave::remove_Arrived(spawningStartedHandler);
    Wave::remove_Finished(spawningFinishedHandler);
    GameStatus::remove_WaveReady(waveReadyHandler);
    GameStatus::remove_BattleStarted(battleStartedHandler);
    GUIButtonPause::remove_PausePressed(pausePressedHandler);
}

// SetDisabled comes after the hurry call, so the button ends up hidden whatever wave handlers may
// have run during that call. The lock is not consulted: in a tutorial an enabled button works, but
// no wave event brings it back after the tap.
void GUIButtonPlay::OnTap()
{
    if (disabled || !HudLevelRunning())
        return;
    WaveManager::get_Instance()->HurryCurrentWave();
    SetDisabled(true);
    PlayClick();
}

void GUIButtonPlay::OnWaveHide(Ref<Wave>)
{
    if (!tutorialLock)
        SetDisabled(true);
}

void GUIButtonPlay::OnWaveMore(Ref<Wave> wave)
{
    if (tutorialLock)
        return;
    // Wave numbers start at 0. With 10 waves, numbers 0 to 8 show the button; number 9 is the last
    // and has nothing after it to call.
    if (wave->GetWaveNumber() < WaveManager::get_Instance()->GetWaveCount() - 1)
        SetDisabled(false);
}

// Later waves are left to OnWaveMore, so a ready event for wave 1 or above changes nothing.
void GUIButtonPlay::OnFirstWave(Ref<Wave> wave)
{
    if (!tutorialLock && wave->GetWaveNumber() == 0)
        SetDisabled(false);
}

// Sets the lock only. Unlike the speed button, this one is not shown at battle start but waits for
// a wave event.
void GUIButtonPlay::OnBattleStarted()
{
    tutorialLock = Level::get_Instance()->IsTutorial();
}

void GUIButtonPlay::SetDisabled(bool value)
{
    disabled = value;
    HudShowRenderer(renderer, !value);
}

void GUIButtonPlay::PlayClick()
{
    HudPlay(click);
}

void GUIButtonPlay::DescribeClass(ambrel::ClassBuilder<GUIButtonPlay>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/GUIButtonPlay">)
        .VELTO_FIELD(GUIButtonPlay, renderer)
        .VELTO_FIELD(GUIButtonPlay, click, kRunTime)
        .VELTO_FIELD(GUIButtonPlay, disabled, kRunTime)
        .VELTO_FIELD(GUIButtonPlay, tutorialLock, kRunTime)
        .VELTO_METHOD(GUIButtonPlay, OnTap)
        .VELTO_METHOD(GUIButtonPlay, Press)
        .VELTO_METHOD(GUIButtonPlay, OnWaveHide)
        .VELTO_METHOD(GUIButtonPlay, OnWaveMore)
        .VELTO_METHOD(GUIButtonPlay, OnFirstWave)
        .VELTO_METHOD(GUIButtonPlay, OnBattleStarted)
        .VELTO_METHOD(GUIButtonPlay, OnPausePressed)
        .VELTO_METHOD(GUIButtonPlay, SetDisabled)
        .VELTO_METHOD(GUIButtonPlay, IsDisabled)
        .VELTO_METHOD(GUIButtonPlay, GetTutorialLock)
        .VELTO_METHOD(GUIButtonPlay, SetTutorialLock)
        .VELTO_METHOD(GUIButtonPlay, PlayClick, kHudVirtual);
}
} // namespace tovanix
