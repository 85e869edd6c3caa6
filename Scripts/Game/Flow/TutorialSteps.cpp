/*
 * Plays the tutorial hints of a stage through independent components that react to game events and
 * share no fields with each other. Each registers its handlers in Awake and removes them in
 * OnDestroy. Most follow one pattern: an event shows the first hint, often holding a wave, taps
 * walk through the remaining keys, and the end of the hints or the awaited action lets the wave
 * go. TutorialHelpPages queues whole pages instead and holds nothing. The events that would start
 * a hint or page do nothing once tutorial::StageLearnt() is true.
 */
#include "Scripts/Game/Flow/TutorialSteps.h"

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/Menus/GameButton.h"

namespace tovanix
{
namespace
{
// For the progress counters and handlers: registered, but not stored with the scene like the hint
// lists.
constexpr uint32_t kStepRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr uint32_t kStepVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

int32_t CurrentWaveIndex()
{
    // Needs a live WaveManager, so it is called from event handlers during play and not from
    // Awake.
    return WaveManager::get_Instance()->GetCurrentIndex();
}
} // namespace

void WaveHint::DescribeClass(ambrel::ClassBuilder<WaveHint>& c)
{
    // Scene data: a step's hints and pages are stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(WaveHint, waveNumber)
        .VELTO_FIELD(WaveHint, key);
}

void WaveHelpPage::DescribeClass(ambrel::ClassBuilder<WaveHelpPage>& c)
{
    // Scene data: a step's hints and pages are stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(WaveHelpPage, page)
        .VELTO_FIELD(WaveHelpPage, waveNumber);
}

// Unlike the progress fields of the steps, shown is registered without the run-time flag;
// TutorialHelpPages clears it on each restart.
void AbilityHelpPage::DescribeClass(ambrel::ClassBuilder<AbilityHelpPage>& c)
{
    // Scene data: a step's hints and pages are stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(AbilityHelpPage, page)
        .VELTO_FIELD(AbilityHelpPage, abilityType)
        .VELTO_FIELD(AbilityHelpPage, shown);
}

// ---- TutorialFirstStage ----

void TutorialFirstStage::Awake()
{
    // The delegates are kept in fields so that OnDestroy can remove the same ones from the static
    // events.
    Ref<TutorialFirstStage> self(this);
    hintTappedHandler = GameButtonHandler::Create<&TutorialFirstStage::OnHintTapped>(self);
    battleStartedHandler = GameStatusHandler::Create<&TutorialFirstStage::OnBattleStarted>(self);
    towerPlacedHandler = GameStatusTowerHandler::Create<&TutorialFirstStage::OnTowerPlaced>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialFirstStage::OnLevelRestarted>(self);
    GameButton::add_Clicked(hintTappedHandler);
    GameStatus::add_BattleStarted(battleStartedHandler);
    GameStatus::add_TowerPlaced(towerPlacedHandler);
    Level::add_Restarted(restartHandler);
}

void TutorialFirstStage::OnDestroy()
{
    GameButton::remove_Clicked(hintTappedHandler);
    GameStatus::remove_BattleStarted(battleStartedHandler);
    GameStatus::remove_TowerPlaced(towerPlacedHandler);
    Level::remove_Restarted(restartHandler);
}

// Holds wave 0 until a tower stands. The release is in OnTowerPlaced and not in the taps, so
// reading all the hints does not start the wave.
void TutorialFirstStage::OnBattleStarted()
{
    if (tutorial::StageLearnt())
        return;
    tutorial::LockTowerMenu(true);
    tutorial::HoldWave(0, true);
}

void TutorialFirstStage::OnHintTapped()
{
    // The index goes up before it is used, so taps show the keys from index 1 on. Once the keys
    // run out, further taps only raise the counter.
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 0))
        tutorial::ShowHint(tutorial::Key(hintGroups, 0, hintIndex), tutorial::kContinue);
}

