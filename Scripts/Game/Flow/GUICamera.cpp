/*
 * Runs the battle GUI: it brings the level's scene in, keeps the tower bar, opens and closes
 * screens and decides whether a pointer belongs to the GUI. Awake prepares the bar's map and the
 * event handlers, Start or Update launches LevelStartRoutine once the level is there, and that
 * routine fills the bar and reveals the scene; the reveal event then calls BeginLevelPlay. Screens
 * are opened by game object name through screenStack. The bar rests on three collections in
 * TowerBar: the prefab map, the level's base buttons and the buttons now shown.
 */
#include "Scripts/Game/Flow/GUICamera.h"

#include <string>

#include "Scripts/Game/Combat/GUIButtonPowerUp.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kGUICameraVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
// Marks fields that Awake, the constructor or the level load fill in, so they are not stored with
// the scene like the references to screens and buttons.
constexpr uint32_t kGUICameraRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The screen stack knows screens by their object's name, so showing and hiding must both derive it
// this way.
Ref<System::String> NameOf(Ref<VeltoEngine::Component> component)
{
    return component->get_gameObject()->get_name();
}

// The optional screens and buttons of the battle GUI are scene references:
// a GUI scene without one logs the call that needed it and goes on without
// it, where the reference would otherwise fail in the middle of a frame.
bool GUIPartPresent(Ref<VeltoEngine::Object> part, const char* function, const char* field)
{
    if (VeltoEngine::Object::Exists(part))
        return true;
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(
        Text(std::string("GUICamera::") + function + ": the scene sets no " + field + "; nothing is shown")));
    return false;
}

// The components of class T on the object and everything below it, in
// depth-first order (one per object: the bar's effects sit one to an object).
template <typename T>
void CollectBelow(Ref<VeltoEngine::Transform> node, Ref<System::Collections::Generic::List<T>> into)
{
    Ref<T> own = node->GetComponent<T>();
    if (VeltoEngine::Object::Exists(own))
        into->Add(own);
    const int32_t children = node->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        CollectBelow<T>(node->GetChild(i), into);
}

template <typename T>
Ref<System::Collections::Generic::List<T>> ComponentsBelow(Ref<GUITowerButton> button)
{
    auto found = New<System::Collections::Generic::List<T>>();
    CollectBelow<T>(button->get_transform(), found);
    return found;
}

// The button's fade-in effect: the quad fades in from transparent when the
// button joins the bar; stopping it ends the fade with the quad shown.
void StartButtonEffects(Ref<GUITowerButton> button)
{
    auto effects = ComponentsBelow<QuadFade>(button);
    for (int32_t i = 0; i < effects->Count(); ++i)
    {
        (*effects)[i]->BeginFadeIn();
    }
}

// With enabledOnly, fades that are switched off are left as they are, which is what
// TowerBar::Reset asks for. RemoveTowerButton passes false and brings every fade under the button
// to its shown state.
void StopButtonEffects(Ref<GUITowerButton> button, bool enabledOnly)
{
    auto effects = ComponentsBelow<QuadFade>(button);
    for (int32_t i = 0; i < effects->Count(); ++i)
    {
        Ref<QuadFade> effect = (*effects)[i];
        if (!enabledOnly || effect->get_enabled())
            effect->ShowNow();
    }
}

// The mover under a button that glides it to its slot.
Ref<TwoPointMover> SlideOf(Ref<GUITowerButton> button)
{
    // The result may be missing; callers test it with Exists before they use it.
    return Cast<TwoPointMover>(button->get_gameObject()->GetComponentInChildren(TypeOf<TwoPointMover>(), true));
}

Ref<System::String> PendingScene()
{
    return SaveManager::GetString(Text(keys::kPendingScene), Text(""));
}

// SaveTowerBar and RestoreTowerBar both build their keys here, so the numbering has to stay the
// same for old saves to be read. Index 2 gives the prefix followed by "2".
Ref<System::String> ExtraButtonKey(int32_t index)
{
    return Text(std::string(keys::kExtraButtonPrefix) + std::to_string(index));
}

// Two different objects count as the same prefab when their names match exactly, upper and lower
// case included.
bool SameName(Ref<VeltoEngine::GameObject> a, Ref<VeltoEngine::GameObject> b)
{
    return Utf8(a->get_name()) == Utf8(b->get_name());
}

// The bundle and the text are ignored: a finished download and a failed one leave the loading
// screen in the same state, waiting for the player.
void ShowLoadingMessage(Ref<VeltoEngine::AssetBundle>, Ref<System::String>)
{
    GUILoadingScreen::get_Instance()->ShowTapToContinue();
}

void ShowLoadingError(Ref<System::String>)
{
    GUILoadingScreen::get_Instance()->ShowTapToContinue();
}
} // namespace

// ---- TowerBar ----

void TowerBar::Ctor()
{
    // The collections start empty. GUICamera::Awake fills the map, and LevelStartRoutine fills the
    // two lists.
    buttonsByPrefab = New<TowerButtonMap>();
    baseButtons = New<TowerButtonList>();
    shownButtons = New<TowerButtonList>();
}

// Places the shown buttons at once, without a glide, and switches them on. It uses the owner's
// SlotX, which needs the screen corners from Awake, so it must not run before that. Only x is
// changed; a button keeps its own height and depth.
void TowerBar::Layout(Ref<GUICamera> owner)
{
    const int32_t count = shownButtons->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<GUITowerButton> button = (*shownButtons)[i];
        button->get_gameObject()->SetActive(true);
        button->OnShown(true);
        button->SetAvailable(true);
        Ref<VeltoEngine::Transform> place = button->get_transform();
        VeltoEngine::Vector3 position = place->get_position();
        position.x = owner->SlotX(i, count);
        place->set_position(position);
    }
}

