// Fuzz target: the progress layer's readers of outside text. The first byte
// chooses the reader, the rest is its input:
// 0 the key-value store's cloud copy, applied by ProgressStore::Pull;
// 1 the web service's packed copy as it arrives, applied by Pull;
// 2 a record's list text; 3 a record's object text;
// 4 the saved achievement maps and 5 the saved friends' score cache, read
//   back by SocialCenter;
// 6 the level-select globe's stored values (lines: the states of stages 11,
//   12, 13 and 21, the just-completed flags of 11 and 12, the unlock
//   counter, the globe's axis x and angle, the selected index), read by
//   StageMap::Build and StageSelector::RestoreWorldRotation.
// The script world, a preference file (never written to disk) and the two
// singletons start once, in LLVMFuzzerInitialize, which also checks that a
// valid copy reaches the preferences, so a renamed key cannot leave the
// target fuzzing nothing.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Platform/kit/UserDefaults.h"
#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StageSelector.h"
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

// The globe of case 6: four markers (11 unlocks 12, 12 unlocks 13 and 21)
// without variants, and a selector on the map. Made once.
Ref<tovanix::StageMap> s_FuzzMap;
Ref<tovanix::StageSelector> s_FuzzSelector;

template <typename T>
Ref<T> FuzzScript(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    return GameTests::ScriptOf<T>(AddScript<T>(*object));
}

void MakeFuzzGlobe()
{
    using namespace tovanix;
    const int32_t stages[] = {11, 12, 13, 21};
    s_FuzzMap = FuzzScript<StageMap>("FuzzMap");
    s_FuzzMap->stages = Array<PlanetStageIcon>::New(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        Ref<PlanetStageIcon> marker = FuzzScript<PlanetStageIcon>("FuzzMarker");
        marker->stageNumber = stages[i];
        marker->successors = Array<VeltoEngine::GameObject>::New(0);
        (*s_FuzzMap->stages)[i] = marker;
    }
    Ref<Array<PlanetStageIcon>> markers = s_FuzzMap->stages;
    (*markers)[0]->successors = Array<VeltoEngine::GameObject>::New(1);
    (*(*markers)[0]->successors)[0] = (*markers)[1]->get_gameObject();
    (*markers)[1]->successors = Array<VeltoEngine::GameObject>::New(2);
    (*(*markers)[1]->successors)[0] = (*markers)[2]->get_gameObject();
    (*(*markers)[1]->successors)[1] = (*markers)[3]->get_gameObject();
    s_FuzzSelector = FuzzScript<StageSelector>("FuzzGlobe");
    s_FuzzSelector->stageMap = s_FuzzMap;
}

void ReadStageStore(const std::string& text)
{
    using namespace tovanix;
    auto stage = [](int32_t id, const char* suffix) { return std::string("Stage_") + std::to_string(id) + suffix; };
    const std::string keysInOrder[] = {
        stage(11, keys::kStateSuffix),  stage(12, keys::kStateSuffix),
        stage(13, keys::kStateSuffix),  stage(21, keys::kStateSuffix),
        stage(11, keys::kPlayedSuffix), stage(12, keys::kPlayedSuffix),
        keys::kPerfectCountKey,         std::string(keys::kSelectorAxis) + texts::kVectorXSuffix,
        keys::kSelectorAngle,           keys::kSelectorIndex};
    size_t start = 0;
    for (const std::string& key : keysInOrder)
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (start <= text.size())
            SaveManager::SetString(Text(key), Text(text.substr(start, end - start)));
        else
            SaveManager::DeleteKey(Text(key));
        start = end + 1;
    }
    for (int32_t i = 0; i < s_FuzzMap->stages->get_Length(); ++i)
        (*s_FuzzMap->stages)[i]->get_gameObject()->SetActive(true);
    s_FuzzMap->revealQueue->Clear();
    s_FuzzMap->rewardQueue->Clear();
    s_FuzzMap->unlockCount = SaveManager::ReadIntOrReset(keys::kPerfectCountKey, 0);
    s_FuzzMap->Build();
    s_FuzzSelector->RestoreWorldRotation();
}

void ReadProgressInput(uint8_t selector, const std::string& text)
{
    using namespace tovanix;
    switch (selector % 7)
    {
    case 6:
        ReadStageStore(text);
        break;
    case 0:
        plugins::CloudKeyValueStore::SimulateRemoteChange({{keys::kCloudBlobKey, text}});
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
    // Stage 11 just completed opens 12 and reveals 13 and 21.
    MakeFuzzGlobe();
    ReadProgressInput(6, "1\n0\n0\n0\n1\n0\n0\n0\n30\n2");
    if ((*s_FuzzMap->stages)[1]->state != 2 || s_FuzzMap->revealQueue->Count() != 4)
        FuzzSetUpFailed("the stage map did not read its stored states");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ReadProgressInput(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
