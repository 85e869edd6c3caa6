/*
 * Turns game events into achievement reports for SocialCenter and for listeners of a static event.
 * Events arrive through the handlers Awake subscribes or through direct calls to the entry points;
 * they raise lifetime counters, set per-level flags that OnLevelEnd judges, or report at once.
 * Nearly all reports pass through ReportOnce, which skips keys SocialCenter already holds as
 * unlocked. Counters are loaded in Awake and saved on pause, quit and destruction, while flags
 * last until ResetLevelFlags. Only the component that is the singleton instance loads, subscribes
 * and saves.
 */
#include "Scripts/Game/Flow/AchievementTracker.h"

#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kTrackerVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
constexpr uint32_t kTrackerRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The six counters with their preference keys, in the order they are stored.
struct TrackerCounterKey
{
    // A pointer to member, so that loading and saving can share one loop over the table.
    int32_t AchievementTracker::*counter;
    const char* key;
};
// A counter without a row here is neither loaded nor saved. Changing a key abandons the value
// stored under the old one.
constexpr TrackerCounterKey kTrackerCounterKeys[] = {
    {&AchievementTracker::gemEvents, keys::kAchievementGemEvents},
    {&AchievementTracker::coinsCollected, keys::kAchievementCoinsCollected},
    {&AchievementTracker::monsterEvents, keys::kAchievementMonsterEvents},
    {&AchievementTracker::tornadoHits, keys::kAchievementTornadoHits},
    {&AchievementTracker::powerUpEvents, keys::kAchievementPowerUpEvents},
    {&AchievementTracker::monstersKilled, keys::kAchievementMonstersKilled},
};
} // namespace

// ---- reporting ----

void AchievementTracker::add_AchievementReported(Ref<ReportedHandler> handler)
{
    // The listener list belongs to the class, not to an instance, so it outlives any one tracker
    // and listeners have to remove themselves. Combine returns the new list, which is why the
    // result is stored back.
    auto& statics = Statics<AchievementTracker>();
    statics.AchievementReported = System::Delegate::Combine(statics.AchievementReported, handler);
}

void AchievementTracker::remove_AchievementReported(Ref<ReportedHandler> handler)
{
    auto& statics = Statics<AchievementTracker>();
    // Remove matches by delegate equality; a handler that was never added leaves the list as it
    // was.
    statics.AchievementReported = System::Delegate::Remove(statics.AchievementReported, handler);
}

// Reports without asking whether the key is already unlocked; ReportOnce is the guarded way in.
// The service is told before the listeners.
void AchievementTracker::Report(Ref<System::String> key)
{
    SocialCenter::get_Instance()->UnlockAchievement(key);
    RaiseReported(key);
}

void AchievementTracker::RaiseReported(Ref<System::String> key)
{
    // The test skips the call when nobody listens. Delegates are immutable, so a handler that
    // removes itself during the call does not disturb this round.
    if (Ref<ReportedHandler> handlers = Statics<AchievementTracker>().AchievementReported)
        handlers->Invoke(key);
}

// The tracker keeps no record of its own about what was reported; SocialCenter's answer is the
// only guard against repeats.
bool AchievementTracker::IsDone(Ref<System::String> key)
{
    return SocialCenter::get_Instance()->IsAchievementUnlocked(key);
}

void AchievementTracker::ReportOnce(const char* key)
{
    Ref<System::String> text = Text(key);
    if (!IsDone(text))
        Report(text);
}

// Works on the counter by reference and keeps counting after the limit. With a limit of 10, the
// tenth event reports; the eleventh passes the test too, and ReportOnce drops it if the key is
// unlocked by then. Using >= instead of == also lets a counter loaded at or beyond its limit
// report on its next event.
void AchievementTracker::Count(int32_t& counter, int32_t limit, const char* key)
{
    // Saturates instead of wrapping: a counter read back from damaged
    // preferences may already sit at the top.
    if (counter < INT32_MAX)
        counter += 1;
    if (counter >= limit)
        ReportOnce(key);
}

// ---- life cycle ----

