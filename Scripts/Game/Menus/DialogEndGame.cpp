/*
 * Runs the dialog shown when a level ends. Showing it resets every part, picks the won or lost
 * layout and leaves the component disabled until the intro enables it. Update then walks a state
 * machine: life icons, medal, four counted score lines, total, record check and final caption,
 * while a lost or scoreless level goes from the medal step straight to the end. The figures come
 * from GameStatus, and friend scores arrive separately through SocialCenter events. The retry
 * button may first show a hint or offer an easier level; the static handlers for these must be
 * removed again once they are answered or the dialog is destroyed.
 */
#include "Scripts/Game/Menus/DialogEndGame.h"

#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;

// The caption of each step (1 to 7) is a format filled with six pieces.
const char* const kCaptionKeys[7] = {"EndDialogCaption1", "EndDialogCaption2", "EndDialogCaption3", "EndDialogCaption4",
                                     "EndDialogCaption5", "EndDialogCaption6", "EndDialogCaption7"};
// The position of a key is the index of the placeholder it fills: EndDialogPiece1 is argument 0
// and EndDialogPiece6 is argument 5. Reordering the keys would change what every caption says.
const char* const kPieceKeys[6] = {"EndDialogPiece1", "EndDialogPiece2", "EndDialogPiece3",
                                   "EndDialogPiece4", "EndDialogPiece5", "EndDialogPiece6"};
const char* const kLineSeparator = "\n";

void EndDialogLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(Text("DialogEndGame: " + text)));
}

// A null name matches no button, so a caller need not test it first.
bool EndDialogNamed(Ref<System::String> name, const char* text)
{
    return name.GetObject() != nullptr && Utf8(name) == text;
}

// This helper and the ones below skip a part that is not there, so the sequence runs the same way
// in a scene that leaves some parts unset.
void EndDialogPlay(Ref<VeltoEngine::AudioSource> sound)
{
    if (Object::Exists(sound))
        sound->PlayNow();
}

void EndDialogStop(Ref<VeltoEngine::AudioSource> sound)
{
    if (Object::Exists(sound))
        sound->Stop();
}

void EndDialogSetActive(Ref<VeltoEngine::GameObject> target, bool active)
{
    if (Object::Exists(target))
        target->SetActive(active);
}

// Switches the whole game object of the part, not the component's own enabled flag. The medal step
// relies on these two being separate.
void EndDialogShowPart(Ref<VeltoEngine::Component> part, bool shown)
{
    if (Object::Exists(part))
        part->get_gameObject()->SetActive(shown);
}

void EndDialogSetText(Ref<VeltoEngine::TextMesh> text, Ref<System::String> value)
{
    if (Object::Exists(text))
        text->set_text(value);
}

void EndDialogSetNumber(Ref<VeltoEngine::TextMesh> text, int32_t value)
{
    if (Object::Exists(text))
        text->set_text(Text(std::to_string(value)));
}

// The localised text goes in only when the text mesh is there, so a bare
// dialog never asks the localiser.
void EndDialogSetLocalized(Ref<VeltoEngine::TextMesh> text, const char* key)
{
    if (Object::Exists(text))
        text->set_text(Localizer::GetText(Text(key)));
}

bool EndDialogHasKeys(Ref<Array<System::String>> keys)
{
    return keys.GetObject() != nullptr && keys->get_Length() > 0;
}

// The list must not be empty: callers ask EndDialogHasKeys first. The upper bound is exclusive, so
// a list of 3 keys gives index 0, 1 or 2.
Ref<System::String> EndDialogRandomKey(Ref<Array<System::String>> keys)
{
    return (*keys)[VeltoEngine::Random::RangeInt(0, keys->get_Length())];
}

// Every clip of the animation back to its start.
void EndDialogRewindAll(Ref<VeltoEngine::Animation> animation)
{
    static InternalCall<void(VeltoEngine::Animation*)> s_Call(
        "VeltoEngine.Animation::INTERNAL_CALL_Rewind(VeltoEngine.Animation)");
    s_Call(animation.Get());
}
} // namespace

// The event is static, shared by all instances, so a subscriber stays registered after this dialog
// is gone until it removes itself.
void DialogEndGame::add_Restarting(Ref<MenuHandler> handler)
{
    auto& statics = Statics<DialogEndGame>();
    AddEventHandler(statics.Restarting, handler);
}

void DialogEndGame::remove_Restarting(Ref<MenuHandler> handler)
{
    auto& statics = Statics<DialogEndGame>();
    RemoveEventHandler(statics.Restarting, handler);
}

