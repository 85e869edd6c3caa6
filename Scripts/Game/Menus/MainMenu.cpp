/*
 * Runs the main menu: the opening fade, the menu screen with its buttons, rank and completion
 * figures, and the camera that travels to the credits and help views. The parts talk through
 * static events. IntroFader's end calls ShowMenu, and the screen's CreditsOpened and HelpOpened
 * start the camera's moves. The screen in turn reads the camera's path position to ignore buttons
 * during a move. Leaving the menu means storing the pending scene first and covering the screen
 * after that. Handlers are kept in fields so that each can be removed again when its object is
 * destroyed, since the events outlive the objects.
 */
#include "Scripts/Game/Menus/MainMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Combat/TransformSearch.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MenuViews.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/PlatformServices.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;

void MenuRaise(Ref<MenuEventHandler> handlers)
{
    // An event without listeners is a null delegate, so raising one has to test for it.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void MenuSetActive(Ref<VeltoEngine::GameObject> object, bool active)
{
    if (Object::Exists(object))
        object->SetActive(active);
}

bool MenuIsActive(Ref<VeltoEngine::GameObject> object)
{
    return Object::Exists(object) && object->get_activeSelf();
}

void MenuLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text("MainMenuScreen: " + text)));
}

int32_t MenuGetInt(const char* key, int32_t fallback = 0)
{
    // The callers here leave the fallback at 0 and test flags for exactly 1, so 0 reads as "not
    // set".
    return SaveManager::ReadIntOrReset(Text(key), fallback);
}

void MenuSetInt(const char* key, int32_t value)
{
    SaveManager::SetInt(Text(key), value);
}

Ref<SocialCenter> MenuSocial()
{
    // May return null; callers test the result with Exists or go through MenuSignedIn before they
    // use it.
    return SocialCenter::HasInstance() ? SocialCenter::get_Instance() : Ref<SocialCenter>();
}

bool MenuSignedIn()
{
    Ref<SocialCenter> social = MenuSocial();
    return Object::Exists(social) && social->IsAuthenticated();
}

void MenuShowScreen(const char* name)
{
    ScreenStack::get_Instance()->Show(Text(name));
}

void MenuCover()
{
    MenuCoverScene();
}

std::string MenuPercent(float value)
{
    char buffer[32];
    // Rounds to a whole number before the suffix is added: 49.6 becomes "50".
    std::snprintf(buffer, sizeof(buffer), "%.0f", static_cast<double>(value));
    return std::string(buffer) + MainMenuScreen::kCompletionSuffix;
}
} // namespace

void MenuCoverScene()
{
    // The cover belongs to the loading screen. Without one the loader scene is loaded directly, so
    // a scene change still happens, just without the cover.
    if (GUILoadingScreen::HasInstance())
    {
        GUILoadingScreen::get_Instance()->Cover();
        return;
    }
    VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(Text("no loading cover: the loader scene loads uncovered")));
    VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(GUILoadingScreen::kLoaderScene));
}

bool MenuRevealScene()
{
    // The result tells the caller whether there was a loading screen to reveal.
    if (!GUILoadingScreen::HasInstance())
        return false;
    GUILoadingScreen::get_Instance()->Reveal();
    return true;
}

// ---- IntroFader ----

void IntroFader::add_Finished(Ref<MenuEventHandler> handler)
{
    // The handler list is static and not tied to one fader, so a listener can subscribe before a
    // fader exists and has to remove itself when it goes.
    auto& statics = Statics<IntroFader>();
    AddEventHandler(statics.Finished, handler);
}

void IntroFader::remove_Finished(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<IntroFader>();
    RemoveEventHandler(statics.Finished, handler);
}

VeltoEngine::Rect IntroFader::LayerInset(int32_t screenWidth, int32_t screenHeight)
{
    // Gives a square as wide as the screen, centred vertically. On 1920 by 1080 y is -420, so the
    // square overhangs above and below; on 1080 by 1920 y is 420 and leaves equal bands.
    const int32_t y = (screenHeight - screenWidth) / 2;
    return VeltoEngine::Rect(0.0f, static_cast<float>(y), static_cast<float>(screenWidth),
                             static_cast<float>(screenWidth));
}

void IntroFader::Start()
{
    frontTimer = duration;
    backTimer = duration;
    const VeltoEngine::Rect inset = LayerInset(VeltoEngine::Screen::get_width(), VeltoEngine::Screen::get_height());
    if (Object::Exists(frontLayer))
    {
        frontLayer->set_pixelInset(inset);
        // The front layer's colour is taken as the tint for both layers; Update later changes
        // nothing but the alpha. Without a front layer the field's own colour is used.
        color = frontLayer->get_color();
        frontLayer->set_color(color);
    }
    if (Object::Exists(backLayer))
    {
        backLayer->set_pixelInset(inset);
        backLayer->set_color(color);
    }
}