// Takes the bar back to the level's own buttons. The buttons it puts back stay switched off and
// unplaced until Layout runs, which is why ResetTowerBar calls Layout straight after it.
void TowerBar::Reset()
{
    for (int32_t i = 0; i < shownButtons->Count(); ++i)
    {
        Ref<GUITowerButton> button = (*shownButtons)[i];
        StopButtonEffects(button, true);
        Ref<TwoPointMover> slide = SlideOf(button);
        // A slide still running would go on moving the button after Layout has put it in its slot.
        if (VeltoEngine::Object::Exists(slide))
            slide->set_enabled(false);
        button->get_gameObject()->SetActive(false);
    }
    // Copying the entries keeps the two lists separate, so later additions and removals in the
    // shown list do not touch the base list.
    shownButtons->Clear();
    for (int32_t i = 0; i < baseButtons->Count(); ++i)
        shownButtons->Add((*baseButtons)[i]);
}

// Swaps the level's prefab references for the bar's own keys of the same name. LevelStartRoutine
// looks prefabs up in the map as keys, and this lets a level that holds another object of the same
// name find its button. A prefab without a namesake stays as it is.
void TowerBar::MatchLevelPrefabs()
{
    Ref<Array<VeltoEngine::GameObject>> prefabs = Level::get_Instance()->towerPrefabs;
    for (int32_t i = 0; i < prefabs->get_Length(); ++i)
    {
        for (auto entry : *buttonsByPrefab)
        {
            if (SameName(entry.key, (*prefabs)[i]))
            {
                (*prefabs)[i] = entry.key;
                // The level's array is changed, not the map being walked, and the first namesake
                // settles the entry.
                break;
            }
        }
    }
}

void TowerBar::DescribeClass(ambrel::ClassBuilder<TowerBar>& c)
{
    c.Parent<System::Object>()
        .VELTO_FIELD(TowerBar, buttonsByPrefab)
        .VELTO_FIELD(TowerBar, baseButtons)
        .VELTO_FIELD(TowerBar, shownButtons)
        .Constructor<&TowerBar::Ctor>()
        .VELTO_METHOD(TowerBar, Reset)
        .VELTO_METHOD(TowerBar, MatchLevelPrefabs);
}

// ---- GUICamera: level start ----

void GUICamera::Ctor()
{
    // The bar is made with the object, so Awake can fill its map without a check.
    towerBar = New<TowerBar>();
}

// Order matters here: the screen corners are needed by every later slot calculation, the map must
// be complete before LevelStartRoutine searches it, and the handlers must be subscribed before the
// loading screen reveals the scene.
void GUICamera::Awake()
{
    StaticFields& statics = Statics<GUICamera>();
    // A second instance is logged but still takes over: the newest one to wake becomes Instance.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<GUICamera>(this);
    infoPanel->SetActive(false);
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    // These are the world positions of the top right and bottom left pixels at depth 0. SlotX
    // counts from the right-hand one.
    screenTopRight = guiCamera->ScreenToWorldPoint(VeltoEngine::Vector3(width, height, 0.0f));
    screenBottomLeft = guiCamera->ScreenToWorldPoint(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
    // A level that is already present needs no load. Otherwise its scene is added beside the GUI
    // scene, and loadingLevel tells Start to leave the launch of the routine to Update.
    if (!VeltoEngine::Object::Exists(Level::get_Instance()))
    {
        loadingLevel = true;
        levelLoad = VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
            PendingScene(), VeltoEngine::SceneManagement::LoadSceneMode::Additive);
        GUILoadingScreen::get_Instance()->SetProgress(kLoadStartProgress);
    }
    Ref<VeltoEngine::Transform> root = towerButtonsRoot->get_transform();
    const int32_t children = root->get_childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Ref<GUITowerButton> button = root->GetChild(i)->GetComponent<GUITowerButton>();
        if (!VeltoEngine::Object::Exists(button))
            continue;
        // The button is hidden before the checks below, so one that is left out of the bar stays
        // out of sight as well.
        button->get_gameObject()->SetActive(false);
        // A damaged scene may leave a button without its prefab, or two
        // buttons with one: such a button is left out of the bar, logged, so
        // that the rest of the GUI still wakes.
        if (!VeltoEngine::Object::Exists(button->towerPrefab))
        {
            VeltoEngine::Debug::LogAsError(Ref<System::Object>(
                Text(texts::kTowerButtonLeftOut + Utf8(button->get_gameObject()->get_name()) + ": no tower prefab")));
            continue;
        }
        if (towerBar->buttonsByPrefab->ContainsKey(button->towerPrefab))
        {
            VeltoEngine::Debug::LogAsError(
                Ref<System::Object>(Text(texts::kTowerButtonLeftOut + Utf8(button->get_gameObject()->get_name()) +
                                         ": its prefab has a button already")));
            continue;
        }
        towerBar->buttonsByPrefab->Add(button->towerPrefab, button);
    }
    Ref<GUICamera> self(this);
    // BeginLevelPlay is bound to no instance, while the others are bound to this object. They are
    // kept in fields because OnDestroy has to hand the same handlers to the remove calls.
    beginPlayHandler = MenuHandler::Create<&GUICamera::BeginLevelPlay>();
    resumeHandler = MenuHandler::Create<&GUICamera::OnResumeRequested>(self);
    restartHandler = MenuHandler::Create<&GUICamera::OnRestartRequested>(self);
    quitHandler = MenuHandler::Create<&GUICamera::QuitToMenu>(self);
    endDialogHandler = MenuHandler::Create<&GUICamera::OnEndDialogRestart>(self);
    GUILoadingScreen::add_SceneRevealed(beginPlayHandler);
    PauseMenu::add_ResumePressed(resumeHandler);
    PauseMenu::add_RestartConfirmed(restartHandler);
    PauseMenu::add_QuitConfirmed(quitHandler);
    DialogEndGame::add_Restarting(endDialogHandler);
}

