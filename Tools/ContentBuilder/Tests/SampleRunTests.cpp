// The sample stage played end to end by the game's program, headless on the
// fake clock with a fixed seed and "-report": the debug window's bot wins it
// and the records read back through the save manager match the reported
// line; the stage scene's own progress store and game-centre back end are the
// ones the game reaches; without the bot nothing wins; the tick limit
// reached first is a failure; two runs with one seed agree to the byte.
// Without a tick limit the report alone ends the run, on the fake clock (the
// same line as with a limit) and on the real one, and the trace names each
// pass's tick, one pass a tick at the game's 60 frames per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Platform/kit/UserDefaults.h"
#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ProgramRun.h"
#include "Tools/ContentBuilder/Tests/ContentTestSupport.h"

namespace
{
namespace fs = std::filesystem;

constexpr const char* kStage = "Stage_11";
// The stage's scene file in the built sample: the build opens at the title
// and lists the menus before the stages.
constexpr const char* kStageSceneFile = "level6";
// The headless run's events file (scripts/run.sh): one tap on the main menu's
// Play, after which the level select starts the seeded stage.
constexpr const char* kRunEvents = VELTO_CONTENT_SOURCE_DIR "/run_events.txt";
constexpr int kStartLives = 10;

// Runs a program (see RunProgramWith); answers its exit status.
int RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& outputPath, int giveUpSeconds = 0)
{
    return RunProgramWith(args, env, outputPath, giveUpSeconds).status;
}

// Four fingers held from tick 30, each sweeping its quarter of the 667 x 375
// point view row by row, one 40-point step a tick (the game runs a pass on
// every tick), until the tick limit. The bot's fast battle is over within a
// few dozen ticks, so the sweep starts as the field comes up: started later
// it met a coin or two only when the hops fell its way, and any effect that
// draws on the shared random sequence moved them out of its reach.
std::string WriteSweepEvents(const std::string& path, long lastTick)
{
    constexpr int kStep = 40, kColumns = 9, kRows = 5;
    constexpr long kFirstTick = 30;
    std::ofstream file(path);
    const int quarters[4][2] = {{0, 0}, {333, 0}, {0, 187}, {333, 187}};
    for (int finger = 0; finger < 4; ++finger)
        file << kFirstTick << " touch " << finger + 1 << " down " << quarters[finger][0] + 10 << " "
             << quarters[finger][1] + 10 << "\n";
    long tick = kFirstTick;
    for (int row = 0; tick < lastTick; row = (row + 1) % kRows)
    {
        for (int column = 0; column < kColumns && tick < lastTick; ++column)
        {
            const int x = 10 + kStep * (row % 2 == 0 ? column : kColumns - 1 - column);
            const int y = 10 + kStep * row;
            ++tick;
            for (int finger = 0; finger < 4; ++finger)
                file << tick << " touch " << finger + 1 << " move " << quarters[finger][0] + x << " "
                     << quarters[finger][1] + y << "\n";
        }
    }
    for (int finger = 0; finger < 4; ++finger)
        file << tick + 1 << " touch " << finger + 1 << " up 10 10\n";
    return path;
}

// The reporter's line as name/value pairs ("stage", "result", "score", ...).
std::map<std::string, std::string> ReportOf(const std::string& output)
{
    std::map<std::string, std::string> fields;
    const size_t at = output.find("tovanix: stage ");
    if (at == std::string::npos)
        return fields;
    std::istringstream line(output.substr(at + 9, output.find('\n', at) - at - 9));
    std::string name, value;
    while (line >> name >> value)
        fields[name] = value;
    return fields;
}

