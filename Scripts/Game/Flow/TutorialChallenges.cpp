/*
 * Runs a timed challenge as a small state machine, moved on partly by game events and partly by
 * the per-frame Update. Awake registers the shared handlers and then calls the kind's Subscribe;
 * from there taps lead through the introduction, the start tap and the result, while Update alone
 * ends the run. The kinds plug in through virtual hooks: they feed score from their own events,
 * decide when further drops are thrown in and may replace the introduction or result steps. The
 * introduction and the result share hintIndex, so it has to be back at zero when a phase is left.
 */
#include "Scripts/Game/Flow/TutorialChallenges.h"

#include <string>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// For state that is registered but not stored with the scene: the member defaults, Awake or a
// restart have to supply its value.
constexpr uint32_t kChallengeRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr uint32_t kChallengeVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// The text with its first occurrence of the word replaced.
Ref<System::String> ReplaceFirst(Ref<System::String> text, const char* word, const std::string& replacement)
{
    std::string value = Utf8(text);
    const std::string::size_type at = value.find(word);
    // A text without the word comes back with the same content. Later matches stay: replacing "ab"
    // by "x" in "ab ab" gives "x ab".
    if (at != std::string::npos)
        value.replace(at, std::char_traits<char>::length(word), replacement);
    return Text(value);
}
} // namespace

// ---- the shared flow ----

void TutorialChallenge::Awake()
{
    Ref<TutorialChallenge> self(this);
    // The delegates are kept in fields because OnDestroy has to hand the same ones to the remove
    // calls.
    battleStartedHandler = GameStatusHandler::Create<&TutorialChallenge::OnBattleStarted>(self);
    hintTappedHandler = GameButtonHandler::Create<&TutorialChallenge::OnHintTapped>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialChallenge::OnLevelRestarted>(self);
    abilityUsedHandler = PowerUpEventHandler::Create<&TutorialChallenge::OnAbilityUsed>(self);
    GameStatus::add_BattleStarted(battleStartedHandler);
    AbilityManager::add_PowerUpCollected(abilityUsedHandler);
    GameButton::add_Clicked(hintTappedHandler);
    Level::add_Restarted(restartHandler);
    Subscribe();
    // timeLeft is not stored with the scene and defaults to zero. Without this line the first
    // Update of the run would find no time left and end it at once.
    timeLeft = duration;
}

void TutorialChallenge::Start()
{
    Level::get_Instance()->SetTutorial(true);
}

void TutorialChallenge::OnDestroy()
{
    GameStatus::remove_BattleStarted(battleStartedHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    Level::remove_Restarted(restartHandler);
    AbilityManager::remove_PowerUpCollected(abilityUsedHandler);
    // The events are static and outlive this component, so whatever a kind adds in Subscribe it
    // must remove in Unsubscribe, or the event would go on calling into a destroyed challenge.
    Unsubscribe();
}

Ref<CountdownLabel> TutorialChallenge::Timer()
{
    // A stage's scene cannot name the HUD's timer (it lives in the GUI
    // scene): without one of its own the challenge counts on the HUD's.
    if (VeltoEngine::Object::Exists(timerScreen))
        return timerScreen;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    return VeltoEngine::Object::Exists(gui) ? gui->timerScreen : nullptr;
}

// Sets the figure on the label only. The end of the run is decided by timeLeft, which Update
// counts down separately, so a missing label costs the display and nothing else.
void TutorialChallenge::SetTimer(float seconds)
{
    if (Ref<CountdownLabel> timer = Timer(); VeltoEngine::Object::Exists(timer))
        timer->SetTime(seconds);
}

void TutorialChallenge::SetTimerRunning(bool running)
{
    if (Ref<CountdownLabel> timer = Timer(); VeltoEngine::Object::Exists(timer))
        timer->SetEnabled(running);
}

void TutorialChallenge::OnBattleStarted()
{
    // hintIndex stays at 0 here, so the first tap moves on to key 1.
    tutorial::ShowHint(tutorial::Key(hintGroups, 0, 0), tutorial::kContinue);
    // The challenge runs on its own clock: calling the wave early or fast
    // forward would cut it short.
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (VeltoEngine::Object::Exists(gui->playButton))
        gui->playButton->SetDisabled(true);
    if (VeltoEngine::Object::Exists(gui->speedButton))
        gui->speedButton->SetDisabled(true);
    // Wave 0 waits while the player reads. The release comes from AdvanceIntroduction or from the
    // start tap, as ReleasesAtStartTap decides; a kind that holds the wave needs exactly one of
    // the two, or the wave would stay held.
    if (HoldsFirstWave())
        tutorial::HoldWave(0, true);
    SetTimer(duration);
}

void TutorialChallenge::AdvanceIntroduction()
{
    // hintIndex is the key now on screen. With three keys in group 0, the first two taps show keys
    // 1 and 2, and the third brings the index to 3 and moves on to the start hint of group 1.
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 0))
    {
        tutorial::ShowHint(tutorial::Key(hintGroups, 0, hintIndex), tutorial::kContinue);
        return;
    }
    // AdvanceResult counts with the same index, so it has to start again from zero.
    hintIndex = 0;
    tutorial::ShowHint(tutorial::Key(hintGroups, 1, 0), tutorial::kContinue);
    phase = kWaitingForStart;
    if (HoldsFirstWave() && !ReleasesAtStartTap())
        tutorial::HoldWave(0, false);
}