void TutorialFirstStage::OnTowerPlaced(Ref<Tower>)
{
    // active makes this a one-time step per play of the level: the first tower placed during wave
    // 0 closes the hint and releases the wave, and later towers return here.
    if (!active || CurrentWaveIndex() != 0 || tutorial::StageLearnt())
        return;
    // Group 0's closingKey names the hint to close, so it has to be set along with the keys.
    tutorial::CloseHint(tutorial::Group(hintGroups, 0)->closingKey, tutorial::kSecondAnimation);
    tutorial::HoldWave(0, false);
    active = false;
}

void TutorialFirstStage::OnLevelRestarted()
{
    tutorial::ClearShown(hintGroups);
    hintIndex = 0;
    // Arms OnTowerPlaced again. Without it the wave held below would not be released by the first
    // tower after a restart.
    active = true;
    if (!tutorial::StageLearnt())
        tutorial::HoldWave(0, true);
}

void TutorialFirstStage::DescribeClass(ambrel::ClassBuilder<TutorialFirstStage>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialFirstStage, hintGroups)
        .VELTO_FIELD(TutorialFirstStage, hintIndex, kStepRunTime)
        .VELTO_FIELD(TutorialFirstStage, active, kStepRunTime)
        .VELTO_FIELD(TutorialFirstStage, hintTappedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialFirstStage, battleStartedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialFirstStage, towerPlacedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialFirstStage, restartHandler, kStepRunTime)
        .VELTO_METHOD(TutorialFirstStage, OnBattleStarted)
        .VELTO_METHOD(TutorialFirstStage, OnHintTapped)
        .VELTO_METHOD(TutorialFirstStage, OnTowerPlaced)
        .VELTO_METHOD(TutorialFirstStage, OnLevelRestarted, kStepVirtual);
}

// ---- TutorialGuideStep ----

void TutorialGuideStep::Awake()
{
    // All four events are static, so each add here needs its remove in OnDestroy.
    Ref<TutorialGuideStep> self(this);
    battleStartedHandler = GameStatusHandler::Create<&TutorialGuideStep::OnBattleStarted>(self);
    hintTappedHandler = GameButtonHandler::Create<&TutorialGuideStep::OnHintTapped>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialGuideStep::OnLevelRestarted>(self);
    towerUnlockedHandler = TowerResearchHandler::Create<&TutorialGuideStep::OnTowerUnlocked>(self);
    GameStatus::add_BattleStarted(battleStartedHandler);
    GameButton::add_Clicked(hintTappedHandler);
    TowerResearch::add_Researched(towerUnlockedHandler);
    Level::add_Restarted(restartHandler);
}

