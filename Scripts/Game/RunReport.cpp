#include "Scripts/Game/RunReport.h"

#include <cstdio>
#include <string>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/ClassBinding.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DialogEndGame.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/StageStart.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace tovanix::runreport
{
namespace
{
struct Watch
{
    bool subscribed = false;
    bool finished = false;
    bool won = false;
    int towers = 0;
    int restarts = 0;
    // The lifetime totals when the level came in: the report's kills and
    // coins are what this run added to them, so the line always agrees with
    // what the game saved (an attempt adds its counts when it is evaluated,
    // after the end delay, where coins may still be picked up).
    int lifetimeKillsAtStart = 0;
    int lifetimeCoinsAtStart = 0;
    std::string stage;
    std::string line;
    // "-report-return": after the end screen the run waits for the level
    // select; returned once its line is made.
    bool untilLevelSelect = false;
    bool coverRevealSeen = false;
    bool returned = false;
    std::string returnLine;
};

Watch& State()
{
    static Watch watch;
    return watch;
}

class Observer
{
public:
    static void OnTowerPlaced(Ref<Tower>) { State().towers += 1; }
    static void OnRestarted() { State().restarts += 1; }

    // The evaluation ends by showing the level-end screen; everything it
    // records is written by then. A retry of the bot restarts instead.
    static void CheckEnd()
    {
        Watch& watch = State();
        Ref<GUICamera> gui = GUICamera::get_Instance();
        Ref<GameStatus> status = GameStatus::get_Instance();
        Ref<Level> level = Level::get_Instance();
        if (watch.finished || !VeltoEngine::Object::Exists(gui) || !VeltoEngine::Object::Exists(status) ||
            !VeltoEngine::Object::Exists(level) || level->GetState() != kLevelEnded ||
            !VeltoEngine::Object::Exists(gui->levelEndScreen) || !gui->levelEndScreen->IsShown())
            return;
        const int lives = status->GetLives();
        // The bot counts its own restarts, its first clean start included;
        // without it the level's restart events are what happened.
        const int restarts = AutoPlayer::HasLiveInstance() ? AutoPlayer::get_Instance()->restartCount : watch.restarts;
        // Every attempt that ends is evaluated and adds its counts to the
        // lifetime totals, retried or not; the end screen shows after that.
        const int kills = SaveManager::ReadIntOrReset(keys::kLifetimeKills, 0) - watch.lifetimeKillsAtStart;
        const int coins = SaveManager::ReadIntOrReset(keys::kLifetimeCoins, 0) - watch.lifetimeCoinsAtStart;
        watch.won = lives >= 1;
        watch.finished = true;
        watch.line = "tovanix: stage " + watch.stage + " result " + (watch.won ? "won" : "lost") + " score " +
                     std::to_string(status->GetScore()) + " lives " + std::to_string(lives) + "/" +
                     std::to_string(level->startLives) + " towers " + std::to_string(watch.towers) + " restarts " +
                     std::to_string(restarts) + " kills " + std::to_string(kills) + " coins " + std::to_string(coins) +
                     " ticks " + std::to_string(PlayerTickCount()) + " money " +
                     std::to_string(static_cast<long>(status->GetMoney()));
        if (!watch.untilLevelSelect)
            RequestPlayerStop();
    }

    // After the battle: the level select is at rest once its cover has
    // revealed it and it either stands idle (its map's reveal or its intro
    // done) or covers again for a stage it was asked to start. The cover's
    // reveal ends and the selector starts its own reveal (or intro, or the
    // next cover) in one frame, so no pass finds it idle in between.
    static void CheckReturn()
    {
        Watch& watch = State();
        Ref<StageSelector> selector = StageSelector::get_Instance();
        Ref<GUILoadingScreen> cover = GUILoadingScreen::get_Instance();
        if (watch.returned || !VeltoEngine::Object::Exists(selector) || !VeltoEngine::Object::Exists(cover))
            return;
        const int32_t coverState = cover->GetState();
        if (coverState == GUILoadingScreen::kRevealBackground || coverState == GUILoadingScreen::kRevealDetails)
        {
            watch.coverRevealSeen = true;
            return;
        }
        if (!watch.coverRevealSeen)
            return;
        const bool handedOver = coverState == GUILoadingScreen::kCovering;
        if (!handedOver && (coverState != GUILoadingScreen::kIdle || selector->state != StageSelectorState::Idle))
            return;
        Ref<System::String> scene = VeltoEngine::SceneManagement::SceneManager::ActiveScene().Name();
        std::string line =
            "tovanix: scene " + (scene.GetObject() != nullptr ? Utf8(scene) : std::string("(none)")) + " stages";
        Ref<StageMap> map = selector->stageMap;
        if (VeltoEngine::Object::Exists(map) && map->stages.GetObject() != nullptr)
        {
            const int32_t count = map->stages->get_Length();
            for (int32_t i = 0; i < count; ++i)
            {
                Ref<PlanetStageIcon> marker = (*map->stages)[i];
                if (!VeltoEngine::Object::Exists(marker))
                    continue;
                Ref<System::String> key = marker->get_StageKey();
                line += " " +
                        (key.GetObject() != nullptr && !Utf8(key).empty() ? Utf8(key)
                                                                          : std::to_string(marker->stageNumber)) +
                        " " + std::to_string(marker->get_State());
            }
        }
        if (handedOver)
            line += " next " + Utf8(SaveManager::GetString(Text(keys::kPendingScene), Text("(none)")));
        watch.returnLine = line;
        watch.returned = true;
        RequestPlayerStop();
    }
};

// Subscribes once the level's objects are awake; the level's first restart
// may come before, which the bot's own count still has.
void OnTick(long)
{
    Watch& watch = State();
    // Ticks start before the script runtime has loaded the game's image; a
    // run asked to start at another stage watches that stage's level only.
    if (!stagestart::Step() || ambrel::ClassBinding<Level>::s_Published.load(std::memory_order_acquire) == nullptr)
        return;
    if (watch.subscribed)
    {
        if (watch.finished && watch.untilLevelSelect)
            Observer::CheckReturn();
        else
            Observer::CheckEnd();
        return;
    }
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return;
    watch.subscribed = true;
    watch.stage = Utf8(level->GetStageKey());
    watch.lifetimeKillsAtStart = SaveManager::ReadIntOrReset(keys::kLifetimeKills, 0);
    watch.lifetimeCoinsAtStart = SaveManager::ReadIntOrReset(keys::kLifetimeCoins, 0);
    GameStatus::add_TowerPlaced(GameStatusTowerHandler::Create<&Observer::OnTowerPlaced>());
    Level::add_Restarted(LevelRestartHandler::Create<&Observer::OnRestarted>());
}
} // namespace

void Install(bool untilLevelSelect)
{
    State().untilLevelSelect = untilLevelSelect;
    SetPlayerTickObserver(&OnTick);
}

void OnPlayerTick(long tick)
{
    OnTick(tick);
}

int Finish(int playerStatus)
{
    const Watch& watch = State();
    if (watch.finished)
    {
        std::printf("%s\n", watch.line.c_str());
        if (watch.untilLevelSelect)
        {
            if (watch.returned)
                std::printf("%s\n", watch.returnLine.c_str());
            else
                std::printf("tovanix: level select not reached: the player stopped after %ld ticks\n",
                            PlayerTickCount());
        }
        std::fflush(stdout);
        // A failure of the player's own (a capture not written) is not
        // hidden behind a won level.
        if (playerStatus != 0)
            return playerStatus;
        if (watch.untilLevelSelect && !watch.returned)
            return kExitUnfinished;
        return watch.won ? kExitWon : kExitLost;
    }
    if (playerStatus != 0)
        return playerStatus;
    std::printf("tovanix: stage %s not finished: the player stopped after %ld ticks before the level ended\n",
                watch.stage.empty() ? "(none)" : watch.stage.c_str(), PlayerTickCount());
    std::fflush(stdout);
    return kExitUnfinished;
}
} // namespace tovanix::runreport