// Loads the built stage scene into this process as the player's scene load
// reads it: its objects are scene objects (not assets of the file), so
// activating them wakes their scripts in the player's order. Only Awake and
// OnEnable run, and without the player's scene record the level cannot name
// its stage or add the GUI scene (it logs both). The file is known here under
// a name of its own, so a copy of the scene that this process loaded earlier
// stays apart.
void LoadStageScene(const std::string& dataFolder, const std::string& name)
{
    AsyncReadManager::Initialize();
    PersistentManager* manager = PersistentManagerInstance();
    ASSERT_NE(manager, nullptr);
    manager->SetFileOpener(&OpenSerializedFileForManager);
    manager->SetPathRemap(core::string("sharedassets0.assets"),
                          core::string((dataFolder + "/sharedassets0.assets").c_str()));
    const core::string path(name.c_str());
    manager->SetPathRemap(path, core::string((dataFolder + "/" + kStageSceneFile).c_str()));
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    manager->PathIDsInFile(path, pathIDs);
    ASSERT_FALSE(pathIDs.empty());
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    instanceIDs.ResizeFill(pathIDs.size(), 0);
    LoadProgress progress;
    ASSERT_FALSE(manager->ReadFile(path, pathIDs.data(), instanceIDs.data(), static_cast<int32_t>(pathIDs.size()),
                                   kReadFileReserveRange, progress));
    manager->FinishPendingObjects();
}

class SampleRunTest : public testing::Test
{
protected:
    // One build of the sample serves every case: a run reads the bundle and
    // writes only under its own home.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartTestContentRuntime());
        s_Built = new ContentTempFolder();
        ASSERT_FALSE(s_Built->Path().empty());
        ASSERT_EQ(
            RunProgram({VELTO_CONTENT_PROGRAM, "build", s_Built->Join("bundle/Data")}, {}, s_Built->Join("build.txt")),
            0)
            << ReadText(s_Built->Join("build.txt"));
    }
    static void TearDownTestSuite()
    {
        delete s_Built;
        s_Built = nullptr;
    }
    static std::string Bundle() { return s_Built->Join("bundle"); }

    void SetUp() override { ASSERT_FALSE(m_Temp.Path().empty()); }
    // How a run plays: a tick limit ("-frames"; none when negative), an events
    // file, the fake clock or the wall clock, the trace, and where it starts.
    // A run goes as scripts/run.sh's does, from the title through the main
    // menu (the run's events file taps Play; events of the test's own go
    // with the stage start), or straight to the stage with "-stage", whose
    // ticks count from the stage's start (the cases that place touches on
    // the field at fixed ticks or compare a stage's own run take it).
    struct RunOptions
    {
        bool withBot = true;
        long frames = -1;
        std::string events;
        bool fakeClock = true;
        bool trace = false;
        bool throughMenus = true;
        // A returning player's run ("seed --learnt"): no first-play lessons
        // wait for taps.
        bool learnt = false;
    };
    int Play(const std::string& home, bool withBot, long frames, bool throughMenus = true)
    {
        RunOptions options;
        options.withBot = withBot;
        options.frames = frames;
        options.throughMenus = throughMenus;
        return Play(home, options);
    }
    // One headless run in its own home; answers the exit status, its output in
    // Output(home).
    int Play(const std::string& home, const RunOptions& options)
    {
        const std::string root = m_Temp.Join(home);
        const std::map<std::string, std::string> env = {{"HOME", root},
                                                        {"XDG_DATA_HOME", root + "/data"},
                                                        {"XDG_CACHE_HOME", root + "/cache"},
                                                        {"XDG_CONFIG_HOME", root + "/config"},
                                                        {"VELTO_LIBRARY_PATH", root + "/library"},
                                                        {"VELTO_CACHES_PATH", root + "/caches"}};
        fs::create_directories(root);
        std::vector<std::string> seed = {VELTO_CONTENT_PROGRAM, "seed", root + "/library/Preferences"};
        if (!options.withBot)
            seed.push_back("--without-bot");
        if (options.learnt)
            seed.push_back("--learnt");
        if (RunProgram(seed, env, root + "/seed.txt") != 0)
            return -2;
        std::vector<std::string> args = {TOVANIX_PROGRAM, "-batchmode", "-bundle", Bundle(), "-seed", "7", "-report"};
        if (options.fakeClock)
            args.push_back("-fakeclock");
        if (options.frames >= 0)
        {
            args.push_back("-frames");
            args.push_back(std::to_string(options.frames));
        }
        const std::string events = options.throughMenus && options.events.empty() ? kRunEvents : options.events;
        if (!events.empty())
        {
            args.push_back("-events");
            args.push_back(events);
        }
        if (!options.throughMenus)
        {
            args.push_back("-stage");
            args.push_back(kStage);
        }
        if (options.trace)
            args.push_back("-trace");
        // Without a tick limit only the report ends the run: a run it fails to
        // end is given up long after the few seconds the stage takes.
        return RunProgram(args, env, root + "/output.txt", kGiveUpSeconds);
    }
    std::string Output(const std::string& home) const { return ReadText(m_Temp.Join(home + "/output.txt")); }
    std::string PreferencesPath(const std::string& home) const
    {
        return m_Temp.Join(home + "/library/Preferences/preferences.json");
    }

    static constexpr int kGiveUpSeconds = 600;
    ContentTempFolder m_Temp;
    static ContentTempFolder* s_Built;
};

