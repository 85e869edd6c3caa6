/*
 * Keeps the running level's statistics, passes game events on to static subscribers, and decides
 * when the level ends and what gets recorded. Money from kills and sales goes through coinBank
 * into coins and becomes spendable in OnCoinCollected. Each clock step reaches OnTick, which goes
 * from CheckLevelEnd through a delay to Evaluate, where scores are fixed, records written and the
 * end screen opened. Awake must come first, since it creates the stats object that the other
 * methods use, and Start must fill in lives and money before the first step. Best values per stage
 * and overall totals go through SaveManager under keys built from the stage key.
 */
#include "Scripts/Game/Flow/GameStatus.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Analytics.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
const char* const kEscapedTypeError = "GameStatus: an escaping monster of an unknown type is not counted";
const char* const kMonsterTypeError = "GameStatus: a monster of an unknown type is not counted";
const char* const kTowerTypeError = "GameStatus: a tower of an unknown type is not counted";

// A null delegate means nobody has subscribed, so the event is dropped. The by-value Ref holds the
// handler list for the whole call, even if a handler unsubscribes meanwhile.
template <typename H, typename... A>
void GameStatusRaise(Ref<H> handlers, A... args)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(args...);
}

// The stage key of the current level ("" without one).
std::string GameStatusStageKey()
{
    return Utf8(Level::get_Instance()->GetStageKey());
}

int32_t GameStatusGetInt(const std::string& key)
{
    return SaveManager::ReadIntOrReset(Text(key), 0);
}

void GameStatusSetInt(const std::string& key, int32_t value)
{
    SaveManager::SetInt(Text(key), value);
}

// The debug window need not exist, so its option counts only when an instance is there.
bool GameStatusInfiniteLives()
{
    Ref<DebugWindow> debug = DebugWindow::get_Instance();
    return VeltoEngine::Object::Exists(debug) && debug->infiniteLives;
}

void GameStatusReport(int64_t score, const std::string& board)
{
    SocialCenter::get_Instance()->ReportScore(score, Text(board));
}
} // namespace

// Three slots for the types 0 to 2. LoadStats refuses a saved record whose arrays have another
// length, so a change here must be made there as well.
void LevelStats::Ctor()
{
    towersByType = Array<int32_t>::New(3);
    enemiesByType = Array<int32_t>::New(3);
}

void LevelStats::DescribeClass(ambrel::ClassBuilder<LevelStats>& c)
{
    c.VELTO_FIELD(LevelStats, lives)
        .VELTO_FIELD(LevelStats, waveCount)
        .VELTO_FIELD(LevelStats, kills)
        .VELTO_FIELD(LevelStats, coinsCollected)
        .VELTO_FIELD(LevelStats, earlyCallScore)
        .VELTO_FIELD(LevelStats, waveClearScore)
        .VELTO_FIELD(LevelStats, towerValueScore)
        .VELTO_FIELD(LevelStats, livesBonusScore)
        .VELTO_FIELD(LevelStats, moneyScore)
        .VELTO_FIELD(LevelStats, towersByType)
        .VELTO_FIELD(LevelStats, enemiesByType)
        .VELTO_FIELD(LevelStats, money)
        .VELTO_FIELD(LevelStats, shownMoney)
        .VELTO_FIELD(LevelStats, endDelay)
        .VELTO_FIELD(LevelStats, coinBank)
        .Constructor<&LevelStats::Ctor>();
}

// Creates the object on first use. Awake relies on this, and later code reads the stats field
// directly.
LevelStats* GameStatus::Stats()
{
    if (stats.GetObject() == nullptr)
        stats = New<LevelStats>();
    return stats.Get();
}

// ---- static raises ----

void GameStatus::RaiseTowerPlaced(Ref<Tower> tower)
{
    GameStatusRaise(Statics<GameStatus>().TowerPlaced, tower);
}

void GameStatus::RaiseTowerSelected(Ref<Tower> tower)
{
    GameStatusRaise(Statics<GameStatus>().TowerSelected, tower);
}

void GameStatus::RaiseWaveStarted(Ref<Wave> wave)
{
    GameStatusRaise(Statics<GameStatus>().WaveStarted, wave);
}

void GameStatus::RaiseBattleStarted()
{
    // The corners are computed before the event goes out, so BattleStarted handlers can already
    // use them.
    Level::get_Instance()->ComputeScreenCorners();
    GameStatusRaise(Statics<GameStatus>().BattleStarted);
}

void GameStatus::RaisePauseChanged(bool paused)
{
    GameStatusRaise(Statics<GameStatus>().PauseChanged, paused);
}

// ---- statistics actions ----

void GameStatus::CountType(Ref<Array<int32_t>> counts, int32_t type, int32_t change, const char* errorText)
{
    if (type <= 2)
        (*counts)[type] += change;
    else
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(errorText)));
}

