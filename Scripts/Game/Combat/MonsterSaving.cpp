/*
 * Writes a monster into the saved battle and rebuilds it from there, and holds the class
 * descriptions and small motion records that go with it. SaveState spreads the monster over
 * several entries that share one base key and differ by suffix. LoadState receives the main state
 * record already read by its caller, then fetches the gems, jump, slows, spawn effect, area slow
 * and spin itself under the same suffixes. The counts and floats it fetches pass
 * SaveManager::CheckSavedNumber before use, and damage is collected as text and reported without
 * stopping the load. The level's paths and gem pile must exist before LoadState runs, since it
 * looks both up.
 */
#include "Scripts/Game/Combat/Monster.h"

#include <cmath>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Combat/MonsterCannon.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/PathSwitch.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// Joins the base key and a suffix by way of UTF-8: base key "m4" with "_jump" gives "m4_jump".
Ref<System::String> MonsterKey(Ref<System::String> key, const char* suffix)
{
    return Text(Utf8(key) + suffix);
}

// The index follows the suffix with no separator, so "m4", "_slowFactor" and 2 give
// "m4_slowFactor2". An indexed suffix therefore must not end in a digit, or two entries could
// share a name.
Ref<System::String> MonsterIndexedKey(Ref<System::String> key, const char* suffix, int32_t index)
{
    return Text(Utf8(key) + suffix + std::to_string(index));
}

// These suffixes are the format of the saved battle. SaveState and LoadState both build their keys
// from them, so changing the text of one leaves entries of existing saves unread.
constexpr const char* kGemCountSuffix = "_gems";
constexpr const char* kJumpSuffix = "_jump";
constexpr const char* kModifierCountSuffix = "_slows";
constexpr const char* kModifierFactorSuffix = "_slowFactor";
constexpr const char* kModifierTimeSuffix = "_slowTime";
constexpr const char* kEffectSuffix = "_pop";
constexpr const char* kEffectFlagSuffix = "_popOn";
constexpr const char* kAreaFactorSuffix = "_areaFactor";
constexpr const char* kAreaTimeSuffix = "_areaTime";
constexpr const char* kSpinSuffix = "_spin";
// Bounds of a saved monster's slows: far more than towers stack in play.
constexpr int32_t kMostSavedSlows = 64;
// Upper bound for the factor of a single slow and of the area slow alike; the lower bound is 0 for
// both.
constexpr float kMostSlowFactor = 1.0e3f;
// Also limits the area slow's time and the spin speed, and those two may be negative down to the
// same size.
constexpr float kMostSlowTime = 1.0e6f;
} // namespace

// ---- saving ----
void Monster::SaveState(Ref<System::String> key)
{
    // Only what MonsterState describes goes into this record. Gems, jump, slows and effect hang on
    // the monster itself, so each needs its own entries below.
    PrefsXml::StoreObject(key, Ref<System::Object>(State()));
    GemList* gems = Gems();
    // The count goes out beside the entries because LoadState loops up to it. Gem i is saved under
    // the base key and its index, the pair LoadState uses to find it again.
    HelperClass::SaveInt(gems->Count(), MonsterKey(key, kGemCountSuffix));
    for (int32_t i = 0; i < gems->Count(); ++i)
        (*gems)[i]->Save(key, i);
    PrefsXml::StoreObject(MonsterKey(key, kJumpSuffix), Ref<System::Object>(Jump()));
    ModifierList* modifiers = Modifiers();
    HelperClass::SaveInt(modifiers->Count(), MonsterKey(key, kModifierCountSuffix));
    for (int32_t i = 0; i < modifiers->Count(); ++i)
    {
        // Factor and time are two separate floats under one index. LoadState tests only the
        // factor's key to decide whether the slow is there, so the two must be written together.
        HelperClass::SaveFloat((*modifiers)[i]->factor, MonsterIndexedKey(key, kModifierFactorSuffix, i));
        HelperClass::SaveFloat((*modifiers)[i]->timeLeft, MonsterIndexedKey(key, kModifierTimeSuffix, i));
    }
    // The flag is written only as 1, and only together with the effect's own state. A monster
    // whose effect is gone or disabled writes neither, and LoadState keeps the effect only for a
    // non-zero flag.
    if (VeltoEngine::Object::Exists(spawnEffect) && spawnEffect->get_enabled())
    {
        HelperClass::SaveInt(1, MonsterKey(key, kEffectFlagSuffix));
        spawnEffect->SaveState(MonsterKey(key, kEffectSuffix));
    }
    HelperClass::SaveFloat(AreaSlow()->factor, MonsterKey(key, kAreaFactorSuffix));
    HelperClass::SaveFloat(AreaSlow()->timeLeft, MonsterKey(key, kAreaTimeSuffix));
    // The spin speed has an entry of its own beside the state record, and LoadState puts this
    // value over the one in the record.
    HelperClass::SaveFloat(State()->spinSpeed, MonsterKey(key, kSpinSuffix));
}