ContentTempFolder* SampleRunTest::s_Built = nullptr;

constexpr long kFrameLimit = 20000;

TEST_F(SampleRunTest, TheBotWinsAndTheRecordsReadBackThroughTheSaveManager)
{
    ASSERT_EQ(Play("bot", true, kFrameLimit), 0) << Output("bot");
    const std::string output = Output("bot");
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    std::map<std::string, std::string> report = ReportOf(output);
    ASSERT_FALSE(report.empty()) << output;
    EXPECT_EQ(report["stage"], kStage);
    EXPECT_EQ(report["result"], "won");
    EXPECT_GE(std::stoi(report["towers"]), 1);
    const int score = std::stoi(report["score"]);
    EXPECT_GT(score, 0);
    const int lives = std::stoi(report["lives"].substr(0, report["lives"].find('/')));
    EXPECT_EQ(report["lives"], std::to_string(lives) + "/" + std::to_string(kStartLives));

    PlayerPrefs::Open(PreferencesPath("bot"));
    using tovanix::SaveManager;
    namespace keys = tovanix::keys;
    const std::string stage = kStage;
    EXPECT_EQ(SaveManager::GetInt((stage + keys::kStateSuffix).c_str(), -1),
              lives == kStartLives ? keys::kStatusPerfect : keys::kStatusCompleted);
    EXPECT_EQ(SaveManager::GetInt((stage + keys::kBestScoreSuffix).c_str(), -1), score);
    EXPECT_EQ(SaveManager::GetInt(keys::kLifetimeKills, -1), std::stoi(report["kills"]));
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kAutoNextStage), tovanix::Text(""))),
              "Stage_12");
    kit::UserDefaults::Standard().Close();
}