// Deducts without testing the balance, so the caller must have checked it, as
// GUITowerButton::Press does. Handlers of TowerBuilt already see the reduced money and the new
// count.
void GameStatus::PayTower(Ref<Tower> tower)
{
    stats->money -= static_cast<float>(tower->GetLevelCost());
    CountType(stats->towersByType, tower->GetTowerType(), 1, kTowerTypeError);
    GameStatusRaise(Statics<GameStatus>().TowerBuilt, tower);
}

// The type counts stay as they are, because PayTower counted the tower when it was built.
void GameStatus::PayUpgrade(Ref<Tower> tower)
{
    stats->money -= static_cast<float>(tower->GetNextLevelCost());
    GameStatusRaise(Statics<GameStatus>().TowerUpgraded, tower);
}

void GameStatus::RefundTower(Ref<Tower> tower)
{
    // The cast drops the fraction, then the value is rounded to the nearest ten with 5 going up.
    // An investment of 130 at a factor of 0.8 gives 104 and so 100; a value of 168 has rest 8 and
    // gives 170.
    int32_t value = static_cast<int32_t>(static_cast<float>(tower->GetInvestedMoney()) * sellRefundFactor);
    const int32_t rest = value % 10;
    value = rest < 5 ? value - rest : value + 10 - rest;
    // The refund does not go straight to money. It joins the bank that kills also feed, and the
    // player receives it by collecting the coins.
    stats->coinBank += static_cast<float>(value);
    Ref<CoinsManager> coins = CoinsManager::get_Instance();
    // SpawnCoins returns the amount it turned into coins, and only that leaves the bank. A
    // remainder, or a bank below the smallest coin, waits for the next kill or sale.
    if (stats->coinBank >= coins->smallCoinValue)
        stats->coinBank -= coins->SpawnCoins(tower->get_transform()->get_position(),
                                             VeltoEngine::Vector3(0.0f, 0.0f, 1.0f), stats->coinBank);
    const int32_t type = tower->GetTowerType();
    if (type < 3)
        (*stats->towersByType)[type] -= 1;
    else
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(kTowerTypeError)));
    GameStatusRaise(Statics<GameStatus>().TowerSold, tower);
}

void GameStatus::RaiseWaveReady(Ref<Wave> wave)
{
    GameStatusRaise(Statics<GameStatus>().WaveReady, wave);
}

void GameStatus::OnWaveCleared(Ref<Wave> wave)
{
    // Builds up over the level: 15 lives left add 150 at each cleared wave. The total is scaled or
    // zeroed later in ScoreParts.
    stats->livesBonusScore += 10 * stats->lives;
    // A saved share of 0.75 adds 75 points, a full share 100.
    stats->waveClearScore += VeltoEngine::Mathf::RoundToIntEven(100.0f * wave->GetSavedShare());
    GameStatusRaise(Statics<GameStatus>().WaveCleared, wave);
}

void GameStatus::OnMonsterSpawned(Ref<Monster> monster)
{
    const int32_t type = monster->GetMonsterType();
    if (type <= 2)
    {
        const int32_t before = (*stats->enemiesByType)[type];
        (*stats->enemiesByType)[type] = before + 1;
        // Only the step from 0 to 1 wakes the towers, so further spawns of that type do not repeat
        // the call.
        if (before == 0)
            TowerManager::get_Instance()->WakeAll();
    }
    else
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(kMonsterTypeError)));
    }
    GameStatusRaise(Statics<GameStatus>().MonsterSpawned, monster);
}

// A monster must be reported either here or to OnMonsterKilled, not to both: each takes one off
// its type's count, and the towers' sleep depends on those counts.
void GameStatus::OnMonsterEscaped(Ref<Monster> monster)
{
    // Lives fall by the number of gems carried away: with 10 lives, a living monster holding 2
    // gems leaves 8. One without gems, or with no health left, costs nothing.
    if (monster->GetHealth() > 0.0f && monster->GetGemCount() >= 1)
        stats->lives -= monster->GetGemCount();
    const int32_t type = monster->GetMonsterType();
    if (type <= 2)
    {
        (*stats->enemiesByType)[type] -= 1;
        if ((*stats->enemiesByType)[type] == 0)
            TowerManager::get_Instance()->SleepAll();
    }
    else
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(kEscapedTypeError)));
    }
    GameStatusRaise(Statics<GameStatus>().MonsterEscaped, monster);
}