void TutorialChallenge::AdvanceResult()
{
    // ShowResult has already put up the first text, whether success or alternate, so both outcomes
    // go on with key 1. With two keys in group 2, the first tap shows key 1 and the second
    // finishes the level.
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 2))
    {
        GUICamera::get_Instance()->ShowHintWithNumber(true, tutorial::Key(hintGroups, 2, hintIndex),
                                                      tutorial::kContinue, score);
        return;
    }
    hintIndex = 0;
    Ref<GameStatus> status = GameStatus::get_Instance();
    // A score of 7 is handed over as 70. It has to be set before the next call, which closes the
    // level.
    status->SetWaveClearScore(score * 10);
    status->FinishLevelNow();
}

void TutorialChallenge::OnHintTapped()
{
    // What a tap means depends on the phase alone. During the run it falls to the default and does
    // nothing, so tapping can neither skip time nor throw in drops.
    switch (phase)
    {
    case kIntroduction:
        AdvanceIntroduction();
        break;
    case kWaitingForStart:
        GUICamera::get_Instance()->ShowTimerScreen(true);
        // The first drop comes with the start tap itself; further ones come from StepRun, from a
        // landing or from a use, depending on the kind.
        SpawnDrop();
        phase = kRun;
        SetTimerRunning(true);
        if (HoldsFirstWave() && ReleasesAtStartTap())
            tutorial::HoldWave(0, false);
        break;
    case kResult:
        AdvanceResult();
        break;
    default:
        break;
    }
}

void TutorialChallenge::ShowResult()
{
    Ref<TutorialHintGroup> group = tutorial::Group(hintGroups, 2);
    // The threshold itself counts as a success: with the default of 5, a score of 4 shows the
    // alternate text and 5 shows key 0.
    if (score < SuccessThreshold())
        tutorial::ShowHint(group->alternateKey, tutorial::kContinue);
    else
        tutorial::ShowHint(tutorial::Key(hintGroups, 2, 0), tutorial::kContinue);
}

void TutorialChallenge::Update()
{
    Ref<Level> level = Level::get_Instance();
    // A paused level stops both the countdown and StepRun, so a pause costs the player no time.
    if (phase != kRun || level->GetState() == kLevelPaused)
        return;
    const float dt = VeltoEngine::Time::get_deltaTime();
    timeLeft -= dt;
    if (timeLeft <= 0.0f)
    {
        // With the phase changed first, the next frame returns early above and the result is shown
        // once; the next tap then goes to AdvanceResult.
        phase = kResult;
        ShowResult();
        // The kinds that override StopPowerUps go straight to AbilityManager::get_Instance(), so
        // the hook is called only when there is an instance.
        if (AbilityManager::HasInstance())
            StopPowerUps();
        // Play waits for the result taps.
        level->SetState(kLevelWaiting);
    }
    StepRun(dt);
}