// The stage scene places the game's persistent services, each on an object of
// its own: the device progress store and the game-centre back end. In the
// bot's run the placed centre took the level's score reports and, not signed
// in, kept them unconfirmed until the run ended (the plain centre made on
// demand answers every report with a failure and keeps nothing). Woken again over
// the run's preferences, the placed objects are what every caller's Instance
// answers: the centre reads those scores back, and the store's Push carries
// the won level's records through the device backend into the key-value
// store, while the upload, without a player id, is answered at once and
// leaves nothing in flight to hold back the next one.
TEST_F(SampleRunTest, TheStageScenesPlacedServicesCarryTheWonLevel)
{
    ASSERT_EQ(Play("services", true, kFrameLimit), 0) << Output("services");
    std::map<std::string, std::string> report = ReportOf(Output("services"));
    ASSERT_EQ(report["result"], "won") << Output("services");
    const int score = std::stoi(report["score"]);
    const int lives = std::stoi(report["lives"].substr(0, report["lives"].find('/')));
    const std::string stage = kStage;
    namespace keys = tovanix::keys;
    using tovanix::Text;

    PlayerPrefs::Open(PreferencesPath("services"));
    // What this process woke before gives way, as it would to a scene change.
    if (tovanix::ProgressStore::HasInstance())
        VeltoEngine::Object::DestroyImmediateKeepAssets(tovanix::ProgressStore::get_Instance()->get_gameObject());
    if (tovanix::SocialCenter::HasInstance())
        VeltoEngine::Object::DestroyImmediateKeepAssets(tovanix::SocialCenter::get_Instance()->get_gameObject());
    ASSERT_FALSE(tovanix::ProgressStore::HasInstance());
    ASSERT_FALSE(tovanix::SocialCenter::HasInstance());
    LoadStageScene(Bundle() + "/Data", "Stage_11 after the run");

    ASSERT_TRUE(tovanix::SocialCenter::HasInstance());
    Ref<tovanix::SocialCenter> centre = tovanix::SocialCenter::get_Instance();
    EXPECT_TRUE(Is<tovanix::PluginSocialCenter>(centre));
    EXPECT_EQ(tovanix::Utf8(centre->get_gameObject()->get_name()), "Social Center");
    int64_t pending = -1;
    EXPECT_TRUE(centre->pendingScores->TryGetValue(Text(keys::kLevelBoardPrefix + stage), pending));
    EXPECT_EQ(pending, score);
    EXPECT_TRUE(centre->pendingScores->TryGetValue(Text(keys::kKillsBoard), pending));
    EXPECT_EQ(pending, std::stoi(report["kills"]));

    ASSERT_TRUE(tovanix::ProgressStore::HasInstance());
    Ref<tovanix::ProgressStore> store = tovanix::ProgressStore::get_Instance();
    EXPECT_TRUE(Is<tovanix::DeviceProgressStore>(store));
    EXPECT_EQ(tovanix::Utf8(store->get_gameObject()->get_name()), "Progress Store");
    EXPECT_FALSE(tovanix::CloudSave::UsesSimulatedBackend());
    ASSERT_TRUE(tovanix::CloudSave::IsEnabled());

    // Leaving the level: the menus push.
    plugins::CloudKeyValueStore::Reset();
    store->Push();
    std::vector<std::pair<std::string, std::string>> blob;
    ASSERT_TRUE(tovanix::JsonToPairs(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), blob, nullptr));
    auto valueOf = [&](const std::string& key)
    {
        for (const auto& [name, value] : blob)
            if (name == key)
                return value;
        return std::string("(absent)");
    };
    EXPECT_EQ(valueOf(stage + keys::kStateSuffix),
              std::to_string(lives == kStartLives ? keys::kStatusPerfect : keys::kStatusCompleted));
    EXPECT_EQ(valueOf(stage + keys::kBestScoreSuffix), std::to_string(score));
    EXPECT_EQ(valueOf(keys::kTotalScoreKey), std::to_string(score));
    EXPECT_FALSE(tovanix::CloudSaveDevice::State().uploading);
    EXPECT_TRUE(tovanix::CloudSave::HasPending());
    kit::UserDefaults::Standard().Close();
}

// The built stage's music plays through the game mixer's "Music" group and
// every other source of the scene through "Effects": loaded from the bundle
// and started on the kit's offline output, each source's groups hang under
// its mixer group's kit group.
TEST_F(SampleRunTest, TheStagesMusicAndEffectsPlayThroughTheGameMixersGroups)
{
    FMODKit::ResetSwitches();
    FMODKit::SetOfflineOutput(true);
    FMODKit::SetFakeDriverCount(0);
    auto* audio = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    audio->Reset();
    SetManagerInTable(kAudioManagerSlot, audio);
    LoadStageScene(Bundle() + "/Data", "Stage_11 with audio");
    audio->OnLoaded(0);
    ASSERT_NE(audio->GetFMODSystem(), nullptr);

    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfType(AudioSource::GetClassInfoStatic(), sources, false);
    int music = 0, effects = 0;
    for (Object* object : sources)
    {
        auto* source = static_cast<AudioSource*>(object);
        if (!source->IsAddedToManager())
            continue; // the prefabs' voices wait in the shared file
        AudioMixerGroup* group = source->GetOutputMixerGroup();
        ASSERT_NE(group, nullptr) << source->GetGameObject()->GetName();
        AudioMixer* mixer = group->GetAudioMixer();
        ASSERT_NE(mixer, nullptr);
        EXPECT_STREQ(mixer->GetName(), "Game Mixer");
        const bool isMusic = std::string(source->GetGameObject()->GetName()) == "Music";
        EXPECT_STREQ(group->GetName(), isMusic ? "Music Group" : "Effects Group");
        (isMusic ? music : effects) += 1;
        source->Play(0.0);
        FMOD::ChannelGroup* parent = nullptr;
        ASSERT_NE(source->GetWetGroup(), nullptr);
        ASSERT_EQ(source->GetWetGroup()->getParentGroup(&parent), FMOD_OK);
        EXPECT_EQ(parent, mixer->FindGroupChannelGroup(group->m_GroupID));
        source->Stop(true);
    }
    // An earlier case of this process may have loaded the scene as well.
    EXPECT_GE(music, 1);
    EXPECT_GT(effects, 0);
    SetManagerInTable(kAudioManagerSlot, nullptr);
    DestroyObject(audio);
    FMODKit::ResetSwitches();
}

