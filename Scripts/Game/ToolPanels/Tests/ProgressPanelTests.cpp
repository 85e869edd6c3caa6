// The progress backup panel and the level-state toggles, on the UI library's
// texts, input fields and toggles, the loopback web service and a
// fresh preference file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"
#include "Scripts/Game/ToolPanels/ProgressBackupPanel.h"
#include "Scripts/Game/ToolPanels/ToolPanelsImage.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

using tovanix::Text;
using tovanix::Utf8;
namespace keys = tovanix::keys;
namespace ui = VeltoEngine::UI;

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using LibraryToggle = VeltoEngine::UI::Toggle;
using LibraryToggleGroup = VeltoEngine::UI::ToggleGroup;

// The panels join the game image as the game's program adds them, and their
// toggles need the UI library's image, registered before any case starts the
// runtime (whichever case of the program runs first).
[[maybe_unused]] const bool s_ToolPanelClasses = AddTestClasses(&tovanix::DescribeToolPanelClasses);

// googletest runs a global environment's SetUp before the first test of the program, whichever
// suite that test is in. So the UI image is registered once and ahead of every case.
class ToolPanelImages : public ::testing::Environment
{
public:
    void SetUp() override { VeltoEngine::UI::RegisterUIImage(); }
};
// The call has to happen while statics are initialised, before the tests run, and the variable
// exists only to make it. googletest takes ownership of the environment, so nothing here deletes
// it.
[[maybe_unused]] ::testing::Environment* const s_ToolPanelImages =
    ::testing::AddGlobalTestEnvironment(new ToolPanelImages);

#ifndef NDEBUG
using tovanix::LevelStateToggles;
using tovanix::ProgressBackupPanel;

// A level's values are saved one key each, the level name followed directly by the suffix, so the
// keys of Stage_11 and Stage_12 never meet.
std::string Key(const char* level, const char* suffix)
{
    return std::string(level) + suffix;
}

// The fixture adds builders for the two panel classes to the loopback service of CloudFixture. A
// case saves its preferences first and builds its panels after, because the panels read what is
// saved when they start.
class ProgressPanelTest : public CloudFixture
{
protected:
    // The three events are static and outlive the panels of a case. Without the clearing, a
    // handler added by one case would still be called in the next. They are cleared before the
    // base class takes its own fixture down.
    void TearDown() override
    {
        ProgressBackupPanel::Events().ProgressCleared.Clear();
        ProgressBackupPanel::Events().ProgressRestored.Clear();
        LevelStateToggles::Events().StateChanged.Clear();
        CloudFixture::TearDown();
    }

    // Every component gets a game object of its own, noted in the inherited m_Objects, so several
    // controls of the same type can stand side by side in one case.
    template <typename T>
    Ref<T> Make(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        return ScriptOf<T>(AddScript<T>(*object));
    }

    // A panel wired to fresh controls, its fields refreshed as when it starts.
    Ref<ProgressBackupPanel> MakePanel()
    {
        Ref<ProgressBackupPanel> panel = Make<ProgressBackupPanel>("Panel");
        panel->idField = Make<ui::InputField>("Id");
        panel->cycleField = Make<ui::InputField>("Cycle");
        panel->statusLabel = Make<ui::Text>("Status");
        panel->noticeToggle = Make<LibraryToggle>("Notice");
        // Start is called by hand once the controls are in place, since it fills them from the
        // saved values: a saved cycle of 2 puts "2" into the cycle field. Preferences that a case
        // expects to see in the controls must therefore be saved before MakePanel.
        panel->Start();
        return panel;
    }

    // Toggles for one level in one group; the perfect toggle only when asked.
    Ref<LevelStateToggles> MakeToggles(const char* level, bool withPerfect)
    {
        Ref<LevelStateToggles> toggles = Make<LevelStateToggles>("Toggles");
        Ref<LibraryToggleGroup> group = Make<LibraryToggleGroup>("Group");
        // Each state toggle joins the same group, so switching one on switches off the one that
        // was on before. The cases about saving states depend on that.
        auto member = [&](const char* name)
        {
            Ref<LibraryToggle> toggle = Make<LibraryToggle>(name);
            toggle->set_Group(group);
            return toggle;
        };
        toggles->label = Make<ui::Text>("Label");
        toggles->caption = Text("Level");
        toggles->levelName = Text(level);
        toggles->lockedToggle = member("Locked");
        toggles->completedToggle = member("Completed");
        toggles->openToggle = member("Open");
        toggles->menuLockedToggle = member("MenuLocked");
        // Without this toggle the member stays unset, and state 4 then has no toggle to show it.
        if (withPerfect)
            toggles->perfectToggle = member("Perfect");
        toggles->waitingToggle = member("Waiting");
        toggles->OnEnable(); // again, now that its toggles are set
        toggles->Start();
        return toggles;
    }