void IntroFader::Update()
{
    if (finished)
        return;
    const float delta = VeltoEngine::Time::get_deltaTime();
    // The back fade starts in the frame the front one ends, with only the
    // part of the frame left after the front's end: the two fades together
    // last exactly twice the duration.
    float backDelta = delta;
    if (!frontDone)
    {
        frontTimer -= delta;
        if (frontTimer <= 0.0f)
        {
            // The overshoot is handed to the back fade. With a duration of 1 and frames of 0.3 the
            // front timer goes 0.7, 0.4, 0.1, -0.2, so the back fade starts with 0.2 already used
            // and its timer at 0.8. A single long frame can end both fades.
            backDelta = -frontTimer;
            frontTimer = 0.0f;
            frontAlpha = 0.0f;
            frontDone = true;
        }
        else
            frontAlpha = duration > 0.0f ? frontTimer / duration : 0.0f;
    }
    if (frontDone)
    {
        backTimer -= backDelta;
        if (backTimer <= 0.0f)
        {
            backTimer = 0.0f;
            backAlpha = 0.0f;
            // Raised once: the object is destroyed at the end of the frame,
            // and a listener that comes later is never called.
            finished = true;
            // The flag is set before the event is raised, so no later Update can raise it again or
            // count the timers further.
            MenuRaise(Statics<IntroFader>().Finished);
            Object::DestroyNoDelay(get_gameObject());
            return;
        }
        backAlpha = duration > 0.0f ? backTimer / duration : 0.0f;
    }
    if (Object::Exists(backLayer))
        backLayer->set_color(VeltoEngine::Color(color.r, color.g, color.b, backAlpha));
    if (Object::Exists(frontLayer))
        frontLayer->set_color(VeltoEngine::Color(color.r, color.g, color.b, frontAlpha));
}

void IntroFader::DescribeClass(ambrel::ClassBuilder<IntroFader>& c)
{
    // Timers, alphas and flags carry these flags and are not saved with the scene; the duration
    // and the two layers are registered without them.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(IntroFader, duration)
        .VELTO_FIELD(IntroFader, frontLayer)
        .VELTO_FIELD(IntroFader, backLayer)
        .VELTO_FIELD(IntroFader, frontTimer, kRunTime)
        .VELTO_FIELD(IntroFader, frontAlpha, kRunTime)
        .VELTO_FIELD(IntroFader, backTimer, kRunTime)
        .VELTO_FIELD(IntroFader, backAlpha, kRunTime)
        .VELTO_FIELD(IntroFader, color, kRunTime)
        .VELTO_FIELD(IntroFader, frontDone, kRunTime)
        .VELTO_FIELD(IntroFader, finished, kRunTime)
        .StaticField("Finished", &s_Statics.Finished, ambrel::kFieldPrivate)
        .VELTO_METHOD(IntroFader, add_Finished)
        .VELTO_METHOD(IntroFader, remove_Finished);
}

// ---- MainMenuScreen ----

const char* const MainMenuScreen::kButtonNames[MainMenuScreen::kButtonCount] = {
    "PlayButton",  "LeaderboardButton", "CreditsButton", "HelpButton",  "LinkButtonA",  "LinkButtonB",  "ReplayButton",
    "AwardButton", "QuitButton",        "WebButton",     "SpareButton", "SignInButton", "ProfileButton"};

void MainMenuScreen::add_CreditsOpened(Ref<MenuEventHandler> handler)
{
    // The three menu events are static like the fader's, so the camera script can subscribe
    // without knowing the screen object.
    auto& statics = Statics<MainMenuScreen>();
    AddEventHandler(statics.CreditsOpened, handler);
}

void MainMenuScreen::remove_CreditsOpened(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<MainMenuScreen>();
    RemoveEventHandler(statics.CreditsOpened, handler);
}

void MainMenuScreen::add_HelpOpened(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<MainMenuScreen>();
    AddEventHandler(statics.HelpOpened, handler);
}

void MainMenuScreen::remove_HelpOpened(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<MainMenuScreen>();
    RemoveEventHandler(statics.HelpOpened, handler);
}

void MainMenuScreen::add_Quitting(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<MainMenuScreen>();
    AddEventHandler(statics.Quitting, handler);
}

void MainMenuScreen::remove_Quitting(Ref<MenuEventHandler> handler)
{
    auto& statics = Statics<MainMenuScreen>();
    RemoveEventHandler(statics.Quitting, handler);
}

