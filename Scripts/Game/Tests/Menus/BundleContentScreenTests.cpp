// The content download screen: the presence check at start, the window it
// draws (through recorded GUI calls), the download chain and the way out
// after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ContentDownloadScreen.h"
#include "Scripts/Game/Tests/Flow/StartupFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
using tovanix::ContentBundleEntry;
using tovanix::ContentDownloadScreen;
using tovanix::Text;
using Lines = std::vector<std::string>;

// The tests drive the screen by hand: Start makes the presence check, OnGUI draws into the
// recorded list and may press the button, and the routines started on the way are taken and run to
// their end one at a time. Web, cache, scene loads and input are doubles held in StartupState.
class ContentScreenTest : public StartupFixture
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        screen = AddNew<ContentDownloadScreen>("ContentScreen");
        screen->backgroundA = New<VeltoEngine::GUITexture>();
        screen->backgroundB = New<VeltoEngine::GUITexture>();
    }
    void TearDown() override
    {
        // The handle is static and outlives the test, so it is dropped before the base fixture
        // tears down the world the screen belongs to.
        screen = nullptr;
        StartupFixture::TearDown();
    }

    // The kind decides where a bundle is looked for. In these tests kind 1 is present when its
    // address is in cachedUrls, and kind 0 when a file named after its key exists, which is what
    // SaveFile writes.
    static Ref<ContentBundleEntry> Entry(int32_t kind, const char* key, const char* url)
    {
        Ref<ContentBundleEntry> entry = New<ContentBundleEntry>();
        entry->kind = kind;
        entry->bundleKey = Text(key);
        entry->url = Text(url);
        return entry;
    }
    // Replaces the whole list. An empty list gives an array of length zero, not a null array,
    // which is how the first test covers a screen with nothing to fetch.
    static void SetEntries(std::initializer_list<Ref<ContentBundleEntry>> list)
    {
        screen->entries = Array<ContentBundleEntry>::New(static_cast<int32_t>(list.size()));
        int32_t i = 0;
        for (const Ref<ContentBundleEntry>& entry : list)
            (*screen->entries)[i++] = entry;
    }
    // The GUI calls of one GUI event, without the textures' set-up.
    static Lines DrawnWindow()
    {
        // Drawing is also how a button gets pressed: with pressButton set, this one OnGUI call
        // starts the download. The lines come back as a copy, so later drawing does not change
        // them.
        StartupState().gui.clear();
        screen->OnGUI();
        return StartupState().gui;
    }
    static bool Drew(const Lines& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // SaveFile("saved") writes saved.bundle, holding the mark followed by the key, into the
    // Bundles folder under the fixture's own folder.
    void SaveFile(const std::string& key)
    {
        const std::string folder = m_Folder + "/container/Documents/Bundles";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + key + ".bundle") << kBundleMark << key;
    }

    // Static because the collector looks in static data and not in a fixture object on the C++
    // heap.
    static inline Ref<ContentDownloadScreen> screen;
};

TEST_F(ContentScreenTest, WithEveryBundlePresentNoWindowShowsAndTheStartSceneLoads)
{
    for (bool empty : {true, false})
    {
        SCOPED_TRACE(empty);
        StartupState().scenes.clear();
        if (empty)
            SetEntries({});
        else
        {
            StartupState().cachedUrls = {"http://127.0.0.1/cached"};
            SaveFile("saved");
            SetEntries({Entry(1, "cached", "http://127.0.0.1/cached"), Entry(0, "saved", "http://127.0.0.1/saved")});
        }
        screen->Start();
        EXPECT_EQ(StartupState().scenes, (Lines{"MainMenu single"}));
        // The scene loaded is MainMenu; FirstStart is stored as the pending scene, so both have to
        // be checked.
        EXPECT_EQ(PendingScene(), "FirstStart");
        EXPECT_FALSE(screen->showWindow);
        EXPECT_TRUE(DrawnWindow().empty());
    }
    // Both backgrounds cover the screen in the first one's colour.
    StartupState().gui.clear();
    screen->Start();
    EXPECT_EQ(StartupState().gui, (Lines{"Inset 1000x500", "Inset 1000x500", "Colour 0.750000", "Colour 0.750000"}));
}

TEST_F(ContentScreenTest, AMissingBundleShowsTheWindowWithItsDownloadButton)
{
    StartupState().cachedUrls = {"http://127.0.0.1/first"};
    SetEntries({Entry(1, "first", "http://127.0.0.1/first"), Entry(1, "second", "http://127.0.0.1/second"),
                Entry(0, "third", "http://127.0.0.1/third")});
    screen->Start();
    EXPECT_TRUE(StartupState().scenes.empty());
    EXPECT_TRUE(screen->showWindow);
    // The check stops at the first missing entry: index 0 is cached and index 1 is not, so the
    // download will begin at 1 although index 2 is missing too.
    EXPECT_EQ(screen->currentIndex, 1);
    EXPECT_FLOAT_EQ(screen->windowRect.m_XMin, 50.0f);
    EXPECT_FLOAT_EQ(screen->windowRect.m_Height, 450.0f);
    EXPECT_EQ(DrawnWindow(),
              (Lines{"Window 9999 Downloading game content",
                     std::string("Label ") + ContentDownloadScreen::kDescription, "Button Download 200x50"}));
    EXPECT_TRUE(TakeStartedRoutines()->Count() == 0);
}