// Replaces the run-time state of an existing monster with the saved one. The order matters: the
// state goes in first because the path name, position and scale are read from it. Gems and slows
// are cleared before they are refilled, so what the monster held before does not mix with the
// saved entries.
void Monster::LoadState(Ref<System::String> key, Ref<MonsterState> saved)
{
    state = saved;
    // The new state can move the centre and change the radius, which the manager's range grid
    // keeps copies of.
    NoteGeometryChanged();
    // Fetched after the assignment above, so that it points to the saved record and not to the one
    // just replaced.
    MonsterState* s = State();
    // A name that matches no path of the level is logged and the load goes on, leaving the monster
    // on the path it had.
    Ref<VeltoEngine::GameObject> savedPath = MonsterManager::FindLevelPath(s->pathName);
    if (VeltoEngine::Object::Exists(savedPath))
        SwitchPathKeepProgress(savedPath);
    else
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Saved monster on an unknown path: " + Utf8(s->pathName)),
                                                  Ref<VeltoEngine::Object>(this));
    // Comes after the path step, so the transform takes the record's position whether or not the
    // path was found.
    get_transform()->set_position(s->position);
    // The counts are outside data: no more gems than the level's pile holds,
    // no more slows than kMostSavedSlows, and the reading stops at the first
    // entry that is absent (one error for the record, none per entry).
    Ref<Level> level = Level::get_Instance();
    // Without a level or a pile the capacity used below is 0, so no gem is loaded whatever count
    // was saved.
    Ref<GemsPool> pile = VeltoEngine::Object::Exists(level) ? level->GetGemsPool() : nullptr;
    Ref<System::String> gemCountKey = MonsterKey(key, kGemCountSuffix);
    std::string gemDamage;
    const int32_t gemCount =
        SaveManager::CheckSavedNumber(HelperClass::TakeInt(gemCountKey), 0,
                                      VeltoEngine::Object::Exists(pile) ? pile->capacity : 0, "count", gemDamage);
    Gems()->Clear();
    for (int32_t i = 0; i < gemCount; ++i)
    {
        // Tested before CarriedGem::Load so that a missing entry gets a message here. When Load
        // itself returns false the loop also ends, but no text is added to gemDamage.
        if (!SaveManager::HasKey(CarriedGem::PileKey(key, i)))
        {
            // Keeps the first cause: if the count was already found damaged, that message stays
            // and the absent gem does not replace it.
            if (gemDamage.empty())
                gemDamage = "gem " + std::to_string(i) + " of " + std::to_string(gemCount) + " is absent";
            break;
        }
        if (!CarriedGem::Load(Ref<Monster>(this), key, i))
            break;
    }
    SaveManager::ReportDamagedRecord(gemCountKey, gemDamage);
    Ref<System::String> jumpKey = MonsterKey(key, kJumpSuffix);
    // The key is deleted once the record has been read. A result that is null or of another type
    // falls back to a fresh MonsterJump with all values at zero, so `jump` is set either way.
    Ref<MonsterJump> savedJump = As<MonsterJump>(SaveManager::ReadRecordOrReset(jumpKey, TypeOf<MonsterJump>()));
    SaveManager::DeleteKey(jumpKey);
    jump = savedJump.GetObject() != nullptr ? savedJump : New<MonsterJump>();
    Modifiers()->Clear();
    Ref<System::String> modifierCountKey = MonsterKey(key, kModifierCountSuffix);
    std::string slowDamage;
    const int32_t modifierCount =
        SaveManager::CheckSavedNumber(HelperClass::TakeInt(modifierCountKey), 0, kMostSavedSlows, "count", slowDamage);
    for (int32_t i = 0; i < modifierCount; ++i)
    {
        Ref<System::String> factorKey = MonsterIndexedKey(key, kModifierFactorSuffix, i);
        // With a count of 3 and "_slowFactor1" absent, slow 0 is added, the loop stops at i = 1
        // with "slow 1 of 3 is absent", and slow 2 is not read even if it exists.
        if (!SaveManager::HasKey(factorKey))
        {
            if (slowDamage.empty())
                slowDamage = "slow " + std::to_string(i) + " of " + std::to_string(modifierCount) + " is absent";
            break;
        }
        // The fallbacks, factor 1 and time 0, equal the defaults of SpeedModifier. All slows share
        // slowDamage, so they lead to a single report under the count's key.
        const float factor = SaveManager::CheckSavedNumber(HelperClass::TakeFloat(factorKey), 0.0f, kMostSlowFactor,
                                                           1.0f, "slowFactor", slowDamage);
        const float timeLeft =
            SaveManager::CheckSavedNumber(HelperClass::TakeFloat(MonsterIndexedKey(key, kModifierTimeSuffix, i)), 0.0f,
                                          kMostSlowTime, 0.0f, "slowTime", slowDamage);
        Modifiers()->Add(SpeedModifier::Make(factor, timeLeft));
    }
    SaveManager::ReportDamagedRecord(modifierCountKey, slowDamage);
    // A monster set up for this load may already own a spawn effect. With the flag off it is
    // destroyed, so that it does not play on a monster whose saved effect was over.
    const bool effectOn = HelperClass::TakeInt(MonsterKey(key, kEffectFlagSuffix)) != 0;
    if (VeltoEngine::Object::Exists(spawnEffect))
    {
        if (effectOn)
            spawnEffect->LoadState(MonsterKey(key, kEffectSuffix));
        else
            DestroySpawnEffect();
    }
    // A factor or time that is not a number would carry into the position.
    auto takeChecked = [&](const char* suffix, float low, float high, float fallback)
    {
        // The damage text is local to the call, so each of the three values is reported under its
        // own key, unlike the slows, which share one report.
        Ref<System::String> entry = MonsterKey(key, suffix);
        std::string damage;
        const float value =
            SaveManager::CheckSavedNumber(HelperClass::TakeFloat(entry), low, high, fallback, "value", damage);
        SaveManager::ReportDamagedRecord(entry, damage);
        return value;
    };
    AreaSlow()->factor = takeChecked(kAreaFactorSuffix, 0.0f, kMostSlowFactor, 1.0f);
    // Unlike the time of a single slow, this one may be negative, so a value below zero comes back
    // as it was saved.
    AreaSlow()->timeLeft = takeChecked(kAreaTimeSuffix, -kMostSlowTime, kMostSlowTime, 0.0f);
    s->spinSpeed = takeChecked(kSpinSuffix, -kMostSlowTime, kMostSlowTime, 0.0f);
    // Uses the scale from the saved record, so it must stay after the state has been replaced.
    ApplyScale(s->scale);
}