    static std::string Status(const Ref<ProgressBackupPanel>& panel) { return Utf8(panel->statusLabel->get_Content()); }

    // The JSON the service holds for a user, unpacked.
    static std::string StoredJson(const std::string& user)
    {
        // The service holds the data packed, so it is unpacked before comparing. The comparison is
        // on the JSON text, which makes the order of the pairs count as well as their values.
        return Utf8(tovanix::TextTools::Unpack(Text(LoopbackService::Shared().dataByUser[user])));
    }
    static void Store(const std::string& user, const std::string& json)
    {
        LoopbackService::Shared().dataByUser[user] = Utf8(tovanix::TextTools::Pack(Text(json)));
    }
};

TEST_F(ProgressPanelTest, UploadSendsTheTrackedValuesThatExistInTrackingOrder)
{
    // Stage_11 gets all of its level values and Stage_12 none, to show that the upload takes only
    // keys that exist. "Untracked" exists too but is not on the panel's list, so it must not be
    // sent.
    SetSaved(keys::kTotalStarsKey, 30);
    SetSaved(Key("Stage_11", keys::kStateSuffix), 1);
    SetSaved(Key("Stage_11", keys::kStarsSuffix), 10);
    SetSaved(Key("Stage_11", keys::kBestScoreSuffix), 1500);
    SetSaved(Key("Stage_11", keys::kPlayedSuffix), 1);
    SetSaved("Untracked", 5);
    Ref<ProgressBackupPanel> panel = MakePanel();
    // The cycle and the notice flag are set only in the controls, not in the preferences. They can
    // appear in the uploaded JSON only because Upload saves them before it collects the values.
    panel->idField->SetText(Text("alice"));
    panel->cycleField->SetText(Text("3"));
    panel->noticeToggle->SetOnNotify(true);

    // The loopback service keeps a request waiting until Deliver is called, which lets the case
    // look at the panel while the transfer is still under way.
    panel->Upload();
    EXPECT_TRUE(panel->uploading);
    EXPECT_EQ(Status(panel), ProgressBackupPanel::kUploadingText);
    panel->Upload(); // one transfer at a time
    panel->Download();
    // The second Upload and the Download above were both ignored because an upload was running.
    // Had either gone through, two requests would be waiting here.
    ASSERT_EQ(LoopbackService::Shared().waiting.size(), 1u);
    LoopbackService::Shared().Deliver();
    // Level 12 was never played: no keys of it; the total score was never written.
    EXPECT_EQ(StoredJson("alice"), tovanix::JsonFromPairs({{keys::kTotalStarsKey, "30"},
                                                           {keys::kCycleKey, "3"},
                                                           {keys::kNoticeFlagKey, "1"},
                                                           {Key("Stage_11", keys::kStateSuffix), "1"},
                                                           {Key("Stage_11", keys::kStarsSuffix), "10"},
                                                           {Key("Stage_11", keys::kBestScoreSuffix), "1500"},
                                                           {Key("Stage_11", keys::kPlayedSuffix), "1"}}));
    // The values collected for the upload can still be read afterwards. The total score was never
    // saved, so asking for it gives back the default passed in, -1.
    EXPECT_EQ(panel->GetCollectedInt(Text(keys::kTotalStarsKey), -1), 30);
    EXPECT_EQ(panel->GetCollectedInt(Text(keys::kTotalScoreKey), -1), -1);
    // The status joins a fixed prefix to the answer the service gave, here "OK".
    EXPECT_EQ(Status(panel), std::string(ProgressBackupPanel::kUploadAnswerPrefix) + "OK");
    EXPECT_FALSE(panel->uploading);
}

