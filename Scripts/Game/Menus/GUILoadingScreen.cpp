/*
 * Runs the full-screen cover that hides a scene change, as a state machine driven by Update. Cover
 * fades in the background and then the details, raises SceneLeaving and loads the loader scene;
 * Reveal later fades them out in the opposite order and raises SceneRevealed. The phases share one
 * timer, and Update works only while the component is enabled, so each entry method sets the state
 * and the enabled flag together. Cover switches touch input off and the end of the reveal switches
 * it on again, so a cover needs a later Reveal. The object outlives scene loads.
 */
#include "Scripts/Game/Menus/GUILoadingScreen.h"

#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
void LoadingRaise(Ref<LoadingScreenHandler> handlers)
{
    // The chain was passed in by value, so a listener that removes itself during the call changes
    // the static chain and not the one being invoked.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

// The renderer's own material, or null for an object without a renderer.
Ref<VeltoEngine::Material> LoadingMaterialOf(Ref<VeltoEngine::Component> component)
{
    if (!VeltoEngine::Object::Exists(component))
        return nullptr;
    Ref<VeltoEngine::Renderer> renderer = component->GetComponent<VeltoEngine::Renderer>();
    return VeltoEngine::Object::Exists(renderer) ? renderer->get_material() : nullptr;
}

// The screen's parts, each skipped where the scene has none.
void LoadingSetActive(Ref<VeltoEngine::GameObject> part, bool active)
{
    if (VeltoEngine::Object::Exists(part))
        part->SetActive(active);
}

void LoadingSetText(Ref<VeltoEngine::TextMesh> part, Ref<System::String> value)
{
    if (part.GetObject() != nullptr)
        part->set_text(value);
}

Ref<VeltoEngine::Material> LoadingMaterialOf(Ref<VeltoEngine::GameObject> object)
{
    // The transform sits on the same object, so the lookup through it finds that object's
    // renderer.
    return VeltoEngine::Object::Exists(object) ? LoadingMaterialOf(Ref<VeltoEngine::Component>(object->get_transform()))
                                               : nullptr;
}
} // namespace

void GUILoadingScreen::add_SceneLeaving(Ref<LoadingScreenHandler> handler)
{
    // The chain is static and not tied to one screen, so a handler stays in it until it is
    // removed.
    auto& statics = Statics<GUILoadingScreen>();
    AddEventHandler(statics.SceneLeaving, handler);
}
void GUILoadingScreen::remove_SceneLeaving(Ref<LoadingScreenHandler> handler)
{
    auto& statics = Statics<GUILoadingScreen>();
    RemoveEventHandler(statics.SceneLeaving, handler);
}
void GUILoadingScreen::add_SceneRevealed(Ref<LoadingScreenHandler> handler)
{
    auto& statics = Statics<GUILoadingScreen>();
    AddEventHandler(statics.SceneRevealed, handler);
}
void GUILoadingScreen::remove_SceneRevealed(Ref<LoadingScreenHandler> handler)
{
    auto& statics = Statics<GUILoadingScreen>();
    RemoveEventHandler(statics.SceneRevealed, handler);
}

void GUILoadingScreen::Awake()
{
    // The base class runs first because the next test depends on the registered instance. A screen
    // that is not that instance stops there, before it is made persistent or looks up its parts.
    SingletonBehaviour<GUILoadingScreen>::Awake();
    if (get_Instance().GetObject() != static_cast<System::Object*>(this))
        return;
    VeltoEngine::Object::DontDestroyOnLoad(get_gameObject());
    // A damaged scene's screen may lack a part: that part is left out (each
    // use below skips a missing one) and the scene changes still run.
    const Ref<VeltoEngine::Component> self(this);
    if (!VeltoEngine::Object::Exists(details))
        LogUnusableData(self, "GUILoadingScreen.details names no object; the screen shows no details");
    if (text.GetObject() == nullptr)
        LogUnusableData(self, "GUILoadingScreen.text names no text mesh; the screen shows no tip");
    if (!VeltoEngine::Object::Exists(progressFrame))
        LogUnusableData(self, "GUILoadingScreen.progressFrame names no object; the screen shows no progress bar");
    else if (progressFrame->get_transform()->get_childCount() < 1)
        LogUnusableData(self, "GUILoadingScreen.progressFrame has no bar child; the screen shows no progress bar");
    else
        bar = progressFrame->get_transform()->GetChild(0)->get_gameObject();
    if (VeltoEngine::Object::Exists(bar))
    {
        // The full width has to be read before the bar is squeezed to zero, since SetProgress
        // computes each width from it.
        Ref<VeltoEngine::Transform> barTransform = bar->get_transform();
        barScale = barTransform->get_localScale();
        barFullWidth = barScale.x;
        barScale.x = 0.0f;
        barTransform->set_localScale(barScale);
    }
    // The materials are looked up once here for the fades. A missing part leaves null, which
    // SetAlpha skips, and the bar's must come after the bar itself is found.
    detailsMaterial = LoadingMaterialOf(details);
    backgroundMaterial = LoadingMaterialOf(background);
    frameMaterial = LoadingMaterialOf(progressFrame);
    barMaterial = LoadingMaterialOf(bar);
    textMaterial = LoadingMaterialOf(Ref<VeltoEngine::Component>(text));
}