bool AchievementTracker::IsInstance()
{
    // HasInstance is asked first, so get_Instance is called only when an instance exists.
    return HasInstance() && get_Instance().GetObject() == static_cast<System::Object*>(this);
}

void AchievementTracker::Awake()
{
    // Runs before the check because IsInstance depends on the singleton's state. A component that
    // is not the instance stops here, with no counters loaded and no events subscribed.
    SingletonBehaviour<AchievementTracker>::Awake();
    if (!IsInstance())
        return;
    // Loaded before subscribing; an event counted earlier would be overwritten by the stored
    // value.
    LoadCounters();
    Ref<AchievementTracker> self(this);
    // The handlers are kept in fields because OnDestroy has to hand the same delegates back to the
    // remove calls.
    coinCollectedHandler = CoinHandler::Create<&AchievementTracker::OnCoinCollected>(self);
    coinLostHandler = CoinHandler::Create<&AchievementTracker::OnCoinExpired>(self);
    monsterKilledHandler = GameStatusMonsterHandler::Create<&AchievementTracker::OnMonsterKilled>(self);
    Coin::add_Collected(coinCollectedHandler);
    Coin::add_Lost(coinLostHandler);
    GameStatus::add_MonsterKilled(monsterKilledHandler);
}

void AchievementTracker::OnDestroy()
{
    // Saving and unsubscribing happen before the base OnDestroy, while IsInstance can still
    // recognise this object. Without the removal, the events would go on calling a destroyed
    // tracker.
    if (IsInstance())
    {
        SaveCounters();
        Coin::remove_Collected(coinCollectedHandler);
        Coin::remove_Lost(coinLostHandler);
        GameStatus::remove_MonsterKilled(monsterKilledHandler);
    }
    SingletonBehaviour<AchievementTracker>::OnDestroy();
}

void AchievementTracker::OnApplicationPause(bool paused)
{
    // The system may end a process in the background without another call.
    if (paused && IsInstance())
        SaveCounters();
}

void AchievementTracker::OnApplicationQuit()
{
    if (IsInstance())
        SaveCounters();
}

void AchievementTracker::LoadCounters()
{
    for (const TrackerCounterKey& entry : kTrackerCounterKeys)
        this->*entry.counter = SaveManager::ReadIntOrReset(entry.key, 0);
}

void AchievementTracker::SaveCounters()
{
    for (const TrackerCounterKey& entry : kTrackerCounterKeys)
        SaveManager::SetInt(entry.key, this->*entry.counter);
}

// Has to run between levels: OnLevelEnd reads these flags but does not clear them, so one missed
// coin would otherwise count against the next level too. The lifetime counters are left alone.
void AchievementTracker::ResetLevelFlags()
{
    upgraded = false;
    coinMissed = false;
    mixedTowers = false;
    firstTowerName = nullptr;
}

// ---- entry points ----

void AchievementTracker::OnTowerPlaced(Ref<Tower> tower)
{
    // Once two kinds have been seen, the flag stays set for the level and later towers need no
    // comparison.
    if (mixedTowers)
        return;
    Ref<System::String> name = tower->get_name();
    // A null or empty name means that no tower is recorded yet. Placing A, A, B stores A, finds
    // the second equal, and sets mixedTowers on B.
    if (firstTowerName.GetObject() == nullptr || firstTowerName->get_Length() == 0)
        firstTowerName = name;
    else if (!firstTowerName->Equals(Ref<System::Object>(name)))
        mixedTowers = true;
}

void AchievementTracker::OnTowerUpgraded(Ref<Tower> tower)
{
    if (tower->GetLevelIndex() >= kTopLevelIndex)
        ReportOnce(texts::kAchievementTowerTopLevel);
    // Set for any upgrade, top level or not; OnLevelEnd uses it to rule out the no-upgrade
    // achievement.
    upgraded = true;
}

void AchievementTracker::ReportGuideDone()
{
    ReportOnce(texts::kAchievementGuideDone);
}

void AchievementTracker::CountGemEvent()
{
    Count(gemEvents, kGemLimit, texts::kAchievementGems);
}