// Undoes the five subscriptions made in Awake. The events are reached through the classes, not
// through an instance, so a handler left behind could still be called for a GUI that is gone.
void GUICamera::OnDestroy()
{
    GUILoadingScreen::remove_SceneRevealed(beginPlayHandler);
    PauseMenu::remove_ResumePressed(resumeHandler);
    PauseMenu::remove_RestartConfirmed(restartHandler);
    PauseMenu::remove_QuitConfirmed(quitHandler);
    DialogEndGame::remove_Restarting(endDialogHandler);
}

// With the level already loaded, the routine starts here and Update is switched off, so it cannot
// start a second one. While a load is running the component stays enabled and Update keeps
// watching it.
void GUICamera::Start()
{
    GUILoadingScreen::get_Instance()->ShowCovered();
    if (loadingLevel)
        return;
    StartCoroutineFromEnumerator(LevelStartRoutine(Ref<GUICamera>(this)));
    set_enabled(false);
}

void GUICamera::Update()
{
    // A finished load starts the routine and disables the component in the same step; a further
    // Update would otherwise find the load still done and start the routine again.
    if (levelLoad.GetObject() != nullptr && levelLoad->get_isDone())
    {
        StartCoroutineFromEnumerator(LevelStartRoutine(Ref<GUICamera>(this)));
        set_enabled(false);
    }
    else
    {
        Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
        const float progress = loading->GetProgress();
        // The bar creeps forward by a fixed step per update and does not show the real state of
        // the load. It must stay below 1, which LevelStartRoutine sets at the end. With a step of
        // 0.25, a bar at 0.5 moves to 0.75 and then waits, because 0.75 + 0.25 is not below 1.
        if (progress + kLoadProgressStep < 1.0f)
            loading->SetProgress(progress + kLoadProgressStep);
    }
    if (!loadingLevel)
        set_enabled(false);
}

// Turns a loaded level into a playable one, in this order: fill and lay out the bar, close
// leftover screens, fill the tower menu, restore a saved battle if asked, then reveal. The owner
// comes in as a parameter because the routine is static; holding the reference lets it go on using
// the camera after a pause.
Ref<System::Collections::IEnumerator> GUICamera::LevelStartRoutine(Ref<GUICamera> owner)
{
    Ref<TowerBar> bar = owner->towerBar;
    // No level (its scene did not load), or a tower of the level without a
    // button: the routine ends here with a logged error, the loading screen
    // stays up and play does not begin. (A script exception would end the
    // player.)
    Ref<Level> level = Level::get_Instance();
    // Without a level the array reference stays null, so one test below covers both a missing
    // level and a level without a prefab array.
    Ref<Array<VeltoEngine::GameObject>> prefabs =
        VeltoEngine::Object::Exists(level) ? level->towerPrefabs : Ref<Array<VeltoEngine::GameObject>>();
    if (prefabs.GetObject() == nullptr)
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(texts::kLevelMissing)));
        co_return;
    }
    for (int32_t i = 0; i < prefabs->get_Length(); ++i)
    {
        Ref<VeltoEngine::GameObject> prefab = (*prefabs)[i];
        Ref<GUITowerButton> button;
        if (prefab.GetObject() == nullptr || !bar->buttonsByPrefab->TryGetValue(prefab, button))
        {
            // The name is read only from a prefab that exists; an empty slot in the level's array
            // is logged as "(none)".
            const std::string name = VeltoEngine::Object::Exists(prefab) ? Utf8(prefab->get_name()) : "(none)";
            VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(texts::kTowerPrefabMissing + name)));
            co_return;
        }
        // Both lists begin with the same buttons in the level's order. The base list is the state
        // TowerBar::Reset goes back to, and SaveTowerBar uses it to tell extra buttons apart.
        bar->baseButtons->Add(button);
        bar->shownButtons->Add(button);
    }
    bar->Layout(owner);
    owner->HideInfoPanel();
    owner->ShowPauseScreen(false);
    // The tower-select menu lives in the level's scene; a scene that lost it
    // (a damaged level file) still begins play, without that menu.
    if (VeltoEngine::Object::Exists(GUIMenuTowerSelect::get_Instance()))
        GUIMenuTowerSelect::get_Instance()->Populate();
    else
        LogUnusableData(Ref<VeltoEngine::Component>(owner),
                        "GUICamera: the scene has no GUIMenuTowerSelect; play begins without the tower selection");
    if (SaveManager::ReadIntOrReset(Text(keys::kResumeFlag), 0) == 1)
    {
        // The wait gives up control after each failed check, so the game keeps running while the
        // saved state becomes ready. The restore comes before the reveal, and play therefore
        // begins on the restored battle.
        while (!Level::get_Instance()->IsSavedStateReady())
            co_yield nullptr;
        Level::get_Instance()->RestoreSavedState();
    }
    Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
    // Reveal leads to the scene-revealed event, which calls BeginLevelPlay; everything play
    // depends on must be done above this point.
    loading->SetProgress(1.0f);
    loading->Reveal();
    co_yield nullptr;
}