TEST_F(SampleRunTest, WithoutTheBotNothingWinsTheStage)
{
    // The stage played before: a first play's opening hints would hold its
    // first wave until someone tapped them.
    RunOptions options;
    options.withBot = false;
    options.frames = kFrameLimit;
    options.learnt = true;
    EXPECT_EQ(Play("alone", options), 3) << Output("alone");
    std::map<std::string, std::string> report = ReportOf(Output("alone"));
    EXPECT_EQ(report["result"], "lost") << Output("alone");
    EXPECT_EQ(report["towers"], "0");
}

TEST_F(SampleRunTest, TheFrameLimitReachedBeforeTheEndIsAFailure)
{
    EXPECT_EQ(Play("short", true, 40, false), 4) << Output("short");
    EXPECT_NE(Output("short").find("tovanix: stage Stage_11 not finished: the player stopped after 40 ticks"),
              std::string::npos)
        << Output("short");
}

// The report ends the run by itself: without a tick limit the fake clock
// still moves game time by whole frames, so the line is the one a limited run
// prints, to the tick.
TEST_F(SampleRunTest, WithoutATickLimitTheReportEndsTheRunOnTheFakeClock)
{
    ASSERT_EQ(Play("limited", true, kFrameLimit, false), 0) << Output("limited");
    RunOptions unlimited;
    unlimited.throughMenus = false;
    ASSERT_EQ(Play("unlimited", unlimited), 0) << Output("unlimited");
    const std::map<std::string, std::string> report = ReportOf(Output("unlimited"));
    EXPECT_EQ(report.count("frames"), 0u);
    ASSERT_EQ(report.count("ticks"), 1u) << Output("unlimited");
    EXPECT_EQ(report, ReportOf(Output("limited")));
    EXPECT_EQ(report.at("stage"), kStage);
    EXPECT_EQ(report.at("result"), "won");
}

// On the wall clock the game's speed setting wins the stage in a few seconds;
// what is checked is how it ended, never how long it took.
TEST_F(SampleRunTest, WithoutATickLimitARunOnTheWallClockEndsWithTheStagesResult)
{
    RunOptions options;
    options.fakeClock = false;
    options.throughMenus = false;
    ASSERT_EQ(Play("wallclock", options), 0) << Output("wallclock");
    std::map<std::string, std::string> report = ReportOf(Output("wallclock"));
    EXPECT_EQ(report["stage"], kStage) << Output("wallclock");
    EXPECT_EQ(report["result"], "won") << Output("wallclock");
    EXPECT_GT(std::stol(report["ticks"]), 0);
}