// Takes one reference to the handlers, so the null test and the call see the same list even if a
// handler unsubscribes while it runs.
void DialogEndGame::RaiseRestarting()
{
    Ref<MenuHandler> handlers = Statics<DialogEndGame>().Restarting;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

// ---- start-up and shutdown ----

void DialogEndGame::Init()
{
    // The guard matters because the first showing may run this ahead of the normal start-up. A
    // second run would add the score listeners twice and could store a changed scale and a shifted
    // offer threshold as the starting values.
    if (initialized)
        return;
    initialized = true;
    SuperGUI::Init();
    startScale = get_transform()->get_localScale();
    // Retry raises offerAtFailures after an offer, so the value configured in the scene is kept
    // here to return to.
    configuredOfferAt = offerAtFailures;
    Ref<DialogEndGame> self(this);
    using LoadedEvent = IDEvent<Ref<System::String>, Ref<SocialRecordMap>>;
    using FailedEvent = IDEvent<Ref<System::String>, Ref<System::String>>;
    // The listeners stay for the life of the dialog, not just while it is shown. OnDestroy builds
    // them again from the same event type, method and target to find and remove them.
    SocialCenter::Events().FriendScoresLoaded.Add(IDEVENT_LISTENER(LoadedEvent, DialogEndGame, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Add(IDEVENT_LISTENER(FailedEvent, DialogEndGame, ShowNoRank, self));
}

void DialogEndGame::OnDestroy()
{
    // Undoes the subscriptions of Init, the back key and the retry handlers before the base class
    // shuts down, so no event calls into a destroyed dialog.
    Ref<DialogEndGame> self(this);
    using LoadedEvent = IDEvent<Ref<System::String>, Ref<SocialRecordMap>>;
    using FailedEvent = IDEvent<Ref<System::String>, Ref<System::String>>;
    SocialCenter::Events().FriendScoresLoaded.Remove(
        IDEVENT_LISTENER(LoadedEvent, DialogEndGame, OnScoresLoaded, self));
    SocialCenter::Events().FriendScoresFailed.Remove(IDEVENT_LISTENER(FailedEvent, DialogEndGame, ShowNoRank, self));
    UnsubscribeBackKey();
    // A hint or offer still waiting would otherwise answer into a dialog
    // that is gone.
    DropRetryHandlers();
    SuperGUI::OnDestroy();
}

// ---- showing and hiding ----

void DialogEndGame::Show(bool show)
{
    if (show)
        ShowWithSequence();
    else
        HideDialog();
}

// Every showing starts from a full reset, since the same instance may be shown again with the
// numbers, icons and badges of an earlier result still in place.
void DialogEndGame::ShowWithSequence()
{
    // Shown before its first frame, the dialog takes its start-up step now,
    // while its scale is still the scene's.
    Init();
    SuperGUI::Show(true);
    // Button presses are ignored until EnableButtons runs, either from the intro's animation event
    // or at the end of this method.
    buttonsEnabled = false;

    timer = 0.0f;
    iconTimer = iconInterval; // the first icon appears on the first frame
    state = kLifeIcons;
    shownLine1 = shownLine2 = shownLine3 = shownLine4 = shownTotal = 0;
    Ref<System::String> empty = Text("");
    EndDialogSetText(totalCaptionText, empty);
    EndDialogSetText(totalText, empty);
    EndDialogSetText(valuesText, empty);
    EndDialogSetText(captionText, empty);

    // This is the best score from before this game. CheckRecord later compares it with the current
    // stored best, which is how a new record is noticed even when it has already been stored.
    best = GameStatus::GetPreviousBestScore();
    EndDialogSetNumber(bestText, best);
    markedLives = GameStatus::GetLastLivesGain();

    Ref<MusicManager> music = MusicManager::get_Instance();
    if (Object::Exists(music))
        music->FadeOut();
    // The sequence waits for the intro: its animation event enables the
    // update again.
    set_enabled(false);
    get_transform()->set_localScale(startScale);
    Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
    // Becomes true only when the animation exists and reports that the clip started. A missing
    // animation or clip therefore takes the direct way to EnableButtons below.
    bool introPlays = false;
    if (Object::Exists(animation))
    {
        animation->RewindByName(Text(kIntroClip));
        introPlays = animation->PlayByName(Text(kIntroClip));
    }
    const int32_t iconTotal = lifeIcons.GetObject() != nullptr ? lifeIcons->get_Length() : 0;
    for (int32_t i = 0; i < iconTotal; ++i)
        EndDialogSetActive((*lifeIcons)[i], false);
    // The medal's enabled flag doubles as a marker that a medal is due. It is cleared here and set
    // again only for a perfect win, and StepMedal reads it.
    if (Object::Exists(perfectMedal))
        perfectMedal->set_enabled(false);
    iconCount = 0;

    Ref<GameStatus> status = GameStatus::get_Instance();
    const int32_t lives = status->GetLives();
    // The score panel has no field of its own: it is the parent of the values text. Without that
    // text or a parent the reference stays null and the calls below skip it.
    Ref<VeltoEngine::GameObject> scorePanel;
    if (Object::Exists(valuesText))
    {
        Ref<VeltoEngine::Transform> parent = valuesText->get_transform()->get_parent();
        if (Object::Exists(parent))
            scorePanel = parent->get_gameObject();
    }
    // Lost level. With no lives the icon step passes on at once, and noScore makes StepMedal skip
    // the counting and go to the game over animation.
    if (lives <= 0)
    {
        EndDialogSetActive(winPanel, false);
        EndDialogShowPart(perfectMedal, false);
        EndDialogSetActive(losePanel, true);
        if (Object::Exists(recordBadge))
            recordBadge->SetImmediate(false);
        noScore = true;
        EndDialogSetActive(scorePanel, false);
        EndDialogShowPart(bestText, false);
        EndDialogShowPart(rankText, false);
        // Must be inactive here, because PlayGameOver takes an active object as a sign that the
        // animation has already been started.
        EndDialogSetActive(gameOverObject, false);
        if (Object::Exists(animation))
        {
            animation->RewindByName(Text(kWinClip));
            animation->StopByName(Text(kWinClip));
        }
    }
    else
    {
        // Perfect means that no starting life is missing in the end. With startLives 10, ending
        // with 10 or 12 lives counts and 9 does not; with the lives hidden it is never perfect.
        const bool perfect = lives >= Level::get_Instance()->startLives && !hideLives;
        EndDialogSetActive(winPanel, true);
        // The object is hidden while its component is enabled below. This pair, enabled but
        // inactive, is what StepMedal waits on before it reveals the medal.
        EndDialogShowPart(perfectMedal, false);
        if (perfect && Object::Exists(perfectMedal))
            perfectMedal->set_enabled(true); // revealed in the medal step
        EndDialogSetActive(perfectBadge, perfect);
        // Stays hidden until EnableButtons shows it, so the player of a won level sees it only
        // once the buttons work.
        EndDialogSetActive(nextButton, false);
        EndDialogSetActive(losePanel, false);
        if (Object::Exists(recordBadge))
            recordBadge->SetImmediate(false);
        if (Object::Exists(musicFade))
            musicFade->StartFadeIn();
        // A won level with a hidden score takes the same short way through the sequence as a lost
        // one: no counting and no record check.
        noScore = hideScore;
        EndDialogSetActive(scorePanel, !hideScore);
        EndDialogShowPart(bestText, false);
        EndDialogShowPart(rankText, false);
    }

    // The request only starts here. Its answer comes through the listeners added in Init, which is
    // why Init has to run first; without a signed-in player the text for no rank is set directly.
    Ref<SocialCenter> social = SocialCenter::HasInstance() ? SocialCenter::get_Instance() : nullptr;
    if (Object::Exists(social) && social->IsAuthenticated())
        social->LoadFriendScores(LeaderboardId());
    else
        EndDialogSetLocalized(rankText, kNoRankKey);

    SubscribeBackKey();
    // Without an intro to play nothing would ever enable the buttons, and
    // the player could not leave the level.
    if (!introPlays)
        EnableButtons();
}

void DialogEndGame::HideDialog()
{
    SuperGUI::Show(false);
    buttonsEnabled = false;
    UnsubscribeBackKey();
    // The fade-in was started only for a won level, so only then is it faded out again.
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (Object::Exists(status) && status->GetLives() > 0 && Object::Exists(musicFade))
        musicFade->FadeOut();
}

void DialogEndGame::EnableButtons()
{
    // Enabling the component is what starts the results sequence, as Update does not run while it
    // is disabled.
    set_enabled(true);
    buttonsEnabled = true;
    if (GameStatus::get_Instance()->GetLives() > 0)
        EndDialogSetActive(nextButton, true);
}

// ---- the results sequence ----

void DialogEndGame::Update()
{
    const float delta = VeltoEngine::Time::get_deltaTime();
    // At most one state is handled per frame, and a step that sets a new state has it handled on
    // the next one. The tap test after the switch already sees the new state.
    switch (state)
    {
    case kLifeIcons:
        StepLifeIcons(delta);
        break;
    case kMedal:
        StepMedal(delta);
        break;
    case kCountLine1:
        // CountUp returns true in the frame in which its line is complete. The caption then moves
        // to the next line together with the state, while the looping count sound plays on.
        if (CountUp(delta, 0, shownLine1))
            EndCountUp(kCountLine2, 2);
        break;
    case kCountLine2:
        if (CountUp(delta, 1, shownLine2))
            EndCountUp(kCountLine3, 3);
        break;
    case kCountLine3:
        if (CountUp(delta, 2, shownLine3))
            EndCountUp(kCountLine4, 4);
        break;
    case kCountLine4:
        if (CountUp(delta, 3, shownLine4))
        {
            // The last line also ends the loop that StepMedal started. The total is now taken from
            // TotalScore and shown with its caption, and the two pauses that follow reuse
            // tallyDuration as their length.
            EndDialogStop(countSound);
            shownTotal = TotalScore();
            SetCaption(5);
            WriteTotal(true);
            EndDialogPlay(tallyEndSound);
            state = kBestPause;
        }
        break;
    case kBestPause:
        timer += delta;
        if (timer >= tallyDuration)
        {
            timer = 0.0f;
            EndDialogShowPart(bestText, true);
            SetCaption(6);
            // The previous best is made visible first and CheckRecord then replaces it if it was
            // beaten.
            CheckRecord();
            state = kFinalPause;
        }
        break;
    case kFinalPause:
        timer += delta;
        if (timer >= tallyDuration)
        {
            timer = 0.0f;
            EndDialogShowPart(rankText, false);
            SetCaption(7);
            PlayGameOver();
            state = kIdle;
        }
        break;
    default:
        break;
    }
    // A tap skips the count-ups, never the life icons.
    if (state >= kMedal && VeltoEngine::Input::GetMouseButtonDown(0))
        SkipToEnd();
}

void DialogEndGame::StepLifeIcons(float delta)
{
    const int32_t iconTotal = lifeIcons.GetObject() != nullptr ? lifeIcons->get_Length() : 0;
    const int32_t lives = GameStatus::get_Instance()->GetLives();
    // Icons are limited by both the lives left and the icons in the scene: 3 lives with 5 icons
    // reveal 3, and 8 lives with 5 icons reveal 5. iconTimer starts full, so the first one needs
    // no wait.
    if (!hideLives && iconCount < iconTotal && iconCount < lives)
    {
        iconTimer += delta;
        if (iconTimer >= iconInterval)
        {
            iconTimer = 0.0f;
            RevealIcon(iconCount);
            iconCount += 1;
        }
    }
    // Passing on in the frame of the last icon keeps the medal one interval
    // after it.
    if (hideLives || iconCount >= iconTotal || iconCount >= lives)
    {
        timer = 0.0f;
        state = kMedal;
    }
}

// The caller keeps index below the number of icons and of lives. An empty slot is passed over but
// still counts as revealed, so it costs one interval and does not stop the sequence.
void DialogEndGame::RevealIcon(int32_t index)
{
    Ref<VeltoEngine::GameObject> icon = (*lifeIcons)[index];
    if (!Object::Exists(icon))
        return;
    icon->SetActive(true);
    EndDialogPlay(icon->GetComponent<VeltoEngine::AudioSource>());
    Ref<VeltoEngine::Renderer> renderer = icon->GetComponent<VeltoEngine::Renderer>();
    const int32_t lives = GameStatus::get_Instance()->GetLives();
    // The last markedLives icons get the other texture. With 5 lives and 2 marked, icons 0 to 2
    // use lifeTexture and icons 3 and 4 use markedLifeTexture.
    Ref<VeltoEngine::Texture> texture = index < lives - markedLives ? lifeTexture : markedLifeTexture;
    if (Object::Exists(renderer) && Object::Exists(texture))
        renderer->get_material()->set_mainTexture(texture);
}

void DialogEndGame::StepMedal(float delta)
{
    // True only while a due medal is still hidden. Activating the object makes this false, so the
    // next frame falls through to the counting; without a due medal the step takes a single frame.
    if (Object::Exists(perfectMedal) && perfectMedal->get_enabled() &&
        !perfectMedal->get_gameObject()->get_activeSelf())
    {
        timer += delta;
        if (timer >= iconInterval)
        {
            timer = 0.0f;
            perfectMedal->get_gameObject()->SetActive(true);
        }
        return; // the step passes on the next frame
    }
    timer = 0.0f;
    // Nothing is counted for a lost level or a hidden score. PlayGameOver itself does nothing when
    // lives are left, so both cases can share this exit.
    if (noScore)
    {
        state = kIdle;
        PlayGameOver();
        return;
    }
    state = kCountLine1;
    SetCaption(1);
    if (Object::Exists(countSound))
    {
        // One looping sound covers all four lines. It has to be stopped wherever the counting
        // ends, in Update after line four and in SkipToEnd.
        countSound->set_loop(true);
        countSound->PlayNow();
    }
}

// Advances one line, numbered from 0, and returns true when it is complete. With a target of 400,
// a tallyDuration of 2 and no curve, a timer of 0.5 gives a progress of 0.25 and shows 100. The
// timer is shared by all lines, so it must be 0 when a line begins.
bool DialogEndGame::CountUp(float delta, int32_t line, int32_t& shown)
{
    int32_t lines[4];
    LineTargets(lines);
    timer += delta;
    bool ended = false;
    // A tallyDuration of 0 fails this test at once and goes to the end branch, so the division
    // below never has a zero divisor.
    if (timer < tallyDuration)
    {
        const float progress = timer / tallyDuration;
        const float fraction = tallyCurve.GetObject() != nullptr ? tallyCurve->Evaluate(progress) : progress;
        shown = static_cast<int32_t>(static_cast<float>(lines[line]) * fraction);
    }
    else
    {
        // The exact target is written at the end, whatever value the curve has there and whatever
        // the cast to int cut off before.
        shown = lines[line];
        timer = 0.0f;
        ended = true;
    }
    // While a line counts, the total is that of the lines before it.
    const int32_t done = ended ? line + 1 : line;
    // Rebuilt from the targets on every frame instead of added to, so no rounding builds up. With
    // lines of 100, 200, 150 and 50 the total reads 100 while the second line counts and 300 in
    // the frame that completes it.
    shownTotal = 0;
    for (int32_t i = 0; i < done; ++i)
        shownTotal += lines[i];
    WriteValues(done, !ended, shown);
    WriteTotal(false);
    return ended;
}

void DialogEndGame::EndCountUp(int32_t nextState, int32_t captionStep)
{
    SetCaption(captionStep);
    state = nextState;
}

// Jumps to the final display from any step after the icons: all lines, the total, the best score
// and the last caption. It repeats the closing work of the steps it passes over, so a change to
// one of those steps probably belongs here too.
void DialogEndGame::SkipToEnd()
{
    EndDialogShowPart(bestText, true);
    int32_t lines[4];
    LineTargets(lines);
    shownLine1 = lines[0];
    shownLine2 = lines[1];
    shownLine3 = lines[2];
    shownLine4 = lines[3];
    shownTotal = TotalScore();
    WriteValues(4, false, 0);
    timer = 0.0f;
    EndDialogStop(countSound);
    EndDialogShowPart(rankText, false);
    SetCaption(7);
    WriteTotal(true);
    CheckRecord();
    PlayGameOver();
    state = kIdle;
}

// Writes all rows into one text mesh, each finished line followed by a line break and the running
// number last. With targets 100 and 200, one line done and 57 running, the rows are 100 and 57.
void DialogEndGame::WriteValues(int32_t linesDone, bool withRunning, int32_t running)
{
    if (!Object::Exists(valuesText))
        return;
    int32_t lines[4];
    LineTargets(lines);
    std::string text;
    for (int32_t i = 0; i < linesDone && i < 4; ++i)
        text += std::to_string(lines[i]) + kLineSeparator;
    if (withRunning)
        text += std::to_string(running);
    valuesText->set_text(Text(text));
}

void DialogEndGame::WriteTotal(bool withCaption)
{
    EndDialogSetNumber(totalText, shownTotal);
    if (withCaption)
        EndDialogSetLocalized(totalCaptionText, kTotalCaptionKey);
}

void DialogEndGame::SetCaption(int32_t step)
{
    if (Object::Exists(captionText))
        captionText->set_text(FormatCaption(step));
}

Ref<System::String> DialogEndGame::FormatCaption(int32_t step)
{
    // Steps count from 1 and the key table from 0, so step 3 reads EndDialogCaption3 at index 2.
    // Any step outside 1 to 7 gives an empty caption instead of reading past the table.
    if (step < 1 || step > 7)
        return Text("");
    Ref<System::String> format = Localizer::GetText(Text(kCaptionKeys[step - 1]));
    // All six pieces are passed for every step, so each translated caption may use whichever of
    // them it needs, in any order.
    Ref<Array<System::Object>> pieces = Array<System::Object>::New(6);
    for (int32_t i = 0; i < 6; ++i)
        (*pieces)[i] = Ref<System::Object>(Localizer::GetText(Text(kPieceKeys[i])));
    // A translation with broken placeholders shows as it is rather than
    // stopping the dialog every frame.
    return Try([&]() -> Ref<System::String> { return VeltoEngine::StringFormatting::Format(format, pieces); },
               Catch<System::FormatException>(
                   [&]() -> Ref<System::String>
                   {
                       EndDialogLog("the caption \"" + std::string(kCaptionKeys[step - 1]) +
                                    "\" does not format; shown unformatted");
                       return format;
                   }));
}

// Five scores are shown in four lines, as tower value and money share the last one. The values are
// read from GameStatus on each call rather than kept, so a score that changed during the sequence
// would change the lines as well.
void DialogEndGame::LineTargets(int32_t (&lines)[4])
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    lines[0] = status->GetEarlyCallScore();
    lines[1] = status->GetWaveClearScore();
    lines[2] = status->GetLivesBonusScore();
    lines[3] = status->GetTowerValueScore() + status->GetMoneyScore();
}

// Adds the same five scores that LineTargets spreads over its lines, so it equals the sum of the
// four. A new score has to go into both methods, or the total jumps when the counting ends.
int32_t DialogEndGame::TotalScore()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    return status->GetEarlyCallScore() + status->GetWaveClearScore() + status->GetTowerValueScore() +
           status->GetLivesBonusScore() + status->GetMoneyScore();
}

void DialogEndGame::CheckRecord()
{
    if (noScore)
        return;
    const int32_t stored = GameStatus::GetBestScore();
    // With a previous best of 900 and a stored best of 1200 the badge appears and best becomes
    // 1200. A second call then finds 1200 against 1200 and returns, so a tap after the record was
    // shown does not announce it again.
    if (stored <= best)
        return;
    best = stored;
    EndDialogSetNumber(bestText, best);
    if (Object::Exists(recordBadge))
        recordBadge->Show(true);
    EndDialogPlay(recordSound);
}

void DialogEndGame::PlayGameOver()
{
    if (GameStatus::get_Instance()->GetLives() > 0)
        return;
    // An object that is already active means the animation was started earlier in this showing, so
    // repeated calls do not restart it.
    if (!Object::Exists(gameOverObject) || gameOverObject->get_activeSelf())
        return;
    gameOverObject->SetActive(true);
    Ref<VeltoEngine::Animation> animation = gameOverObject->GetComponent<VeltoEngine::Animation>();
    if (!Object::Exists(animation))
        return;
    // Rewinding comes before playing so that a second lost game shows the animation from its
    // beginning, not from where it stopped.
    EndDialogRewindAll(animation);
    animation->PlayDefault();
}

// ---- buttons ----

void DialogEndGame::OnButton(Ref<System::String> buttonName)
{
    if (!buttonsEnabled)
        return;
    if (EndDialogNamed(buttonName, kContinueButton))
        Continue();
    else if (EndDialogNamed(buttonName, kRetryButton))
        Retry();
}

void DialogEndGame::OnBackKey()
{
    Continue();
}

void DialogEndGame::Continue()
{
    EndDialogPlay(clickSound);
    Level::ExitToMenu();
    ProgressStore::get_Instance()->Push();
}

// Decides what comes before the restart: a hint at hintAtFailures losses, an offer of an easier
// level at offerAtFailures, otherwise nothing. If both thresholds are equal the hint wins. A level
// already made easier skips both, which also lets the call from an accepted offer go through to
// Restart.
void DialogEndGame::Retry()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    const int32_t failures = status->GetLossStreak();
    const bool eased = status->IsScoreDisabled();
    Ref<DialogEndGame> self(this);
    if (!eased && failures == hintAtFailures)
    {
        if (!EndDialogHasKeys(retryHints))
        {
            // Scene data without retry hints: go on as if the hint had been
            // shown and dismissed.
            EndDialogLog("no retry hints; the level restarts at once");
            Restart();
            return;
        }
        // Pending first: the hint's close may answer while it is being shown.
        pending = true;
        Ref<GameButtonHandler> closed = GameButtonHandler::Create<&DialogEndGame::OnRetryHintClosed>(self);
        // Removing before adding keeps a single subscription when the player presses retry again.
        // This works because a newly created handler with the same method and target matches the
        // earlier one.
        GameButton::remove_Clicked(closed);
        GameButton::add_Clicked(closed);
        Ref<GUICamera> gui = GUICamera::get_Instance();
        gui->CloseHint();
        gui->ShowHint(true, EndDialogRandomKey(retryHints), kRetryHintMode);
        return;
    }
    if (!eased && failures == offerAtFailures)
    {
        pending = true;
        Ref<ConfirmAnswerHandler> answered = ConfirmAnswerHandler::Create<&DialogEndGame::OnOfferAnswered>(self);
        ConfirmDialog::remove_Answered(answered);
        ConfirmDialog::add_Answered(answered);
        Ref<GUICamera> gui = GUICamera::get_Instance();
        gui->CloseHint();
        if (EndDialogHasKeys(offerHints))
            gui->ShowHint(true, EndDialogRandomKey(offerHints), kOfferHintMode);
        else
            EndDialogLog("no offer hints; the offer is asked without one");
        gui->ShowConfirmDialog(true, kOfferKind);
        // Puts the streak back to the hint threshold. With a hint at 2 and an offer at 4, the
        // offer leaves a streak of 2 and the next one is due at 5. A declined offer returns to
        // Retry with this streak and so comes to the retry hint before the restart.
        status->SetLossStreak(hintAtFailures);
        // One more than configured, so the next offer comes a loss later.
        offerAtFailures = configuredOfferAt + 1;
        return;
    }
    // Only a won level gets here with lives left. A win on the easier level ends the easing and
    // turns the score back on; a normal win restores the configured offer threshold.
    if (status->GetLives() > 0)
    {
        if (eased)
        {
            WaveManager::get_Instance()->SetDifficultyFactor(kAfterEasedAdjustment);
            status->SetScoreDisabled(false);
        }
        else
        {
            offerAtFailures = configuredOfferAt;
        }
    }
    Restart();
}