void GameStatus::OnMonsterKilled(Ref<Monster> monster)
{
    using VeltoEngine::Vector3;
    const float position = monster->GetProgress();
    Ref<RNS> path = monster->GetPath();
    // The walking direction comes from two path points 0.05 to either side of the monster's
    // progress. At progress 0.02 the rear point is held at 0, the start of the path, and the front
    // one lies at 0.07.
    const Vector3 ahead = path->GetPointAtNormalized(position + 0.05f);
    const Vector3 behind = path->GetPointAtNormalized(std::fmax(position - 0.05f, 0.0f));
    const Vector3 direction = ahead - behind;

    stats->coinBank += monster->GetReward();
    Ref<CoinsManager> coins = CoinsManager::get_Instance();
    // Same bank rule as in RefundTower: small rewards add up until they are worth at least one
    // small coin, and the unspent part is kept.
    if (stats->coinBank >= coins->smallCoinValue)
        stats->coinBank -= coins->SpawnCoins(monster->GetPosition(), direction, stats->coinBank);

    Ref<VeltoEngine::GameObject> drop = monster->GetDropPrefab();
    if (VeltoEngine::Object::Exists(drop))
    {
        // The drop appears where the monster died but keeps the prefab's own rotation. It is
        // thrown against the walking direction, while the coins above are given that direction
        // itself.
        Ref<VeltoEngine::GameObject> copy = VeltoEngine::Object::InstantiateAt(
            drop, monster->GetPosition(), drop->get_transform()->get_localRotation());
        // A drop with a collectible front is thrown through it; a bare
        // pickup directly.
        Ref<Collectible> front = OwnComponent<Collectible>(copy);
        Ref<Template> pickup = copy->GetComponent<Template>();
        if (VeltoEngine::Object::Exists(front))
        {
            front->ThrowFrom(-direction);
            front->SetUp(monster);
        }
        else if (VeltoEngine::Object::Exists(pickup))
        {
            pickup->Launch(-direction);
            pickup->OnDropped(monster);
        }
        // Applies to each drop, including one with neither component.
        CoinsManager::get_Instance()->ParentDrop(copy);
    }

    const int32_t type = monster->GetMonsterType();
    if (type < 3)
    {
        (*stats->enemiesByType)[type] -= 1;
        if ((*stats->enemiesByType)[type] == 0)
            TowerManager::get_Instance()->SleepAll();
    }
    else
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(kMonsterTypeError)));
    }
    // Also feeds the lifetime total, which AddLifetimeTotals adds up at the level's end.
    stats->kills += 1;
    GameStatusRaise(Statics<GameStatus>().MonsterKilled, monster);
}

// ---- money and settings ----

void GameStatus::AddMoney(float amount)
{
    Ref<DebugWindow> debug = DebugWindow::get_Instance();
    if (VeltoEngine::Object::Exists(debug) && debug->doubleMoney)
        stats->money += 2.0f * amount;
    else
        stats->money += amount;
}

// Compares with the level's starting lives, so it turns false with the first lost gem.
bool GameStatus::HasAllLives()
{
    return stats->lives == Level::get_Instance()->startLives;
}

// Until ScoreParts has run, the parts are unscaled and tower value and money are not yet in them,
// so a reading during play is only provisional. The null test is explicit because Get hands out a
// raw pointer.
int32_t GameStatus::GetScore()
{
    const LevelStats* s = stats.Get();
    if (s == nullptr)
        ambrel::RaiseNullReference();
    // int32 arithmetic, wrapping as the original's does.
    const uint32_t sum = static_cast<uint32_t>(s->earlyCallScore) + static_cast<uint32_t>(s->waveClearScore) +
                         static_cast<uint32_t>(s->towerValueScore) + static_cast<uint32_t>(s->livesBonusScore) +
                         static_cast<uint32_t>(s->moneyScore);
    return static_cast<int32_t>(sum);
}

void GameStatus::SetSpeedSetting(int32_t value)
{
    // Holds the setting within 0 to 99. A setting of 0 ends up as speed 1, because
    // GameClock::SetSpeed raises anything lower.
    speedSetting = static_cast<int32_t>(VeltoEngine::Mathf::ClampFloat(static_cast<float>(value), 0.0f, 99.0f));
}

bool GameStatus::ToggleFastSpeed()
{
    // Looks at the speed in force, not the requested one. A second call before the clock's next
    // Update therefore sees the same speed and repeats the request instead of undoing it.
    if (GameClock::GetSpeed() == 1)
    {
        GameClock::SetSpeed(speedSetting);
        return true;
    }
    GameClock::SetSpeed(1);
    return false;
}

void GameStatus::SetAutoPlayer(bool on, bool restartOnLifeLost, bool sellIdleTowerTypes)
{
    if (!on)
    {
        if (VeltoEngine::Object::Exists(autoPlayer))
            VeltoEngine::Object::Destroy(autoPlayer, 0.0f);
        return;
    }
    // An existing component is reused, so calling this again only changes its two options.
    if (!VeltoEngine::Object::Exists(autoPlayer))
        autoPlayer = get_gameObject()->AddComponent<AutoPlayer>();
    autoPlayer->restartOnLifeLost = restartOnLifeLost;
    autoPlayer->sellIdleTowerTypes = sellIdleTowerTypes;
}