void TutorialGuideStep::OnDestroy()
{
    GameStatus::remove_BattleStarted(battleStartedHandler);
    TowerResearch::remove_Researched(towerUnlockedHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    Level::remove_Restarted(restartHandler);
}

void TutorialGuideStep::OnBattleStarted()
{
    // The comparison is strict: a step whose runs equals kMaxRuns still plays once more, and the
    // next finished run shuts it off.
    if (runs > kMaxRuns || CurrentWaveIndex() != 0 || tutorial::StageLearnt())
        return;
    tutorial::HoldWave(0, true);
    // The last key asks the player to act and is shown as an instruction; those before it wait for
    // a tap. With a single key the first is also the last, so it is an instruction from the start.
    const bool single = tutorial::KeyCount(hintGroups, 0) == 1;
    tutorial::ShowHint(tutorial::Key(hintGroups, 0, 0), single ? tutorial::kInstruction : tutorial::kContinue);
    SetGuideHighlight(true);
}

// Walks through group 0 and then releases wave 0. With three keys, the first tap shows key 1 to be
// continued, the second shows key 2 as the instruction, and the third brings the index to 3,
// releases the wave and counts the run.
void TutorialGuideStep::OnHintTapped()
{
    hintIndex += 1;
    const int32_t count = tutorial::KeyCount(hintGroups, 0);
    if (hintIndex < count)
    {
        const bool last = hintIndex == count - 1;
        tutorial::ShowHint(tutorial::Key(hintGroups, 0, hintIndex),
                           last ? tutorial::kInstruction : tutorial::kContinue);
        return;
    }
    tutorial::HoldWave(0, false);
    runs += 1;
}

// The research event is the action the instruction waits for. It closes the hint and ends the
// highlight but leaves wave 0 held; the release still comes from a tap.
void TutorialGuideStep::OnTowerUnlocked(Ref<System::String>)
{
    if (runs > kMaxRuns)
        return;
    // Jumps past the last key, so that a tap after the unlock cannot bring an earlier hint back
    // and goes straight to the release.
    hintIndex = tutorial::KeyCount(hintGroups, 0);
    tutorial::CloseHint(tutorial::Group(hintGroups, 0)->closingKey, tutorial::kSecondAnimation);
    SetGuideHighlight(false);
}

void TutorialGuideStep::SetGuideHighlight(bool active)
{
    // The guide is optional: without one the hints run the same, just without the highlight.
    if (VeltoEngine::Object::Exists(guide))
        guide->SetGuideActive(active);
}

void TutorialGuideStep::OnLevelRestarted()
{
    // runs is left alone, so the limit counts over the life of the component and not per restart.
    tutorial::ClearShown(hintGroups);
    hintIndex = 0;
}

void TutorialGuideStep::DescribeClass(ambrel::ClassBuilder<TutorialGuideStep>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialGuideStep, guide)
        .VELTO_FIELD(TutorialGuideStep, hintGroups)
        .VELTO_FIELD(TutorialGuideStep, hintIndex, kStepRunTime)
        .VELTO_FIELD(TutorialGuideStep, runs, kStepRunTime)
        .VELTO_FIELD(TutorialGuideStep, battleStartedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialGuideStep, hintTappedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialGuideStep, restartHandler, kStepRunTime)
        .VELTO_FIELD(TutorialGuideStep, towerUnlockedHandler, kStepRunTime)
        .VELTO_METHOD(TutorialGuideStep, OnBattleStarted)
        .VELTO_METHOD(TutorialGuideStep, OnHintTapped)
        .VELTO_METHOD(TutorialGuideStep, OnTowerUnlocked)
        .VELTO_METHOD(TutorialGuideStep, OnLevelRestarted, kStepVirtual);
}

// ---- TutorialAbilityStep ----

void TutorialAbilityStep::Awake()
{
    // No battle or wave event is needed: this step waits for the player to use one kind of
    // ability.
    Ref<TutorialAbilityStep> self(this);
    hintTappedHandler = GameButtonHandler::Create<&TutorialAbilityStep::OnHintTapped>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialAbilityStep::OnLevelRestarted>(self);
    abilityUsedHandler = PowerUpEventHandler::Create<&TutorialAbilityStep::OnAbilityUsed>(self);
    AbilityManager::add_PowerUpCollected(abilityUsedHandler);
    GameButton::add_Clicked(hintTappedHandler);
    Level::add_Restarted(restartHandler);
}

void TutorialAbilityStep::OnDestroy()
{
    AbilityManager::remove_PowerUpCollected(abilityUsedHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    Level::remove_Restarted(restartHandler);
}

// Shows its hints on the first use of kAbilityType. It holds no wave, so play goes on while they
// are read.
void TutorialAbilityStep::OnAbilityUsed(int32_t type)
{
    if (type != kAbilityType || runs > kMaxRuns || tutorial::StageLearnt())
        return;
    Ref<TutorialHintGroup> group = tutorial::Group(hintGroups, 0);
    // The shown flag of the group keeps a second use from putting key 0 back while the player is
    // further on in the hints.
    if (group->shown)
        return;
    tutorial::ShowHint(tutorial::Key(hintGroups, 0, 0), tutorial::kContinue);
    group->shown = true;
}

void TutorialAbilityStep::OnHintTapped()
{
    // With two keys, the use shows key 0, the first tap shows key 1 and the second counts the run
    // as finished. Nothing has to be released.
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 0))
        tutorial::ShowHint(tutorial::Key(hintGroups, 0, hintIndex), tutorial::kContinue);
    else
        runs += 1;
}