// Looks at the latest drop only, since SpawnDrop overwrites thrownDrop. A drop that has been
// destroyed or has left the thrown state gives false.
bool TutorialChallenge::DropInTheAir()
{
    return VeltoEngine::Object::Exists(thrownDrop) && thrownDrop->GetState() == Template::kThrown;
}

void TutorialChallenge::OnAbilityUsed(int32_t)
{
    // For a kind that keeps one drop in the air, a use brings no new one while the last is still
    // flying; its landing will bring the next. The kill kind gets a drop on each use.
    if (phase == kRun && !(OneDropInTheAir() && DropInTheAir()))
        SpawnDrop();
    else if (phase == kWaitingForStart)
        tutorial::ShowHint(tutorial::Group(hintGroups, 1)->alternateKey, tutorial::kContinue);
}

void TutorialChallenge::SpawnDrop()
{
    if (!VeltoEngine::Object::Exists(dropPrefab))
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text("TutorialChallenge::SpawnDrop(): no drop prefab")));
        return;
    }
    Ref<VeltoEngine::GameObject> drop =
        VeltoEngine::Object::InstantiateAt(dropPrefab, dropPosition, dropPrefab->get_transform()->get_rotation());
    Ref<Template> pickup = drop->GetComponent<Template>();
    // Stored even when the component is missing, so that DropInTheAir then answers false instead
    // of speaking for an older drop.
    thrownDrop = pickup;
    if (VeltoEngine::Object::Exists(pickup))
        pickup->Launch(VeltoEngine::Vector3::Left());
    else
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text("TutorialChallenge::SpawnDrop(): the drop has no power-up pickup")));
    CoinsManager::get_Instance()->ParentDrop(drop);
}

void TutorialChallenge::OnLevelRestarted()
{
    tutorial::ClearShown(hintGroups);
    hintIndex = 0;
    // The end of the run leaves the level in kLevelWaiting, so a restart from the result has to
    // set it running again.
    Level::get_Instance()->SetState(kLevelRunning);
    phase = kIntroduction;
    timeLeft = duration;
    tutorial::ShowHint(tutorial::Key(hintGroups, 0, 0), tutorial::kContinue);
    if (HoldsFirstWave())
        tutorial::HoldWave(0, true);
    // Puts the full time back on the label but keeps it disabled, because the introduction plays
    // again and the run begins only with the next start tap.
    SetTimer(duration);
    SetTimerRunning(false);
}

// The first five fields are the setup stored with the scene; the rest carry the run-time flag and
// are rebuilt on each load.
void TutorialChallenge::DescribeClass(ambrel::ClassBuilder<TutorialChallenge>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialChallenge, duration)
        .VELTO_FIELD(TutorialChallenge, dropPrefab)
        .VELTO_FIELD(TutorialChallenge, dropPosition)
        .VELTO_FIELD(TutorialChallenge, hintGroups)
        .VELTO_FIELD(TutorialChallenge, timerScreen)
        .VELTO_FIELD(TutorialChallenge, phase, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, score, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, timeLeft, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, hintIndex, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, battleStartedHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, hintTappedHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, restartHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, abilityUsedHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialChallenge, thrownDrop, kChallengeRunTime)
        .VELTO_METHOD(TutorialChallenge, OnBattleStarted)
        .VELTO_METHOD(TutorialChallenge, OnHintTapped)
        .VELTO_METHOD(TutorialChallenge, OnAbilityUsed)
        .VELTO_METHOD(TutorialChallenge, OnLevelRestarted, kChallengeVirtual)
        .VELTO_METHOD(TutorialChallenge, SpawnDrop, kChallengeVirtual);
}

// ---- kills ----

void TutorialKillChallenge::Subscribe()
{
    monsterKilledHandler =
        GameStatusMonsterHandler::Create<&TutorialKillChallenge::OnMonsterKilled>(Ref<TutorialKillChallenge>(this));
    GameStatus::add_MonsterKilled(monsterKilledHandler);
}