// ---- handlers ----

void GameStatus::OnCoinCollected(Ref<Coin> coin)
{
    stats->coinsCollected += 1;
    // This is where banked rewards and refunds become spendable money.
    AddMoney(coin->GetValue());
}

void GameStatus::OnWaveHurried(Ref<Wave> wave)
{
    // The bonus shrinks as the wave walks in: its remaining walk time.
    stats->earlyCallScore += static_cast<int32_t>(10.0f * wave->GetRemainingWalkTime());
}

void GameStatus::OnAbilityStarted(int32_t type)
{
    // The types tested here and in OnAbilityEnded must match, or the screen would stay locked
    // after the ability. ResetStats turns rotation on again too, so a restart during such an
    // ability does not keep the lock.
    if (type == 6 || type == 8)
    {
        VeltoEngine::Screen::set_autorotateToLandscapeLeft(false);
        VeltoEngine::Screen::set_autorotateToLandscapeRight(false);
    }
}

void GameStatus::OnAbilityEnded(int32_t type)
{
    if (type == 6 || type == 8)
    {
        VeltoEngine::Screen::set_autorotateToLandscapeLeft(true);
        VeltoEngine::Screen::set_autorotateToLandscapeRight(true);
    }
}

// ---- life cycle ----

void GameStatus::Awake()
{
    Stats();
    StaticFields& statics = Statics<GameStatus>();
    // A second instance is only logged; the newer one still takes over as Instance.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<GameStatus>(this);
    autoPlayer = GetComponent<AutoPlayer>();
    Ref<GameStatus> self(this);
    // The delegates are kept in fields so that OnDestroy can hand the very same ones to the remove
    // calls.
    coinHandler = CoinHandler::Create<&GameStatus::OnCoinCollected>(self);
    hurryHandler = WaveHandler::Create<&GameStatus::OnWaveHurried>(self);
    abilityStartedHandler = PowerUpEventHandler::Create<&GameStatus::OnAbilityStarted>(self);
    abilityEndedHandler = PowerUpEventHandler::Create<&GameStatus::OnAbilityEnded>(self);
    Coin::add_Collected(coinHandler);
    Wave::add_Hurried(hurryHandler);
    AbilityManager::add_PowerUpStarted(abilityStartedHandler);
    AbilityManager::add_PowerUpEnded(abilityEndedHandler);
    // Read once per level: a bonus level saved later has no effect on this instance's scores.
    scoreBonusLevel = SaveManager::ReadIntOrReset(keys::kScoreBonusLevel, 0);
}

void GameStatus::Start()
{
    Ref<Level> level = Level::get_Instance();
    stats->lives = level->startLives;
    // Added and not assigned, so money granted before Start is kept. ResetStats assigns instead.
    stats->money += static_cast<float>(level->startMoney);
    // Copying the balance stops the display from counting up from its old value at the start.
    stats->shownMoney = stats->money;
    stats->waveCount = WaveManager::get_Instance()->GetWaveCount();
    started = true;
    tickHandler = GameClockHandler::Create<&GameStatus::OnTick>(Ref<GameStatus>(this));
    // Subscribed last, when the lives are set: a step that found 0 lives would end the level as
    // lost.
    GameClock::AddStepped(tickHandler);
}

void GameStatus::OnDestroy()
{
    // The events are static and outlive the scene, so without these removals they would go on
    // calling a destroyed object.
    GameClock::RemoveStepped(tickHandler);
    Coin::remove_Collected(coinHandler);
    Wave::remove_Hurried(hurryHandler);
    AbilityManager::remove_PowerUpStarted(abilityStartedHandler);
    AbilityManager::remove_PowerUpEnded(abilityEndedHandler);
}

// ---- the level's end ----

void GameStatus::OnTick()
{
    const int32_t state = Level::get_Instance()->GetState();
    if (state == kLevelRunning)
    {
        UpdateShownMoney();
        CheckLevelEnd();
    }
    else if (state == kLevelEnded)
    {
        // OnTick keeps no mark that the level was evaluated: endDelay stays at or below 0, so a
        // busy end screen is what holds off another EvaluateLevelEnd.
        if (GUICamera::get_Instance()->IsEndScreenBusy())
            return;
        UpdateShownMoney();
        // Counted in game time. The 4 seconds after a win take about 240 steps of 1/60 second, and
        // at speed 3 they pass in a third of the real time.
        if (stats->endDelay > 0.0f)
            stats->endDelay -= GameClock::GetDeltaTime();
        if (stats->endDelay <= 0.0f)
            EvaluateLevelEnd();
    }
}