void DialogEndGame::Restart()
{
    // The level restarts before the event is raised, so subscribers to Restarting run after
    // Restart has returned.
    Level::get_Instance()->Restart();
    EndDialogPlay(retrySound);
    RaiseRestarting();
}

// Goes to Restart and not back to Retry: the loss streak is unchanged, so Retry would show the
// same hint again.
void DialogEndGame::OnRetryHintClosed()
{
    pending = false;
    GameButton::remove_Clicked(GameButtonHandler::Create<&DialogEndGame::OnRetryHintClosed>(Ref<DialogEndGame>(this)));
    Restart();
}

void DialogEndGame::OnOfferAnswered(bool answer, int32_t)
{
    // Cleared and unsubscribed before Retry is called, because Retry may set pending again for the
    // hint that follows a declined offer.
    pending = false;
    ConfirmDialog::remove_Answered(
        ConfirmAnswerHandler::Create<&DialogEndGame::OnOfferAnswered>(Ref<DialogEndGame>(this)));
    GUICamera::get_Instance()->CloseHint();
    if (!answer)
    {
        // The first button takes the easier level.
        GameStatus::get_Instance()->SetScoreDisabled(true);
        WaveManager::get_Instance()->SetDifficultyFactor(kEasedAdjustment);
    }
    // Runs the decision again with the new state: after acceptance the score is disabled and both
    // prompts are skipped, after refusal the lowered streak decides.
    Retry();
}

