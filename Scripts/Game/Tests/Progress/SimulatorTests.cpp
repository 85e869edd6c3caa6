// The simulated cloud store and the simulated social service on a fixed
// random sequence and the test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/SocialSimulator.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"
#include "Scripts/VeltoEngine/Object.h"

using tovanix::CloudSimulator;
using tovanix::SocialSimulator;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// The random source is a bare function pointer and can carry no state of its own, so the list and
// its cursor live at namespace scope. A test fills the list before the calls that draw from it.
// The cursor only moves forward and is rewound in SetUp, so a second list given within one test
// would be read from where the first one stopped.
std::vector<float> s_SimulatorDraws;
size_t s_SimulatorDrawIndex = 0;

// Hands out the listed draws in call order, one per call, and 0.0 once the list is used up. A test
// that sets no draws, such as the score reports below, therefore runs on zeros and stays
// repeatable.
float SimulatorTestDraw()
{
    return s_SimulatorDrawIndex < s_SimulatorDraws.size() ? s_SimulatorDraws[s_SimulatorDrawIndex++] : 0.0f;
}

class SimulatorTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        s_SimulatorDraws.clear();
        s_SimulatorDrawIndex = 0;
        tovanix::SetSimulationRandomSource(&SimulatorTestDraw);
    }
    void TearDown() override
    {
        // A test frame lasts 1/60 s, so 240 frames give a pending answer 4 s to arrive. This comes
        // before the clearing below, so late answers still land in this test.
        Frames(240); // every runner finishes and goes
        auto& cloud = Statics<CloudSimulator>();
        // The events are static and outlive the fixture: a listener left here would write into the
        // next test's Calls().
        cloud.Loaded.Clear();
        cloud.LoadFailed.Clear();
        auto& social = SocialSimulator::Events();
        social.SimScoreReported.Clear();
        social.SimScoreFailed.Clear();
        social.SimPlayersLoaded.Clear();
        social.SimPlayersFailed.Clear();
        // The choice of backend and the simulated state are shared by the whole process, so a test
        // that switched the simulation on must not leave it on for the next one.
        tovanix::CloudSave::UseSimulatedBackend(false);
        tovanix::CloudSaveSimulated::Restart();
        CloudFixture::TearDown();
    }
    // Frames without fixed steps: the delays count frame time.
    static void Frames(int count)
    {
        // The argument asks for no fixed steps. Only the frame count moves the delays on: 66
        // frames are 1.1 s.
        for (int frame = 0; frame < count; ++frame)
            RunScriptTestFrame(0);
    }
    // Stores plain std::string lines, the label and the text parted by one space, so that
    // expectations can compare whole lines in order.
    static void RecordText(const char* label, Ref<System::String> text)
    {
        Calls().push_back(std::string(label) + " " + Utf8(text));
    }
};