void GameStatus::UpdateShownMoney()
{
    LevelStats* s = stats.Get();
    // Closes a tenth of the gap per step: from 100 toward 200 it shows 110, then 119, then 127.1.
    // Within 1 of the balance it snaps, since easing alone would only creep closer.
    if (s->shownMoney != s->money)
        s->shownMoney = VeltoEngine::Mathf::LerpClamped(s->shownMoney, s->money, 0.1f);
    if (std::fabs(s->shownMoney - s->money) <= 1.0f)
        s->shownMoney = s->money;
}

void GameStatus::CheckLevelEnd()
{
    // With lives at 0 and no debug option the level ends at once. Otherwise it goes on until Level
    // reports it cleared.
    if (stats->lives != 0 || GameStatusInfiniteLives())
    {
        if (!Level::IsLevelCleared())
            return;
    }
    // Leaving the running state first sends the next OnTick to its other branch, so this ending is
    // handled once.
    Level::get_Instance()->SetState(kLevelEnded);
    if (stats->lives >= 1)
    {
        stats->endDelay = 4.0f;
        lossStreak = 0;
        const std::string stageKey = GameStatusStageKey();
        // The stored status still reads as available only before the stage's first win is
        // recorded. It must be read here, ahead of the RecordResult call that Evaluate makes after
        // the delay.
        if (GameStatusGetInt(stageKey + keys::kStateSuffix) == keys::kStatusAvailable)
        {
            VeltoEngine::Analytics::CustomEvent(Text(std::string(keys::kFirstWinEventPrefix) + stageKey));
            VeltoEngine::Analytics::CustomEventWithText(Text(keys::kLevelCompletedEvent),
                                                        Text(keys::kLevelCompletedStageKey), Text(stageKey));
        }
    }
    else
    {
        stats->endDelay = 0.0f;
        // Zero lives cannot beat a stored best, so the call merely sets the last lives gain to 0.
        RecordLives(0);
        lossStreak += 1;
    }
    GameStatusRaise(Statics<GameStatus>().LevelEnded);
}

// Registered as virtual, so a derived class can end the level with another kind of evaluation.
void GameStatus::EvaluateLevelEnd()
{
    Evaluate(Evaluation::Standard);
}

// Scales the parts in place, so it must run once per level: a second pass would multiply the wave
// and early-call parts again. With 12 of 20 lives and bonus level 1, the ratio is 0.6 and the
// multiplier 2, so an early-call part of 200 becomes 240.
void GameStatus::ScoreParts(bool livesBonusCounts)
{
    LevelStats* s = stats.Get();
    // Towers still standing count with 90% of the money invested in them: 1000 gives 900 before
    // scaling.
    s->towerValueScore = VeltoEngine::Mathf::RoundToIntEven(TowerManager::get_Instance()->SumInvestedMoney() * 0.9f);
    s->moneyScore = static_cast<int32_t>(s->money);
    livesRatio = static_cast<float>(s->lives) / static_cast<float>(Level::get_Instance()->startLives);
    // Bonus levels 0 to 3 give factors 1 to 4; a saved value outside that range is clamped.
    const float multiplier = static_cast<float>(VeltoEngine::Mathf::ClampInt(scoreBonusLevel, 0, 3) + 1);
    auto scale = [&](int32_t part)
    { return VeltoEngine::Mathf::RoundToIntEven(multiplier * (static_cast<float>(part) * livesRatio)); };
    s->towerValueScore = scale(s->towerValueScore);
    s->moneyScore = scale(s->moneyScore);
    s->livesBonusScore = livesBonusCounts ? scale(s->livesBonusScore) : 0;
    s->waveClearScore = scale(s->waveClearScore);
    s->earlyCallScore = scale(s->earlyCallScore);
}

// Stores and reports the new running totals, not this level's share. Evaluate calls it after
// defeats as well as wins.
void GameStatus::AddLifetimeTotals()
{
    const int32_t kills = GameStatusGetInt(keys::kLifetimeKills) + stats->kills;
    GameStatusSetInt(keys::kLifetimeKills, kills);
    GameStatusReport(kills, keys::kKillsBoard);
    const int32_t coins = GameStatusGetInt(keys::kLifetimeCoins) + stats->coinsCollected;
    GameStatusSetInt(keys::kLifetimeCoins, coins);
    GameStatusReport(coins, keys::kCoinsBoard);
}

