#pragma once
// The small tutorial steps of the levels that introduce something new. Each
// waits for one trigger (the battle starting, a wave becoming ready or
// starting, an ability being used), shows a short run of hints in the hint
// box, advances one hint per tap on it (GameButton's Clicked, which every
// step sees, also taps meant for another) and holds a wave until the player
// has read or done what the hints ask. TutorialHelpPages only queues help
// pages when configured waves or abilities come up.
//
// Every step subscribes in Awake, unsubscribes in OnDestroy and reacts to
// Level::Restarted with its virtual OnLevelRestarted. The guide, ability and
// wave-ready steps teach at most three runs over the component's life.
// Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/Tutorial.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class WaveHint : public System::Object
{
public:
    int32_t waveNumber = 0;
    Ref<System::String> key;
    static void DescribeClass(ambrel::ClassBuilder<WaveHint>& c);
};

class WaveHelpPage : public System::Object
{
public:
    int32_t page = -1;
    int32_t waveNumber = 0;
    static void DescribeClass(ambrel::ClassBuilder<WaveHelpPage>& c);
};

class AbilityHelpPage : public System::Object
{
public:
    int32_t page = -1;
    int32_t abilityType = 0;
    bool shown = false;
    static void DescribeClass(ambrel::ClassBuilder<AbilityHelpPage>& c);
};

// Holds wave 0 and locks the tower menu at battle start; the first tower
// placed while wave 0 is current releases it. It shows keys 1 and later of
// its group; key 0 belongs to whatever opens the lesson.
class TutorialFirstStage : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<TutorialHintGroup>> hintGroups;
    int32_t hintIndex = 0;
    bool active = true;
    Ref<System::Action<>> hintTappedHandler;
    Ref<System::Action<>> battleStartedHandler;
    Ref<System::Action<Ref<Tower>>> towerPlacedHandler;
    Ref<LevelRestartHandler> restartHandler;

    void Awake();
    void OnDestroy();
    void OnBattleStarted();
    void OnHintTapped();
    void OnTowerPlaced(Ref<Tower> tower);
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialFirstStage>& c);
};

// Walks through the level's tower research guide at the first wave.
class TutorialGuideStep : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMaxRuns = 2;

    Ref<TowerResearch> guide;
    Ref<Array<TutorialHintGroup>> hintGroups;
    int32_t hintIndex = 0;
    int32_t runs = 0;
    Ref<System::Action<>> battleStartedHandler;
    Ref<System::Action<>> hintTappedHandler;
    Ref<LevelRestartHandler> restartHandler;
    Ref<TowerResearchHandler> towerUnlockedHandler;

    void Awake();
    void OnDestroy();
    void OnBattleStarted();
    void OnHintTapped();
    // A research has unlocked a tower type (its name, unused here).
    void OnTowerUnlocked(Ref<System::String> towerType);
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialGuideStep>& c);

private:
    // The research object's guide, when the step has one.
    void SetGuideHighlight(bool active);
};

// Explains the first use of ability type 1.
class TutorialAbilityStep : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMaxRuns = 2;
    static constexpr int32_t kAbilityType = 1;

    Ref<Array<TutorialHintGroup>> hintGroups;
    int32_t hintIndex = 0;
    int32_t runs = 0;
    Ref<System::Action<>> hintTappedHandler;
    Ref<LevelRestartHandler> restartHandler;
    Ref<System::Action<int32_t>> abilityUsedHandler;

    void Awake();
    void OnDestroy();
    void OnAbilityUsed(int32_t type);
    void OnHintTapped();
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialAbilityStep>& c);
};

// Hints for waves as they start, held until their last hint is tapped.
class TutorialWaveStep : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<WaveHint>> waveHints;
    int32_t entryIndex = 0;
    Ref<WaveHandler> waveStartedHandler;
    Ref<System::Action<>> hintTappedHandler;
    Ref<LevelRestartHandler> restartHandler;

    void Awake();
    void OnDestroy();
    void OnWaveStarted(Ref<Wave> wave);
    void OnHintTapped();
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialWaveStep>& c);
};

// Hints when wave 0 becomes ready, which waits for them.
class TutorialWaveReadyStep : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMaxRuns = 2;

    Ref<Array<TutorialHintGroup>> hintGroups;
    int32_t hintIndex = 0;
    int32_t runs = 0;
    Ref<WaveHandler> waveReadyHandler;
    Ref<System::Action<>> hintTappedHandler;
    Ref<LevelRestartHandler> restartHandler;

    void Awake();
    void OnDestroy();
    void OnWaveReady(Ref<Wave> wave);
    void OnHintTapped();
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialWaveReadyStep>& c);
};

// Queues help pages for waves made ready, waves starting to spawn and the
// first use of an ability (once per level run). It switches itself off in
// Awake: it only reacts to events.
class TutorialHelpPages : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<WaveHelpPage>> readyPages;
    Ref<Array<WaveHelpPage>> spawnPages;
    Ref<Array<AbilityHelpPage>> abilityPages;
    Ref<WaveHandler> waveReadyHandler;
    Ref<WaveHandler> spawningStartedHandler;
    Ref<LevelRestartHandler> restartHandler;
    Ref<System::Action<int32_t>> abilityUsedHandler;

    void Awake();
    void OnDestroy();
    void OnWaveReady(Ref<Wave> wave);
    void OnWaveSpawningStarted(Ref<Wave> wave);
    void OnAbilityUsed(int32_t type);
    virtual void OnLevelRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TutorialHelpPages>& c);

private:
    static void QueueFor(Ref<Array<WaveHelpPage>> pages, int32_t waveNumber);
};
} // namespace tovanix