void GUILoadingScreen::Start()
{
    SingletonBehaviour<GUILoadingScreen>::Start();
    SetAllAlpha(colour.a);
}

// Only red, green and blue come from colour; the alpha is the argument, so colour.a does not
// affect a running fade.
void GUILoadingScreen::SetAlpha(Ref<VeltoEngine::Material> material, float alpha)
{
    // Scenes without a renderer on a part simply leave that part untinted.
    if (material.GetObject() != nullptr)
        material->SetColor(Text(kColorProperty), VeltoEngine::Color(colour.r, colour.g, colour.b, alpha));
}

// The background is left out because it fades in a phase of its own, before the details on the way
// in and after them on the way out.
void GUILoadingScreen::SetDetailsAlpha(float alpha)
{
    SetAlpha(detailsMaterial, alpha);
    SetAlpha(frameMaterial, alpha);
    SetAlpha(barMaterial, alpha);
    SetAlpha(textMaterial, alpha);
}

void GUILoadingScreen::SetAllAlpha(float alpha)
{
    SetAlpha(backgroundMaterial, alpha);
    SetDetailsAlpha(alpha);
}

void GUILoadingScreen::SetRunning(bool running)
{
    // Disabling the component stops Update and with it the state machine, but leaves the screen's
    // parts as they are drawn.
    set_enabled(running);
    if (VeltoEngine::Object::Exists(companion))
        companion->set_enabled(running);
}

void GUILoadingScreen::SetProgress(float value)
{
    progress = value;
    if (!VeltoEngine::Object::Exists(bar))
        return;
    Ref<VeltoEngine::Transform> barTransform = bar->get_transform();
    VeltoEngine::Vector3 scale = barTransform->get_localScale();
    // A full width of 2 and a value of 0.25 give a width of 0.5. The value is not clamped, so 1.5
    // would draw the bar wider than its frame allows for.
    scale.x = barFullWidth * value;
    barTransform->set_localScale(scale);
}

void GUILoadingScreen::Cover()
{
    // Input stays off through the whole scene change and comes back at the end of
    // kRevealBackground.
    TouchController::SetInputEnabled(false);
    timer = coverTime;
    state = kCovering;
    colour.a = 0.0f;
    SetAlpha(detailsMaterial, 0.0f);
    SetAlpha(backgroundMaterial, 0.0f);
    // An empty tip list shows no tip rather than failing the scene change.
    const int32_t tips = tipKeys.GetObject() != nullptr ? tipKeys->get_Length() : 0;
    // The random number is used directly as an index, so with 3 tips it has to be 0, 1 or 2; the
    // count is the excluded upper bound.
    LoadingSetText(text, tips > 0 ? Localizer::GetText((*tipKeys)[VeltoEngine::Random::RangeInt(0, tips)]) : Text(""));
    SetRunning(true);
    LoadingSetActive(details, true);
    SetProgress(0.0f);
    // The frame, bar and text join the details and background at alpha 0, so the parts activated
    // here stay invisible until Update fades them in.
    SetAlpha(frameMaterial, 0.0f);
    SetAlpha(barMaterial, 0.0f);
    SetAlpha(textMaterial, 0.0f);
    LoadingSetActive(progressFrame, true);
    // The cover does not wait for the music's fade.
    Ref<MusicManager> music = MusicManager::get_Instance();
    if (VeltoEngine::Object::Exists(music))
        music->FadeOut();
}