void AchievementTracker::OnCoinCollected(Ref<Coin>)
{
    Count(coinsCollected, kCoinLimit, texts::kAchievementCoins);
}

// Nothing is counted: a single lost coin settles the flag until the next reset.
void AchievementTracker::OnCoinExpired(Ref<Coin>)
{
    coinMissed = true;
}

void AchievementTracker::OnMonsterKilled(Ref<Monster>)
{
    Count(monstersKilled, kKillLimit, texts::kAchievementKills);
}

void AchievementTracker::OnLevelEnd()
{
    // The tutorial is barred from all checks here except the money one.
    const bool tutorial = Level::get_Instance()->IsTutorial();
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!tutorial && !mixedTowers)
        ReportOnce(texts::kAchievementOneTowerKind);
    if (!tutorial && !upgraded && status->HasAllLives())
        ReportOnce(texts::kAchievementNoUpgradeAllLives);
    if (!tutorial && !coinMissed)
        ReportOnce(texts::kAchievementNoCoinMissed);
    if (status->GetMoney() >= kRichMoney)
        ReportOnce(texts::kAchievementRich);
    // Exactly one life left; zero or two does not qualify.
    if (!tutorial && status->GetLives() == 1)
        ReportOnce(texts::kAchievementLastLife);
}

void AchievementTracker::CheckTowerPattern()
{
    // Reported to the service only: the notice does not show this one.
    Ref<System::String> key = Text(texts::kAchievementTowerPattern);
    // The unlocked test comes first, so the cluster search is skipped once this achievement is
    // done.
    if (!IsDone(key) && TowerManager::get_Instance()->HasLinkCluster())
        SocialCenter::get_Instance()->UnlockAchievement(key);
}

void AchievementTracker::CheckTowerValue(int32_t value)
{
    // Limits named Above are exclusive: a value equal to kTowerValueAbove does not report. Limits
    // named Count, as in CheckMonstersAffected, are inclusive.
    if (value > kTowerValueAbove)
        ReportOnce(texts::kAchievementTowerValue);
}

void AchievementTracker::CountMonsterEvent()
{
    Count(monsterEvents, kMonsterEventLimit, texts::kAchievementMonsterEvents);
}

void AchievementTracker::CountTornadoHit()
{
    Count(tornadoHits, kTornadoLimit, texts::kAchievementTornadoHits);
}

void AchievementTracker::CountPowerUpEvent()
{
    Count(powerUpEvents, kPowerUpLimit, texts::kAchievementPowerUps);
}

// Judges the count of a single call; nothing is added up between calls, unlike the Count-based
// entry points.
void AchievementTracker::CheckMonstersAffected(int32_t count)
{
    if (count >= kMassEffectCount)
        ReportOnce(texts::kAchievementMassEffect);
}

void AchievementTracker::CheckTowersUpgraded(int32_t count)
{
    if (count > kUpgradeAllAbove)
        ReportOnce(texts::kAchievementUpgradeAll);
}

void AchievementTracker::ReportSoundToggle()
{
    ReportOnce(texts::kAchievementSoundToggle);
}

void AchievementTracker::ReportLastStage()
{
    ReportOnce(texts::kAchievementLastStage);
}

void AchievementTracker::CheckShotTargets(int32_t count)
{
    // Shares kTargetsCount with CheckLaserTargets, so changing that limit moves both achievements.
    if (count >= kTargetsCount)
        ReportOnce(texts::kAchievementShotTargets);
}

void AchievementTracker::CheckLaserTargets(int32_t count)
{
    if (count >= kTargetsCount)
        ReportOnce(texts::kAchievementLaserTargets);
}

void AchievementTracker::ReportSecretsFound()
{
    ReportOnce(texts::kAchievementSecrets);
}

// The running total is the caller's: the tracker neither stores nor saves it, and any call with a
// count above the limit is enough to report.
void AchievementTracker::CheckGlobeSpins(int32_t count)
{
    if (count > kCountAbove)
        ReportOnce(texts::kAchievementGlobeSpins);
}