// Upload saves the cycle and the notice flag before it looks at the id. An upload refused for want
// of an id has therefore already changed those two preferences, but collects and sends nothing.
TEST_F(ProgressPanelTest, UploadSavesTheCycleAndNoticeFirstAndNeedsAnId)
{
    struct Case
    {
        const char* cycleText;
        bool noticeOn;
        // What the preference holds after Upload. It is checked apart from the field's text,
        // because the panel may rewrite either one.
        int32_t expectedCycle;
        const char* expectedField;
        int32_t expectedNotice;
    };
    const Case cases[] = {
        {"7", true, 7, "7", 1},
        {"seven", false, 0, "0", 0}, // letters: the cycle becomes 0 and the field shows it
        {"", true, 4, "", 1},        // an empty field leaves the stored cycle
    };
    // One panel serves all the rows, so each row sets the preferences and controls it depends on
    // again.
    Ref<ProgressBackupPanel> panel = MakePanel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cycleText);
        // The stored cycle starts at 4 in every row, a value that neither "7" nor "seven" leads
        // to, so a cycle left alone can be told from one saved as 7 or 0.
        SetSaved(keys::kCycleKey, 4);
        SetSaved(keys::kTotalStarsKey, 30);
        panel->cycleField->SetText(Text(c.cycleText));
        panel->noticeToggle->SetOnNotify(c.noticeOn);
        // A marker text: if it is still there after Upload, the panel never reported a transfer.
        panel->statusLabel->SetContent(Text("idle"));
        panel->Upload(); // the id field is empty
        EXPECT_EQ(SavedInt(keys::kCycleKey), c.expectedCycle);
        EXPECT_EQ(Utf8(panel->cycleField->GetText()), c.expectedField);
        EXPECT_EQ(SavedInt(keys::kNoticeFlagKey, -1), c.expectedNotice);
        EXPECT_EQ(Status(panel), "idle");
        EXPECT_FALSE(panel->uploading);
        // A total is saved and could have been collected, so a count of 0 shows that the id is
        // checked before collecting starts.
        EXPECT_EQ(panel->collectedValues->Count(), 0);
    }
    // Checked once after the loop, this covers all the rows: no refused upload reached the
    // service.
    EXPECT_TRUE(LoopbackService::Shared().requests.empty());
}

TEST_F(ProgressPanelTest, DownloadWritesTrackedValuesRemoteWinningButNeverThePlayedFlag)
{
    // The local state is 4 and the stored one 2, so the case can tell taking the remote value from
    // keeping the higher one. The played flag differs as well, 0 here and "1" remotely, to show
    // that this key is left alone.
    SetSaved(Key("Stage_21", keys::kStateSuffix), keys::kStatusPerfect);
    SetSaved(Key("Stage_21", keys::kPlayedSuffix), 0);
    SetSaved(Key("Stage_22", keys::kBestScoreSuffix), 800);
    Store("bob", tovanix::JsonFromPairs({{keys::kTotalStarsKey, "50"},
                                         {Key("Stage_21", keys::kStateSuffix), "2"},
                                         {Key("Stage_21", keys::kPlayedSuffix), "1"},
                                         {Key("Stage_22", keys::kBestScoreSuffix), "lots"},
                                         {"Untracked", "9"}}));
    Ref<ProgressBackupPanel> panel = MakePanel();
    // The toggles are built before the download and show the local state first. A change in them
    // afterwards must come from the panel's event, as the case never refreshes them itself.
    Ref<LevelStateToggles> toggles = MakeToggles("Stage_21", true);
    EXPECT_TRUE(toggles->perfectToggle->GetOn());
    ProgressBackupPanel::AddProgressRestored(System::Action<>::FromLambda([] { Calls().push_back("restored"); }));

    panel->idField->SetText(Text("bob"));
    panel->Download();
    EXPECT_TRUE(panel->downloading);
    EXPECT_EQ(Status(panel), ProgressBackupPanel::kDownloadingText);
    // Deliver runs the panel's answer handling before it returns, so the results can be checked on
    // the next lines without waiting.
    LoopbackService::Shared().Deliver();

    EXPECT_FALSE(panel->downloading);
    EXPECT_EQ(Status(panel), ProgressBackupPanel::kRestoredText);
    EXPECT_EQ(SavedInt(keys::kTotalStarsKey), 50);
    EXPECT_EQ(SavedInt(Key("Stage_21", keys::kStateSuffix)), 2); // lower than the local 4, still taken
    // The remote data says "1" for this key, yet the local 0 stays.
    EXPECT_EQ(SavedInt(Key("Stage_21", keys::kPlayedSuffix)), 0);
    EXPECT_EQ(SavedInt(Key("Stage_22", keys::kBestScoreSuffix)), 800); // not a number: skipped
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text("Untracked")));
    // The event is raised once for the whole download, not once for each key written.
    EXPECT_EQ(Calls(), (Lines{"restored"}));
    // The toggles followed the restored state.
    EXPECT_TRUE(toggles->openToggle->GetOn());
    // The perfect toggle was on for state 4. With state 2 restored the open toggle has taken its
    // place.
    EXPECT_FALSE(toggles->perfectToggle->GetOn());
    // The panel keeps the downloaded data in a form where the key names can be read.
    EXPECT_NE(Utf8(panel->lastDownload).find("Stage_21"), std::string::npos);
}