void GUILoadingScreen::Reveal()
{
    // The finished download is let go here, so the screen no longer holds on to it.
    download = nullptr;
    colour.a = 1.0f;
    timer = detailTime;
    state = kRevealDetails;
    // Everything starts opaque whatever was shown before, so Reveal also works without a Cover
    // first, for example after ShowCovered.
    SetAllAlpha(1.0f);
    SetRunning(true);
    LoadingSetActive(details, true);
    SetProgress(1.0f);
}

void GUILoadingScreen::ShowCovered()
{
    timer = 0.0f;
    state = kHeld;
    colour.a = 1.0f;
    SetAllAlpha(1.0f);
    LoadingSetActive(progressFrame, true);
    LoadingSetActive(details, true);
    if (VeltoEngine::Object::Exists(companion))
        companion->set_enabled(true);
    // The component must be off here: an enabled screen in kHeld would hide its details at the
    // next Update. The companion is switched on by itself because SetRunning would give both the
    // same setting.
    set_enabled(false);
}

void GUILoadingScreen::ShowDownloadPercent(int32_t percent)
{
    // The formatter takes an array of objects, so the number is boxed to fill the placeholder in
    // the localized text.
    auto args = Array<System::Object>::New(1);
    (*args)[0] = Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &percent));
    LoadingSetText(text, VeltoEngine::StringFormatting::Format(Localizer::GetText(Text(kDownloadTextKey)), args));
}

void GUILoadingScreen::ShowDownload(Ref<VeltoEngine::WWW> www)
{
    state = kDownload;
    // The text starts at 0 percent before the first poll. Neither the alphas nor the active parts
    // are changed, so the screen has to be showing already.
    ShowDownloadPercent(0);
    download = www;
    set_enabled(true);
}

void GUILoadingScreen::ShowTapToContinue()
{
    LoadingSetText(text, Localizer::GetText(Text(kContinueTextKey)));
    state = kTapToContinue;
    // ShowCovered leaves the component off, and without Update no tap would be noticed.
    set_enabled(true);
}

void GUILoadingScreen::LeaveForLoader()
{
    // Progress is pushed before the load is requested, while the current scene is still there.
    ProgressStore::get_Instance()->Push();
    VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(kLoaderScene));
}

void GUILoadingScreen::Update()
{
    switch (state)
    {
    case kIdle:
    case kHeld:
        // Nothing is in progress in these two states, so an enabled screen turns itself and its
        // companion off and takes the details away.
        SetRunning(false);
        LoadingSetActive(details, false);
        return;
    case kCovering:
    {
        // Real time: a paused game (time scale 0) is covered on fixed steps.
        const float scale = VeltoEngine::Time::get_timeScale();
        // Delta time is scaled, so dividing by the scale gives real time back: 0.01 at scale 0.5
        // counts as 0.02. At scale 0 it would be 0 and the cover would never finish, so one fixed
        // step is taken per frame instead.
        float step = VeltoEngine::Time::get_fixedDeltaTime();
        if (scale == 1.0f)
            step = VeltoEngine::Time::get_deltaTime();
        else if (scale > 0.0f)
            step = VeltoEngine::Time::get_deltaTime() / scale;
        timer -= step;
        if (timer > 0.0f)
        {
            // With a coverTime of 0.5 and 0.2 left, the alpha is 1 - 0.4 = 0.6. A coverTime of 0
            // does not reach this division, because the timer is then not above zero.
            SetAlpha(backgroundMaterial, 1.0f - timer / coverTime);
            return;
        }
        // The later phases count plain delta time, which stands still in a paused game, so the
        // scale must be back at 1 before they start.
        VeltoEngine::Time::set_timeScale(1.0f);
        SetAlpha(backgroundMaterial, 1.0f);
        colour.a = 0.0f;
        timer = detailTime;
        state = kDetailsIn;
        return;
    }
    case kDetailsIn:
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer > 0.0f)
        {
            SetDetailsAlpha(1.0f - timer / detailTime);
            return;
        }
        SetDetailsAlpha(1.0f);
        // Listeners are called before the load is requested, so they can still use the objects of
        // the scene being left.
        LoadingRaise(Statics<GUILoadingScreen>().SceneLeaving);
        LeaveForLoader();
        // The cover stays up, still busy, until Reveal; without this every
        // frame of the load would leave the scene again.
        set_enabled(false);
        return;
    // The cast cuts off the fraction: a progress of 0.567 shows 56, and 100 appears only once the
    // progress reaches 1. No step here ends this state; another call has to.
    case kDownload:
        // A download dropped by its owner leaves the last percentage shown.
        if (download.GetObject() != nullptr)
            ShowDownloadPercent(static_cast<int32_t>(download->get_progress() * 100.0f));
        return;
    case kRevealBackground:
        // The timer does not move until the active scene has loaded, so the cover is not lifted
        // from a half-loaded scene.
        if (!VeltoEngine::SceneManagement::SceneManager::ActiveScene().IsLoaded())
            return;
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer > 0.0f)
        {
            // The ratio falls from 1 to 0: with a coverTime of 0.5 and 0.2 left, the alpha is 0.4.
            SetAlpha(backgroundMaterial, timer / coverTime);
            return;
        }
        SetAlpha(backgroundMaterial, 0.0f);
        // The state is set to idle and the component stopped before the event is raised, so a
        // listener may call Cover again and its settings are not overwritten afterwards.
        state = kIdle;
        set_enabled(false);
        LoadingSetActive(details, false);
        if (VeltoEngine::Object::Exists(companion))
            companion->set_enabled(false);
        // Input comes back before the listeners run, so one that wants it off can switch it off
        // again.
        TouchController::SetInputEnabled(true);
        LoadingRaise(Statics<GUILoadingScreen>().SceneRevealed);
        return;
    case kRevealDetails:
        if (!VeltoEngine::SceneManagement::SceneManager::ActiveScene().IsLoaded())
            return;
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer > 0.0f)
        {
            SetDetailsAlpha(timer / detailTime);
            return;
        }
        SetDetailsAlpha(0.0f);
        colour.a = 1.0f;
        // The timer is loaded with the next phase's length; any time by which this phase overran
        // is dropped.
        timer = coverTime;
        state = kRevealBackground;
        return;
    case kTapToContinue:
        if (!VeltoEngine::Input::GetMouseButtonDown(0))
            return;
        // The target is stored before the load is requested, so it is already in place when the
        // loader scene starts.
        SaveManager::SetString(Text(keys::kPendingScene), Text(kMainMenuScene));
        LeaveForLoader();
        return;
    default:
        return;
    }
}

