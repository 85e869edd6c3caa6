/*
 * Fills, opens and closes the stage panel and keeps its preview and rank line current. Fill picks
 * a layout from the marker's state, and that layout sets the texts, tweens and preview, which
 * starts the fade that Update then runs. SetOpen only begins a move; OnOpened and OnClosed
 * complete it, and until then further requests are ignored. A playable layout stores its
 * leaderboard name in the board field before asking for friend scores, and the two score listeners
 * compare their answers with that name. Awake adds these listeners and OnDestroy removes them.
 */
#include "Scripts/Game/Menus/StartStageButton.h"

#include "Scripts/Game/Effects/PathStrip.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DragSpin.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using LoadedEvent = IDEvent<Ref<System::String>, Ref<SocialRecordMap>>;
using FailedEvent = IDEvent<Ref<System::String>, Ref<System::String>>;

void PanelSound(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void PanelTween(Ref<TweenBase> tween, bool show)
{
    if (VeltoEngine::Object::Exists(tween))
        tween->Show(show);
}

void PanelText(Ref<VeltoEngine::TextMesh> text, const std::string& value)
{
    if (text.GetObject() != nullptr)
        text->set_text(Text(value));
}

void PanelActive(Ref<VeltoEngine::Component> component, bool active)
{
    if (VeltoEngine::Object::Exists(component))
        component->get_gameObject()->SetActive(active);
}

// The localised line with "{0}" and "{1}" replaced in one pass, so a value
// that itself holds a placeholder is shown as it is.
std::string PanelLine(const char* key, const std::string& first, const std::string& second = std::string())
{
    // With a line of "{0} / {1}", first "3" and second "10", the result is "3 / 10". Values are
    // appended to the output and never scanned again.
    const std::string line = Utf8(Localizer::GetText(Text(key)));
    std::string out;
    for (size_t at = 0; at < line.size(); ++at)
    {
        // The bound on at + 2 is tested before the closing brace is read, so a lone "{" near the
        // end of the line is copied as ordinary text. Any other index, such as "{2}", is copied
        // too.
        if (line[at] == '{' && at + 2 < line.size() && line[at + 2] == '}' &&
            (line[at + 1] == '0' || line[at + 1] == '1'))
        {
            out += line[at + 1] == '0' ? first : second;
            // Two characters are skipped here and the loop's own increment skips the third, the
            // closing brace.
            at += 2;
            continue;
        }
        out += line[at];
    }
    return out;
}

void PanelNoMarker(Ref<VeltoEngine::Object> context)
{
    VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(StartStageButton::kNoMarkerLog)), context);
}

// Returns null when there is no live selector or it has no live globe spin, so the panel can still
// open and close without a globe; callers test the result before using it.
Ref<DragSpin> PanelGlobeSpin()
{
    Ref<StageSelector> selector = Statics<StageSelector>().Instance;
    if (!VeltoEngine::Object::Exists(selector) || !VeltoEngine::Object::Exists(selector->globeSpin))
        return nullptr;
    return selector->globeSpin;
}
} // namespace