// Values are written one by one as the JSON is walked, with no rollback. A failure part of the way
// through leaves the earlier values in place, which the expected star counts of the rows show: 5
// where nothing was written, 50 where the first pair was.
TEST_F(ProgressPanelTest, AFailedDownloadIsReportedAndKeepsWhatWasWrittenBeforeIt)
{
    struct Case
    {
        const char* name;
        bool serviceFails;
        std::string stored; // JSON, packed into the service; "raw:" stores the rest unpacked
        int32_t expectedStars;
        const char* statusPart;
    };
    // The second row is written out by hand because it needs a bare number, 3, among the text
    // values. Its first pair lands under kTotalStarsKey, hence the 50, and its last pair comes
    // after the failure.
    const Case cases[] = {
        {"ServiceFailure", true, tovanix::JsonFromPairs({{keys::kTotalStarsKey, "50"}}), 5, ""},
        // A number where text belongs ends the apply; the value before it stays.
        {"ValueNotText", false, "{\"TotalBestLives\":\"50\",\"ProgressCycle\":3,\"TotalBestScore\":\"9\"}", 50,
         "ProgressCycle"},
        {"NotAnObject", false, "[1,2]", 5, "not an object"},
        {"NotPacked", false, "raw:this is no packed text", 5, "JSON"},
    };
    Ref<ProgressBackupPanel> panel = MakePanel();
    panel->idField->SetText(Text("carol"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both totals are set again for each row, since the second row leaves 50 stars behind.
        SetSaved(keys::kTotalStarsKey, 5);
        SetSaved(keys::kTotalScoreKey, 1);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. The four characters of "raw:" are then cut off and the rest is stored without
        // packing.
        if (c.stored.rfind("raw:", 0) == 0)
            LoopbackService::Shared().dataByUser["carol"] = c.stored.substr(4);
        else
            Store("carol", c.stored);
        // Assigned in every row, so the failure switched on for the first row does not last into
        // the others.
        LoopbackService::Shared().failing = c.serviceFails;
        panel->Download();
        LoopbackService::Shared().Deliver();
        // A failure must drop the flag too. Otherwise the panel would ignore the Download of the
        // next row.
        EXPECT_FALSE(panel->downloading);
        const std::string status = Status(panel);
        // Position 0 means that the status starts with the failure prefix; the row's own part may
        // stand anywhere in the text.
        EXPECT_EQ(status.rfind(ProgressBackupPanel::kFailurePrefix, 0), 0u) << status;
        EXPECT_NE(status.find(c.statusPart), std::string::npos) << status;
        EXPECT_EQ(SavedInt(keys::kTotalStarsKey), c.expectedStars);
        // In the second row the stored "9" follows the bad value and is never reached, so the
        // score stays at 1 there as in the other rows.
        EXPECT_EQ(SavedInt(keys::kTotalScoreKey), 1);
        EXPECT_EQ(Utf8(panel->lastDownload), "");
    }
}

TEST_F(ProgressPanelTest, ClearAllErasesEveryPreferenceAndResetsTheControls)
{
    // This key is written straight to PlayerPrefs and is not one of the progress values. Its
    // removal shows that ClearAll empties the whole preference store, not just the tracked keys.
    VeltoEngine::PlayerPrefs::SetInt(Text(keys::kSoundMode), -1); // a setting outside the progress
    SetSaved(keys::kCycleKey, 2);
    SetSaved(keys::kNoticeFlagKey, 1);
    SetSaved(Key("Stage_31", keys::kStateSuffix), keys::kStatusCompleted);
    Ref<ProgressBackupPanel> panel = MakePanel();
    Ref<LevelStateToggles> toggles = MakeToggles("Stage_31", true);
    // These three checks make sure the controls show the saved values before the clear, so that
    // the checks after it prove a change.
    EXPECT_EQ(Utf8(panel->cycleField->GetText()), "2");
    EXPECT_TRUE(panel->noticeToggle->GetOn());
    EXPECT_TRUE(toggles->completedToggle->GetOn());
    ProgressBackupPanel::AddProgressCleared(System::Action<>::FromLambda([] { Calls().push_back("cleared"); }));

    panel->ClearAll();
    EXPECT_FALSE(VeltoEngine::PlayerPrefs::HasKey(Text(keys::kSoundMode)));
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(keys::kCycleKey)));
    // ClearAll also reloads the controls: with no cycle stored the field shows 0, and the notice
    // toggle goes off.
    EXPECT_EQ(Utf8(panel->cycleField->GetText()), "0");
    EXPECT_FALSE(panel->noticeToggle->GetOn());
    // A level without a stored state is shown as locked.
    EXPECT_TRUE(toggles->lockedToggle->GetOn());
    EXPECT_FALSE(toggles->completedToggle->GetOn());
    EXPECT_EQ(Calls(), (Lines{"cleared"}));

    // A disabled set of toggles no longer follows the panel, nor saves its choices.
    toggles->OnDisable();
    toggles->completedToggle->SetOnNotify(true);
    panel->ClearAll();
    // The same ClearAll moved the enabled toggles to locked above. Here the completed toggle stays
    // on, because OnDisable ended their link to the panel's events.
    EXPECT_TRUE(toggles->completedToggle->GetOn());
    EXPECT_FALSE(toggles->lockedToggle->GetOn());
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(Key("Stage_31", keys::kStateSuffix))));
}