void TutorialAbilityStep::OnLevelRestarted()
{
    tutorial::ClearShown(hintGroups);
    hintIndex = 0;
}

void TutorialAbilityStep::DescribeClass(ambrel::ClassBuilder<TutorialAbilityStep>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialAbilityStep, hintGroups)
        .VELTO_FIELD(TutorialAbilityStep, hintIndex, kStepRunTime)
        .VELTO_FIELD(TutorialAbilityStep, runs, kStepRunTime)
        .VELTO_FIELD(TutorialAbilityStep, hintTappedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialAbilityStep, restartHandler, kStepRunTime)
        .VELTO_FIELD(TutorialAbilityStep, abilityUsedHandler, kStepRunTime)
        .VELTO_METHOD(TutorialAbilityStep, OnAbilityUsed)
        .VELTO_METHOD(TutorialAbilityStep, OnHintTapped)
        .VELTO_METHOD(TutorialAbilityStep, OnLevelRestarted, kStepVirtual);
}

// ---- TutorialWaveStep ----

void TutorialWaveStep::Awake()
{
    // Listens to the start of every wave; OnWaveStarted picks out those that have an entry.
    Ref<TutorialWaveStep> self(this);
    waveStartedHandler = WaveHandler::Create<&TutorialWaveStep::OnWaveStarted>(self);
    hintTappedHandler = GameButtonHandler::Create<&TutorialWaveStep::OnHintTapped>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialWaveStep::OnLevelRestarted>(self);
    GameStatus::add_WaveStarted(waveStartedHandler);
    GameButton::add_Clicked(hintTappedHandler);
    Level::add_Restarted(restartHandler);
}

void TutorialWaveStep::OnDestroy()
{
    GameStatus::remove_WaveStarted(waveStartedHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    Level::remove_Restarted(restartHandler);
}

// Compares the wave with the entry at entryIndex only and does not search ahead. The entries
// therefore have to be in the order in which their waves start: one for a wave already past would
// keep all later ones from showing.
void TutorialWaveStep::OnWaveStarted(Ref<Wave> wave)
{
    if (entryIndex < 0 || entryIndex >= waveHints->Count() || tutorial::StageLearnt())
        return;
    Ref<WaveHint> entry = (*waveHints)[entryIndex];
    const int32_t number = wave->GetWaveNumber();
    if (entry->waveNumber != number)
        return;
    tutorial::ShowHint(entry->key, tutorial::kContinue);
    // The wave is held under its own number, the same one OnHintTapped reads from the entry to
    // release it.
    tutorial::HoldWave(number, true);
}

// Steps through the entries of one wave before letting it go. With entries for waves 2, 2 and 5,
// the start of wave 2 shows the first, a tap shows the second with the wave still held, and the
// next tap releases wave 2 and leaves the third waiting for wave 5.
void TutorialWaveStep::OnHintTapped()
{
    // Past the last entry a tap has nothing left to release.
    if (entryIndex < 0 || entryIndex >= waveHints->Count())
        return;
    Ref<WaveHint> entry = (*waveHints)[entryIndex];
    // The bounds test has to come first, since the last entry has no neighbour to compare with.
    if (entryIndex + 1 < waveHints->Count() && (*waveHints)[entryIndex + 1]->waveNumber == entry->waveNumber)
    {
        entryIndex += 1;
        tutorial::ShowHint((*waveHints)[entryIndex]->key, tutorial::kContinue);
        return;
    }
    tutorial::HoldWave(entry->waveNumber, false);
    // After the last entry the index equals the count, which both handlers take as finished until
    // a restart sets it back to 0.
    entryIndex += 1;
}

void TutorialWaveStep::OnLevelRestarted()
{
    entryIndex = 0;
    // A hint may still be open from the abandoned play, and its entry is no longer the current
    // one, so it is closed here.
    GUICamera::get_Instance()->CloseHint();
}

void TutorialWaveStep::DescribeClass(ambrel::ClassBuilder<TutorialWaveStep>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialWaveStep, waveHints)
        .VELTO_FIELD(TutorialWaveStep, entryIndex, kStepRunTime)
        .VELTO_FIELD(TutorialWaveStep, waveStartedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialWaveStep, hintTappedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialWaveStep, restartHandler, kStepRunTime)
        .VELTO_METHOD(TutorialWaveStep, OnWaveStarted)
        .VELTO_METHOD(TutorialWaveStep, OnHintTapped)
        .VELTO_METHOD(TutorialWaveStep, OnLevelRestarted, kStepVirtual);
}