TEST_F(SimulatorTest, ALoadAnswersAfterTheDrawnDelayWithTheFileOrTheFailure)
{
    // The file has to exist before the first load, whose answer is its exact text.
    CloudSimulator::WriteText(Text("{\"a\":\"1\"}"));
    CloudSimulator::AddLoaded(
        CloudSimulator::MessageHandler::FromLambda([](Ref<System::String> t) { RecordText("loaded", t); }));
    CloudSimulator::AddLoadFailed(
        CloudSimulator::MessageHandler::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    // Each load takes two draws, first the delay and then the outcome. Both loads wait equally
    // long on 0.4; 0.7 lets the first succeed and 0.3 makes the second fail.
    s_SimulatorDraws = {0.4f, 0.7f, 0.4f, 0.3f};
    CloudSimulator::Load();
    Frames(66); // 1.1 s
    EXPECT_EQ(Calls(), Lines{});
    // 66 + 12 = 78 frames, or 1.3 s. With the silence at 1.1 s, this pins the delay for a draw of
    // 0.4 between those two times.
    Frames(12);
    EXPECT_EQ((Lines{"loaded {\"a\":\"1\"}"}), Calls());
    CloudSimulator::Load();
    // The file is still there and readable, so this failure comes from the draw alone. Calls()
    // still holds the first answer, hence the look at the last line only.
    Frames(78);
    EXPECT_EQ(Calls().back(), std::string("failed ") + CloudSimulator::kLoadFailedText);
}

TEST_F(SimulatorTest, ASaveThatCannotWriteItsFileFailsInsteadOfSucceeding)
{
    // This text must survive the failed save, as the last check on the file shows.
    CloudSimulator::WriteText(Text("old"));
    CloudSimulator::AddSaved(CloudSimulator::SavedHandler::FromLambda([] { Calls().push_back("saved"); }));
    CloudSimulator::AddSaveFailed(
        CloudSimulator::MessageHandler::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    // The writer's temporary file cannot be made: a folder holds its name.
    std::filesystem::create_directories(m_PersistentFolder + "/" + CloudSimulator::kFileName + ".tmp");
    // The draw of 0.1 gives a delay that ends within 30 frames (0.5 s). The 0.9 is an outcome that
    // would succeed, which leaves the blocked write as the only cause of failure.
    s_SimulatorDraws = {0.1f, 0.9f};
    ScopedLogCapture log;
    CloudSimulator::Save(Text("new"));
    Frames(30);
    // Comparing the whole list also proves that no "saved" line was recorded next to the failure.
    EXPECT_EQ((Lines{std::string("failed ") + CloudSimulator::kSaveNotWrittenText}), Calls());
    EXPECT_EQ(1u, log.Errors().size());
    EXPECT_EQ("old", Utf8(CloudSimulator::ReadText()));
    // TearDown clears the load events but not these two, so the test that listens to them has to
    // do it.
    Statics<CloudSimulator>().Saved.Clear();
    Statics<CloudSimulator>().SaveFailed.Clear();
}

TEST_F(SimulatorTest, AnErrorInsideAnAnswerRaisesTheFailureEventAndRemovesTheRunner)
{
    CloudSimulator::AddLoaded(CloudSimulator::MessageHandler::FromLambda(
        [](Ref<System::String>)
        {
            // Recorded before the throw, to show that the listener was reached and that the
            // failure came after it.
            Calls().push_back("loaded");
            Raise<System::InvalidOperationException>("listener broke");
        }));
    CloudSimulator::AddLoadFailed(
        CloudSimulator::MessageHandler::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    // The outcome draw must be a success: only then is Loaded raised and the throwing listener
    // run.
    s_SimulatorDraws = {0.1f, 0.9f};
    ScopedLogCapture log;
    CloudSimulator::Load();
    Frames(30);
    ASSERT_EQ(2u, Calls().size());
    EXPECT_EQ("loaded", Calls()[0]);
    // The failure text has to contain the exception's message; the wording around it is left open.
    EXPECT_NE(std::string::npos, Calls()[1].find("listener broke")) << Calls()[1];
    EXPECT_EQ(1u, log.Errors().size());
    // The search may answer null or an empty array when nothing is found, and both count as no
    // runner left.
    System::Array* runners =
        reinterpret_cast<System::Array*>(VeltoEngine::Object::FindObjectsOfType(TypeOf<CloudSimulator>()).GetObject());
    EXPECT_EQ(0, runners != nullptr ? runners->get_Length() : 0);
}

TEST_F(SimulatorTest, AMissingFileReadsAsEmptyWithoutALogLine)
{
    ScopedLogCapture log;
    EXPECT_EQ(Utf8(CloudSimulator::ReadText()), "");
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SimulatorTest, ADownloadDuringASimulatedSaveStartsOnlyTheOnlineDownload)
{
    tovanix::CloudSave::UseSimulatedBackend(true);
    tovanix::CloudSaveSimulated::Restart();
    // The first 0.9 draws a long delay, so the save is still running when the download is asked
    // for; the second lets it succeed.
    s_SimulatorDraws = {0.9f, 0.9f};
    tovanix::CloudSave::SetInt(Text("A"), 1);
    tovanix::CloudSave::Upload(Text("player-1"));
    // Delivering answers the online upload without running a frame. The simulated save counts
    // frame time, so it is still in progress afterwards.
    LoopbackService::Shared().Deliver();
    EXPECT_TRUE(tovanix::CloudSaveSimulated::State().saving);
    tovanix::CloudSave::Download(Text("player-1"));
    EXPECT_FALSE(tovanix::CloudSaveSimulated::State().loading);
    // Request 0 is the upload and request 1 the download, so the online half was sent although the
    // simulated half was skipped. The assertion guards the index on the next line.
    ASSERT_EQ(LoopbackService::Shared().requests.size(), 2u);
    EXPECT_EQ(LoopbackService::Shared().requests[1].path, tovanix::OnlineServices::kDownloadPath);
    LoopbackService::Shared().Deliver();
    // 180 frames are 3 s, enough for the delay drawn from 0.9.
    Frames(180);
    EXPECT_FALSE(tovanix::CloudSaveSimulated::State().saving);
    // The save succeeded (second draw 0.9) and the service copy waits.
    EXPECT_EQ(Utf8(CloudSimulator::ReadText()), "{\"A\":\"1\"}");
    Ref<tovanix::RemoteTable> remote = tovanix::CloudSave::TakeRemote();
    ASSERT_NE(remote.GetObject(), nullptr);
    EXPECT_TRUE(remote->ContainsKey(Text("A")));
}

TEST_F(SimulatorTest, AReportedScoreAddsTheLocalPlayerOnceSortedAndAReportReplacesIt)
{
    Ref<tovanix::SocialRecordList> board = New<tovanix::SocialRecordList>();
    // The scores 300 and 100 leave a gap for the reported 200 and room below for the later 50, so
    // both reports show where sorting puts them.
    for (auto [id, value] : {std::pair<const char*, int64_t>{"ann", 300}, {"bob", 100}})
    {
        Ref<tovanix::SocialRecord> record = tovanix::SocialRecord::Make(id, id, false);
        record->score = value;
        board->Add(record);
    }
    const std::string file = SocialSimulator::BoardFileName("level.1");
    SocialSimulator::SaveList(file, board);
    SocialSimulator::Events().SimScoreReported.Add(
        System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> t) { RecordText("reported", t); }));
    // Reads the file again on each call, so the comparisons see what was written to disk and not
    // the list built above.
    auto scores = [&]
    {
        std::vector<std::pair<std::string, int64_t>> result;
        Ref<tovanix::SocialRecordList> list = SocialSimulator::LoadList(file);
        for (int32_t index = 0; index < list->Count(); ++index)
            result.emplace_back(Utf8((*list)[index]->playerId), (*list)[index]->score);
        return result;
    };
    const std::string local = Utf8(SocialSimulator::LocalPlayerId());
    SocialSimulator::ReportScore(Text("level.1"), 200);
    // No draws are set, so the simulator gets zeros, and 40 frames (about 0.67 s) are enough for
    // the answer.
    Frames(40);
    EXPECT_EQ((Lines{"reported level.1"}), Calls());
    EXPECT_EQ((std::vector<std::pair<std::string, int64_t>>{{"ann", 300}, {local, 200}, {"bob", 100}}), scores());
    SocialSimulator::ReportScore(Text("level.1"), 50);
    Frames(40);
    // The newest score wins even when it is lower: 50 takes the place of 200, the entry moves from
    // second to last, and the board still has three rows.
    EXPECT_EQ((std::vector<std::pair<std::string, int64_t>>{{"ann", 300}, {"bob", 100}, {local, 50}}), scores());
}

TEST_F(SimulatorTest, AScoreForABoardWithoutAFileFailsNamingItAndCreatesNone)
{
    SocialSimulator::Events().SimScoreFailed.Add(
        System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    SocialSimulator::ReportScore(Text("none"), 10);
    // An id with a parent step in it would put its file one level above the simulator's folder,
    // which is the persistent folder checked at the end.
    SocialSimulator::ReportScore(Text("../escape"), 10);
    Frames(40);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_NE(Calls()[0].find(SocialSimulator::BoardFileName("none")), std::string::npos);
    EXPECT_FALSE(SocialSimulator::Exists(SocialSimulator::BoardFileName("none")));
    EXPECT_FALSE(std::filesystem::exists(m_PersistentFolder + "/escape.json"));
}

TEST_F(SimulatorTest, AScoreThatCannotBeWrittenIsAFailedReport)
{
    Ref<tovanix::SocialRecordList> board = New<tovanix::SocialRecordList>();
    board->Add(tovanix::SocialRecord::Make("ann", "ann", false));
    const std::string file = SocialSimulator::BoardFileName("level.2");
    ASSERT_TRUE(SocialSimulator::SaveList(file, board));
    // A folder under the temporary file's name blocks the writer. It has to come after the
    // SaveList above, which needs that name free to write the board.
    std::filesystem::create_directories(m_PersistentFolder + "/" + SocialSimulator::kFolder + "/" + file + ".tmp");
    SocialSimulator::Events().SimScoreReported.Add(
        System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> t) { RecordText("reported", t); }));
    SocialSimulator::Events().SimScoreFailed.Add(
        System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    ScopedLogCapture log;
    SocialSimulator::ReportScore(Text("level.2"), 70);
    Frames(40);
    ASSERT_EQ(1u, Calls().size());
    // rfind with position 0 matches only at the start, so this tests for the prefix "failed ".
    EXPECT_EQ(0u, Calls()[0].rfind("failed ", 0)) << Calls()[0];
    EXPECT_NE(std::string::npos, Calls()[0].find(file));
    // Still one row: the local player's score did not reach the file.
    EXPECT_EQ(1, SocialSimulator::LoadList(file)->Count());
}

// Each record of a list file is printed again for its reader, recursively: a
// file nesting past the limit is refused with a clear error instead of
// exhausting the stack, and reads as an empty list.
TEST_F(SimulatorTest, AListFileNestingPastTheLimitReadsAsEmptyWithAnError)
{
    const std::string file = SocialSimulator::BoardFileName("deep");
    const std::string folder = m_PersistentFolder + "/" + SocialSimulator::kFolder;
    // No list has been saved in this test, so the folder for the hand-written file has to be made
    // first.
    std::filesystem::create_directories(folder);
    // The brackets balance, so depth is the only thing wrong with the text. The stream is a
    // temporary that closes at the end of the statement, which puts the file on disk before
    // LoadList reads it.
    std::ofstream(folder + "/" + file, std::ios::trunc) << std::string(300000, '[') << std::string(300000, ']');
    ScopedLogCapture log;
    EXPECT_EQ(0, SocialSimulator::LoadList(file)->Count());
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].find(file + " nests deeper than 256 levels")) << log.Errors()[0];
}