// Multiplies the plain `radius` field by the scale instead of asking GetRadius: radius 0.5 at
// scale 2 draws a sphere of radius 1.
void Monster::DrawGizmos()
{
    // The outline shows the body's scaled circle for every monster, also for
    // the boss, whose hit radius does not scale.
    EffectGizmos::DrawSphere(GetCenter(), radius * State()->scale);
}

// Fields marked kRunTime are private and left out of serialization. One that must outlast a saved
// battle needs its own lines in SaveState and LoadState, as the jump, slows and gems have. The
// unmarked fields, such as speed and maxHealth, are the ones open to serialization.
void Monster::DescribeClass(ambrel::ClassBuilder<Monster>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Monster, stunTime)
        .VELTO_FIELD(Monster, speed)
        .VELTO_FIELD(Monster, minSpeed)
        .VELTO_FIELD(Monster, maxHealth)
        .VELTO_FIELD(Monster, monsterType)
        .VELTO_FIELD(Monster, healthDrainTime)
        .VELTO_FIELD(Monster, minScale)
        .VELTO_FIELD(Monster, radius)
        .VELTO_FIELD(Monster, firstFrame)
        .VELTO_FIELD(Monster, shadowFrame)
        .VELTO_FIELD(Monster, frameCount)
        .VELTO_FIELD(Monster, frameTime)
        .VELTO_FIELD(Monster, centerOffset)
        .VELTO_FIELD(Monster, exitVelocity)
        .VELTO_FIELD(Monster, deathSound)
        .VELTO_FIELD(Monster, hitSound)
        .VELTO_FIELD(Monster, spawnSound)
        .VELTO_FIELD(Monster, deathEffect)
        .VELTO_FIELD(Monster, healthBar)
        .VELTO_FIELD(Monster, shadowMesh)
        .VELTO_FIELD(Monster, slowOverlay)
        .VELTO_FIELD(Monster, body)
        .VELTO_FIELD(Monster, modelRenderer)
        .VELTO_FIELD(Monster, state, kRunTime)
        .VELTO_FIELD(Monster, spawnEffect, kRunTime)
        .VELTO_FIELD(Monster, dropPrefab)
        .VELTO_FIELD(Monster, speedModifiers, kRunTime)
        .VELTO_FIELD(Monster, cachedTransform, kRunTime)
        .VELTO_FIELD(Monster, jump, kRunTime)
        .VELTO_FIELD(Monster, areaSlow, kRunTime)
        .VELTO_FIELD(Monster, path, kRunTime)
        .VELTO_FIELD(Monster, pathObject, kRunTime)
        .VELTO_FIELD(Monster, wave, kRunTime)
        .VELTO_FIELD(Monster, carriedGems, kRunTime)
        .VELTO_FIELD(Monster, started, kRunTime)
        .VELTO_FIELD(Monster, tickCount, kRunTime)
        .VELTO_FIELD(Monster, bodyMesh, kRunTime)
        .VELTO_FIELD(Monster, bodyTransform, kRunTime)
        .VELTO_FIELD(Monster, vertexColors, kRunTime)
        .VELTO_FIELD(Monster, effectOffset, kRunTime)
        .VELTO_FIELD(Monster, ownedMeshes, kRunTime)
        .VELTO_METHOD(Monster, GetHitSound, kVirtual)
        .VELTO_METHOD(Monster, GetRadius, kVirtual)
        .VELTO_METHOD(Monster, DrawGizmos)
        .VELTO_METHOD(Monster, SetRadius, kVirtual)
        .VELTO_METHOD(Monster, Setup, kVirtual)
        .VELTO_METHOD(Monster, Activate, kVirtual)
        .VELTO_METHOD(Monster, Tick, kVirtual)
        .VELTO_METHOD(Monster, UpdateGrabbing, kVirtual)
        .VELTO_METHOD(Monster, UpdateTransforming, kVirtual)
        .VELTO_METHOD(Monster, ResetHealth, kVirtual)
        .VELTO_METHOD(Monster, TryTakeGem, kVirtual)
        .VELTO_METHOD(Monster, SyncAnimation, kVirtual)
        .VELTO_METHOD(Monster, LateTick, kVirtual)
        .VELTO_METHOD(Monster, SetFrame, kVirtual)
        .VELTO_METHOD(Monster, SetVisible, kVirtual)
        .VELTO_METHOD(Monster, PlayDeathEffect, kVirtual)
        .VELTO_METHOD(Monster, ReleaseGems, kVirtual)
        .VELTO_METHOD(Monster, SetSlowed, kVirtual)
        .VELTO_METHOD(Monster, SetHurt, kVirtual)
        .VELTO_METHOD(Monster, RefreshSkin, kVirtual)
        .VELTO_METHOD(Monster, StartHop, kVirtual)
        .VELTO_METHOD(Monster, Die, kVirtual)
        .VELTO_METHOD(Monster, DropGems, kVirtual)
        .VELTO_METHOD(Monster, GetCenter)
        .VELTO_METHOD(Monster, GetScale)
        .VELTO_METHOD(Monster, GetProgress)
        .VELTO_METHOD(Monster, GetHealth)
        .VELTO_METHOD(Monster, SetHealth)
        .VELTO_METHOD(Monster, GetReward)
        .VELTO_METHOD(Monster, SetReward)
        .VELTO_METHOD(Monster, GetWaveNumber)
        .VELTO_METHOD(Monster, SetWaveNumber)
        .VELTO_METHOD(Monster, IsBoss)
        .VELTO_METHOD(Monster, SetBoss)
        .VELTO_METHOD(Monster, GetGemCount)
        .VELTO_METHOD(Monster, IsCarryingGems)
        .VELTO_METHOD(Monster, IsSlowed)
        .VELTO_METHOD(Monster, GetPosition)
        .VELTO_METHOD(Monster, TakeDamage)
        .VELTO_METHOD(Monster, TakeDamageAndSlow)
        .VELTO_METHOD(Monster, TakeDamageAndStun)
        .VELTO_METHOD(Monster, Stun)
        .VELTO_METHOD(Monster, Drain)
        .VELTO_METHOD(Monster, ApplyAreaSlow)
        .VELTO_METHOD(Monster, ThrowSpinning)
        .VELTO_METHOD(Monster, KnockOffPath)
        .VELTO_METHOD(Monster, LaunchOntoPath)
        .VELTO_METHOD(Monster, ReachEnd)
        .VELTO_METHOD(Monster, Release)
        .VELTO_METHOD(Monster, SaveState)
        .VELTO_METHOD(Monster, LoadState);
}