// ---- TutorialWaveReadyStep ----

void TutorialWaveReadyStep::Awake()
{
    // Much like the guide step, but started by the ready event of the wave and with every key
    // waiting for a tap.
    Ref<TutorialWaveReadyStep> self(this);
    waveReadyHandler = WaveHandler::Create<&TutorialWaveReadyStep::OnWaveReady>(self);
    hintTappedHandler = GameButtonHandler::Create<&TutorialWaveReadyStep::OnHintTapped>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialWaveReadyStep::OnLevelRestarted>(self);
    GameStatus::add_WaveReady(waveReadyHandler);
    GameButton::add_Clicked(hintTappedHandler);
    Level::add_Restarted(restartHandler);
}

void TutorialWaveReadyStep::OnDestroy()
{
    GameStatus::remove_WaveReady(waveReadyHandler);
    GameButton::remove_Clicked(hintTappedHandler);
    Level::remove_Restarted(restartHandler);
}

void TutorialWaveReadyStep::OnWaveReady(Ref<Wave> wave)
{
    // The event comes for each wave, but the step belongs to wave 0 alone. As elsewhere, runs
    // equal to kMaxRuns still lets it play.
    if (runs > kMaxRuns || wave->GetWaveNumber() != 0 || tutorial::StageLearnt())
        return;
    tutorial::ShowHint(tutorial::Key(hintGroups, 0, 0), tutorial::kContinue);
    tutorial::HoldWave(0, true);
}

void TutorialWaveReadyStep::OnHintTapped()
{
    // Key 0 is already on screen. With two keys, the first tap shows key 1 and the second releases
    // wave 0 and counts the run.
    hintIndex += 1;
    if (hintIndex < tutorial::KeyCount(hintGroups, 0))
    {
        tutorial::ShowHint(tutorial::Key(hintGroups, 0, hintIndex), tutorial::kContinue);
        return;
    }
    tutorial::HoldWave(0, false);
    runs += 1;
}

void TutorialWaveReadyStep::OnLevelRestarted()
{
    // Only the position in the hints starts over; runs is kept, so finished runs before a restart
    // still count towards the limit.
    hintIndex = 0;
}

void TutorialWaveReadyStep::DescribeClass(ambrel::ClassBuilder<TutorialWaveReadyStep>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialWaveReadyStep, hintGroups)
        .VELTO_FIELD(TutorialWaveReadyStep, hintIndex, kStepRunTime)
        .VELTO_FIELD(TutorialWaveReadyStep, runs, kStepRunTime)
        .VELTO_FIELD(TutorialWaveReadyStep, waveReadyHandler, kStepRunTime)
        .VELTO_FIELD(TutorialWaveReadyStep, hintTappedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialWaveReadyStep, restartHandler, kStepRunTime)
        .VELTO_METHOD(TutorialWaveReadyStep, OnWaveReady)
        .VELTO_METHOD(TutorialWaveReadyStep, OnHintTapped)
        .VELTO_METHOD(TutorialWaveReadyStep, OnLevelRestarted, kStepVirtual);
}

// ---- TutorialHelpPages ----

