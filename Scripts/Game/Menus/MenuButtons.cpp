/*
 * Runs the menu's buttons and panels, which poll the back key and presses each frame or answer tap
 * callbacks. Every scene change here passes through CoverToScene, which stores the target scene's
 * name in the saved settings and then starts the loading cover. Saved flags decide which buttons
 * appear, which scene a button leads to and what has already been shown or counted. The reset
 * button works through the shared confirm dialog: it subscribes to the answer, shows the question
 * and unsubscribes once answered. Click effects stand apart: they react to presses during a
 * running level and keep a saved tally of distinct finds.
 */
#include "Scripts/Game/Menus/MenuButtons.h"

#include <string>

#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// Acts on release rather than press, so holding the key down does not trigger the action again and
// again.
bool BackKeyReleased()
{
    return VeltoEngine::Input::GetKeyUpByCode(TouchController::kBackKeyCode);
}

// A missing cover counts as not idle, so tap buttons that ask this first do nothing in a scene
// without one.
bool CoverIdle()
{
    Ref<GUILoadingScreen> cover = LoadingCover("SceneButton");
    return cover.GetObject() != nullptr && cover->GetState() == GUILoadingScreen::kIdle;
}

// An unassigned or destroyed source is simply silent, so callers pass their optional sounds
// without checking them.
void ButtonSound(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}
} // namespace

// Returns null after logging when there is no cover, so callers must test the result. The caller's
// name goes into the message to show which path asked; CoverIdle uses one fixed label for both
// scene buttons.
Ref<GUILoadingScreen> LoadingCover(const char* caller)
{
    if (GUILoadingScreen::HasInstance())
        return GUILoadingScreen::get_Instance();
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(std::string(caller) + ": no loading cover in the scene")));
    return nullptr;
}

bool IsColliderTapped(Ref<VeltoEngine::Collider> collider)
{
    // The press is tested first, so the camera lookup and the ray are spent only on frames with a
    // new press. Holding the button down does not count as another tap.
    if (!VeltoEngine::Input::GetMouseButtonDown(0) || !VeltoEngine::Object::Exists(collider))
        return false;
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!VeltoEngine::Object::Exists(camera))
        return false;
    VeltoEngine::RaycastHit hit;
    // The ray is put to this collider alone and at unlimited length, so neither distance nor other
    // colliders along the way are considered.
    return collider->Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                             VeltoEngine::Mathf::Infinity);
}

void CoverToScene(Ref<System::String> scene)
{
    Ref<GUILoadingScreen> cover = LoadingCover("CoverToScene");
    // Without a cover nothing is stored either, so no pending scene is left behind for a later
    // cover to pick up.
    if (cover.GetObject() == nullptr)
        return;
    // The name is stored before the cover starts, so it is already in place whenever the cover's
    // progress leads to the load.
    SaveManager::SetString(Text(keys::kPendingScene), scene);
    cover->Cover();
}

void CoverToScene(const char* scene)
{
    CoverToScene(Text(scene));
}

void PlayFirstChildSound(Ref<VeltoEngine::Component> owner)
{
    Ref<VeltoEngine::AudioSource> sound = Ref<VeltoEngine::AudioSource>::FromObject(
        owner->get_gameObject()->GetComponentInChildren(TypeOf<VeltoEngine::AudioSource>(), false).GetObject());
    ButtonSound(sound);
}

// ---- BackToMainMenu ----

void BackToMainMenu::add_Leaving(Ref<System::Action<>> handler)
{
    auto& statics = Statics<BackToMainMenu>();
    AddEventHandler(statics.Leaving, handler);
}

void BackToMainMenu::remove_Leaving(Ref<System::Action<>> handler)
{
    auto& statics = Statics<BackToMainMenu>();
    RemoveEventHandler(statics.Leaving, handler);
}

void BackToMainMenu::Update()
{
    if (BackKeyReleased())
        OnBack();
}

// One press undoes one layer: a waiting showcase goes first, then an open start panel, and only
// with neither does the scene change. With both up, it takes three presses to leave.
void BackToMainMenu::OnBack()
{
    if (VeltoEngine::Object::Exists(showcase) && showcase->IsWaiting())
        showcase->Dismiss();
    else if (VeltoEngine::Object::Exists(startPanel) && startPanel->IsOpen())
        startPanel->SetOpen(false);
    else
        GoToMainMenu();
}

void BackToMainMenu::GoToMainMenu()
{
    PlayFirstChildSound(Ref<VeltoEngine::Component>(this));
    CoverToScene(GUILoadingScreen::kMainMenuScene);
    // The chain is held in a local while it runs, so a handler that unsubscribes during the call
    // does not release the chain being invoked. Listeners are told even when CoverToScene found no
    // cover.
    if (Ref<System::Action<>> handlers = Statics<BackToMainMenu>().Leaving)
        handlers->Invoke();
}