void GUICamera::BeginLevelPlay()
{
    Level::get_Instance()->BeginPlay();
}

void GUICamera::OnDrawGizmos()
{
    // Draws a frame 320 wide and 480 high around the camera's position.
    const VeltoEngine::Vector3 centre = get_transform()->get_position();
    const VeltoEngine::Vector3 corners[] = {
        centre + VeltoEngine::Vector3(-160.0f, -240.0f, 0.0f), centre + VeltoEngine::Vector3(160.0f, -240.0f, 0.0f),
        centre + VeltoEngine::Vector3(160.0f, 240.0f, 0.0f), centre + VeltoEngine::Vector3(-160.0f, 240.0f, 0.0f)};
    // The remainder closes the outline: for i = 3 the second corner is 4 % 4 = 0, the first one
    // again.
    for (int32_t i = 0; i < 4; ++i)
        EffectGizmos::DrawLine(corners[i], corners[(i + 1) % 4]);
}

void GUICamera::LoadPendingLevel()
{
    levelLoad = VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
        PendingScene(), VeltoEngine::SceneManagement::LoadSceneMode::Additive);
    GUILoadingScreen::get_Instance()->SetProgress(kLoadStartProgress);
    set_enabled(true);
}

void GUICamera::DownloadPendingLevel()
{
    // Both outcomes only tell the player through the loading screen; the
    // download itself goes to the bundle cache.
    StartCoroutineFromEnumerator(BundleDownloader::DownloadCached(
        PendingScene(), SaveManager::GetString(Text(keys::kLevelUrl), Text("")), 1,
        BundleLoadedHandler::Create<&ShowLoadingMessage>(), BundleErrorHandler::Create<&ShowLoadingError>(), nullptr));
}

void GUICamera::OnResumeRequested()
{
    ShowPauseScreen(false);
}

// The pause screen closes as it does on resume, and the bar then goes back to the level's base
// buttons.
void GUICamera::OnRestartRequested()
{
    ShowPauseScreen(false);
    ResetTowerBar();
}

void GUICamera::OnEndDialogRestart()
{
    HideInfoPanel();
    ResetTowerBar();
}

void GUICamera::QuitToMenu()
{
    // The paused battle is left: what the pause stood still (the loading
    // cover and the services that outlive the scene among it) runs again.
    EffectFreezer::SetFrozen(false);
    HideInfoPanel();
    // The cleared flag keeps the next LevelStartRoutine from restoring a saved battle. Both values
    // are written before Cover, so whatever follows the cover already reads the return scene as
    // the pending one.
    SaveManager::SetInt(Text(keys::kResumeFlag), 0);
    SaveManager::SetString(Text(keys::kPendingScene), Text(keys::kReturnScene));
    GUILoadingScreen::get_Instance()->Cover();
}

// ---- screens, hints and help ----

bool GUICamera::IsEndScreenBusy()
{
    return levelEndScreen->IsOpenOrPending();
}

// Unlike ShowPauseScreen, this sends no message to overlayTarget; it opens the screen and the
// overlay alone.
void GUICamera::ShowLevelEndScreen()
{
    Ref<DialogEndGame> screen = levelEndScreen;
    screenStack->Show(screen->get_gameObject()->get_name());
    overlay->Show(true);
}

// The receiver is optional, so an overlayTarget that does not handle the message causes no error.
void GUICamera::SendOverlayMessage(bool show)
{
    overlayTarget->SendMessage(Text(show ? texts::kGuiShownMessage : texts::kGuiHiddenMessage), nullptr,
                               VeltoEngine::SendMessageOptions::DontRequireReceiver);
}

// The screen, the message to overlayTarget and the overlay change together, so the three agree on
// whether the pause is up. Calling it with false is also how LevelStartRoutine sets the starting
// state.
void GUICamera::ShowPauseScreen(bool show)
{
    Ref<System::String> name = NameOf(pauseScreen);
    if (show)
        screenStack->Show(name);
    else
        screenStack->Hide(name);
    SendOverlayMessage(show);
    overlay->Show(show);
}

// The message and the overlay are switched off whether or not the panel was open. infoPanel is
// itself a game object, so its name is read directly and not through NameOf.
void GUICamera::HideInfoPanel()
{
    screenStack->Hide(infoPanel->get_name());
    SendOverlayMessage(false);
    overlay->Show(false);
}

// The mode matters only when showing; a hide ignores it. The overlay is left as it is in both
// cases.
void GUICamera::ShowConfirmDialog(bool show, int32_t mode)
{
    Ref<ConfirmDialog> dialog = confirmDialog;
    if (!GUIPartPresent(dialog, "ShowConfirmDialog", "confirmDialog"))
        return;
    if (!show)
    {
        screenStack->Hide(NameOf(dialog));
        return;
    }
    screenStack->Show(NameOf(dialog));
    dialog->SetKind(mode);
}

// As with the confirm dialog, a scene without the panel logs and returns, and the page is ignored
// on a hide.
void GUICamera::ShowHelpPage(bool show, int32_t page)
{
    Ref<HintScreen> panel = helpPanel;
    if (!GUIPartPresent(panel, "ShowHelpPage", "helpPanel"))
        return;
    if (!show)
    {
        screenStack->Hide(NameOf(panel));
        return;
    }
    screenStack->Show(NameOf(panel));
    panel->ShowPage(page, true);
}