void TutorialKillChallenge::Unsubscribe()
{
    GameStatus::remove_MonsterKilled(monsterKilledHandler);
}

void TutorialKillChallenge::OnMonsterKilled(Ref<Monster>)
{
    score += 1;
}

void TutorialKillChallenge::StepRun(float dt)
{
    dropTimer += dt;
    if (dropTimer >= dropInterval)
    {
        // Subtracting the interval instead of zeroing the timer keeps the remainder, so the drops
        // do not drift. With an interval of 3, a timer of 3.02 throws in a drop and goes on from
        // 0.02. At most one drop comes per frame.
        dropTimer -= dropInterval;
        SpawnDrop();
    }
}

void TutorialKillChallenge::StopPowerUps()
{
    AbilityManager::get_Instance()->StopAll();
}

void TutorialKillChallenge::OnLevelRestarted()
{
    // Drops the part of an interval left over from the last run, so the first timed drop again
    // comes a full interval after the start tap.
    dropTimer = 0.0f;
    TutorialChallenge::OnLevelRestarted();
}

void TutorialKillChallenge::DescribeClass(ambrel::ClassBuilder<TutorialKillChallenge>& c)
{
    c.Parent<TutorialChallenge>()
        .VELTO_FIELD(TutorialKillChallenge, dropInterval)
        .VELTO_FIELD(TutorialKillChallenge, dropTimer, kChallengeRunTime)
        .VELTO_FIELD(TutorialKillChallenge, monsterKilledHandler, kChallengeRunTime)
        .VELTO_METHOD(TutorialKillChallenge, OnMonsterKilled);
}

// ---- abilities ----

bool TutorialAbilityChallenge::ReplacesWordOn(int32_t platform)
{
    // A fixed list of numbers: any value not on it gives false, and Subscribe then leaves the key
    // unchanged.
    return platform == 7 || platform == 2 || platform == 17 || platform == 0 || platform == 1;
}

void TutorialAbilityChallenge::Subscribe()
{
    monsterKilledHandler = GameStatusMonsterHandler::Create<&TutorialAbilityChallenge::OnMonsterKilled>(
        Ref<TutorialAbilityChallenge>(this));
    GameStatus::add_MonsterKilled(monsterKilledHandler);
    dropLandedHandler =
        TemplateEventHandler::Create<&TutorialAbilityChallenge::OnDropLanded>(Ref<TutorialAbilityChallenge>(this));
    Template::add_Landed(dropLandedHandler);
    // The early return skips only the word replacement, so further event registrations belong
    // above it.
    if (!ReplacesWordOn(VeltoEngine::Application::get_platform()))
        return;
    // Writes the new key back into the hint group, where AdvanceIntroduction later reads it. Group
    // 0 therefore needs at least five keys for this kind.
    Ref<Array<System::String>> keys = tutorial::Group(hintGroups, 0)->keys;
    (*keys)[kReplacedKey] =
        ReplaceFirst((*keys)[kReplacedKey], texts::kChallengeDeviceWord, texts::kChallengeDesktopWord);
}

void TutorialAbilityChallenge::Unsubscribe()
{
    GameStatus::remove_MonsterKilled(monsterKilledHandler);
    Template::remove_Landed(dropLandedHandler);
}

void TutorialAbilityChallenge::StopPowerUps()
{
    // Only the storm cloud: a meteor shower or tornado the player fired
    // runs its course.
    AbilityManager::get_Instance()->StopStormCloud();
}

void TutorialAbilityChallenge::OnMonsterKilled(Ref<Monster>)
{
    score += 1;
}

void TutorialAbilityChallenge::OnDropLanded(Ref<Template>)
{
    // The landing event names no particular drop here. When an older one lands while the latest
    // still flies, nothing is thrown in, which keeps the kind to one drop in the air.
    if (phase == kRun && !DropInTheAir())
        SpawnDrop();
}

