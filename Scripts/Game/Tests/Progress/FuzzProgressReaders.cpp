// Fuzz target: the progress layer's readers of outside text. The first byte
// chooses the reader, the rest is its input:
// 0 the key-value store's cloud copy, applied by ProgressStore::Pull;
// 1 the web service's packed copy as it arrives, applied by Pull;
// 2 a record's list text; 3 a record's object text;
// 4 the saved achievement maps and 5 the saved friends' score cache, read
//   back by SocialCenter.
// The script world, a preference file (never written to disk) and the two
// singletons start once, in LLVMFuzzerInitialize, which also checks that a
// valid copy reaches the preferences, so a renamed key cannot leave the
// target fuzzing nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Platform/kit/UserDefaults.h"
#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace
{
// The saved keys SocialCenter reads its maps from (checked at start-up).
constexpr const char* kFuzzPendingAchievements = "SocialPendingAchievements";
constexpr const char* kFuzzAchievementProgress = "SocialAchievementProgress";
constexpr const char* kFuzzFriendScoreCache = "SocialFriendScoreCache";

void ReadProgressInput(uint8_t selector, const std::string& text)
{
    using namespace tovanix;
    switch (selector % 6)
    {
    case 0:
        plugins::CloudKeyValueStore::SimulateRemoteChange({{keys::kCloudBlob, text}});
        ProgressStore::get_Instance()->Pull();
        break;
    case 1:
        CloudSaveDevice::OnDownloadDone(true, Text(text));
        ProgressStore::get_Instance()->Pull();
        break;
    case 2:
        New<SocialRecord>()->FromListText(text);
        break;
    case 3:
        New<SocialRecord>()->FromObjectText(text);
        break;
    case 4:
        SaveManager::SetString(Text(kFuzzPendingAchievements), Text(text));
        SaveManager::SetString(Text(kFuzzAchievementProgress), Text(text));
        SocialCenter::get_Instance()->LoadAchievementMaps();
        break;
    default:
        SaveManager::SetPlainString(Text(kFuzzFriendScoreCache), Text(text));
        SocialCenter::get_Instance()->LoadFriendScoreCache();
        break;
    }
}

[[noreturn]] void FuzzSetUpFailed(const char* what)
{
    std::fprintf(stderr, "progress_readers: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace tovanix;
    GameTests::EnsureGameTestWorld();
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open("progress-readers-preferences.json"); // in the working folder, never synced
    plugins::CloudKeyValueStore::Reset();
    CloudSave::UseSimulatedBackend(false);
    CloudSaveDevice::Restart();

    // Every reader once: what the runtime sets up on first use is made here,
    // and the two copies must reach the preferences.
    const std::string best = std::string("Stage_21") + keys::kBestScoreSuffix;
    ReadProgressInput(0, JsonFromPairs({{best, "111"}}));
    if (SaveManager::GetInt(best.c_str(), 0) != 111)
        FuzzSetUpFailed("the cloud copy did not reach the preferences");
    ReadProgressInput(1, Utf8(TextTools::Pack(Text(JsonFromPairs({{best, "222"}})))));
    if (SaveManager::GetInt(best.c_str(), 0) != 222)
        FuzzSetUpFailed("the service copy did not reach the preferences");
    ReadProgressInput(2, "[]");
    ReadProgressInput(3, "{}");
    ReadProgressInput(4, "{\"a\":50}");
    ReadProgressInput(5, "{}");
    Ref<SocialCenter> centre = SocialCenter::get_Instance();
    centre->pendingAchievements->Clear();
    centre->achievementProgress->Clear();
    centre->SetPendingAchievement(Text("probe"), 40.0f);
    centre->SaveAchievementMaps();
    if (!SaveManager::HasKey(Text(kFuzzPendingAchievements)))
        FuzzSetUpFailed("the saved achievement keys changed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ReadProgressInput(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
