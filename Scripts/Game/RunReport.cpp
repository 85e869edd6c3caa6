#include "Scripts/Game/RunReport.h"

#include <cstdio>
#include <string>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/ClassBinding.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DialogEndGame.h"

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
    int kills = 0;
    int coins = 0;
    std::string stage;
    std::string line;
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
    // Every attempt that ends is evaluated and adds its kills to the
    // lifetime total, retried or not.
    static void OnLevelEnded()
    {
        Ref<GameStatus> status = GameStatus::get_Instance();
        if (VeltoEngine::Object::Exists(status) && status->stats.GetObject() != nullptr)
        {
            State().kills += status->stats->kills;
            State().coins += status->stats->coinsCollected;
        }
    }

    // The evaluation ends by showing the level-end screen; everything it
    // records is written by then. A retry of the bot restarts instead.
    static void CheckEnd()
    {
        Watch& watch = State();
        Ref<GUICamera> gui = GUICamera::get_Instance();
        Ref<GameStatus> status = GameStatus::get_Instance();
        Ref<Level> level = Level::get_Instance();
        if (watch.finished || !VeltoEngine::Object::Exists(gui) || !VeltoEngine::Object::Exists(status) ||
            !VeltoEngine::Object::Exists(level) || level->GetState() != 4 ||
            !VeltoEngine::Object::Exists(gui->levelEndScreen) || !gui->levelEndScreen->IsShown())
            return;
        const int lives = status->GetLives();
        // The bot counts its own restarts, its first clean start included;
        // without it the level's restart events are what happened.
        const int restarts = AutoPlayer::HasLiveInstance() ? AutoPlayer::get_Instance()->restartCount : watch.restarts;
        watch.won = lives >= 1;
        watch.finished = true;
        watch.line = "tovanix: stage " + watch.stage + " result " + (watch.won ? "won" : "lost") + " score " +
                     std::to_string(status->GetScore()) + " lives " + std::to_string(lives) + "/" +
                     std::to_string(level->startLives) + " towers " + std::to_string(watch.towers) + " restarts " +
                     std::to_string(restarts) + " kills " + std::to_string(watch.kills) + " coins " +
                     std::to_string(watch.coins) + " ticks " + std::to_string(PlayerTickCount());
        RequestPlayerStop();
    }
};

// Subscribes once the level's objects are awake; the level's first restart
// may come before, which the bot's own count still has.
void OnTick(long)
{
    Watch& watch = State();
    // Ticks start before the script runtime has loaded the game's image.
    if (ambrel::ClassBinding<Level>::s_Published.load(std::memory_order_acquire) == nullptr)
        return;
    if (watch.subscribed)
    {
        Observer::CheckEnd();
        return;
    }
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return;
    watch.subscribed = true;
    watch.stage = Utf8(level->GetStageKey());
    GameStatus::add_TowerPlaced(GameStatusTowerHandler::Create<&Observer::OnTowerPlaced>());
    Level::add_Restarted(LevelRestartHandler::Create<&Observer::OnRestarted>());
    GameStatus::add_LevelEnded(GameStatusHandler::Create<&Observer::OnLevelEnded>());
}
} // namespace

void Install()
{
    SetPlayerTickObserver(&OnTick);
}

int Finish(int playerStatus)
{
    const Watch& watch = State();
    if (watch.finished)
    {
        std::printf("%s\n", watch.line.c_str());
        std::fflush(stdout);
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