void StartStageButton::Awake()
{
    // The panel that wakes last holds the slot.
    Statics<StartStageButton>().Instance = Ref<StartStageButton>(this);
    // Read here and kept; ShowWaiting prints this copy and does not go back to the store.
    unlockCount = SaveManager::ReadIntOrReset(keys::kPerfectCountKey, 0);
    Ref<StartStageButton> self(this);
    shownHandler = System::Action<>::Create<&StartStageButton::OnStartButtonShown>(self);
    // Combine keeps handlers already on the tween and adds this one, which switches the start
    // button's collider on once the button has been shown.
    if (VeltoEngine::Object::Exists(startButton))
        startButton->onShown = System::Delegate::Combine(startButton->onShown, shownHandler);
    SocialCenter::Events().FriendScoresLoaded.Add(
        IDEVENT_LISTENER(LoadedEvent, StartStageButton, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Add(IDEVENT_LISTENER(FailedEvent, StartStageButton, ShowNoRank, self));
}

void StartStageButton::OnDestroy()
{
    // The removals name the same events, methods and target as the additions in Awake; keep the
    // two lists in step.
    Ref<StartStageButton> self(this);
    SocialCenter::Events().FriendScoresLoaded.Remove(
        IDEVENT_LISTENER(LoadedEvent, StartStageButton, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Remove(IDEVENT_LISTENER(FailedEvent, StartStageButton, ShowNoRank, self));
    // The slot is cleared only if it still holds this panel, so a panel that took it over later
    // stays registered.
    if (Statics<StartStageButton>().Instance.Get() == this)
        Statics<StartStageButton>().Instance = nullptr;
}

// Opening is accepted only from Closed and closing only from Open. A request made during a move is
// dropped, not queued, so a caller that needs it must ask again after the move has ended.
void StartStageButton::SetOpen(bool open)
{
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    if (open)
    {
        if (state != PanelState::Closed)
            return;
        // The state changes before the clip starts, so a second open request is already refused
        // while the first is playing.
        state = PanelState::Opening;
        if (VeltoEngine::Object::Exists(animation))
            animation->PlayByName(Text(kOpenClip));
        PanelSound(openSound);
        if (Ref<DragSpin> spin = PanelGlobeSpin(); spin.GetObject() != nullptr)
            spin->SetEnabled(false);
        return;
    }
    if (state != PanelState::Open)
        return;
    state = PanelState::Closing;
    if (VeltoEngine::Object::Exists(animation))
        animation->PlayByName(Text(kCloseClip));
    // The strip goes at the start of the closing move, whereas on opening it waits for OnOpened;
    // it is therefore asked to show only for a fully open panel.
    if (VeltoEngine::Object::Exists(panelStrip))
        panelStrip->Show(false);
    PanelSound(closeSoundA);
    PanelSound(closeSoundB);
    // The spin comes back as soon as closing begins, not at OnClosed.
    if (Ref<DragSpin> spin = PanelGlobeSpin(); spin.GetObject() != nullptr)
    {
        spin->SetEnabled(true);
        spin->Step();
    }
}

void StartStageButton::OnOpened()
{
    state = PanelState::Open;
    if (VeltoEngine::Object::Exists(panelStrip))
        panelStrip->Show(true);
}

// Only from here on does SetOpen accept another opening.
void StartStageButton::OnClosed()
{
    state = PanelState::Closed;
}

// Silent unless the start button's own object is active, so the layouts without a playable stage
// can call for no start sound once their button is switched off.
void StartStageButton::PlayStartSound()
{
    if (VeltoEngine::Object::Exists(startButton) && startButton->get_gameObject()->get_activeSelf())
        PanelSound(startSound);
}

void StartStageButton::SetRankLine(const std::string& value)
{
    PanelText(rankText, PanelLine(kRankLineKey, value));
}

void StartStageButton::Fill(Ref<PlanetStageIcon> marker)
{
    // The placeholder replaces the previous stage's rank. It is set before the layout is chosen
    // because ShowPlayable asks for scores, and setting it afterwards could overwrite an answer.
    SetRankLine(kRankPlaceholder);
    // A missing marker counts as Hidden, which has no case below: only the rank line changes and
    // the rest of the panel stays as it was.
    const int32_t markerState = VeltoEngine::Object::Exists(marker) ? marker->state : StageState::Hidden;
    switch (markerState)
    {
    case StageState::Open:
    case StageState::Completed:
    case StageState::CompletedCounted:
        ShowPlayable(marker);
        break;
    case StageState::Revealed:
        ShowRevealed(marker);
        break;
    case StageState::Waiting:
        ShowWaiting(marker);
        break;
    default:
        break;
    }
}

// Layout for a stage that can be started. The collider is not enabled here: that waits for
// OnStartButtonShown.
void StartStageButton::ShowPlayable(Ref<PlanetStageIcon> marker)
{
    PanelActive(scoreText, true);
    PanelActive(scoreLabel, true);
    if (VeltoEngine::Object::Exists(marker) && LevelCatalogue::Contains(marker->stageNumber))
    {
        const std::string key = Utf8(LevelCatalogue::NameOf(marker->stageNumber));
        // The best score is stored under the level's name plus a suffix, and reads as 0 when the
        // stage has none.
        const int32_t best = SaveManager::ReadIntOrReset((key + keys::kBestScoreSuffix).c_str(), 0);
        PanelText(scoreText, std::to_string(best));
        PanelText(titleText, Utf8(LevelCatalogue::TitleOf(marker->stageNumber)));
        // Must be set before LoadFriendScores, since OnScoresLoaded drops answers whose id differs
        // from it.
        board = Text(std::string(keys::kLevelBoardPrefix) + key);
        if (SocialCenter::HasInstance())
        {
            Ref<SocialCenter> social = SocialCenter::get_Instance();
            // A best of 0 means there is no score to send; the friends' scores are still
            // requested.
            if (best > 0)
                social->ReportScore(best, board);
            social->LoadFriendScores(board);
        }
    }
    else
    {
        // Reached for a missing marker and also for a stage number the catalogue does not contain.
        PanelNoMarker(Ref<Object>(this));
    }
    PanelTween(startButton, true);
    PanelTween(waitingPanel, false);
    PanelTween(unavailablePanel, false);
    PanelTween(revealedPanel, false);
    SetPreview(marker, false);
}

// Common last step of the three layouts that cannot be started: revealed, waiting and unavailable.
void StartStageButton::HidePlayable(Ref<PlanetStageIcon> marker)
{
    PanelActive(scoreText, false);
    PanelActive(scoreLabel, false);
    PanelTween(startButton, false);
    // The collider goes off at once, without waiting for the button's hiding tween, so the button
    // takes no tap on its way out.
    if (VeltoEngine::Object::Exists(startButtonCollider))
        startButtonCollider->SetActive(false);
    SetPreview(marker, true);
}

void StartStageButton::ShowRevealed(Ref<PlanetStageIcon> marker)
{
    PanelTween(waitingPanel, false);
    PanelTween(unavailablePanel, false);
    PanelTween(revealedPanel, true);
    if (VeltoEngine::Object::Exists(marker))
    {
        PanelText(titleText, Utf8(LevelCatalogue::TitleOf(marker->stageNumber)));
        // The unlocking stage must be both live and in the catalogue before its title is used;
        // otherwise the panel's object name is logged to help find the marker setup.
        if (VeltoEngine::Object::Exists(marker->unlockedBy) &&
            LevelCatalogue::Contains(marker->unlockedBy->stageNumber))
            PanelText(unlockedByText, Utf8(LevelCatalogue::TitleOf(marker->unlockedBy->stageNumber)));
        else
            VeltoEngine::Debug::LogAsErrorWithContext(
                Ref<System::Object>(Text(kNoUnlockerLog + Utf8(get_gameObject()->get_name()))), Ref<Object>(this));
    }
    else
    {
        PanelNoMarker(Ref<Object>(this));
    }
    HidePlayable(marker);
}

void StartStageButton::ShowWaiting(Ref<PlanetStageIcon> marker)
{
    PanelTween(waitingPanel, true);
    PanelTween(unavailablePanel, false);
    PanelTween(revealedPanel, false);
    if (VeltoEngine::Object::Exists(marker))
    {
        PanelText(titleText, Utf8(LevelCatalogue::TitleOf(marker->stageNumber)));
        PanelActive(requirementText, true);
        // The count fills "{0}" and the requirement "{1}": with 4 counted and 10 required, "{0} of
        // {1}" reads "4 of 10".
        PanelText(requirementText,
                  PanelLine(kRequirementKey, std::to_string(unlockCount), std::to_string(marker->requirement)));
    }
    else
    {
        PanelNoMarker(Ref<Object>(this));
    }
    HidePlayable(marker);
}

// Fill never leads here; callers choose this layout themselves.
void StartStageButton::ShowUnavailable(Ref<PlanetStageIcon> marker)
{
    PanelTween(waitingPanel, false);
    PanelTween(revealedPanel, false);
    PanelTween(unavailablePanel, true);
    if (VeltoEngine::Object::Exists(marker) && LevelCatalogue::Contains(marker->stageNumber))
        PanelText(titleText, Utf8(LevelCatalogue::TitleOf(marker->stageNumber)));
    HidePlayable(marker);
}

void StartStageButton::SetPreview(Ref<PlanetStageIcon> marker, bool locked)
{
    // The locked picture is the default, and stays when the stage is locked, the marker is gone or
    // it has no preview of its own.
    Ref<VeltoEngine::Texture> texture = lockedPreview;
    if (VeltoEngine::Object::Exists(marker) && VeltoEngine::Object::Exists(marker->preview) && !locked)
        texture = marker->preview;
    if (VeltoEngine::Object::Exists(previewObject))
    {
        Ref<VeltoEngine::Renderer> renderer = previewObject->GetComponent<VeltoEngine::Renderer>();
        if (VeltoEngine::Object::Exists(renderer))
            renderer->get_material()->SetTexture(Text(kCurrentTextureProperty), texture);
    }
    // Starts the fade at full length, even if one is running. Only the current texture was set
    // above; Update copies it to the previous one when the fade ends.
    fadeTimer = fadeTime;
}

void StartStageButton::Update()
{
    // Between fades the material is left alone.
    if (fadeTimer <= 0.0f)
        return;
    fadeTimer -= VeltoEngine::Time::get_deltaTime();
    // Stays null if the preview object or its renderer is gone; the timer still runs down, so the
    // fade ends either way.
    Ref<VeltoEngine::Material> material;
    if (VeltoEngine::Object::Exists(previewObject))
        if (Ref<VeltoEngine::Renderer> renderer = previewObject->GetComponent<VeltoEngine::Renderer>();
            VeltoEngine::Object::Exists(renderer))
            material = renderer->get_material();
    if (fadeTimer > 0.0f)
    {
        // Alpha rises from 0 towards 1 as the timer falls: with a fadeTime of 0.4 and 0.3 left, it
        // is 0.25.
        fadeColour.a = 1.0f - fadeTimer / fadeTime;
    }
    else
    {
        // Alpha returns to 0 in the same frame as the texture copy below. Both texture slots then
        // hold the same picture, so the jump in alpha does not change what is seen.
        fadeColour.a = 0.0f;
        fadeTimer = 0.0f;
        // The next cross-fade starts from the picture now shown.
        if (material.GetObject() != nullptr)
            material->SetTexture(Text(kPreviousTextureProperty), material->GetTexture(Text(kCurrentTextureProperty)));
    }
    if (material.GetObject() != nullptr)
        material->SetColor(Text(kBlendColorProperty), fadeColour);
}

// Runs from the button tween's onShown, so the button can be hit only after it has finished
// appearing.
void StartStageButton::OnStartButtonShown()
{
    if (VeltoEngine::Object::Exists(startButtonCollider))
        startButtonCollider->SetActive(true);
}

void StartStageButton::OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries)
{
    // Answers for other boards say nothing of this stage's rank.
    if (board.GetObject() == nullptr || Utf8(leaderboardId) != Utf8(board))
        return;
    // Rank 0 stands for no rank, which is also the result when there is no game centre instance to
    // name the player.
    const int32_t rank =
        SocialCenter::HasInstance() ? RankOfPlayer(entries, Utf8(SocialCenter::get_Instance()->LocalPlayerId()), 0) : 0;
    if (rank == 0)
    {
        ShowNoRank(leaderboardId, nullptr);
        return;
    }
    SetRankLine(std::to_string(rank));
}

// Listener for failed loads, and also called by OnScoresLoaded for a player without a rank. The
// error text is not shown.
void StartStageButton::ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String>)
{
    // Only an id that is known to differ from the current board is dropped; a failure that names
    // no board still sets the line.
    if (leaderboardId.GetObject() != nullptr && board.GetObject() != nullptr && Utf8(leaderboardId) != Utf8(board))
        return;
    SetRankLine(Utf8(Localizer::GetText(Text(kNoRankKey))));
}

void StartStageButton::DescribeClass(ambrel::ClassBuilder<StartStageButton>& c)
{
    // Fields with these flags hold values made at run time and are kept out of serialization; the
    // others use the default flags.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StartStageButton, startButton)
        .VELTO_FIELD(StartStageButton, startButtonCollider)
        .VELTO_FIELD(StartStageButton, titleText)
        .VELTO_FIELD(StartStageButton, scoreText)
        .VELTO_FIELD(StartStageButton, scoreLabel)
        .VELTO_FIELD(StartStageButton, waitingPanel)
        .VELTO_FIELD(StartStageButton, requirementText)
        .VELTO_FIELD(StartStageButton, revealedPanel)
        .VELTO_FIELD(StartStageButton, unlockedByText)
        .VELTO_FIELD(StartStageButton, unavailablePanel)
        .VELTO_FIELD(StartStageButton, previewObject)
        .VELTO_FIELD(StartStageButton, lockedPreview)
        .VELTO_FIELD(StartStageButton, panelStrip)
        .VELTO_FIELD(StartStageButton, rankText)
        .VELTO_FIELD(StartStageButton, openSound)
        .VELTO_FIELD(StartStageButton, closeSoundA)
        .VELTO_FIELD(StartStageButton, closeSoundB)
        .VELTO_FIELD(StartStageButton, startSound)
        .VELTO_FIELD(StartStageButton, fadeTime)
        .VELTO_FIELD(StartStageButton, fadeTimer, kRunTime)
        .VELTO_FIELD(StartStageButton, state, kRunTime)
        .VELTO_FIELD(StartStageButton, unlockCount, kRunTime)
        .VELTO_FIELD(StartStageButton, fadeColour)
        .VELTO_FIELD(StartStageButton, board, kRunTime)
        .VELTO_FIELD(StartStageButton, shownHandler, kRunTime)
        .VELTO_METHOD(StartStageButton, Awake)
        .VELTO_METHOD(StartStageButton, OnDestroy)
        .VELTO_METHOD(StartStageButton, Update)
        .VELTO_METHOD(StartStageButton, SetOpen)
        .VELTO_METHOD(StartStageButton, IsOpen)
        .VELTO_METHOD(StartStageButton, IsClosed)
        .VELTO_METHOD(StartStageButton, Fill)
        .VELTO_METHOD(StartStageButton, PlayStartSound)
        .VELTO_METHOD(StartStageButton, OnOpened)
        .VELTO_METHOD(StartStageButton, OnClosed)
        .VELTO_METHOD(StartStageButton, ShowUnavailable)
        .VELTO_METHOD(StartStageButton, OnStartButtonShown)
        .VELTO_METHOD(StartStageButton, OnScoresLoaded)
        .VELTO_METHOD(StartStageButton, ShowNoRank);
}
} // namespace tovanix