// Removes both handlers without asking pending which one is registered, so it can be called in any
// state.
void DialogEndGame::DropRetryHandlers()
{
    Ref<DialogEndGame> self(this);
    GameButton::remove_Clicked(GameButtonHandler::Create<&DialogEndGame::OnRetryHintClosed>(self));
    ConfirmDialog::remove_Answered(ConfirmAnswerHandler::Create<&DialogEndGame::OnOfferAnswered>(self));
}

void DialogEndGame::SubscribeBackKey()
{
    // Showing the dialog twice without hiding it would otherwise register the back key twice and
    // leave the level twice on one press.
    UnsubscribeBackKey();
    TouchController::add_BackRequested(TouchBackHandler::Create<&DialogEndGame::OnBackKey>(Ref<DialogEndGame>(this)));
}

void DialogEndGame::UnsubscribeBackKey()
{
    TouchController::remove_BackRequested(
        TouchBackHandler::Create<&DialogEndGame::OnBackKey>(Ref<DialogEndGame>(this)));
}

// ---- leaderboard rank ----

Ref<System::String> DialogEndGame::LeaderboardId()
{
    // Without a level the id is just the prefix. Both score callbacks compare against this id, so
    // it has to be built the same way for the request and for the answer.
    Ref<Level> level = Level::get_Instance();
    const std::string stage = Object::Exists(level) ? Utf8(level->GetStageKey()) : std::string();
    return Text(std::string(keys::kLevelBoardPrefix) + stage);
}