void BackToMainMenu::DescribeClass(ambrel::ClassBuilder<BackToMainMenu>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(BackToMainMenu, showcase)
        .VELTO_FIELD(BackToMainMenu, startPanel)
        .VELTO_METHOD(BackToMainMenu, add_Leaving)
        .VELTO_METHOD(BackToMainMenu, remove_Leaving)
        .VELTO_METHOD(BackToMainMenu, Update)
        .VELTO_METHOD(BackToMainMenu, GoToMainMenu);
}

// ---- SceneButton, ModeSceneButton ----

void SceneButton::Update()
{
    if (CoverIdle() && IsColliderTapped(hitCollider))
        CoverToScene(scene.GetObject() != nullptr ? scene : Text(""));
}

void SceneButton::DescribeClass(ambrel::ClassBuilder<SceneButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SceneButton, scene)
        .VELTO_FIELD(SceneButton, hitCollider)
        .VELTO_METHOD(SceneButton, Update);
}

void ModeSceneButton::Update()
{
    // The back key leaves even while the cover is busy; a tap does not.
    if (BackKeyReleased() || (CoverIdle() && IsColliderTapped(hitCollider)))
        Go();
}

// The flag is read at the moment of leaving, so a change made while this scene was open counts.
// Any nonzero value picks kFlagSetScene; 0 picks kFlagClearScene.
void ModeSceneButton::Go()
{
    CoverToScene(SaveManager::ReadIntOrReset(keys::kModeSceneFlag, 0) != 0 ? kFlagSetScene : kFlagClearScene);
}

void ModeSceneButton::DescribeClass(ambrel::ClassBuilder<ModeSceneButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ModeSceneButton, hitCollider)
        .VELTO_METHOD(ModeSceneButton, Update);
}

// ---- RemainingPanel ----

void RemainingPanel::Start()
{
    // Only the exact value 1 turns the feature on. Otherwise the object is switched off before the
    // count, label and timer are set up.
    if (SaveManager::ReadIntOrReset(keys::kRemainingFeature, 0) != 1)
    {
        get_gameObject()->SetActive(false);
        return;
    }
    // Worked out once here, so items spent later do not show until the next Start. For example, 10
    // regular stages at 3 items each with 12 spent would leave 18. The result can be zero or
    // negative, and both mean none left.
    remaining = LevelCatalogue::RegularCount() * kItemsPerStage - SaveManager::ReadIntOrReset(keys::kRemainingSpent, 0);
    if (label.GetObject() != nullptr)
    {
        if (remaining <= 0)
        {
            label->set_text(Localizer::GetText(Text(kNoneLeftKey)));
        }
        else
        {
            std::string line = Utf8(Localizer::GetText(Text(kCountKey)));
            const size_t at = line.find("{0}");
            // Replaces the first placeholder only, 3 being the length of "{0}": "{0} left" with 7
            // remaining becomes "7 left". A translation without the placeholder is shown
            // unchanged.
            if (at != std::string::npos)
                line.replace(at, 3, std::to_string(remaining));
            label->set_text(Text(line));
        }
    }
    if (SaveManager::ReadIntOrReset(keys::kRemainingShowOnce, 0) == 1)
    {
        autoOpen = true;
        // The request is used up as soon as it is read, so the next Start does not open the panel
        // by itself again.
        SaveManager::SetInt(keys::kRemainingShowOnce, 0);
        openTimer = openDelay;
    }
}

void RemainingPanel::Open()
{
    isOpen = true;
    ButtonSound(openSound);
    if (VeltoEngine::Object::Exists(panel))
        panel->Show(true);
    autoOpen = false;
}

// Show is called without a check because both callers, Update and OnTapped, have already made sure
// the panel exists.
void RemainingPanel::ClosePanel()
{
    ButtonSound(closeSound);
    ButtonSound(toggleSound);
    isOpen = false;
    panel->Show(false);
}

void RemainingPanel::Update()
{
    // A negative timer means nothing is scheduled. Crossing below zero opens the panel once, and
    // the value then stays negative. With a delay of 0.5 and frames of 0.2 seconds it goes 0.3,
    // 0.1, -0.1 and opens on the third frame.
    if (openTimer >= 0.0f)
    {
        openTimer -= VeltoEngine::Time::get_deltaTime();
        if (openTimer < 0.0f)
            Open();
    }
    if (isOpen && VeltoEngine::Input::GetMouseButtonDown(0) && VeltoEngine::Object::Exists(panel) && panel->IsShown())
        ClosePanel();
}