// The page is handed to the button in every case; show decides the pulse, and it makes the button
// visible only for a page of 0 or more. So (true, 3) queues page 3, shows the button and starts
// the pulse, while (false, 3) queues it, stops the pulse and leaves the visibility alone.
void GUICamera::QueueHelpPage(bool show, int32_t page)
{
    Ref<HintButton> button = helpButton;
    if (!GUIPartPresent(button, "QueueHelpPage", "helpButton"))
        return;
    button->Queue(page);
    // A queued page needs the button in view to be opened: a button hidden
    // when its last page closed would keep the new one out of reach.
    if (show && page >= 0)
        button->Show(true);
    button->SetPulse(show);
}

void GUICamera::ShowHint(bool show, Ref<System::String> key, int32_t style)
{
    Ref<GameButton> box = hintBox;
    if (!GUIPartPresent(box, "ShowHint", "hintBox"))
        return;
    // The text is looked up for a hide as well, because the box gets its message and style before
    // it is taken off the stack.
    Ref<System::String> text = Localizer::GetText(key);
    if (show)
    {
        screenStack->Show(NameOf(box));
        box->SetMessage(text, style);
        return;
    }
    // CloseHint comes through here with the box's own current message as the key and style 0.
    box->SetMessage(text, style);
    screenStack->Hide(NameOf(box));
}

void GUICamera::ShowHintWithNumber(bool show, Ref<System::String> key, int32_t style, int32_t number)
{
    // The check comes first, so a scene without the box does no formatting work.
    if (!GUIPartPresent(hintBox, "ShowHintWithNumber", "hintBox"))
        return;
    Ref<System::String> format = Localizer::GetText(key);
    // The formatter takes objects, so the number is boxed as the single argument, number 0 of the
    // localized format.
    auto args = Array<System::Object>::New(1);
    (*args)[0] = Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &number));
    Ref<System::String> text = VeltoEngine::StringFormatting::Format(format, args);
    Ref<GameButton> box = hintBox;
    if (show)
    {
        screenStack->Show(NameOf(box));
        box->SetMessage(text, style);
        return;
    }
    box->SetMessage(text, style);
    screenStack->Hide(NameOf(box));
}

void GUICamera::CloseHint()
{
    // Closing a hint that cannot have been shown is nothing to report.
    if (!VeltoEngine::Object::Exists(hintBox))
        return;
    ShowHint(false, hintBox->GetMessage(), 0);
}

void GUICamera::ShowTimerScreen(bool show)
{
    if (!GUIPartPresent(timerScreen, "ShowTimerScreen", "timerScreen"))
        return;
    if (show)
        screenStack->Show(NameOf(timerScreen));
    else
        screenStack->Hide(NameOf(timerScreen));
}

void GUICamera::SetPowerUpButtonFlag(bool flag)
{
    // A GUI without the power-up button has no flag to show.
    if (VeltoEngine::Object::Exists(powerUpButton))
        powerUpButton->earthquakeFlag = flag;
}

void GUICamera::HandleBack()
{
    // An open pause screen takes the back key as its resume; then a focused
    // screen of the battle GUI; with neither, the back key pauses the level.
    if (pauseScreen->IsVisible())
    {
        pauseScreen->Resume();
        return;
    }
    if (screenStack->Back())
        return;
    Ref<GUIButtonPause> pause = GUIButtonPause::get_Instance();
    if (VeltoEngine::Object::Exists(pause))
        pause->OnTap();
}

// ---- the tower bar ----

float GUICamera::SlotX(int32_t index, int32_t count)
{
    // Slots are counted from the right edge, so the row grows to the left. With the edge at 100, a
    // slot width of 10, a margin of 2 and 3 buttons, the places are 68, 78 and 88. A fourth button
    // takes 88 and pushes the others to 58, 68 and 78.
    return screenTopRight.x - kSlotWidth * static_cast<float>(count) + kSlotWidth * static_cast<float>(index) -
           kBarMargin;
}

// Sends the buttons before end to their slots; the slots are worked out for the full count, so
// callers must have changed the list already. AddTowerButton leaves the last button out, as it has
// just been placed. RemoveTowerButton passes the removed index: buttons after it drop by one in
// both index and count and so keep their x, and those before it move right by one slot.
void GUICamera::GlideShownButtons(int32_t end)
{
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    const int32_t count = shown->Count();
    // The second test keeps an end beyond the list from reading past it.
    for (int32_t i = 0; i < end && i < shown->Count(); ++i)
    {
        Ref<GUITowerButton> button = (*shown)[i];
        Ref<TwoPointMover> slide = SlideOf(button);
        if (!VeltoEngine::Object::Exists(slide))
        {
            // A button without a slide has nothing to glide with: it takes
            // its slot at once, so the bar's layout holds all the same.
            Ref<VeltoEngine::Transform> place = button->get_transform();
            VeltoEngine::Vector3 position = place->get_position();
            position.x = SlotX(i, count);
            place->set_position(position);
            continue;
        }
        // The glide starts where the slide stands now, so a button caught in the middle of a glide
        // turns towards its new slot without a jump.
        const VeltoEngine::Vector3 from = slide->get_transform()->get_position();
        slide->SetPoints(from, VeltoEngine::Vector3(SlotX(i, count), from.y, from.z));
        slide->PlayForward();
    }
}