void DialogEndGame::OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries)
{
    // Lists of other boards (asked for by other screens) say nothing of
    // this level's rank.
    if (leaderboardId.GetObject() == nullptr || Utf8(leaderboardId) != Utf8(LeaderboardId()))
        return;
    if (entries.GetObject() == nullptr || !SocialCenter::HasInstance())
    {
        EndDialogSetLocalized(rankText, kNoRankKey);
        return;
    }
    // The board may not have this game's score yet: the player counts with
    // the best known here.
    const int32_t rank =
        RankOfPlayer(entries, Utf8(SocialCenter::get_Instance()->LocalPlayerId()), static_cast<int64_t>(best));
    // A rank of 0 stands for no rank, so it is shown as text and not as a number.
    if (rank == 0)
    {
        EndDialogSetLocalized(rankText, kNoRankKey);
        return;
    }
    EndDialogSetNumber(rankText, rank);
}

void DialogEndGame::ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String>)
{
    // Unlike OnScoresLoaded, a null id is accepted here: a failure that names no board is taken to
    // concern this one too. Only a failure of another board is ignored.
    if (leaderboardId.GetObject() != nullptr && Utf8(leaderboardId) != Utf8(LeaderboardId()))
        return;
    EndDialogSetLocalized(rankText, kNoRankKey);
}

