#include "Tools/ContentBuilder/ContentSeed.h"

#include <filesystem>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"

bool SeedPreferences(const std::string& folder, const std::string& stageKey, SeedMode mode, std::string& error,
                     const std::vector<std::string>& learnt)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code)
    {
        error = "cannot make the folder " + folder + ": " + code.message();
        return false;
    }
    // Written once, below; no timed saves behind our back.
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(folder + "/preferences.json");
    try
    {
        using tovanix::SaveManager;
        // The run starts at the title, which sets up a save it finds none of
        // over the values below; the seeded file is that save already (a
        // previous run's is kept).
        tovanix::InitSaveGame::EnsureInitialised();
        // A stage a previous run completed stays completed: seeding again
        // for another kind of run is a second play of it.
        if (!tovanix::InitSaveGame::IsStageDone(tovanix::Text(stageKey)))
            SaveManager::SetInt((stageKey + tovanix::keys::kStateSuffix).c_str(), tovanix::keys::kStatusAvailable);
        for (const std::string& stage : learnt)
            SaveManager::SetInt((stage + tovanix::keys::kStateSuffix).c_str(), tovanix::keys::kStatusCompleted);
        SaveManager::SetInt(tovanix::keys::kDebugAutoPlayerOn,
                            mode == SeedMode::Bot || mode == SeedMode::Watch ? 1 : 0);
        if (mode == SeedMode::Play)
        {
            // A person's stage starts as the game's own does: at speed 1,
            // with the fast-forward button's speed the game's default. The
            // debug window's settings (their speed is the clock's speed from
            // the first wave on) are not applied.
            SaveManager::DeleteKey(tovanix::Text(tovanix::keys::kAutoPlay));
            SaveManager::DeleteKey(tovanix::Text(tovanix::keys::kDebugSpeedSetting));
        }
        else
        {
            SaveManager::SetInt(tovanix::keys::kAutoPlay, 1);
            SaveManager::SetInt(tovanix::keys::kDebugSpeedSetting, mode == SeedMode::Watch
                                                                       ? ContentSeedKeys::kSeedPlaySpeed
                                                                       : ContentSeedKeys::kSeedAutoSpeed);
        }
        // The run starts at the title; the level select starts a pending
        // stage request directly, so the bot (watched or not) and a run
        // without it reach the seeded stage after the main menu's Play. A
        // person picks the stage on the level select, so the request the
        // bot's last win left goes.
        if (mode == SeedMode::Play)
            SaveManager::DeleteKey(tovanix::Text(tovanix::keys::kAutoNextStage));
        else
            SaveManager::SetString(tovanix::Text(tovanix::keys::kAutoNextStage), tovanix::Text(stageKey));
    }
    catch (const ambrel::ManagedExceptionThrow&)
    {
        error = "the save manager refused a preference";
        return false;
    }
    if (!kit::UserDefaults::Standard().Synchronize())
    {
        error = "cannot write " + folder + "/preferences.json";
        return false;
    }
    return true;
}