void GUILoadingScreen::DescribeClass(ambrel::ClassBuilder<GUILoadingScreen>& c)
{
    // Fields with kRunTime are not serialized: Awake and the state machine fill them, while the
    // times, parts and tip keys come from the scene.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SingletonBehaviour<GUILoadingScreen>>()
        .VELTO_FIELD(GUILoadingScreen, coverTime)
        .VELTO_FIELD(GUILoadingScreen, detailTime)
        .VELTO_FIELD(GUILoadingScreen, details)
        .VELTO_FIELD(GUILoadingScreen, progressFrame)
        .VELTO_FIELD(GUILoadingScreen, background)
        .VELTO_FIELD(GUILoadingScreen, companion)
        .VELTO_FIELD(GUILoadingScreen, text)
        .VELTO_FIELD(GUILoadingScreen, tipKeys)
        .VELTO_FIELD(GUILoadingScreen, timer, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, state, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, bar, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, colour, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, barScale, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, progress, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, barFullWidth, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, detailsMaterial, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, backgroundMaterial, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, frameMaterial, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, barMaterial, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, textMaterial, kRunTime)
        .VELTO_FIELD(GUILoadingScreen, download, kRunTime)
        .StaticField("SceneLeaving", &s_Statics.SceneLeaving, ambrel::kFieldPrivate)
        .StaticField("SceneRevealed", &s_Statics.SceneRevealed, ambrel::kFieldPrivate)
        .VELTO_METHOD(GUILoadingScreen, add_SceneLeaving)
        .VELTO_METHOD(GUILoadingScreen, remove_SceneLeaving)
        .VELTO_METHOD(GUILoadingScreen, add_SceneRevealed)
        .VELTO_METHOD(GUILoadingScreen, remove_SceneRevealed)
        .VELTO_METHOD(GUILoadingScreen, GetState)
        .VELTO_METHOD(GUILoadingScreen, GetProgress)
        .VELTO_METHOD(GUILoadingScreen, SetProgress)
        .VELTO_METHOD(GUILoadingScreen, Cover, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(GUILoadingScreen, Reveal)
        .VELTO_METHOD(GUILoadingScreen, ShowCovered)
        .VELTO_METHOD(GUILoadingScreen, ShowDownload)
        .VELTO_METHOD(GUILoadingScreen, ShowTapToContinue);
}
} // namespace tovanix