void RemainingPanel::OnTapped()
{
    if (remaining < 1)
    {
        PlayFirstChildSound(Ref<VeltoEngine::Component>(this));
        CoverToScene(kNoneLeftScene);
        return;
    }
    // Taps are ignored while the automatic opening is pending; otherwise the timer would open a
    // panel the player had already opened.
    if (autoOpen || !VeltoEngine::Object::Exists(panel))
        return;
    if (isOpen)
    {
        if (panel->IsShown())
            ClosePanel();
        // Still open here means the panel was not yet shown and so was not closed; this tap must
        // not start a second opening.
        if (isOpen)
            return;
    }
    // A panel told to hide may still be visible. This keeps the press that closed it, here or in
    // Update, from reopening it while it is still on screen.
    if (panel->IsVisible())
        return;
    isOpen = true;
    ButtonSound(openSound);
    ButtonSound(toggleSound);
    panel->Show(true);
}

void RemainingPanel::DescribeClass(ambrel::ClassBuilder<RemainingPanel>& c)
{
    // These fields are state built up during play, so they are kept out of serialization, unlike
    // the settings above them.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RemainingPanel, label)
        .VELTO_FIELD(RemainingPanel, panel)
        .VELTO_FIELD(RemainingPanel, openDelay)
        .VELTO_FIELD(RemainingPanel, openSound)
        .VELTO_FIELD(RemainingPanel, closeSound)
        .VELTO_FIELD(RemainingPanel, toggleSound)
        .VELTO_FIELD(RemainingPanel, remaining, kRunTime)
        .VELTO_FIELD(RemainingPanel, isOpen, kRunTime)
        .VELTO_FIELD(RemainingPanel, autoOpen, kRunTime)
        .VELTO_FIELD(RemainingPanel, openTimer, kRunTime)
        .VELTO_METHOD(RemainingPanel, Start)
        .VELTO_METHOD(RemainingPanel, Update)
        .VELTO_METHOD(RemainingPanel, Open)
        .VELTO_METHOD(RemainingPanel, OnTapped);
}

// ---- ResetProgressButton ----

void ResetProgressButton::Start()
{
    if (VeltoEngine::Object::Exists(button))
        button->set_enabled(false);
}

// The back key goes through the same Ask as a tap, so it does nothing until the button is
// revealed. The reveal is one-way: scrolling back does not disable the button again.
void ResetProgressButton::Update()
{
    if (BackKeyReleased())
        Ask();
    if (VeltoEngine::Object::Exists(button) && !button->get_enabled() && VeltoEngine::Object::Exists(scroll) &&
        scroll->GetPosition() > revealAt)
        button->set_enabled(true);
}

void ResetProgressButton::Ask()
{
    if (!VeltoEngine::Object::Exists(button) || !button->get_enabled())
        return;
    // One handler is created and kept, so the later removals name the same delegate that was
    // added.
    if (answerHandler.GetObject() == nullptr)
        answerHandler = ConfirmAnswerHandler::Create<&ResetProgressButton::OnAnswer>(Ref<ResetProgressButton>(this));
    // Asked twice, the question still answers once.
    ConfirmDialog::remove_Answered(answerHandler);
    ConfirmDialog::add_Answered(answerHandler);
    PlayFirstChildSound(Ref<VeltoEngine::Component>(this));
    Ref<ScreenStack> stack = VeltoEngine::Object::Exists(screens) ? screens : ScreenStack::get_Instance();
    stack->Show(Text(kDialogScreen));
}

void ResetProgressButton::OnAnswer(bool answer, int32_t)
{
    if (!answer)
    {
        Level::ResetProgress();
        // The copies held off the device go too: otherwise the next pull
        // merges the old progress straight back over the fresh start.
        CloudSave::EraseCloud(ProgressStore::PlayerId());
        CloudSave::ClearCaches();
    }
    // The answer event is shared by every user of the dialog, so the handler leaves it at once;
    // otherwise answers to unrelated questions would arrive here too.
    ConfirmDialog::remove_Answered(answerHandler);
    CoverToScene(GUILoadingScreen::kMainMenuScene);
}

void ResetProgressButton::DescribeClass(ambrel::ClassBuilder<ResetProgressButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ResetProgressButton, button)
        .VELTO_FIELD(ResetProgressButton, scroll)
        .VELTO_FIELD(ResetProgressButton, revealAt)
        .VELTO_FIELD(ResetProgressButton, screens)
        .VELTO_FIELD(ResetProgressButton, answerHandler, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(ResetProgressButton, Start)
        .VELTO_METHOD(ResetProgressButton, Update)
        .VELTO_METHOD(ResetProgressButton, Ask)
        .VELTO_METHOD(ResetProgressButton, OnAnswer);
}

// ---- StageStepButton, ExtSound ----

void StageStepButton::Start()
{
    if (SaveManager::ReadIntOrReset(keys::kStageArrowsUnlocked, 0) == 0)
        get_gameObject()->SetActive(false);
}