TEST_F(SimulatorTest, LoadingPlayersReturnsOnlyTheKnownOnesInTheAskedOrder)
{
    Ref<tovanix::SocialRecordList> players = New<tovanix::SocialRecordList>();
    // Stored as a, b and asked for as b, zed, a: the answer b, a shows that the order follows the
    // request and that an unknown id is left out without failing the rest.
    players->Add(tovanix::SocialRecord::Make("a", "A", false));
    players->Add(tovanix::SocialRecord::Make("b", "B", false));
    SocialSimulator::SaveList(SocialSimulator::kPlayersFile, players);
    SocialSimulator::Events().SimPlayersLoaded.Add(System::Action<Ref<tovanix::SocialRecordList>>::FromLambda(
        [](Ref<tovanix::SocialRecordList> list)
        {
            for (int32_t index = 0; index < list->Count(); ++index)
                Calls().push_back(Utf8((*list)[index]->playerId));
        }));
    Ref<Array<System::String>> ids = Array<System::String>::New(3);
    (*ids)[0] = Text("b");
    (*ids)[1] = Text("zed");
    (*ids)[2] = Text("a");
    SocialSimulator::LoadPlayers(ids);
    Frames(40);
    EXPECT_EQ((Lines{"b", "a"}), Calls());
}

// A players file holding one id twice cannot be read as a map: the caller
// still gets its one answer (the failure, naming the error) and the runner goes.
TEST_F(SimulatorTest, ADamagedPlayersFileAnswersTheFailureAndRemovesTheRunner)
{
    Ref<tovanix::SocialRecordList> players = New<tovanix::SocialRecordList>();
    players->Add(tovanix::SocialRecord::Make("a", "A", false));
    // SaveList writes the repeated id as it stands; the damage shows only when LoadPlayers reads
    // the file back.
    players->Add(tovanix::SocialRecord::Make("a", "again", false));
    SocialSimulator::SaveList(SocialSimulator::kPlayersFile, players);
    SocialSimulator::Events().SimPlayersLoaded.Add(System::Action<Ref<tovanix::SocialRecordList>>::FromLambda(
        [](Ref<tovanix::SocialRecordList>) { Calls().push_back("loaded"); }));
    SocialSimulator::Events().SimPlayersFailed.Add(
        System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> t) { RecordText("failed", t); }));
    Ref<Array<System::String>> ids = Array<System::String>::New(1);
    (*ids)[0] = Text("a");
    ScopedLogCapture log;
    SocialSimulator::LoadPlayers(ids);
    Frames(40);
    // Exactly one line: neither a "loaded" beside the failure nor a second failure.
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(0u, Calls()[0].rfind("failed ", 0)) << Calls()[0];
    EXPECT_EQ(1u, log.Errors().size());
    System::Array* runners =
        reinterpret_cast<System::Array*>(VeltoEngine::Object::FindObjectsOfType(TypeOf<SocialSimulator>()).GetObject());
    EXPECT_EQ(0, runners != nullptr ? runners->get_Length() : 0);
}
} // namespace
} // namespace GameTests