float MainMenuScreen::Completion(int32_t stars, int32_t stageCount, int32_t bonusCount)
{
    // Ten stars count as a full stage, and each bonus adds a whole 100. With 30 stages, 150 stars
    // give 150 / 300 = 50 percent, and one bonus makes it 150, so the result may pass 100. No
    // stages gives a star share of 0 and avoids dividing by zero.
    const float starShare =
        stageCount > 0 ? static_cast<float>(stars) / (static_cast<float>(stageCount) * 10.0f) * 100.0f : 0.0f;
    return starShare + static_cast<float>(bonusCount) * 100.0f;
}

int32_t MainMenuScreen::ButtonIndex(Ref<System::String> name)
{
    // The result is the position in kButtonNames and also the case number in OnButton, so the
    // order of that table and the switch must change together. A null or unknown name gives -1;
    // names are compared exactly, including case.
    if (name.GetObject() == nullptr)
        return -1;
    const std::string text = Utf8(name);
    for (int32_t i = 0; i < kButtonCount; ++i)
        if (text == kButtonNames[i])
            return i;
    return -1;
}

int32_t MainMenuScreen::ClampedStars()
{
    // Reading also repairs the save: a stored -5 comes back as 0 and is written back as 0, so
    // later readers see the limited value.
    const int32_t stars = std::clamp(MenuGetInt(keys::kTotalStarsKey), 0, kMaxStars);
    MenuSetInt(keys::kTotalStarsKey, stars);
    return stars;
}