// ---- motion records ----
Ref<SpeedModifier> SpeedModifier::Make(float factor, float timeLeft)
{
    Ref<SpeedModifier> modifier = New<SpeedModifier>();
    modifier->factor = factor;
    modifier->timeLeft = timeLeft;
    return modifier;
}

void SpeedModifier::DescribeClass(ambrel::ClassBuilder<SpeedModifier>& c)
{
    // SaveState does not store this object whole: it writes the same two values as separate
    // floats.
    c.VELTO_FIELD(SpeedModifier, factor).VELTO_FIELD(SpeedModifier, timeLeft);
}

void MonsterJump::DescribeClass(ambrel::ClassBuilder<MonsterJump>& c)
{
    // Describes the record that SaveState stores as one object under "_jump" and LoadState asks
    // for by type.
    c.VELTO_FIELD(MonsterJump, distance)
        .VELTO_FIELD(MonsterJump, timeLeft)
        .VELTO_FIELD(MonsterJump, duration)
        .VELTO_FIELD(MonsterJump, height)
        .VELTO_FIELD(MonsterJump, speed)
        .VELTO_FIELD(MonsterJump, target)
        .VELTO_FIELD(MonsterJump, direction);
}

// Progress 7.5 against 3 gives -1, which sorts the first monster ahead. The values are compared
// rather than subtracted, since a difference such as 0.4 would become 0 as an integer. Both
// pointers are used unchecked and must not be null. A progress that is not a number fails both
// tests and gives 0.
int32_t MonsterProgressComparer::CompareMonsters(Monster* a, Monster* b)
{
    const float pa = a->GetProgress();
    const float pb = b->GetProgress();
    if (pa > pb)
        return -1;
    if (pa < pb)
        return 1;
    return 0;
}

int32_t MonsterProgressComparer::Compare(Ref<System::Object> a, Ref<System::Object> b)
{
    // The by-value arguments keep their references to the monsters for the length of the call,
    // while CompareMonsters works on raw pointers.
    return CompareMonsters(Cast<Monster>(a).Get(), Cast<Monster>(b).Get());
}

void MonsterProgressComparer::DescribeClass(ambrel::ClassBuilder<MonsterProgressComparer>& c)
{
    c.VELTO_METHOD(MonsterProgressComparer, Compare);
}
} // namespace tovanix