void TutorialAbilityChallenge::DescribeClass(ambrel::ClassBuilder<TutorialAbilityChallenge>& c)
{
    c.Parent<TutorialChallenge>()
        .VELTO_FIELD(TutorialAbilityChallenge, monsterKilledHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialAbilityChallenge, dropLandedHandler, kChallengeRunTime)
        .VELTO_METHOD(TutorialAbilityChallenge, OnMonsterKilled)
        .VELTO_METHOD(TutorialAbilityChallenge, OnDropLanded);
}

// ---- coins ----

void TutorialCoinChallenge::Subscribe()
{
    Ref<TutorialCoinChallenge> self(this);
    coinCollectedHandler = CoinHandler::Create<&TutorialCoinChallenge::OnCoinCollected>(self);
    coinSpawnedHandler = CoinSpawnedHandler::Create<&TutorialCoinChallenge::OnCoinSpawned>(self);
    dropLandedHandler = TemplateEventHandler::Create<&TutorialCoinChallenge::OnDropLanded>(self);
    Coin::add_Collected(coinCollectedHandler);
    CoinsManager::add_CoinSpawned(coinSpawnedHandler);
    Template::add_Landed(dropLandedHandler);
}

void TutorialCoinChallenge::Unsubscribe()
{
    Coin::remove_Collected(coinCollectedHandler);
    CoinsManager::remove_CoinSpawned(coinSpawnedHandler);
    Template::remove_Landed(dropLandedHandler);
}

void TutorialCoinChallenge::OnCoinCollected(Ref<Coin>)
{
    score += 1;
}

void TutorialCoinChallenge::OnCoinSpawned(Ref<VeltoEngine::GameObject> coinObject)
{
    // Used without a check: each object announced by CoinSpawned must carry a Coin.
    Ref<Coin> coin = coinObject->GetComponent<Coin>();
    // Its blinking starts at half the time too, so a short-lived coin still
    // warns before it goes.
    coin->SetLifetime(coin->lifetime * 0.5f);
    coin->blinkTime *= 0.5f;
}

void TutorialCoinChallenge::OnDropLanded(Ref<Template>)
{
    if (phase == kRun && !DropInTheAir())
        SpawnDrop();
}

// One tap is enough here, however many keys group 0 has. hintIndex is not used, and no wave is
// released because this kind holds none.
void TutorialCoinChallenge::AdvanceIntroduction()
{
    tutorial::ShowHint(tutorial::Key(hintGroups, 1, 0), tutorial::kContinue);
    phase = kWaitingForStart;
}

// The first result tap closes the level. Unlike the shared version, it hands over no wave-clear
// score.
void TutorialCoinChallenge::AdvanceResult()
{
    GameStatus::get_Instance()->FinishLevelNow();
}

void TutorialCoinChallenge::ShowResult()
{
    Ref<TutorialHintGroup> group = tutorial::Group(hintGroups, 2);
    Ref<System::String> key = group->alternateKey;
    // With a threshold of 6, a score of 5 keeps the alternate key, while 6 puts "6" in place of
    // the placeholder. ReplaceFirst returns a new string and closingKey is not written, so the
    // placeholder is still there for a result after a restart.
    if (score >= SuccessThreshold())
        key = ReplaceFirst(group->closingKey, texts::kCoinChallengePlaceholder, std::to_string(score));
    GUICamera::get_Instance()->ShowHintWithNumber(true, key, tutorial::kContinue, score);
}

void TutorialCoinChallenge::DescribeClass(ambrel::ClassBuilder<TutorialCoinChallenge>& c)
{
    c.Parent<TutorialChallenge>()
        .VELTO_FIELD(TutorialCoinChallenge, coinCollectedHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialCoinChallenge, coinSpawnedHandler, kChallengeRunTime)
        .VELTO_FIELD(TutorialCoinChallenge, dropLandedHandler, kChallengeRunTime)
        .VELTO_METHOD(TutorialCoinChallenge, OnCoinCollected)
        .VELTO_METHOD(TutorialCoinChallenge, OnCoinSpawned)
        .VELTO_METHOD(TutorialCoinChallenge, OnDropLanded);
}
} // namespace tovanix