void MainMenuScreen::Init()
{
    // Guards the subscriptions below; a second run would add the handlers again and replace the
    // fields that OnDestroy needs to remove the first ones.
    if (initialized)
        return;
    initialized = true;
    SuperGUI::Init();
    MenuSetActive(startHidden1, false);
    MenuSetActive(startHidden2, false);
    Ref<MainMenuScreen> self(this);
    using LoadedEvent = IDEvent<Ref<System::String>, Ref<SocialRecordMap>>;
    using FailedEvent = IDEvent<Ref<System::String>, Ref<System::String>>;
    // Loaded and failed answers both end in the rank text: the first through OnScoresLoaded, the
    // second through ShowNoRank.
    SocialCenter::Events().FriendScoresLoaded.Add(IDEVENT_LISTENER(LoadedEvent, MainMenuScreen, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Add(IDEVENT_LISTENER(FailedEvent, MainMenuScreen, ShowNoRank, self));
    signedInHandler = MenuEventHandler::Create<&MainMenuScreen::RequestRank>(self);
    SocialCenter::AddSignedIn(signedInHandler);
    progressHandler = MenuEventHandler::Create<&MainMenuScreen::RefreshCompletion>(self);
    ProgressStore::add_Changed(progressHandler);
    // ShowMenu is not called from here; it waits for the opening fade to raise Finished.
    showMenuHandler = MenuEventHandler::Create<&MainMenuScreen::ShowMenu>(self);
    IntroFader::add_Finished(showMenuHandler);
    backHandler = MenuEventHandler::Create<&MainMenuScreen::OnBackRequested>(self);
    TouchController::add_BackRequested(backHandler);
}

void MainMenuScreen::OnDestroy()
{
    Ref<MainMenuScreen> self(this);
    using LoadedEvent = IDEvent<Ref<System::String>, Ref<SocialRecordMap>>;
    using FailedEvent = IDEvent<Ref<System::String>, Ref<System::String>>;
    // The listeners are built again with the same method and object as in Init, so the two places
    // must stay in step.
    SocialCenter::Events().FriendScoresLoaded.Remove(
        IDEVENT_LISTENER(LoadedEvent, MainMenuScreen, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Remove(IDEVENT_LISTENER(FailedEvent, MainMenuScreen, ShowNoRank, self));
    SocialCenter::RemoveSignedIn(signedInHandler);
    ProgressStore::remove_Changed(progressHandler);
    IntroFader::remove_Finished(showMenuHandler);
    if (backHandler.GetObject() != nullptr)
        TouchController::remove_BackRequested(backHandler);
    // The next three handlers are created on first use, so each is null when its question was
    // never asked or its reset never confirmed. One left waiting for an answer is removed here.
    if (doResetHandler.GetObject() != nullptr)
        GUILoadingScreen::remove_SceneLeaving(doResetHandler);
    if (resetHandler.GetObject() != nullptr)
        PlatformServices::UnsubscribeAlertButton(resetHandler);
    if (quitHandler.GetObject() != nullptr)
        ConfirmDialog::remove_Answered(quitHandler);
    SuperGUI::OnDestroy();
}

void MainMenuScreen::ShowMenu()
{
    lastButton = defaultButton;
    // The stored stage decides which extras are still hidden, and one showing moves it on by at
    // most one. With stage 1 and both flags set, the first showing stores 2 and still hides
    // stage3Object; the next stores 3 and hides nothing. At stage 3 and above none of the branches
    // apply.
    const int32_t stage = MenuGetInt(keys::kMenuStage);
    if (stage <= 0)
    {
        // The first showing hides all three extras and records that the menu has been seen.
        MenuSetInt(keys::kMenuStage, 1);
        MenuSetActive(rankPanel, false);
        MenuSetActive(stage2Object, false);
        MenuSetActive(stage3Object, false);
    }
    else if (stage == 1)
    {
        // When the stage moves on, the rank panel and stage2Object are left as the scene has them
        // instead of being hidden.
        if (MenuGetInt(keys::kMenuFlagStage2) == 1)
            MenuSetInt(keys::kMenuStage, 2);
        else
        {
            MenuSetActive(rankPanel, false);
            MenuSetActive(stage2Object, false);
        }
        MenuSetActive(stage3Object, false);
    }
    else if (stage == 2)
    {
        if (MenuGetInt(keys::kMenuFlagStage3) == 1)
            MenuSetInt(keys::kMenuStage, 3);
        else
            MenuSetActive(stage3Object, false);
    }
    MenuSetActive(shownOnShow, true);
    MenuSetActive(hiddenOnShow, false);

    // Comes after the stage step, because that step may just have hidden the rank panel; a hidden
    // panel needs no request.
    if (MenuIsActive(rankPanel))
    {
        // The scores arrive later through OnScoresLoaded or ShowNoRank. A signed-out player gets
        // no answer, so the placeholder is written right away.
        if (MenuSignedIn())
            MenuSocial()->LoadFriendScores(Text(keys::kTotalBoardId));
        else if (Object::Exists(rankText))
            rankText->set_text(Localizer::GetText(Text(kNoRankKey)));
    }

    const float percent = Completion(ClampedStars(), LevelCatalogue::RegularCount(), MenuGetInt(keys::kMenuBonusCount));
    if (Object::Exists(completionText))
        completionText->set_text(Text(Utf8(completionText->get_text()) + MenuPercent(percent)));

    // Input is enabled last, when the panels, texts and screen are in place.
    MenuShowScreen(kScreenName);
    TouchController::SetInputEnabled(true);
}

void MainMenuScreen::UpdateCompletion()
{
    Ref<ProgressStore> store = ProgressStore::HasInstance() ? ProgressStore::get_Instance() : Ref<ProgressStore>();
    // The store is synchronised before the stars and the bonus count are read, so the figure is
    // worked out after that step.
    if (Object::Exists(store))
        store->SyncUp();
    const float percent = Completion(ClampedStars(), LevelCatalogue::RegularCount(), MenuGetInt(keys::kMenuBonusCount));
    if (Object::Exists(completionText))
        completionText->set_text(Text(MenuPercent(percent)));
}

void MainMenuScreen::Update()
{
    if (!completionPending)
        return;
    // Waits frame by frame for the store to be loaded.
    Ref<ProgressStore> store = ProgressStore::HasInstance() ? ProgressStore::get_Instance() : Ref<ProgressStore>();
    // Without a store there is nothing to wait for and the figure is worked out at once. A store
    // that exists but is not ready keeps the flag set, and the next frame tries again.
    if (Object::Exists(store) && !store->IsReady())
        return;
    // Cleared before the work, so a refresh asked for while UpdateCompletion runs is kept for the
    // next frame.
    completionPending = false;
    UpdateCompletion();
}

void MainMenuScreen::RefreshCompletion()
{
    // A refresh already waiting is replaced, never doubled.
    completionPending = true;
}

void MainMenuScreen::OnApplicationPause(bool paused)
{
    // Coming back from a pause refreshes the figure; going into one does nothing.
    if (!paused)
        RefreshCompletion();
}

void MainMenuScreen::RequestRank()
{
    // Runs when the player signs in. The rank is asked for only if its panel is showing, while the
    // completion is refreshed either way.
    if (MenuIsActive(rankPanel) && MenuSignedIn())
        MenuSocial()->LoadFriendScores(Text(keys::kTotalBoardId));
    RefreshCompletion();
}

void MainMenuScreen::PlaySound(Ref<VeltoEngine::GameObject> button)
{
    // Buttons without an object or a sound are allowed and simply stay silent.
    if (!Object::Exists(button))
        return;
    Ref<VeltoEngine::AudioSource> sound =
        As<VeltoEngine::AudioSource>(button->GetComponentInChildren(TypeOf<VeltoEngine::AudioSource>(), false));
    if (Object::Exists(sound))
        sound->PlayNow();
}

void MainMenuScreen::PlayHighlight(Ref<VeltoEngine::GameObject> button)
{
    if (!Object::Exists(button))
        return;
    Ref<VeltoEngine::Transform> child = TransformSearch::FindDescendant(button->get_transform(), Text(kHighlightChild));
    if (Object::Exists(child))
    {
        Ref<ColorFlash> flash = child->GetComponent<ColorFlash>();
        if (Object::Exists(flash))
            flash->Trigger();
    }
    // Remembered even when the button has no flashing child; a missing button leaves the earlier
    // one in place.
    lastButton = button;
}

void MainMenuScreen::OnButton(Ref<System::String> buttonName)
{
    // Buttons count only while the camera rests near an end of its path. At 0.5 a press is
    // dropped, while 0.0 or 1.0 lets it through. Without a camera script there is no such limit.
    if (Object::Exists(menuCamera))
    {
        const float at = menuCamera->get_PathPosition();
        if (at >= 0.02f && at <= 0.98f)
            return;
    }
    const int32_t index = ButtonIndex(buttonName);
    if (index < 0)
        return;
    // May lead to a missing object; the sound and highlight helpers test for that, so the action
    // itself still runs.
    Ref<VeltoEngine::GameObject> button = GetButton(buttonName);
    switch (index)
    {
    case 0:
    {
        // The menu is being left, so a completion refresh that is still waiting is dropped.
        completionPending = false;
        PlaySound(button);
        PlayHighlight(button);
        // The return scene is the default, used unless the flag says that a scene was stored; the
        // same name also serves as the fallback if the stored one cannot be read.
        Ref<System::String> scene = Text(keys::kReturnScene);
        if (MenuGetInt(keys::kMenuStoredSceneFlag) == 1)
            scene = SaveManager::GetString(Text(keys::kMenuStoredScene), Text(keys::kReturnScene));
        // The scene name has to be stored before the cover starts the change, and input is
        // switched off so that no second press gets in between.
        SaveManager::SetString(Text(keys::kPendingScene), scene);
        TouchController::SetInputEnabled(false);
        MenuCover();
        break;
    }
    case 1:
        PlayHighlight(button);
        if (Object::Exists(MenuSocial()))
            MenuSocial()->ShowLeaderboard(Text(""));
        break;
    case 2:
        PlaySound(button);
        PlayHighlight(button);
        MenuShowScreen(kCreditsScreen);
        // Raised after the screen change; the camera script answers by starting its move along the
        // credits path.
        MenuRaise(Statics<MainMenuScreen>().CreditsOpened);
        break;
    case 3:
        PlaySound(button);
        PlayHighlight(button);
        MenuShowScreen(kHelpScreen);
        MenuRaise(Statics<MainMenuScreen>().HelpOpened);
        break;
    case 4:
        PlatformServices::OpenWebPage(firstLinkId);
        break;
    case 5:
        PlatformServices::OpenWebPage(secondLinkId);
        break;
    case 6:
        // Without the flag the button does nothing at all, not even a sound.
        if (MenuGetInt(keys::kMenuReplayFlag) == 1)
        {
            SaveManager::SetString(Text(keys::kPendingScene), Text(kReplayScene));
            TouchController::SetInputEnabled(false);
            // Marks the replay as started before the scene changes.
            MenuSetInt(keys::kMenuReplayStarted, 1);
            MenuCover();
        }
        break;
    case 7:
        // One button with two uses: a signed-in player sees the achievements, a signed-out one is
        // asked to sign in.
        if (MenuSignedIn())
            MenuSocial()->ShowAchievements();
        else if (Object::Exists(MenuSocial()))
            MenuSocial()->Authenticate();
        break;
    case 8:
        AskToQuit();
        break;
    case 9:
        // An empty address makes the button do nothing.
        if (externalAddress.GetObject() != nullptr && externalAddress->get_Length() > 0)
            VeltoEngine::Application::OpenURL(externalAddress);
        break;
    case 11:
        // Does nothing for a player who is already signed in.
        if (!MenuSignedIn() && Object::Exists(MenuSocial()))
            MenuSocial()->Authenticate();
        break;
    case 12:
        if (MenuSignedIn())
            MenuSocial()->ShowLeaderboards();
        break;
    // Index 10, the spare button, ends here: it is a known name without an action.
    default:
        break;
    }
}

void MainMenuScreen::AskToQuit()
{
    // One subscription, however often the question is asked.
    if (quitHandler.GetObject() == nullptr)
        quitHandler = System::Action<bool, int32_t>::Create<&MainMenuScreen::OnQuitAnswered>(Ref<MainMenuScreen>(this));
    // A question that was never answered leaves its subscription behind. Taking the same delegate
    // off before adding it keeps one answer from being handled twice.
    ConfirmDialog::remove_Answered(quitHandler);
    ConfirmDialog::add_Answered(quitHandler);
    quitAsked = true;
    MenuShowScreen(kConfirmScreen);
}

void MainMenuScreen::OnBack()
{
    SuperGUI::OnBack();
    AskToQuit();
}

void MainMenuScreen::OnBackRequested()
{
    Ref<ScreenStack> screens = ScreenStack::get_Instance();
    if (Object::Exists(screens))
        screens->Back();
}

void MainMenuScreen::OnQuitAnswered(bool answer, int32_t)
{
    // Unsubscribed first, so an answer to another question put through the same dialog does not
    // reach this method.
    ConfirmDialog::remove_Answered(quitHandler);
    quitAsked = false;
    // A true answer keeps the game running; false goes on to quit.
    if (answer)
        return;
    MenuLog("quitting");
    // Listeners are told before Quit is called, while they can still act.
    MenuRaise(Statics<MainMenuScreen>().Quitting);
    VeltoEngine::Application::Quit();
}

void MainMenuScreen::OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries)
{
    // The event serves every board, so answers for other boards are ignored, and so is one without
    // an id.
    if (leaderboardId.GetObject() == nullptr || Utf8(leaderboardId) != keys::kTotalBoardId)
        return;
    if (!Object::Exists(rankText))
        return;
    if (entries.GetObject() == nullptr || !SocialCenter::HasInstance())
    {
        rankText->set_text(Localizer::GetText(Text(kNoRankKey)));
        return;
    }
    const std::string localId = Utf8(SocialCenter::get_Instance()->LocalPlayerId());
    Ref<SocialRecord> own;
    // The player's own record is found by comparing player ids, not by its place in the map; null
    // records are skipped.
    for (auto entry : *entries)
        if (entry.value.GetObject() != nullptr && Utf8(entry.value->playerId) == localId)
            own = entry.value;
    if (own.GetObject() == nullptr)
    {
        rankText->set_text(Localizer::GetText(Text(kNoRankKey)));
        return;
    }
    // The rank is one more than the number of strictly higher scores, so equal scores share a rank
    // and map order does not matter: with 50, 40 and 40, a player on 40 is second.
    int32_t rank = 1;
    for (auto entry : *entries)
        if (entry.value.GetObject() != nullptr && entry.value.GetObject() != own.GetObject() &&
            entry.value->score > own->score)
            rank += 1;
    rankText->set_text(Text(std::to_string(rank)));
}

void MainMenuScreen::ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String>)
{
    // Unlike OnScoresLoaded, a failure without an id is taken to concern this board too.
    if (leaderboardId.GetObject() != nullptr && Utf8(leaderboardId) != keys::kTotalBoardId)
        return;
    if (Object::Exists(rankText))
        rankText->set_text(Localizer::GetText(Text(kNoRankKey)));
}

void MainMenuScreen::OfferReset()
{
    const int32_t flag = MenuGetInt(keys::kMenuResetOffer);
    MenuLog("reset offer " + std::to_string(flag));
    if (flag != 1)
        return;
    // Cleared before the question is shown, so one set flag leads to one offer whatever the
    // answer.
    MenuSetInt(keys::kMenuResetOffer, 0);
    if (resetHandler.GetObject() == nullptr)
        resetHandler =
            System::Action<Ref<System::String>>::Create<&MainMenuScreen::OnResetAnswered>(Ref<MainMenuScreen>(this));
    // Subscribed before the alert is shown, so its answer cannot be missed.
    PlatformServices::SubscribeAlertButton(resetHandler);
    Ref<Array<System::String>> choices = Array<System::String>::New(2);
    (*choices)[0] = Localizer::GetText(Text(kResetYesKey));
    (*choices)[1] = Localizer::GetText(Text(kResetNoKey));
    PlatformServices::ShowAlert(Localizer::GetText(Text(kResetTitleKey)), Localizer::GetText(Text(kResetMessageKey)),
                                choices);
}

void MainMenuScreen::OnResetAnswered(Ref<System::String> buttonTitle)
{
    // The alert event carries just a button title, so the handler comes off at once and does not
    // react to the answers of later alerts.
    PlatformServices::UnsubscribeAlertButton(resetHandler);
    // The title is compared with the localised "yes" text, the same lookup that labelled the
    // button; any other title leaves the save alone.
    if (Utf8(buttonTitle) != Utf8(Localizer::GetText(Text(kResetYesKey))))
        return;
    if (doResetHandler.GetObject() == nullptr)
        doResetHandler = MenuEventHandler::Create<&MainMenuScreen::DoReset>(Ref<MainMenuScreen>(this));
    // The reset is not done here but when the loading screen reports that the scene is being left,
    // so the menu is not still running on wiped values. Removing first keeps a repeated
    // confirmation from adding the handler twice.
    GUILoadingScreen::remove_SceneLeaving(doResetHandler);
    GUILoadingScreen::add_SceneLeaving(doResetHandler);
    MenuCover();
}

void MainMenuScreen::DoReset()
{
    // Removed first, so an ordinary scene change later on does not wipe the save again.
    GUILoadingScreen::remove_SceneLeaving(doResetHandler);
    // The order matters: wipe, write the starting values, let the store read them. Pulling earlier
    // would give the store the old values or none.
    VeltoEngine::PlayerPrefs::DeleteAll();
    InitSaveGame::InitialiseSave();
    // The progress store reads the fresh values again under the player it
    // uploads for (none unless signed in).
    if (ProgressStore::HasInstance())
        ProgressStore::get_Instance()->Pull();
    // Written last, after the wipe and the fresh save, so that neither can undo it; it sends the
    // player back to the main menu.
    SaveManager::SetString(Text(keys::kPendingScene), Text(GUILoadingScreen::kMainMenuScene));
}

void MainMenuScreen::DescribeClass(ambrel::ClassBuilder<MainMenuScreen>& c)
{
    // The handlers and the waiting flags carry these flags and are not saved with the scene;
    // links, panels and texts are registered without them.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .VELTO_FIELD(MainMenuScreen, menuCamera)
        .VELTO_FIELD(MainMenuScreen, defaultButton)
        .VELTO_FIELD(MainMenuScreen, rankPanel)
        .VELTO_FIELD(MainMenuScreen, stage2Object)
        .VELTO_FIELD(MainMenuScreen, stage3Object)
        .VELTO_FIELD(MainMenuScreen, hiddenOnShow)
        .VELTO_FIELD(MainMenuScreen, shownOnShow)
        .VELTO_FIELD(MainMenuScreen, completionText)
        .VELTO_FIELD(MainMenuScreen, rankText)
        .VELTO_FIELD(MainMenuScreen, startHidden1)
        .VELTO_FIELD(MainMenuScreen, startHidden2)
        .VELTO_FIELD(MainMenuScreen, lastButton, kRunTime)
        .VELTO_FIELD(MainMenuScreen, firstLinkId)
        .VELTO_FIELD(MainMenuScreen, secondLinkId)
        .VELTO_FIELD(MainMenuScreen, externalAddress)
        .VELTO_FIELD(MainMenuScreen, completionPending, kRunTime)
        .VELTO_FIELD(MainMenuScreen, quitAsked, kRunTime)
        .VELTO_FIELD(MainMenuScreen, showMenuHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, progressHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, signedInHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, quitHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, resetHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, doResetHandler, kRunTime)
        .VELTO_FIELD(MainMenuScreen, backHandler, kRunTime)
        .StaticField("CreditsOpened", &s_Statics.CreditsOpened, ambrel::kFieldPrivate)
        .StaticField("HelpOpened", &s_Statics.HelpOpened, ambrel::kFieldPrivate)
        .StaticField("Quitting", &s_Statics.Quitting, ambrel::kFieldPrivate)
        .VELTO_METHOD(MainMenuScreen, add_CreditsOpened)
        .VELTO_METHOD(MainMenuScreen, remove_CreditsOpened)
        .VELTO_METHOD(MainMenuScreen, add_HelpOpened)
        .VELTO_METHOD(MainMenuScreen, remove_HelpOpened)
        .VELTO_METHOD(MainMenuScreen, add_Quitting)
        .VELTO_METHOD(MainMenuScreen, remove_Quitting)
        .VELTO_METHOD(MainMenuScreen, ShowMenu)
        .VELTO_METHOD(MainMenuScreen, OnBackRequested)
        .VELTO_METHOD(MainMenuScreen, OnQuitAnswered)
        .VELTO_METHOD(MainMenuScreen, OnScoresLoaded)
        .VELTO_METHOD(MainMenuScreen, ShowNoRank)
        .VELTO_METHOD(MainMenuScreen, RefreshCompletion)
        .VELTO_METHOD(MainMenuScreen, RequestRank)
        .VELTO_METHOD(MainMenuScreen, OfferReset)
        .VELTO_METHOD(MainMenuScreen, OnResetAnswered)
        .VELTO_METHOD(MainMenuScreen, DoReset);
}

// ---- MainMenuCameraScript ----

void MainMenuCameraScript::Awake()
{
    // The camera begins on the home path and stays on it until a view is opened.
    currentPath = homePath;
    cachedTransform = get_transform();
    Ref<MainMenuCameraScript> self(this);
    creditsHandler = MenuEventHandler::Create<&MainMenuCameraScript::OpenCreditsView>(self);
    helpHandler = MenuEventHandler::Create<&MainMenuCameraScript::OpenHelpView>(self);
    returnHandler = MenuEventHandler::Create<&MainMenuCameraScript::ReturnHome>(self);
    MainMenuScreen::add_CreditsOpened(creditsHandler);
    MainMenuScreen::add_HelpOpened(helpHandler);
    // Both views share one handler, because closing either of them leads back the same way.
    MenuCredits::add_Closed(returnHandler);
    MenuHelp::add_Closed(returnHandler);
}

void MainMenuCameraScript::OnDestroy()
{
    MainMenuScreen::remove_CreditsOpened(creditsHandler);
    MainMenuScreen::remove_HelpOpened(helpHandler);
    MenuCredits::remove_Closed(returnHandler);
    MenuHelp::remove_Closed(returnHandler);
}

void MainMenuCameraScript::OpenCreditsView()
{
    returning = false;
    set_enabled(true);
    // Each opening starts at the beginning of its path. The path position is reset along with the
    // progress, so a reader sees the new start before the next Update.
    progress = 0.0f;
    pathPosition = 0.0f;
    currentPath = creditsPath;
}

void MainMenuCameraScript::OpenHelpView()
{
    returning = false;
    set_enabled(true);
    progress = 0.0f;
    pathPosition = 0.0f;
    currentPath = helpPath;
    // Opening the help view hides the menu panel; opening the credits leaves it. ReturnHome shows
    // it after either.
    if (Object::Exists(menuPanel))
        menuPanel->Show(false);
}

void MainMenuCameraScript::ReturnHome()
{
    MenuShowScreen(MainMenuScreen::kScreenName);
    // The current path is kept and just run backwards, from wherever the progress stands, so
    // closing a view halfway through its move turns the camera round on the spot.
    returning = true;
    set_enabled(true);
    if (Object::Exists(menuPanel))
        menuPanel->Show(true);
}

void MainMenuCameraScript::Update()
{
    // Done in the first Update and not in Awake, so it runs once the scene is already being
    // updated.
    if (!firstFrameDone)
    {
        firstFrameDone = true;
        // Back from a game the cover is still up; a fresh start shows the
        // title instead.
        Ref<System::String> pending = SaveManager::GetString(Text(keys::kPendingScene), Text(""));
        if (Utf8(pending) != "")
            MenuRevealScene();
        else
            MenuSetActive(titleObject, true);
    }
    // The step is added once per frame and is not scaled by time: a step of 0.25 takes the camera
    // from 0 to 1 in four frames. The clamp holds it at the end it reaches.
    progress = std::clamp(progress + (returning ? -step : step), 0.0f, 1.0f);
    // The curve shapes the movement, and without one it is even. Only the progress is clamped; the
    // curve's value goes to the path and to OnButton's check as it is.
    pathPosition = curve.GetObject() != nullptr ? curve->Evaluate(progress) : progress;
    if (!Object::Exists(currentPath))
        return;
    Ref<VeltoEngine::Transform> target = Object::Exists(cachedTransform) ? cachedTransform : get_transform();
    // One position drives everything: the path's first value gives the turn about the vertical
    // axis, its points the place, and its second value the zoom below, so all of them arrive
    // together.
    target->set_rotation(VeltoEngine::Quaternion::FromEulerDegrees(0.0f, currentPath->LerpA(pathPosition), 0.0f));
    target->set_position(currentPath->GetPointAtNormalized(pathPosition));
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    // Without a main camera the object still moves; just the zoom is left out.
    if (Object::Exists(camera))
        camera->set_orthographicSize(currentPath->LerpB(pathPosition));
}

void MainMenuCameraScript::DescribeClass(ambrel::ClassBuilder<MainMenuCameraScript>& c)
{
    // The current path, progress and direction are not saved with the scene, so each load begins
    // with the values set in code and in Awake.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MainMenuCameraScript, homePath)
        .VELTO_FIELD(MainMenuCameraScript, creditsPath)
        .VELTO_FIELD(MainMenuCameraScript, helpPath)
        .VELTO_FIELD(MainMenuCameraScript, step)
        .VELTO_FIELD(MainMenuCameraScript, titleObject)
        .VELTO_FIELD(MainMenuCameraScript, menuPanel)
        .VELTO_FIELD(MainMenuCameraScript, curve)
        .VELTO_FIELD(MainMenuCameraScript, currentPath, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, pathPosition, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, returning, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, progress, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, cachedTransform, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, firstFrameDone, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, creditsHandler, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, helpHandler, kRunTime)
        .VELTO_FIELD(MainMenuCameraScript, returnHandler, kRunTime)
        .VELTO_METHOD(MainMenuCameraScript, get_PathPosition)
        .VELTO_METHOD(MainMenuCameraScript, OpenCreditsView)
        .VELTO_METHOD(MainMenuCameraScript, OpenHelpView)
        .VELTO_METHOD(MainMenuCameraScript, ReturnHome);
}
} // namespace tovanix