void AchievementTracker::CheckSoundCount(int32_t count)
{
    if (count > kCountAbove)
        ReportOnce(texts::kAchievementSoundCount);
}

// Forwards to CheckSoundCount, so it uses that method's limit and reports the same achievement.
void AchievementTracker::UnlockAtTen(int32_t count)
{
    CheckSoundCount(count);
}

void AchievementTracker::ReportIntroSeen()
{
    ReportOnce(texts::kAchievementIntroSeen);
}

void AchievementTracker::ReportScreenDone()
{
    ReportOnce(texts::kAchievementScreenDone);
}

// All instance fields are registered as not serialized: the counters persist through SaveManager
// instead, and the flags and handlers are rebuilt while the game runs.
void AchievementTracker::DescribeClass(ambrel::ClassBuilder<AchievementTracker>& c)
{
    c.Parent<SingletonBehaviour<AchievementTracker>>()
        .VELTO_FIELD(AchievementTracker, upgraded, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, coinMissed, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, mixedTowers, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, firstTowerName, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, gemEvents, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, coinsCollected, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, monsterEvents, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, tornadoHits, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, powerUpEvents, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, monstersKilled, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, coinCollectedHandler, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, coinLostHandler, kTrackerRunTime)
        .VELTO_FIELD(AchievementTracker, monsterKilledHandler, kTrackerRunTime)
        .StaticField("AchievementReported", &s_Statics.AchievementReported, ambrel::kFieldPrivate)
        .VELTO_METHOD(AchievementTracker, add_AchievementReported)
        .VELTO_METHOD(AchievementTracker, remove_AchievementReported)
        .VELTO_METHOD(AchievementTracker, Report)
        .VELTO_METHOD(AchievementTracker, RaiseReported)
        .VELTO_METHOD(AchievementTracker, LoadCounters)
        .VELTO_METHOD(AchievementTracker, SaveCounters)
        .VELTO_METHOD(AchievementTracker, ResetLevelFlags, kTrackerVirtual)
        .VELTO_METHOD(AchievementTracker, OnLevelEnd, kTrackerVirtual)
        .VELTO_METHOD(AchievementTracker, OnTowerPlaced)
        .VELTO_METHOD(AchievementTracker, OnTowerUpgraded)
        .VELTO_METHOD(AchievementTracker, ReportGuideDone)
        .VELTO_METHOD(AchievementTracker, CountGemEvent)
        .VELTO_METHOD(AchievementTracker, OnCoinCollected)
        .VELTO_METHOD(AchievementTracker, CheckTowerPattern)
        .VELTO_METHOD(AchievementTracker, CheckTowerValue)
        .VELTO_METHOD(AchievementTracker, CountMonsterEvent)
        .VELTO_METHOD(AchievementTracker, CountTornadoHit)
        .VELTO_METHOD(AchievementTracker, CountPowerUpEvent)
        .VELTO_METHOD(AchievementTracker, CheckMonstersAffected, kTrackerVirtual)
        .VELTO_METHOD(AchievementTracker, CheckTowersUpgraded)
        .VELTO_METHOD(AchievementTracker, ReportSoundToggle)
        .VELTO_METHOD(AchievementTracker, ReportLastStage)
        .VELTO_METHOD(AchievementTracker, CheckShotTargets, kTrackerVirtual)
        .VELTO_METHOD(AchievementTracker, CheckLaserTargets, kTrackerVirtual)
        .VELTO_METHOD(AchievementTracker, OnMonsterKilled)
        .VELTO_METHOD(AchievementTracker, ReportSecretsFound)
        .VELTO_METHOD(AchievementTracker, CheckGlobeSpins)
        .VELTO_METHOD(AchievementTracker, CheckSoundCount)
        .VELTO_METHOD(AchievementTracker, UnlockAtTen)
        .VELTO_METHOD(AchievementTracker, ReportScreenDone)
        .VELTO_METHOD(AchievementTracker, ReportIntroSeen)
        .VELTO_METHOD(AchievementTracker, OnCoinExpired);
}
} // namespace tovanix