// Shows a button and makes room for it. The prefab must be in the map, since it is read without a
// test here, whereas RemoveTowerButton returns quietly for an unknown one.
void GUICamera::AddTowerButton(Ref<VeltoEngine::GameObject> towerPrefab)
{
    Ref<GUITowerButton> button = towerBar->buttonsByPrefab->get_Item(towerPrefab);
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    // A button that is already shown keeps its slot and is not added twice, so the count, and with
    // it the layout, stays the same.
    int32_t index = shown->IndexOf(button);
    if (index < 0)
    {
        shown->Add(button);
        index = shown->Count() - 1;
    }
    button->get_gameObject()->SetActive(true);
    button->SetAvailable(true);
    Ref<VeltoEngine::Transform> place = button->get_transform();
    VeltoEngine::Vector3 position = place->get_position();
    // The new button goes straight to its slot and fades in there, while the others glide aside.
    position.x = SlotX(index, shown->Count());
    place->set_position(position);
    StartButtonEffects(button);
    GlideShownButtons(towerBar->shownButtons->Count() - 1);
}

// Takes a button out of the shown list but leaves the base list alone, so a later Reset brings a
// base button back. An unknown prefab or a button not on the bar changes nothing.
void GUICamera::RemoveTowerButton(Ref<VeltoEngine::GameObject> towerPrefab)
{
    Ref<GUITowerButton> button;
    if (!towerBar->buttonsByPrefab->TryGetValue(towerPrefab, button))
        return;
    // The position has to be read before Remove; afterwards the list no longer knows it, and the
    // glide needs it as its end.
    const int32_t index = towerBar->shownButtons->IndexOf(button);
    if (index < 0)
        return;
    button->SetAvailable(false);
    StopButtonEffects(button, false);
    towerBar->shownButtons->Remove(button);
    GlideShownButtons(index);
}

// Searches every registered button, shown or not, and stops at the first prefab with the special
// name. A GUI without such a tower does nothing.
void GUICamera::AddSpecialTowerButton()
{
    for (auto entry : *towerBar->buttonsByPrefab)
    {
        if (Utf8(entry.key->get_name()) == texts::kSpecialTowerName)
        {
            AddTowerButton(entry.key);
            return;
        }
    }
}

void GUICamera::RemoveSpecialTowerButton()
{
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    for (int32_t i = 0; i < shown->Count(); ++i)
    {
        Ref<VeltoEngine::GameObject> prefab = (*shown)[i]->towerPrefab;
        if (Utf8(prefab->get_name()) == texts::kSpecialTowerName)
        {
            // The removal changes the list this loop walks, so it must return at once.
            RemoveTowerButton(prefab);
            return;
        }
    }
}

// Looks only among the buttons now on the bar and returns null for any other, which makes locking
// or wobbling a hidden tower a call without effect.
Ref<GUITowerButton> GUICamera::FindShownButtonByName(Ref<VeltoEngine::GameObject> towerPrefab)
{
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    for (int32_t i = 0; i < shown->Count(); ++i)
        if (SameName((*shown)[i]->towerPrefab, towerPrefab))
            return (*shown)[i];
    return nullptr;
}

void GUICamera::SetTowerButtonLocked(Ref<VeltoEngine::GameObject> towerPrefab, bool locked)
{
    Ref<GUITowerButton> button = FindShownButtonByName(towerPrefab);
    if (button.GetObject() != nullptr)
        button->SetLocked(locked);
}

void GUICamera::SetTowerButtonWobbling(Ref<VeltoEngine::GameObject> towerPrefab, bool wobbling)
{
    Ref<GUITowerButton> button = FindShownButtonByName(towerPrefab);
    if (button.GetObject() != nullptr)
        button->SetWobbling(wobbling);
}

void GUICamera::LockAllTowerButtons(bool locked)
{
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    for (int32_t i = 0; i < shown->Count(); ++i)
        (*shown)[i]->SetLocked(locked);
}

Ref<System::Collections::Generic::List<GUITowerButton>> GUICamera::GetShownTowerButtons()
{
    // This is the bar's own list, not a copy: a caller that changes it changes the bar, and a list
    // kept for later follows each addition, removal and reset.
    return towerBar->shownButtons;
}

// Returns null without a log entry when no registered prefab has exactly this name;
// FindTowerPrefab is the same search with an error logged.
Ref<VeltoEngine::GameObject> GUICamera::GetTowerPrefab(Ref<System::String> prefabName)
{
    const std::string wanted = Utf8(prefabName);
    for (auto entry : *towerBar->buttonsByPrefab)
        if (Utf8(entry.key->get_name()) == wanted)
            return entry.key;
    return nullptr;
}

Ref<VeltoEngine::GameObject> GUICamera::FindTowerPrefab(Ref<System::String> prefabName)
{
    Ref<VeltoEngine::GameObject> prefab = GetTowerPrefab(prefabName);
    if (prefab.GetObject() == nullptr)
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(texts::kTowerPrefabMissing + Utf8(prefabName))));
    return prefab;
}

// The bar is rebuilt first, and Layout must follow Reset to switch the buttons on again. The tower
// menu and the research are reset only where TowerResearch exists; without it the menu is not
// touched either.
void GUICamera::ResetTowerBar()
{
    towerBar->Reset();
    towerBar->Layout(Ref<GUICamera>(this));
    if (!VeltoEngine::Object::Exists(TowerResearch::get_Instance()))
        return;
    Ref<GUIMenuTowerSelect> menu = GUIMenuTowerSelect::get_Instance();
    if (VeltoEngine::Object::Exists(menu))
    {
        menu->Hide();
        menu->Reset();
    }
    TowerResearch::get_Instance()->ResetAll();
}

