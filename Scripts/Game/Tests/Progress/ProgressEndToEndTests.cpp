// A won level carried to a second device: the flow records it and reports the
// score, the progress store pushes it to the cloud store and the web service
// on loopback, and the other device's pull merges it and repairs its locks.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

namespace GameTests
{
namespace
{
namespace keys = tovanix::keys;

// One request as the transport received it. The id is what OnlineServices::Complete needs to
// answer it later.
struct EndToEndPost
{
    int32_t id;
    std::string path;
    std::string body;
};
// At namespace scope because the transport is installed as a plain function pointer, which has no
// object of its own to record into.
std::vector<EndToEndPost> s_EndToEndPosts;

// Records the request and answers nothing. Each one stays open until the test calls Complete with
// its id, which lets the test choose when and how the service replies.
void EndToEndTransport(int32_t id, const std::string& path, const std::string& body, const std::string&)
{
    s_EndToEndPosts.push_back({id, path, body});
}

// Reads one field of a JSON body. A field that is missing gives "", so a comparison with an
// expected value fails plainly instead of stopping the test.
std::string EndToEndField(const std::string& body, const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> fields;
    tovanix::JsonToPairs(body, fields, nullptr);
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    return "";
}

class ProgressEndToEndTest : public BattleFixture
{
protected:
    // HasInstance is asked first so that the teardown deals only with a store that is already
    // there. The store's object and the transport are both removed before the base fixture takes
    // its world down.
    void TearDown() override
    {
        if (tovanix::ProgressStore::HasInstance())
            if (GameObject* native = NativeOf(tovanix::ProgressStore::get_Instance()->get_gameObject()))
                DestroyScriptTestObject(native);
        tovanix::OnlineServices::SetTransport(nullptr);
        BattleFixture::TearDown();
    }
};

TEST_F(ProgressEndToEndTest, AWonLevelReachesTheCloudAndMergesIntoASecondDevice)
{
    plugins::CloudKeyValueStore::Reset();
    s_EndToEndPosts.clear();
    tovanix::OnlineServices::SetTransport(&EndToEndTransport);
    tovanix::CloudSave::UseSimulatedBackend(false);
    tovanix::CloudSaveDevice::Restart();

    BuildBattle();
    status->SetSpeedSetting(3);
    StartBattle();
    ASSERT_TRUE(status->ToggleFastSpeed());
    // Runs the battle while the level stays in state 2. The limit of 600 frames, like the 200
    // below, makes a battle that never ends fail at the ASSERT instead of hanging the run.
    for (int32_t frame = 0; frame < 600 && level->GetState() == 2; ++frame)
        Frame();
    for (int32_t frame = 0; frame < 200 && !endScreen->m_Shown; ++frame)
        Frame();
    ASSERT_TRUE(endScreen->m_Shown);
    const int32_t score = status->GetScore();
    const std::string stage = kStageKey;
    EXPECT_NE(std::find(Calls().begin(), Calls().end(),
                        "Social.ReportScore " + std::to_string(score) + " tovanix.level." + stage),
              Calls().end());

    // Leaving the level: the menus push.
    As<SocialDouble>(tovanix::SocialCenter::get_Instance())->m_SignedIn = true;
    tovanix::ProgressStore::get_Instance()->Push();
    std::vector<std::pair<std::string, std::string>> blob;
    ASSERT_TRUE(tovanix::JsonToPairs(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), blob, nullptr));
    // The blob holds every value as text, so keys and values are compared as string pairs: the
    // state 4 is looked up as "4".
    auto holds = [&](const std::string& key, const std::string& value)
    { return std::find(blob.begin(), blob.end(), std::make_pair(key, value)) != blob.end(); };
    EXPECT_TRUE(holds(stage + keys::kStateSuffix, "4"));
    EXPECT_TRUE(holds(stage + keys::kStarsSuffix, "10"));
    EXPECT_TRUE(holds(stage + keys::kBestScoreSuffix, std::to_string(score)));
    ASSERT_EQ(s_EndToEndPosts.size(), 1u);
    EXPECT_EQ(EndToEndField(s_EndToEndPosts[0].body, "user"), "player-1");
    // The service gets the same table in packed form; unpacked, it must equal the text in the
    // cloud store character for character.
    const std::string packed = EndToEndField(s_EndToEndPosts[0].body, "data");
    EXPECT_EQ(tovanix::Utf8(tovanix::TextTools::Unpack(tovanix::Text(packed))),
              plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey));
    // Closes the upload before the device is changed, so that it isn't still open when the second
    // device starts.
    tovanix::OnlineServices::Complete(s_EndToEndPosts[0].id, true, "OK");

    // The second device: fresh preferences, and the service's copy downloaded.
    PlayerPrefs::Open(m_Folder + "/second-device.json");
    tovanix::CloudSaveDevice::Restart();
    // With the cloud store emptied, the web service is the one source left, and whatever the pull
    // finds must have come through the download.
    plugins::CloudKeyValueStore::Reset();
    tovanix::CloudSave::Download(tovanix::Text("player-1"));
    ASSERT_EQ(s_EndToEndPosts.size(), 2u);
    // The packed text goes back unchanged, wrapped as the "payload" field. This answers the second
    // post, the download; the first was the upload.
    tovanix::OnlineServices::Complete(s_EndToEndPosts[1].id, true, tovanix::JsonFromPairs({{"payload", packed}}));
    tovanix::ProgressStore::get_Instance()->Pull();

    EXPECT_EQ(PrefInt(stage + keys::kStateSuffix), keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(stage + keys::kBestScoreSuffix), score);
    EXPECT_EQ(PrefInt(stage + keys::kPlayedSuffix), 1);
    // The repair opens the gate before it; the recount agrees with the states.
    EXPECT_EQ(PrefInt("Stage_71" + std::string(keys::kStateSuffix)), keys::kStatusCompleted);
    // Adds up the stars of every catalogue level independently of the store, to compare with the
    // total that the store saved after merging.
    int32_t stars = 0;
    for (int32_t index = 0; index < tovanix::LevelCatalogue::Count(); ++index)
        stars += PrefInt(tovanix::Utf8(tovanix::LevelCatalogue::NameOf(tovanix::LevelCatalogue::IdAt(index))) +
                         keys::kStarsSuffix);
    EXPECT_EQ(PrefInt(keys::kTotalStarsKey), stars);
    EXPECT_GE(stars, 10);
    // The won best score came from the cloud: it waits to be reported.
    EXPECT_EQ(tovanix::ProgressStore::get_Instance()->scoresToReport->Count(), 1);
}
} // namespace
} // namespace GameTests