void GameStatus::Evaluate(Evaluation kind)
{
    const bool noDefeat = kind == Evaluation::NoDefeat || kind == Evaluation::FullLives;
    CoinsManager::get_Instance()->DisableAll();
    // Refilled before the defeat test, so a level played with infinite lives is evaluated as won
    // with full lives.
    if (!noDefeat && GameStatusInfiniteLives())
        stats->lives = Level::get_Instance()->startLives;
    const bool lost = !noDefeat && stats->lives < 1;
    if (lost)
    {
        SoundPlayer::get_Instance()->Play(19);
    }
    else
    {
        Level::get_Instance()->RecordResult();
        if (kind == Evaluation::Standard)
            RecordLives(stats->lives);
        else
            GameStatusSetInt(keys::kLastLivesGain, 0);
        if (kind != Evaluation::NoScore)
        {
            AchievementTracker::get_Instance()->OnLevelEnd();
            // The zeroed score still goes through RecordScore, which then keeps the old best and
            // reports that one again.
            if (scoreDisabled && !noDefeat)
            {
                stats->earlyCallScore = stats->waveClearScore = stats->towerValueScore = 0;
                stats->livesBonusScore = stats->moneyScore = 0;
            }
            else
            {
                // The lives must be refilled before ScoreParts, which then works with a ratio of
                // 1.
                if (kind == Evaluation::FullLives)
                    stats->lives = Level::get_Instance()->startLives;
                ScoreParts(!noDefeat);
            }
            RecordScore(GetScore());
        }
    }
    if (!noDefeat && kind != Evaluation::NoScore)
        AddLifetimeTotals();

    AbilityManager::get_Instance()->CancelActive();
    if (VeltoEngine::Object::Exists(autoPlayer))
    {
        // No debug window need exist (a bot started by the stage chain alone).
        if (stats->lives <= 0 && autoPlayer->restartCount < AutoPlayer::MaxRestarts())
        {
            autoPlayer->RequestRetry();
            return;
        }
        // Taken ahead of the request for speed 1, so the automatic player keeps the speed it was
        // running at.
        autoPlayer->savedSpeed = GameClock::GetSpeed();
        AutoPlayer::StoreNextStage();
    }
    GameClock::SetSpeed(1);
    CoinsManager::get_Instance()->OnLevelEnd();
    Level::get_Instance()->GetGemsPool()->ShowLivesOnPile();
    WaveManager::get_Instance()->EndLevel();
    TowerManager::get_Instance()->DisarmAll();
    MonsterManager::get_Instance()->HopAll();
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (noDefeat)
        gui->levelEndScreen->set_HideLives(true);
    else if (kind == Evaluation::NoScore)
        gui->levelEndScreen->set_HideScore(true);
    gui->ShowLevelEndScreen();
}

// Ends the level without an evaluation or an end screen. ScoreParts is not run, so the recorded
// score holds the parts as they stand, with neither lives ratio nor multiplier.
void GameStatus::FinishLevelNow()
{
    Ref<Level> level = Level::get_Instance();
    level->RecordResult();
    RecordLives(0);
    RecordScore(GetScore());
    level->SetState(kLevelEnded);
    stats->endDelay = 0.0f;
    AbilityManager::get_Instance()->CancelActive();
    GameClock::SetSpeed(1);
    CoinsManager::get_Instance()->ExpireAll();
    level->GetGemsPool()->ShowLivesOnPile();
    WaveManager::get_Instance()->EndLevel();
    TowerManager::get_Instance()->DisarmAll();
    MonsterManager::get_Instance()->HopAll();
}

// Puts the counters back in the existing object and its arrays. The displayed money is not set
// here; it eases to the new balance in later steps.
void GameStatus::ResetStats()
{
    Level::ClearResumeFlag();
    Ref<Level> level = Level::get_Instance();
    LevelStats* s = stats.Get();
    s->lives = level->startLives;
    s->money = static_cast<float>(level->startMoney);
    s->kills = s->coinsCollected = 0;
    s->earlyCallScore = s->waveClearScore = s->towerValueScore = s->livesBonusScore = s->moneyScore = 0;
    for (int32_t type = 0; type < 3; ++type)
        (*s->enemiesByType)[type] = 0;
    for (int32_t type = 0; type < 3; ++type)
        (*s->towersByType)[type] = 0;
    VeltoEngine::Screen::set_autorotateToLandscapeLeft(true);
    VeltoEngine::Screen::set_autorotateToLandscapeRight(true);
    Ref<DebugWindow> debug = DebugWindow::get_Instance();
    if (VeltoEngine::Object::Exists(debug))
    {
        // Doubling comes before the extra sum: a start of 200 with both options gives 400 and then
        // 10400.
        if (debug->doubleMoney)
            s->money = 2.0f * s->money;
        if (debug->extraMoney)
            s->money += 10000.0f;
    }
}

// Stores the whole statistics object under the key from which LoadStats reads it.
void GameStatus::SaveStats()
{
    PrefsXml::StoreObject(Text(keys::kLevelStats), stats);
}