// Stores the shown buttons that are not base buttons, numbered without gaps. With base buttons A
// and B and extra ones C and D on the bar, C is saved as 0, D as 1, and the count as 2. Names left
// from a longer earlier save do no harm, because RestoreTowerBar reads no further than the count.
void GUICamera::SaveTowerBar()
{
    Ref<TowerButtonList> shown = towerBar->shownButtons;
    int32_t count = 0;
    for (int32_t i = 0; i < shown->Count(); ++i)
    {
        Ref<GUITowerButton> button = (*shown)[i];
        if (towerBar->baseButtons->Contains(button))
            continue;
        // The name saved is that of the button's object, not of its prefab, and RestoreTowerBar
        // compares the same one.
        SaveManager::SetString(ExtraButtonKey(count), button->get_gameObject()->get_name());
        ++count;
    }
    SaveManager::SetInt(Text(keys::kExtraButtonCount), count);
}

void GUICamera::RestoreTowerBar()
{
    // The count comes from the preference file: a damaged one must not make
    // us read billions of names, so it is at most the bar's buttons. The save
    // step writes the names in a row, so the first missing one ends the list.
    const int32_t buttons = towerBar->buttonsByPrefab.GetObject() != nullptr ? towerBar->buttonsByPrefab->Count() : 0;
    // The number of registered buttons serves as the limit, and a map that is still null gives 0,
    // which ends the restore below.
    const int32_t count = SaveManager::ReadCountOrReset(Text(keys::kExtraButtonCount), buttons);
    if (count <= 0)
        return;
    auto names = New<System::Collections::Generic::List<System::String>>();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<System::String> key = ExtraButtonKey(i);
        if (!SaveManager::HasKey(key))
            break;
        names->Add(SaveManager::GetString(key, Text("")));
    }
    // The map is the outer loop, so restored buttons join the bar in the map's order, not in the
    // order in which they were saved.
    for (auto entry : *towerBar->buttonsByPrefab)
    {
        const std::string name = Utf8(entry.value->get_gameObject()->get_name());
        for (int32_t i = 0; i < names->Count(); ++i)
        {
            if (Utf8((*names)[i]) != name)
                continue;
            // Each saved name is used up by one button, so two buttons with equal names need two
            // saved entries. Leaving the loop right away avoids going on with shifted indices.
            names->RemoveAt(i);
            towerBar->shownButtons->Add(entry.value);
            break;
        }
    }
    towerBar->Layout(Ref<GUICamera>(this));
}

// ---- the GUI hit test ----

Ref<VeltoEngine::Camera> GUICamera::GetCamera()
{
    return guiCamera;
}

VeltoEngine::Vector3 GUICamera::GetScreenTopRight()
{
    return screenTopRight;
}

VeltoEngine::Vector3 GUICamera::GetScreenBottomLeft()
{
    return screenBottomLeft;
}

// While the check is disabled the answer is false and no press is sent, so the GUI does not react
// to the finger through this call.
bool GUICamera::IsPointerOverGUIChecked(int32_t fingerId)
{
    if (guiCheckDisabled)
        return false;
    return IsPointerOverGUIFor(fingerId);
}

// This is more than a question: an open screen gets the pointer down first, and if it does not
// take it, the GUI buttons under the pointer receive the press message. Calling it twice for one
// touch can press a button twice.
bool GUICamera::IsPointerOverGUIFor(int32_t fingerId)
{
    const VeltoEngine::Vector3 pointer = TouchController::GetPointerPosition(fingerId);
    if (screenStack->get_OpenCount() != 0 && screenStack->OnPointerDown(fingerId, pointer))
        return true;
    return PointerHitsGuiButton(fingerId, true);
}

bool GUICamera::PointerHitsGuiButton(int32_t fingerId, bool press)
{
    const VeltoEngine::Vector3 pointer = TouchController::GetPointerPosition(fingerId);
    // The GUI's own camera casts the ray. The second camera of the engine's
    // list is only a fallback for a scene without one: the list's order
    // depends on which cameras exist, so another camera could cast it.
    Ref<VeltoEngine::Camera> camera = guiCamera;
    if (!VeltoEngine::Object::Exists(camera))
    {
        auto cameras = Array<VeltoEngine::Camera>::New(VeltoEngine::Camera::get_allCamerasCount());
        VeltoEngine::Camera::GetAllCameras(cameras);
        // The fallback reads index 1, so fewer than two cameras must raise here before the array
        // is read.
        if (cameras->get_Length() < 2)
            Raise<System::IndexOutOfRangeException>("Index was outside the bounds of the array.");
        camera = (*cameras)[1];
    }
    const VeltoEngine::Ray ray = camera->ScreenPointToRay(VeltoEngine::Vector3(pointer.x, pointer.y, 0.0f));
    // The ray has no length limit, and the mask keeps objects outside the GUI layers from being
    // hit.
    Ref<Array<VeltoEngine::RaycastHit>> hits =
        VeltoEngine::Physics::RaycastAll(ray, VeltoEngine::Mathf::Infinity, kGuiLayerMask);
    bool taken = false;
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        Ref<VeltoEngine::Collider> collider = (*hits)[i].m_Collider;
        Ref<VeltoEngine::GameObject> target = collider->get_gameObject();
        // This is tested at each hit's turn, so a button that an earlier press message has
        // switched off is passed over.
        if (!target->get_activeInHierarchy() || Utf8(target->get_tag()) != texts::kGuiButtonTag)
            continue;
        // The loop does not stop at the first button: overlapping ones all receive the press. With
        // press false the hits are only noted and no message goes out.
        taken = true;
        if (!press)
            continue;
        int32_t finger = fingerId;
        target->SendMessage(Text(texts::kGuiPressMessage),
                            Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &finger)),
                            VeltoEngine::SendMessageOptions::DontRequireReceiver);
    }
    return taken;
}