TEST_F(ContentScreenTest, TheTotalCountsTheDoneEntriesAndTheRunningRequest)
{
    // The editor's "Init URL's" fills the default entries.
    ASSERT_TRUE(VeltoEngine::RunContextMenu(screen, "Init URL's"));
    ASSERT_EQ(screen->entries->Count(), 24);
    EXPECT_EQ((*screen->entries)[23]->kind, ContentBundleEntry::kSavedFile);
    // Both keys fit three stages to a group starting at index 1: Stage_63 is five full groups and
    // two more on, 1 + 5 x 3 + 2 = 18.
    EXPECT_EQ(tovanix::Utf8((*screen->entries)[1]->bundleKey), "Stage_11");
    EXPECT_EQ(tovanix::Utf8((*screen->entries)[18]->bundleKey), "Stage_63");
    StartupState().served["http://127.0.0.1/running"] = "partial";
    screen->showWindow = true;
    screen->downloading = true;
    screen->currentIndex = 6;
    screen->request = New<VeltoEngine::WWW>(Text("http://127.0.0.1/running"));
    // Six entries are done and the seventh is half way: 6.5 / 24 = 27.08 %, shown as 27. Without
    // the request it is 6 / 24 = 25 %.
    StartupState().progress = 0.5f;

    const Lines drawn = DrawnWindow();
    EXPECT_TRUE(Drew(drawn, "Label Total: 27%"));
    // Labels count from one, so "6" is index 5, "7" is the running index 6 and "24" is the last
    // index, 23.
    EXPECT_TRUE(Drew(drawn, "Label 6: done"));
    EXPECT_TRUE(Drew(drawn, "Label 7: 50%"));
    EXPECT_TRUE(Drew(drawn, "Label 24: waiting"));
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "OpenColumn"), 4); // columns of 7, 7, 7 and 3
    EXPECT_FALSE(Drew(drawn, "Button Download 200x50"));

    // Without a request the index alone counts.
    screen->request = nullptr;
    EXPECT_EQ(screen->GetTotalPercent(), 25);
}

TEST_F(ContentScreenTest, TheDownloadGoesEntryByEntryThenToTheStartScene)
{
    StartupState().served["http://127.0.0.1/one"] = std::string(kBundleMark) + "one";
    StartupState().served["http://127.0.0.1/two"] = std::string(kBundleMark) + "two";
    SetEntries({Entry(1, "one", "http://127.0.0.1/one"), Entry(0, "two", "http://127.0.0.1/two")});
    screen->Start();
    StartupState().pressButton = true;
    DrawnWindow();
    EXPECT_TRUE(screen->downloading);

    // A routine covers one entry and starts the next one's routine itself. Taking the list also
    // empties it, so a count of 1 after each step shows that no entry was started twice.
    auto first = TakeStartedRoutines();
    ASSERT_EQ(first->Count(), 1);
    RunToEnd(RoutineAt(first, 0));
    EXPECT_EQ(screen->currentIndex, 1);
    auto second = TakeStartedRoutines();
    ASSERT_EQ(second->Count(), 1);
    EXPECT_TRUE(StartupState().scenes.empty());
    RunToEnd(RoutineAt(second, 0));

    EXPECT_EQ(StartupState().requests, (Lines{"CACHED http://127.0.0.1/one 1", "GET http://127.0.0.1/two"}));
    EXPECT_TRUE(tovanix::BundleDownloader::IsSaved(Text("two"))); // saved with flag 1
    EXPECT_EQ(StartupState().scenes, (Lines{"MainMenu single"}));
    EXPECT_EQ(PendingScene(), "FirstStart");
    EXPECT_EQ(screen->request.Get(), nullptr);
    // Each finished bundle is unloaded before the next starts, and the last at the end.
    EXPECT_EQ(StartupState().unloadedBundles, (Lines{"one all", "two all"}));
}

TEST_F(ContentScreenTest, ATapLeavesForTheStartSceneOnlyAfterAFailure)
{
    // Nothing is served at this address, so the request fails, and the untouched reachability of 0
    // makes it an offline failure.
    SetEntries({Entry(0, "gone", "http://127.0.0.1/gone")});
    screen->Start();
    StartupState().mouseDown = true;
    // The mouse stays down for the rest of the test. The same Update that does nothing here leaves
    // the screen once the download has failed.
    screen->Update();
    EXPECT_TRUE(StartupState().scenes.empty());

    StartupState().pressButton = true;
    DrawnWindow();
    RunToEnd(RoutineAt(TakeStartedRoutines(), 0));
    EXPECT_TRUE(screen->offline);
    EXPECT_EQ(tovanix::Utf8(screen->errorText), ContentDownloadScreen::kFailedOffline);
    EXPECT_TRUE(Drew(DrawnWindow(), std::string("Label Download stopped: ") + ContentDownloadScreen::kFailedOffline));
    // The failed entry goes back to waiting and does not keep a percentage.
    EXPECT_TRUE(Drew(DrawnWindow(), "Label 1: waiting"));

    screen->Update();
    EXPECT_EQ(StartupState().scenes, (Lines{"MainMenu single"}));
    EXPECT_EQ(PendingScene(), "FirstStart");

    // Online, the failure reads differently.
    StartupState().reachability = 1;
    // The message passed in is not what the player reads; the text is chosen from the reachability
    // at the moment of the failure.
    screen->OnDownloadFailed(Text("x"));
    EXPECT_EQ(tovanix::Utf8(screen->errorText), ContentDownloadScreen::kFailedOnline);
}
} // namespace
} // namespace GameTests