void StageStepButton::OnTapped()
{
    // The selector is looked up on each tap rather than stored, and a tap in a scene without one
    // does nothing.
    Ref<StageSelector> selector = StageSelector::get_Instance();
    if (!VeltoEngine::Object::Exists(selector))
        return;
    if (forward)
        selector->SelectNextStage();
    else
        selector->SelectPreviousStage();
}

void StageStepButton::DescribeClass(ambrel::ClassBuilder<StageStepButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StageStepButton, forward)
        .VELTO_METHOD(StageStepButton, Start)
        .VELTO_METHOD(StageStepButton, OnTapped);
}

Ref<System::Collections::IEnumerator> ExtSound::PlayRoutine()
{
    co_yield nullptr;
}

Ref<System::Collections::IEnumerator> ExtSound::StopRoutine()
{
    co_yield nullptr;
}

void ExtSound::DescribeClass(ambrel::ClassBuilder<ExtSound>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Method<&ExtSound::PlayRoutine>("PlayRoutine", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&ExtSound::StopRoutine>("StopRoutine", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void ClickEffect::Update()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != kLevelRunning)
        return;
    if (!VeltoEngine::Input::GetMouseButtonDown(0) || !(VeltoEngine::Time::get_time() > nextTime))
        return;
    if (!IsTappedOn())
        return;
    // Taps count again only strictly after this time: with a cooldown of 5, a tap at 12.0 blocks
    // others up to and including 17.0.
    nextTime = VeltoEngine::Time::get_time() + cooldown;
    Activate();
}

bool ClickEffect::IsTappedOn()
{
    Ref<VeltoEngine::Collider> own =
        Ref<VeltoEngine::Collider>::FromObject(GetComponentOfType(TypeOf<VeltoEngine::Collider>()).GetObject());
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!VeltoEngine::Object::Exists(own) || !VeltoEngine::Object::Exists(camera))
        return false;
    VeltoEngine::RaycastHit hit;
    return own->Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                        VeltoEngine::Mathf::Infinity);
}

// Each component is fetched only when its setting asks for it, so the object needs to carry only
// those its settings use. The animation plays with or without the sound.
void ClickEffect::Activate()
{
    if (playSound)
    {
        GetComponent<VeltoEngine::AudioSource>()->PlayNow();
        if (playAnimation)
            GetComponent<VeltoEngine::Animation>()->PlayDefault();
    }
    else if (playAnimation)
    {
        GetComponent<VeltoEngine::Animation>()->PlayDefault();
    }
    if (emitCount > 0)
        GetComponent<VeltoEngine::ParticleEmitter>()->Emit(emitCount);
    if (message.GetObject() != nullptr && message->Length() > 0)
        get_gameObject()->SendMessageWithOptions(message, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    if (useGameSound)
    {
        Ref<SoundPlayer> player = SoundPlayer::get_Instance();
        if (VeltoEngine::Object::Exists(player))
            player->Play(gameSoundId);
    }
    // A cooldown of exactly zero means one use: disabling the script stops further Updates, while
    // the rest of this call, including the discovery count, still runs.
    if (cooldown == 0.0f)
        set_enabled(false);
    CountDiscovery();
}

// The flag per discoveryIndex makes each find count once, however often the effect is replayed,
// even across sessions. Effects that share an index count as one find.
void ClickEffect::CountDiscovery()
{
    const std::string flagKey = kDiscoveredKeyPrefix + std::to_string(discoveryIndex);
    if (SaveManager::ReadIntOrReset(flagKey.c_str(), 0) != 0)
        return;
    SaveManager::SetInt(flagKey.c_str(), 1);
    const int32_t found = SaveManager::ReadIntOrReset(kDiscoveryCountKey, 0);
    SaveManager::SetInt(kDiscoveryCountKey, found + 1);
    // `found` is the total before this find, hence the minus one: with a target of 5, the report
    // goes out when `found` is 4. Testing for equality keeps later finds from reporting again.
    if (found == kDiscoveriesForAchievement - 1)
        AchievementTracker::ReportSecretsFound();
}

void ClickEffect::DescribeClass(ambrel::ClassBuilder<ClickEffect>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ClickEffect, playSound)
        .VELTO_FIELD(ClickEffect, playAnimation)
        .VELTO_FIELD(ClickEffect, emitCount)
        .VELTO_FIELD(ClickEffect, message)
        .VELTO_FIELD(ClickEffect, useGameSound)
        .VELTO_FIELD(ClickEffect, gameSoundId)
        .VELTO_FIELD(ClickEffect, cooldown)
        .VELTO_FIELD(ClickEffect, discoveryIndex)
        .VELTO_FIELD(ClickEffect, nextTime, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(ClickEffect, Update)
        .VELTO_METHOD(ClickEffect, Activate);
}
} // namespace tovanix