void DialogEndGame::DescribeClass(ambrel::ClassBuilder<DialogEndGame>& c)
{
    // Marks state that belongs to one showing or one run, which is kept out of the serialized data
    // and gets its values from code. offerAtFailures does not carry the mark although Retry
    // changes it, and configuredOfferAt holds its scene value for that reason.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Dialogs/DialogEndGame">)
        .VELTO_FIELD(DialogEndGame, perfectMedal)
        .VELTO_FIELD(DialogEndGame, winPanel)
        .VELTO_FIELD(DialogEndGame, losePanel)
        .VELTO_FIELD(DialogEndGame, gameOverObject)
        .VELTO_FIELD(DialogEndGame, perfectBadge)
        .VELTO_FIELD(DialogEndGame, nextButton)
        .VELTO_FIELD(DialogEndGame, recordBadge)
        .VELTO_FIELD(DialogEndGame, rankText)
        .VELTO_FIELD(DialogEndGame, countSound)
        .VELTO_FIELD(DialogEndGame, musicFade)
        .VELTO_FIELD(DialogEndGame, clickSound)
        .VELTO_FIELD(DialogEndGame, retrySound)
        .VELTO_FIELD(DialogEndGame, iconInterval)
        .VELTO_FIELD(DialogEndGame, lifeTexture)
        .VELTO_FIELD(DialogEndGame, markedLifeTexture)
        .VELTO_FIELD(DialogEndGame, tallyCurve)
        .VELTO_FIELD(DialogEndGame, tallyDuration)
        .VELTO_FIELD(DialogEndGame, recordSound)
        .VELTO_FIELD(DialogEndGame, tallyEndSound)
        .VELTO_FIELD(DialogEndGame, bestText)
        .VELTO_FIELD(DialogEndGame, captionText)
        .VELTO_FIELD(DialogEndGame, valuesText)
        .VELTO_FIELD(DialogEndGame, totalText)
        .VELTO_FIELD(DialogEndGame, totalCaptionText)
        .VELTO_FIELD(DialogEndGame, offerAtFailures)
        .VELTO_FIELD(DialogEndGame, hintAtFailures)
        .VELTO_FIELD(DialogEndGame, offerHints)
        .VELTO_FIELD(DialogEndGame, retryHints)
        .VELTO_FIELD(DialogEndGame, lifeIcons)
        .VELTO_FIELD(DialogEndGame, best, kRunTime)
        .VELTO_FIELD(DialogEndGame, iconTimer, kRunTime)
        .VELTO_FIELD(DialogEndGame, iconCount, kRunTime)
        .VELTO_FIELD(DialogEndGame, startScale, kRunTime)
        .VELTO_FIELD(DialogEndGame, markedLives, kRunTime)
        .VELTO_FIELD(DialogEndGame, timer, kRunTime)
        .VELTO_FIELD(DialogEndGame, state, kRunTime)
        .VELTO_FIELD(DialogEndGame, shownLine1, kRunTime)
        .VELTO_FIELD(DialogEndGame, shownLine2, kRunTime)
        .VELTO_FIELD(DialogEndGame, shownLine4, kRunTime)
        .VELTO_FIELD(DialogEndGame, shownLine3, kRunTime)
        .VELTO_FIELD(DialogEndGame, shownTotal, kRunTime)
        .VELTO_FIELD(DialogEndGame, configuredOfferAt, kRunTime)
        .VELTO_FIELD(DialogEndGame, noScore, kRunTime)
        .VELTO_FIELD(DialogEndGame, buttonsEnabled, kRunTime)
        .VELTO_FIELD(DialogEndGame, pending, kRunTime)
        .VELTO_FIELD(DialogEndGame, hideLives, kRunTime)
        .VELTO_FIELD(DialogEndGame, hideScore, kRunTime)
        .VELTO_FIELD(DialogEndGame, initialized, kRunTime)
        .StaticField("Restarting", &s_Statics.Restarting, ambrel::kFieldPrivate)
        .VELTO_METHOD(DialogEndGame, add_Restarting)
        .VELTO_METHOD(DialogEndGame, remove_Restarting)
        .VELTO_METHOD(DialogEndGame, get_HideLives)
        .VELTO_METHOD(DialogEndGame, set_HideLives)
        .VELTO_METHOD(DialogEndGame, get_HideScore)
        .VELTO_METHOD(DialogEndGame, set_HideScore)
        .VELTO_METHOD(DialogEndGame, IsShown, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(DialogEndGame, IsOpenOrPending)
        .VELTO_METHOD(DialogEndGame, EnableButtons)
        .VELTO_METHOD(DialogEndGame, Continue)
        .VELTO_METHOD(DialogEndGame, Retry)
        .VELTO_METHOD(DialogEndGame, OnBackKey)
        .VELTO_METHOD(DialogEndGame, OnRetryHintClosed)
        .VELTO_METHOD(DialogEndGame, OnOfferAnswered)
        .VELTO_METHOD(DialogEndGame, OnScoresLoaded)
        .VELTO_METHOD(DialogEndGame, ShowNoRank)
        .VELTO_METHOD(DialogEndGame, CheckRecord)
        .VELTO_METHOD(DialogEndGame, PlayGameOver)
        .VELTO_METHOD(DialogEndGame, FormatCaption);
}
} // namespace tovanix