TEST_F(ProgressPanelTest, TogglesSaveTheFirstStateThatIsOn)
{
    // State 4 is saved but the perfect toggle is left out, so the case starts with no toggle on.
    SetSaved(Key("Stage_41", keys::kStateSuffix), keys::kStatusPerfect);
    Ref<LevelStateToggles> toggles = MakeToggles("Stage_41", false);
    // The handler notes the state at the time of each call, so Calls() shows both how often the
    // event came and which state was chosen by then.
    LevelStateToggles::AddStateChanged(System::Action<Ref<LevelStateToggles>>::FromLambda(
        [](Ref<LevelStateToggles> changed)
        { Calls().push_back("changed " + std::to_string(changed->selectedState)); }));
    // State 4 without a perfect toggle switches none on.
    for (const Ref<LibraryToggle>& toggle : {toggles->lockedToggle, toggles->completedToggle, toggles->openToggle,
                                             toggles->menuLockedToggle, toggles->waitingToggle})
        EXPECT_FALSE(toggle->GetOn());
    // The loaded state is kept even though no toggle can show it.
    EXPECT_EQ(toggles->selectedState, keys::kStatusPerfect);
    EXPECT_EQ(Utf8(toggles->label->get_Content()), "Level");

    // No toggle was on, so only this one changes and the event comes once. The waiting toggle
    // stands for state 5.
    toggles->waitingToggle->SetOnNotify(true);
    EXPECT_EQ(SavedInt(Key("Stage_41", keys::kStateSuffix)), 5);
    EXPECT_EQ(Calls(), (Lines{"changed 5"}));
    // Choosing another switches the waiting toggle off; both toggles' events save the same state.
    Calls().clear();
    // Two toggles change here, waiting going off and open going on. Each saves whichever toggle is
    // on rather than its own state, so both calls report 2 and neither reports 5.
    toggles->openToggle->SetOnNotify(true);
    EXPECT_FALSE(toggles->waitingToggle->GetOn());
    EXPECT_EQ(SavedInt(Key("Stage_41", keys::kStateSuffix)), 2);
    EXPECT_EQ(Calls(), (Lines{"changed 2", "changed 2"}));
    // The group keeps one on, and says so: the refused switch still raises, with "on".
    Calls().clear();
    toggles->openToggle->SetOnNotify(false);
    EXPECT_TRUE(toggles->openToggle->GetOn());
    EXPECT_EQ(Calls(), (Lines{"changed 2"}));
}
#else
// The panel classes are not registered in a release build, so they are looked up by name in the
// game image instead of being used as C++ types.
TEST(ProgressPanelReleaseTest, TheBackupToolsAreLeftOutOfReleaseBuilds)
{
    // The runtime must be running with the game image registered before any lookup.
    EnsureGameTestWorld();
    ambrel::Image* image =
        RuntimeApiAssemblyGetImage(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName));
    // Stops the case here, since the lookups below need an image.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RuntimeApiClassFromName(image, "tovanix", "ProgressBackupPanel"), nullptr);
    EXPECT_EQ(RuntimeApiClassFromName(image, "tovanix", "LevelStateToggles"), nullptr);
    // A class that belongs in every build is found by the same kind of lookup. That shows the two
    // null results above mean the classes are absent, not that the lookup fails.
    EXPECT_NE(RuntimeApiClassFromName(image, "tovanix", "ProgressStore"), nullptr);
}
#endif
} // namespace
} // namespace GameTests
