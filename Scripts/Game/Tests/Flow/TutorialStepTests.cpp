// The small tutorial steps: wave hints, the guide, help pages, the first
// stage, the ability and wave-ready steps.
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/TutorialSteps.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/TutorialFixture.h"

namespace GameTests
{
namespace
{
// Adds step creation and short accessors to the fixture. A step goes through MakeStep so that its
// fields are filled before it wakes.
class TutorialStepTest : public TutorialFixture
{
protected:
    // The order matters: the script is added to a dormant object, configured, and only then
    // activated, so the step wakes with its hint arrays already set. Clearing Calls() last hides
    // whatever waking recorded.
    template <typename T>
    Ref<T> MakeStep(const char* name, const std::function<void(Ref<T>)>& configure)
    {
        GameObject* object = MakeDormant(name);
        Ref<T> step = ScriptOf<T>(AddScript<T>(*object));
        configure(step);
        Activate(object);
        Calls().clear();
        return step;
    }
    Ref<tovanix::Wave> Wave(int32_t index) { return waves->GetWave(index); }
    // Each call consumes the list, so an expectation covers only what happened since the previous
    // Hints(). Other recorded lines, such as "LockAll" or "Timer", are dropped with it.
    static std::vector<std::string> Hints() { return TakeCalls({"Hint", "Help", "CloseHint"}); }
    using Strings = std::vector<std::string>;
};

Ref<tovanix::WaveHint> Entry(int32_t wave, const char* key)
{
    Ref<tovanix::WaveHint> entry = New<tovanix::WaveHint>();
    entry->waveNumber = wave;
    entry->key = tovanix::Text(key);
    return entry;
}
} // namespace

TEST_F(TutorialStepTest, WaveStepWalksItsEntriesHoldingEachWaveUntilItsLastHint)
{
    auto step = MakeStep<tovanix::TutorialWaveStep>("WaveStep",
                                                    [](Ref<tovanix::TutorialWaveStep> s)
                                                    {
                                                        // Two entries share wave 3 and one names wave 5,
                                                        // which covers both moving on within a wave and
                                                        // waiting for a later one.
                                                        s->waveHints = Array<tovanix::WaveHint>::New(3);
                                                        (*s->waveHints)[0] = Entry(3, "w3a");
                                                        (*s->waveHints)[1] = Entry(3, "w3b");
                                                        (*s->waveHints)[2] = Entry(5, "w5");
                                                    });
    // A wave without an entry at the current position is left alone.
    WaveStarted(Wave(5));
    // Wave 5 does have an entry, but at position 2, while the step still stands at position 0 and
    // waits for wave 3.
    EXPECT_EQ(Hints(), Strings());
    WaveStarted(Wave(3));
    EXPECT_EQ(Hints(), Strings({"Hint 1 w3a 5"}));
    EXPECT_EQ(Holds(), "000100");
    Tap();
    // The second entry is for wave 3 as well, so the tap shows it at once and the hold stays.
    EXPECT_EQ(Hints(), Strings({"Hint 1 w3b 5"}));
    EXPECT_EQ(Holds(), "000100");
    Tap();
    // The next entry names wave 5, so this tap releases wave 3 and the step waits for that wave to
    // start.
    EXPECT_EQ(Holds(), "000000");
    WaveStarted(Wave(5));
    EXPECT_EQ(Hints(), Strings({"Hint 1 w5 5"}));
    EXPECT_EQ(Holds(), "000001");
    Tap();
    EXPECT_EQ(Holds(), "000000");
    // Past the last entry a tap does nothing more.
    Tap();
    // An index of 3 equals the number of entries, which means the walk is finished.
    EXPECT_EQ(step->entryIndex, 3);
    EXPECT_EQ(Hints(), Strings());
    Restarted();
    EXPECT_EQ(step->entryIndex, 0);
    // The restart closes the hint and returns to entry 0 but shows nothing until a wave starts.
    EXPECT_EQ(Hints(), Strings({"CloseHint"}));
}

TEST_F(TutorialStepTest, GuideStepShowsASingleKeyAsAnInstructionAndStopsAfterThreeRuns)
{
    auto step = MakeStep<tovanix::TutorialGuideStep>("Guide", [](Ref<tovanix::TutorialGuideStep> s)
                                                     { s->hintGroups = Groups({1}); });
    for (int32_t run = 1; run <= 3; ++run)
    {
        SCOPED_TRACE(run);
        BattleStarted();
        // The only key is also the last one, so it gets style 1 where earlier keys of a longer
        // group get 5.
        EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 1"}));
        EXPECT_EQ(Holds(), "100000");
        Tap();
        EXPECT_EQ(Holds(), "000000");
        EXPECT_EQ(step->runs, run);
        Restarted();
        // A restart rewinds the hint index but keeps the run count, which is how the count can
        // climb from 1 to 3 across the loop.
        EXPECT_EQ(step->hintIndex, 0);
    }
    // With three runs counted, the fourth battle start neither shows the hint nor holds wave 0.
    BattleStarted();
    EXPECT_EQ(Hints(), Strings());
    EXPECT_EQ(Holds(), "000000");
}

TEST_F(TutorialStepTest, GuideStepMarksItsLastKeyAndWaitsForTheFirstWave)
{
    // A research object that is never woken: only its guide is used.
    Ref<tovanix::TowerResearch> research =
        ScriptOf<tovanix::TowerResearch>(AddScript<tovanix::TowerResearch>(*MakeDormant("Research")));
    research->guide = ScriptObject(MakeObject("GuideArrow"));
    // The arrow starts hidden, so finding it active later proves that the step switched it on.
    research->guide->SetActive(false);
    auto step = MakeStep<tovanix::TutorialGuideStep>("Guide", [](Ref<tovanix::TutorialGuideStep> s)
                                                     { s->hintGroups = Groups({3}); });
    step->guide = research;
    // A battle start while wave 1 is current is ignored. The same event with index 0 starts the
    // lesson.
    waves->currentIndex = 1;
    BattleStarted();
    EXPECT_EQ(Hints(), Strings());
    waves->currentIndex = 0;
    BattleStarted();
    EXPECT_TRUE(research->guide->get_activeSelf());
    Tap();
    Tap();
    // The battle start shows key 0 and the two taps show keys 1 and 2. Only the last key has style
    // 1, and it stays up until the research event.
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5", "Hint 1 g0k1 5", "Hint 1 g0k2 1"}));
    // The unlocked tower ends the hints: the next tap counts the run.
    tovanix::TowerResearch::s_Events.Researched->Invoke(tovanix::Text("Archer"));
    // The research event sends the group's closing key with show off and hides the arrow, but the
    // run is not counted until the tap that follows.
    EXPECT_EQ(Hints(), Strings({"Hint 0 g0c 3"}));
    EXPECT_FALSE(research->guide->get_activeSelf());
    Tap();
    EXPECT_EQ(step->runs, 1);
    EXPECT_EQ(Holds(), "000000");
}

TEST_F(TutorialStepTest, HelpPagesQueueEveryMatchingEntryAndAnAbilityPageOncePerRun)
{
    auto step = MakeStep<tovanix::TutorialHelpPages>("Help",
                                                     [](Ref<tovanix::TutorialHelpPages> s)
                                                     {
                                                         s->readyPages = Array<tovanix::WaveHelpPage>::New(3);
                                                         // Each pair is a page and then its wave number:
                                                         // pages 7 and 8 belong to wave 1, page 9 to wave 2.
                                                         const int32_t ready[3][2] = {{7, 1}, {8, 1}, {9, 2}};
                                                         for (int32_t i = 0; i < 3; ++i)
                                                         {
                                                             (*s->readyPages)[i] = New<tovanix::WaveHelpPage>();
                                                             (*s->readyPages)[i]->page = ready[i][0];
                                                             (*s->readyPages)[i]->waveNumber = ready[i][1];
                                                         }
                                                         s->spawnPages = Array<tovanix::WaveHelpPage>::New(1);
                                                         (*s->spawnPages)[0] = New<tovanix::WaveHelpPage>();
                                                         (*s->spawnPages)[0]->page = 3;
                                                         (*s->spawnPages)[0]->waveNumber = 2;
                                                         s->abilityPages = Array<tovanix::AbilityHelpPage>::New(1);
                                                         (*s->abilityPages)[0] = New<tovanix::AbilityHelpPage>();
                                                         (*s->abilityPages)[0]->page = 5;
                                                         (*s->abilityPages)[0]->abilityType = 2;
                                                     });
    // The step component is disabled, yet the events below still reach it.
    EXPECT_FALSE(step->get_enabled());
    WaveReady(Wave(1));
    // Both pages for wave 1 are queued in array order, and page 9 is left out because it names
    // wave 2.
    EXPECT_EQ(Hints(), Strings({"Help 1 7", "Help 1 8"}));
    SpawningStarted(Wave(2));
    // Page 9 names wave 2 as well but sits in the ready list, so the spawning event queues only
    // page 3.
    EXPECT_EQ(Hints(), Strings({"Help 1 3"}));
    AbilityUsed(1);
    AbilityUsed(2);
    AbilityUsed(2);
    // Type 1 has no page, and the second use of type 2 adds nothing because its page was already
    // shown.
    EXPECT_EQ(Hints(), Strings({"Help 1 5"}));
    Restarted();
    AbilityUsed(2);
    // The restart sends "Help 0 -1" and forgets that the ability page was shown, so type 2 queues
    // page 5 again.
    EXPECT_EQ(Hints(), Strings({"Help 0 -1", "Help 1 5"}));
}

TEST_F(TutorialStepTest, FirstStageReleasesWaveZeroOnlyForATowerWhileWaveZeroIsCurrent)
{
    auto step = MakeStep<tovanix::TutorialFirstStage>("First", [](Ref<tovanix::TutorialFirstStage> s)
                                                      { s->hintGroups = Groups({3}); });
    Ref<TowerDouble> tower = MakeTower("Tower");
    BattleStarted();
    EXPECT_EQ(Holds(), "100000");
    EXPECT_EQ(MenuState(), "L--");
    // Key 0 is not its own: taps show keys 1 and 2, then nothing.
    Tap();
    Tap();
    Tap();
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k1 5", "Hint 1 g0k2 5"}));
    // Placing a tower while wave 1 is current must neither end the lesson nor release wave 0.
    waves->currentIndex = 1;
    TowerPlaced(tower);
    EXPECT_EQ(Holds(), "100000");
    EXPECT_TRUE(step->active);
    waves->currentIndex = 0;
    TowerPlaced(tower);
    // With wave 0 current again, the same event sends the closing key, releases the wave and makes
    // the step inactive.
    EXPECT_EQ(Hints(), Strings({"Hint 0 g0c 3"}));
    EXPECT_EQ(Holds(), "000000");
    EXPECT_FALSE(step->active);
    // The step is inactive by now, so a second tower does not close the hint again.
    TowerPlaced(tower);
    EXPECT_EQ(Hints(), Strings());
    Restarted();
    EXPECT_TRUE(step->active);
    // The restart holds wave 0 by itself, without a new battle start.
    EXPECT_EQ(Holds(), "100000");
}

TEST_F(TutorialStepTest, AbilityAndWaveReadyStepsTeachUntilThreeRuns)
{
    auto ability = MakeStep<tovanix::TutorialAbilityStep>("Ability", [](Ref<tovanix::TutorialAbilityStep> s)
                                                          { s->hintGroups = Groups({2}); });
    // The lesson follows ability type 1 only, so type 2 shows nothing.
    AbilityUsed(2);
    EXPECT_EQ(Hints(), Strings());
    AbilityUsed(1);
    AbilityUsed(1);
    // Two uses give a single hint, because the shown flag blocks the second.
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5"}));
    Tap();
    Tap();
    // The first tap shows key 1. The second has no key left, so it ends the lesson and counts the
    // run.
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k1 5"}));
    EXPECT_EQ(ability->runs, 1);
    // A restart clears the shown flag, so the lesson can come again.
    Restarted();
    AbilityUsed(1);
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5"}));

    ability->runs = 3;
    auto ready = MakeStep<tovanix::TutorialWaveReadyStep>("Ready", [](Ref<tovanix::TutorialWaveReadyStep> s)
                                                          { s->hintGroups = Groups({1}); });
    // Only wave 0 becoming ready starts this step, so wave 1 is not held.
    WaveReady(Wave(1));
    EXPECT_EQ(Holds(), "000000");
    WaveReady(Wave(0));
    EXPECT_EQ(Holds(), "100000");
    Tap();
    EXPECT_EQ(Holds(), "000000");
    EXPECT_EQ(ready->runs, 1);
    // The counter is set straight to the limit instead of playing two more lessons. After the
    // restart, wave 0 is then neither held nor given a hint.
    ready->runs = 3;
    Restarted();
    Calls().clear();
    WaveReady(Wave(0));
    EXPECT_EQ(Holds(), "000000");
    EXPECT_EQ(Hints(), Strings());
}
} // namespace GameTests