void GameStatus::LoadStats()
{
    // Dropping the statistics would turn every later action into a null
    // reference: whatever goes wrong, the current ones are kept.
    Ref<System::String> key = Text(keys::kLevelStats);
    // Remembered because the reader may delete a damaged entry; comparing with HasKey afterwards
    // tells a damaged record from an empty or absent one.
    const bool stored = SaveManager::HasKey(key);
    Ref<LevelStats> loaded;
    if (stored)
        loaded = As<LevelStats>(SaveManager::ReadRecordOrReset(key, TypeOf<LevelStats>()));
    // The per-type counts are indexed by tower and monster type (0 to 2):
    // a record with other arrays would index past them later.
    if (loaded.GetObject() != nullptr &&
        (loaded->towersByType.GetObject() == nullptr || loaded->towersByType->get_Length() != 3 ||
         loaded->enemiesByType.GetObject() == nullptr || loaded->enemiesByType->get_Length() != 3))
    {
        SaveManager::ResetDamagedEntry(key, "its per-type counts are not three each");
        return;
    }
    if (loaded.GetObject() != nullptr)
    {
        // Money that is not a number would spread to every price and score.
        constexpr float kMostMoney = 1.0e9f;
        // Gathers a note on each number that had to be replaced, so that the record is reported
        // once for all of them.
        std::string damage;
        loaded->money = SaveManager::CheckSavedNumber(loaded->money, -kMostMoney, kMostMoney, 0.0f, "money", damage);
        // Falls back to loaded->money, so that value has to be checked first.
        loaded->shownMoney = SaveManager::CheckSavedNumber(loaded->shownMoney, -kMostMoney, kMostMoney, loaded->money,
                                                           "shownMoney", damage);
        loaded->coinBank =
            SaveManager::CheckSavedNumber(loaded->coinBank, -kMostMoney, kMostMoney, 0.0f, "coinBank", damage);
        loaded->endDelay =
            SaveManager::CheckSavedNumber(loaded->endDelay, -kMostMoney, kMostMoney, 0.0f, "endDelay", damage);
        SaveManager::ReportDamagedRecord(key, damage);
        // The current object is replaced only here, after all checks, so a refused record leaves
        // it untouched.
        stats = loaded;
        return;
    }
    // A damaged record was reported and deleted by its reader; an absent or
    // empty one is reported here.
    if (stored && !SaveManager::HasKey(key))
        return;
    VeltoEngine::Debug::LogAsErrorWithContext(
        Ref<System::Object>(System::String::New((std::string("GameStatus: no saved level statistics under \"") +
                                                 keys::kLevelStats + "\"; the current ones are kept")
                                                    .c_str())),
        Ref<VeltoEngine::Object>(this));
}

// ---- records ----

void GameStatus::RecordScore(int32_t score)
{
    // Keeps the stage's best score, the best before this result, and a total that grows only by
    // the improvement. An old best of 500 and a new score of 620 add 120 to the total; a score of
    // 400 changes neither.
    const std::string stageKey = GameStatusStageKey();
    const bool tutorial = Level::get_Instance()->IsTutorial();
    const std::string levelBoard = std::string(keys::kLevelBoardPrefix) + stageKey;
    const int32_t old = GameStatusGetInt(stageKey + keys::kBestScoreSuffix);
    // Written even without a new record, so GetPreviousBestScore always refers to the latest
    // result.
    GameStatusSetInt(stageKey + keys::kPreviousScoreSuffix, old);
    if (old < score)
    {
        GameStatusSetInt(stageKey + keys::kBestScoreSuffix, score);
        const int32_t total = GameStatusGetInt(keys::kTotalScoreKey) + score - old;
        GameStatusSetInt(keys::kTotalScoreKey, total);
        GameStatusReport(total, keys::kTotalBoardId);
        if (!tutorial)
            GameStatusReport(score, levelBoard);
    }
    else
    {
        // Without an improvement the stored bests are sent again. A tutorial counts toward the
        // total but is kept off the level board.
        if (!tutorial)
            GameStatusReport(old, levelBoard);
        GameStatusReport(GameStatusGetInt(keys::kTotalScoreKey), keys::kTotalBoardId);
    }
}

int32_t GameStatus::GetBestScore()
{
    return GameStatusGetInt(GameStatusStageKey() + keys::kBestScoreSuffix);
}

int32_t GameStatus::GetPreviousBestScore()
{
    return GameStatusGetInt(GameStatusStageKey() + keys::kPreviousScoreSuffix);
}

// Same pattern as RecordScore: with a best of 12, finishing with 15 stores 15, adds 3 to the
// overall total and leaves 3 as the last gain. A lower result leaves a gain of 0, which is written
// too and replaces the earlier one.
void GameStatus::RecordLives(int32_t lives)
{
    const std::string key = GameStatusStageKey() + keys::kStarsSuffix;
    const int32_t best = GameStatusGetInt(key);
    int32_t gain = 0;
    if (best < lives)
    {
        GameStatusSetInt(key, lives);
        GameStatusSetInt(keys::kTotalStarsKey, GameStatusGetInt(keys::kTotalStarsKey) + lives - best);
        gain = lives - best;
    }
    GameStatusSetInt(keys::kLastLivesGain, gain);
}