// Answers for the whole frame and presses what it hits, through IsPointerOverGUIFor. An enabled
// loading screen counts as covering everything, even without a touch. The first touch that hits
// ends the search, so a second finger that lands in the same frame is not pressed by this call.
bool GUICamera::IsPointerOverGUI()
{
    // Never creates the loading screen: without one it is not up.
    if (GUILoadingScreen::HasInstance())
    {
        Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
        if (VeltoEngine::Object::Exists(loading) && loading->get_enabled())
            return true;
    }
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
        if (touch.m_Phase == 0 && IsPointerOverGUIFor(touch.m_FingerId))
            return true;
    }
    if (count == 0)
        return VeltoEngine::Input::GetMouseButtonDown(0) && IsPointerOverGUIFor(0);
    return false;
}

// Asks much the same as IsPointerOverGUI but sends no press, so it can be called without setting
// off a button. Any open screen counts as a hit here, wherever the pointer is, because asking the
// screen itself would pass it a pointer down.
bool GUICamera::IsPointerOverGUIWithoutPress()
{
    if (GUILoadingScreen::HasInstance())
    {
        Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
        if (VeltoEngine::Object::Exists(loading) && loading->get_enabled())
            return true;
    }
    if (VeltoEngine::Object::Exists(screenStack) && screenStack->get_OpenCount() != 0)
        return true;
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
        if (touch.m_Phase == 0 && PointerHitsGuiButton(touch.m_FingerId, false))
            return true;
    }
    if (count == 0)
        return VeltoEngine::Input::GetMouseButtonDown(0) && PointerHitsGuiButton(0, false);
    return false;
}

void GUICamera::DescribeClass(ambrel::ClassBuilder<GUICamera>& c)
{
    // The fields without a flag include the references that the scene fills in, so removing or
    // renaming one affects what a GUI scene can supply. LevelStartRoutine is registered with its
    // own flags because it is private and static.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/GUICamera">)
        .VELTO_FIELD(GUICamera, towerButtonsRoot)
        .VELTO_FIELD(GUICamera, guiCamera)
        .VELTO_FIELD(GUICamera, pauseScreen)
        .VELTO_FIELD(GUICamera, infoPanel)
        .VELTO_FIELD(GUICamera, levelEndScreen)
        .VELTO_FIELD(GUICamera, helpPanel)
        .VELTO_FIELD(GUICamera, hintBox)
        .VELTO_FIELD(GUICamera, confirmDialog)
        .VELTO_FIELD(GUICamera, overlayTarget)
        .VELTO_FIELD(GUICamera, screenStack)
        .VELTO_FIELD(GUICamera, playButton)
        .VELTO_FIELD(GUICamera, speedButton)
        .VELTO_FIELD(GUICamera, powerUpButton)
        .VELTO_FIELD(GUICamera, timerScreen)
        .VELTO_FIELD(GUICamera, overlay)
        .VELTO_FIELD(GUICamera, helpButton)
        .VELTO_FIELD(GUICamera, loadingLevel, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, guiCheckDisabled)
        .VELTO_FIELD(GUICamera, screenTopRight, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, screenBottomLeft, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, towerBar, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, levelLoad, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, beginPlayHandler, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, resumeHandler, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, restartHandler, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, quitHandler, kGUICameraRunTime)
        .VELTO_FIELD(GUICamera, endDialogHandler, kGUICameraRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .Constructor<&GUICamera::Ctor>()
        .Method<&GUICamera::LevelStartRoutine>("LevelStartRoutine", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .VELTO_METHOD(GUICamera, IsEndScreenBusy)
        .VELTO_METHOD(GUICamera, ShowLevelEndScreen)
        .VELTO_METHOD(GUICamera, IsGuiCheckDisabled)
        .VELTO_METHOD(GUICamera, SetGuiCheckDisabled)
        .VELTO_METHOD(GUICamera, IsPointerOverGUIChecked)
        .VELTO_METHOD(GUICamera, IsPointerOverGUIFor, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, IsPointerOverGUI)
        .VELTO_METHOD(GUICamera, HandleBack, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, BeginLevelPlay)
        .VELTO_METHOD(GUICamera, OnDrawGizmos)
        .VELTO_METHOD(GUICamera, LoadPendingLevel)
        .VELTO_METHOD(GUICamera, DownloadPendingLevel)
        .VELTO_METHOD(GUICamera, OnResumeRequested)
        .VELTO_METHOD(GUICamera, OnRestartRequested)
        .VELTO_METHOD(GUICamera, OnEndDialogRestart)
        .VELTO_METHOD(GUICamera, ShowPauseScreen, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, HideInfoPanel, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ShowConfirmDialog, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ShowHelpPage, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, QueueHelpPage, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ShowHint, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ShowHintWithNumber, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, CloseHint, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ShowTimerScreen, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, SetPowerUpButtonFlag, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, QuitToMenu, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, AddTowerButton, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, RemoveTowerButton, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, AddSpecialTowerButton, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, RemoveSpecialTowerButton, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, SetTowerButtonLocked, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, SetTowerButtonWobbling, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, LockAllTowerButtons, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, GetShownTowerButtons, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, GetTowerPrefab, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, FindTowerPrefab, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, ResetTowerBar, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, RestoreTowerBar, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, SaveTowerBar, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, GetCamera, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, GetScreenTopRight, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, GetScreenBottomLeft, kGUICameraVirtual);
}
} // namespace tovanix