namespace GameTests
{
// A stage completed before (its saved status) has had its lessons:
// a second play shows no hint, holds no wave and leaves the tower menu free,
// also after a restart. The same steps teach while the mark is missing.
TEST_F(TutorialStepTest, AStageCompletedBeforeSkipsItsLessons)
{
    // The stage key has to match the start of the save key "Stage_11_Status" used below, or the
    // steps would not find the status.
    level->SetStageKey(tovanix::Text("Stage_11"));
    auto first = MakeStep<tovanix::TutorialFirstStage>("First", [](Ref<tovanix::TutorialFirstStage> s)
                                                       { s->hintGroups = Groups({1}); });
    auto ready = MakeStep<tovanix::TutorialWaveReadyStep>("Ready", [](Ref<tovanix::TutorialWaveReadyStep> s)
                                                          { s->hintGroups = Groups({2}); });
    auto guide = MakeStep<tovanix::TutorialGuideStep>("Guide", [](Ref<tovanix::TutorialGuideStep> s)
                                                      { s->hintGroups = Groups({1}); });
    auto ability = MakeStep<tovanix::TutorialAbilityStep>("Ability", [](Ref<tovanix::TutorialAbilityStep> s)
                                                          { s->hintGroups = Groups({1}); });
    auto pages = MakeStep<tovanix::TutorialHelpPages>("Pages",
                                                      [](Ref<tovanix::TutorialHelpPages> s)
                                                      {
                                                          // The wave number is left at its default, which
                                                          // matches wave 0 in the play below.
                                                          s->readyPages = Array<tovanix::WaveHelpPage>::New(1);
                                                          (*s->readyPages)[0] = New<tovanix::WaveHelpPage>();
                                                          (*s->readyPages)[0]->page = 4;
                                                      });
    auto wave = MakeStep<tovanix::TutorialWaveStep>("WaveStep",
                                                    [](Ref<tovanix::TutorialWaveStep> s)
                                                    {
                                                        s->waveHints = Array<tovanix::WaveHint>::New(1);
                                                        (*s->waveHints)[0] = Entry(0, "w0");
                                                    });
    // One play raises an event for each of the six steps, so the same sequence can be compared
    // before and after the stage is marked completed.
    auto play = [&]
    {
        BattleStarted();
        WaveReady(Wave(0));
        WaveStarted(Wave(0));
        AbilityUsed(1);
        TowerPlaced(MakeTower("Tower"));
    };
    play();
    // In order, these come from the guide at battle start, the ready step and the help page at
    // wave ready, the wave step at wave start, the ability step, and the first stage closing when
    // the tower is placed.
    EXPECT_EQ(Hints(),
              Strings({"Hint 1 g0k0 1", "Hint 1 g0k0 5", "Help 1 4", "Hint 1 w0 5", "Hint 1 g0k0 5", "Hint 0 g0c 3"}));
    EXPECT_EQ(MenuState(), "L--");

    // The win recorded the stage's status; the next play (a restart here,
    // a new load of the stage as well) teaches nothing.
    tovanix::SaveManager::SetInt("Stage_11_Status", tovanix::keys::kStatusCompleted);
    Restarted();
    // The first play left holds and a locked menu behind. Undoing them by hand means that a hold
    // or lock seen after the second play can only come from that play.
    for (int32_t index = 0; index < kWaveCount; ++index)
        waves->SetWaveHeld(index, false);
    tovanix::TowerMenu::get_Instance()->SetLocked(false);
    Calls().clear();
    play();
    EXPECT_EQ(Hints(), Strings());
    EXPECT_EQ(Holds(), "000000");
    EXPECT_EQ(MenuState(), "---");
    // A tower was placed during this play, which would normally make the step inactive. Staying
    // active shows that it ignored the event, just as the indexes below stay at 0.
    EXPECT_TRUE(first->active);
    EXPECT_EQ(ready->hintIndex, 0);
    EXPECT_EQ(wave->entryIndex, 0);
    // Completed without losing a life counts as well.
    tovanix::SaveManager::SetInt("Stage_11_Status", tovanix::keys::kStatusPerfect);
    // No wave is released by hand this time, so the empty Holds() also shows that the restart took
    // no hold of its own.
    Restarted();
    Calls().clear();
    play();
    EXPECT_EQ(Hints(), Strings());
    EXPECT_EQ(Holds(), "000000");
    (void)guide;
    (void)ability;
    (void)pages;
}
} // namespace GameTests