int32_t GameStatus::GetBestLives()
{
    return GameStatusGetInt(GameStatusStageKey() + keys::kStarsSuffix);
}

int32_t GameStatus::GetLastLivesGain()
{
    return GameStatusGetInt(keys::kLastLivesGain);
}

void GameStatus::DescribeClass(ambrel::ClassBuilder<GameStatus>& c)
{
    // Marks run-time state as private and not serialized. The statistics are among it, so they
    // persist only through SaveStats and LoadStats.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Stage/GameStatus">)
        .VELTO_FIELD(GameStatus, sellRefundFactor)
        .VELTO_FIELD(GameStatus, speedSetting)
        .VELTO_FIELD(GameStatus, started, kRunTime)
        .VELTO_FIELD(GameStatus, lossStreak, kRunTime)
        .VELTO_FIELD(GameStatus, scoreDisabled)
        .VELTO_FIELD(GameStatus, autoPlayer, kRunTime)
        .VELTO_FIELD(GameStatus, stats, kRunTime)
        .VELTO_FIELD(GameStatus, livesRatio, kRunTime)
        .VELTO_FIELD(GameStatus, scoreBonusLevel, kRunTime)
        .VELTO_FIELD(GameStatus, tickHandler, kRunTime)
        .VELTO_FIELD(GameStatus, coinHandler, kRunTime)
        .VELTO_FIELD(GameStatus, hurryHandler, kRunTime)
        .VELTO_FIELD(GameStatus, abilityStartedHandler, kRunTime)
        .VELTO_FIELD(GameStatus, abilityEndedHandler, kRunTime)
        .StaticField("TowerPlaced", &s_Statics.TowerPlaced, ambrel::kFieldPrivate)
        .StaticField("TowerSelected", &s_Statics.TowerSelected, ambrel::kFieldPrivate)
        .StaticField("TowerSold", &s_Statics.TowerSold, ambrel::kFieldPrivate)
        .StaticField("TowerUpgraded", &s_Statics.TowerUpgraded, ambrel::kFieldPrivate)
        .StaticField("TowerBuilt", &s_Statics.TowerBuilt, ambrel::kFieldPrivate)
        .StaticField("WaveReady", &s_Statics.WaveReady, ambrel::kFieldPrivate)
        .StaticField("WaveStarted", &s_Statics.WaveStarted, ambrel::kFieldPrivate)
        .StaticField("WaveCleared", &s_Statics.WaveCleared, ambrel::kFieldPrivate)
        .StaticField("MonsterEscaped", &s_Statics.MonsterEscaped, ambrel::kFieldPrivate)
        .StaticField("MonsterSpawned", &s_Statics.MonsterSpawned, ambrel::kFieldPrivate)
        .StaticField("MonsterKilled", &s_Statics.MonsterKilled, ambrel::kFieldPrivate)
        .StaticField("BattleStarted", &s_Statics.BattleStarted, ambrel::kFieldPrivate)
        .StaticField("PauseChanged", &s_Statics.PauseChanged, ambrel::kFieldPrivate)
        .StaticField("LevelEnded", &s_Statics.LevelEnded, ambrel::kFieldPrivate)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(GameStatus, PayTower)
        .VELTO_METHOD(GameStatus, PayUpgrade)
        .VELTO_METHOD(GameStatus, RefundTower)
        .VELTO_METHOD(GameStatus, OnWaveCleared)
        .VELTO_METHOD(GameStatus, OnMonsterSpawned)
        .VELTO_METHOD(GameStatus, OnMonsterEscaped)
        .VELTO_METHOD(GameStatus, OnMonsterKilled)
        .VELTO_METHOD(GameStatus, GetScore)
        .VELTO_METHOD(GameStatus, ToggleFastSpeed)
        .VELTO_METHOD(GameStatus, OnTick)
        .VELTO_METHOD(GameStatus, EvaluateLevelEnd, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(GameStatus, FinishLevelNow)
        .VELTO_METHOD(GameStatus, ResetStats);
}

// This class and the three after it register nothing beyond their parent, so their registered
// fields and methods are those of GameStatus.
void GameStatusNoDefeat::DescribeClass(ambrel::ClassBuilder<GameStatusNoDefeat>& c)
{
    c.Parent<GameStatus>();
}
void GameStatusNoLivesRecord::DescribeClass(ambrel::ClassBuilder<GameStatusNoLivesRecord>& c)
{
    c.Parent<GameStatus>();
}
void GameStatusFullLives::DescribeClass(ambrel::ClassBuilder<GameStatusFullLives>& c)
{
    c.Parent<GameStatus>();
}
void GameStatusNoScore::DescribeClass(ambrel::ClassBuilder<GameStatusNoScore>& c)
{
    c.Parent<GameStatus>();
}
} // namespace tovanix