void TutorialHelpPages::Awake()
{
    Ref<TutorialHelpPages> self(this);
    waveReadyHandler = WaveHandler::Create<&TutorialHelpPages::OnWaveReady>(self);
    spawningStartedHandler = WaveHandler::Create<&TutorialHelpPages::OnWaveSpawningStarted>(self);
    restartHandler = LevelRestartHandler::Create<&TutorialHelpPages::OnLevelRestarted>(self);
    abilityUsedHandler = PowerUpEventHandler::Create<&TutorialHelpPages::OnAbilityUsed>(self);
    GameStatus::add_WaveReady(waveReadyHandler);
    Wave::add_Arrived(spawningStartedHandler);
    AbilityManager::add_PowerUpCollected(abilityUsedHandler);
    Level::add_Restarted(restartHandler);
    // All the work here is done in the event handlers, which stay registered until OnDestroy, so
    // the component needs no frame updates.
    set_enabled(false);
}

void TutorialHelpPages::OnDestroy()
{
    GameStatus::remove_WaveReady(waveReadyHandler);
    Wave::remove_Arrived(spawningStartedHandler);
    AbilityManager::remove_PowerUpCollected(abilityUsedHandler);
    Level::remove_Restarted(restartHandler);
}

// Queues each page whose wave number matches, in array order: with entries for waves 1, 3 and 3, a
// call with 3 queues the second and then the third. It keeps no record of what it has queued.
void TutorialHelpPages::QueueFor(Ref<Array<WaveHelpPage>> pages, int32_t waveNumber)
{
    if (tutorial::StageLearnt())
        return;
    // An array that was not set counts as empty. The null test is part of the loop condition, so
    // it comes before Count() is read.
    for (int32_t i = 0; pages.GetObject() != nullptr && i < pages->Count(); ++i)
        if ((*pages)[i]->waveNumber == waveNumber)
            GUICamera::get_Instance()->QueueHelpPage(true, (*pages)[i]->page);
}

void TutorialHelpPages::OnWaveReady(Ref<Wave> wave)
{
    QueueFor(readyPages, wave->GetWaveNumber());
}

// Same lookup as for the ready event but on its own list, so one wave can bring some pages when it
// is ready and others when it arrives.
void TutorialHelpPages::OnWaveSpawningStarted(Ref<Wave> wave)
{
    QueueFor(spawnPages, wave->GetWaveNumber());
}

void TutorialHelpPages::OnAbilityUsed(int32_t type)
{
    if (tutorial::StageLearnt())
        return;
    for (int32_t i = 0; abilityPages.GetObject() != nullptr && i < abilityPages->Count(); ++i)
    {
        Ref<AbilityHelpPage> entry = (*abilityPages)[i];
        // The flag is kept per entry and not per type: when two entries name the same ability, its
        // first use queues both, and later uses queue neither.
        if (entry->abilityType != type || entry->shown)
            continue;
        GUICamera::get_Instance()->QueueHelpPage(true, entry->page);
        entry->shown = true;
    }
}

void TutorialHelpPages::OnLevelRestarted()
{
    GUICamera::get_Instance()->QueueHelpPage(false, -1);
    // Lets the first use after a restart bring its page again. The two wave lists need no such
    // reset, because QueueFor marks nothing.
    for (int32_t i = 0; abilityPages.GetObject() != nullptr && i < abilityPages->Count(); ++i)
        (*abilityPages)[i]->shown = false;
}

void TutorialHelpPages::DescribeClass(ambrel::ClassBuilder<TutorialHelpPages>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TutorialHelpPages, readyPages)
        .VELTO_FIELD(TutorialHelpPages, spawnPages)
        .VELTO_FIELD(TutorialHelpPages, abilityPages)
        .VELTO_FIELD(TutorialHelpPages, waveReadyHandler, kStepRunTime)
        .VELTO_FIELD(TutorialHelpPages, spawningStartedHandler, kStepRunTime)
        .VELTO_FIELD(TutorialHelpPages, restartHandler, kStepRunTime)
        .VELTO_FIELD(TutorialHelpPages, abilityUsedHandler, kStepRunTime)
        .VELTO_METHOD(TutorialHelpPages, OnWaveReady)
        .VELTO_METHOD(TutorialHelpPages, OnWaveSpawningStarted)
        .VELTO_METHOD(TutorialHelpPages, OnAbilityUsed)
        .VELTO_METHOD(TutorialHelpPages, OnLevelRestarted, kStepVirtual);
}
} // namespace tovanix