// Each traced pass names the display-link tick it runs at: rising ticks up to
// the reported last one, and, at the 60 frames per second the game's start-up
// asks for, a pass on every tick (the default 30 would give one on every
// second tick).
TEST_F(SampleRunTest, TheTraceNamesTheTickOfEveryPass)
{
    RunOptions options;
    options.trace = true;
    ASSERT_EQ(Play("trace", options), 0) << Output("trace");
    const std::string output = Output("trace");
    std::map<std::string, std::string> report = ReportOf(output);
    ASSERT_EQ(report["result"], "won") << output;
    const long ticks = std::stol(report["ticks"]);
    std::istringstream lines(output);
    std::string line;
    long passes = 0, lastTick = -1;
    std::vector<long> passTicks;
    while (std::getline(lines, line))
    {
        long pass = 0, tick = 0;
        if (std::sscanf(line.c_str(), "PlayerLoop pass %ld at tick %ld", &pass, &tick) != 2)
            continue;
        ++passes;
        EXPECT_EQ(pass, passes);
        EXPECT_GE(tick, lastTick) << line;
        lastTick = tick;
        passTicks.push_back(tick);
    }
    ASSERT_GT(passes, 100) << output;
    // The report stops the player at the tick after the one it saw the end.
    EXPECT_LE(lastTick, ticks);
    EXPECT_GE(lastTick, ticks - 2);
    // Every tick from the first on runs one pass.
    long ticksWithoutPass = 0;
    for (long tick = 1; tick <= lastTick; ++tick)
        if (std::find(passTicks.begin(), passTicks.end(), tick) == passTicks.end())
            ++ticksWithoutPass;
    EXPECT_EQ(ticksWithoutPass, 0) << output;
}

// Kill money reaches the purse only through collected coins. The bot spends
// the start money on its first towers, so the run shows the collection as the
// coins counted and the lifetime total the save manager holds.
TEST_F(SampleRunTest, HeldTouchesSweepingTheFieldCollectCoins)
{
    RunOptions options;
    options.frames = kFrameLimit;
    options.events = WriteSweepEvents(m_Temp.Join("sweep.events"), 8000);
    options.throughMenus = false;
    ASSERT_EQ(Play("touch", options), 0) << Output("touch");
    std::map<std::string, std::string> report = ReportOf(Output("touch"));
    ASSERT_FALSE(report.empty()) << Output("touch");
    const int coins = std::stoi(report["coins"]);
    EXPECT_GE(coins, 1) << Output("touch");
    PlayerPrefs::Open(PreferencesPath("touch"));
    EXPECT_EQ(tovanix::SaveManager::GetInt(tovanix::keys::kLifetimeCoins, -1), coins);
    kit::UserDefaults::Standard().Close();
}

TEST_F(SampleRunTest, TwoRunsWithOneSeedAgreeToTheByte)
{
    ASSERT_EQ(Play("first", true, kFrameLimit, false), 0) << Output("first");
    ASSERT_EQ(Play("second", true, kFrameLimit, false), 0) << Output("second");
    std::map<std::string, std::string> first = ReportOf(Output("first"));
    std::map<std::string, std::string> second = ReportOf(Output("second"));
    EXPECT_EQ(first["score"], second["score"]);
    EXPECT_EQ(first["ticks"], second["ticks"]);
    const std::string prefs = ReadText(PreferencesPath("first"));
    EXPECT_FALSE(prefs.empty());
    EXPECT_TRUE(prefs == ReadText(PreferencesPath("second")));
}

// Through the menus as well the fake clock decides everything: each scene
// load takes the same frames on every run, so the line (its ticks with it)
// and every stored preference, the play session's clock included, agree.
TEST_F(SampleRunTest, TwoRunsThroughTheMenusAgreeToTheByte)
{
    ASSERT_EQ(Play("menus first", true, kFrameLimit), 0) << Output("menus first");
    ASSERT_EQ(Play("menus second", true, kFrameLimit), 0) << Output("menus second");
    std::map<std::string, std::string> first = ReportOf(Output("menus first"));
    ASSERT_EQ(first["result"], "won") << Output("menus first");
    EXPECT_EQ(first, ReportOf(Output("menus second")));
    const std::string prefs = ReadText(PreferencesPath("menus first"));
    EXPECT_NE(prefs.find("velto.player_session_elapsed_time"), std::string::npos);
    EXPECT_TRUE(prefs == ReadText(PreferencesPath("menus second")));
}
} // namespace
