/*
 * Creates, resets and advances the player's save, which is a flat set of preference keys: one
 * status per stage under its name plus a suffix, and flags, counters and records beside them.
 * InitialiseSave writes the starting state; DeleteSave and StartNextCycle clear the store first
 * and then build on it. ApplyStageResult records a played stage and opens the stages that depend
 * on it through OpenStage. The two resets hold back file saves, so the file does not receive a
 * half-built store.
 */
#include "Scripts/Game/Flow/InitSaveGame.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Platform/corlib/TextCodec.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
namespace
{
// The first special stage opens three stages (the first of them only with
// enough gems) and then a fourth; the second special stage opens one.
constexpr int32_t kFirstSpecialStage = 10;
// Paired by index with kFirstSpecialGems: stage 71 needs 6 gems in total, 72 and 73 need none.
constexpr int32_t kFirstSpecialFollowers[] = {71, 72, 73};
constexpr int32_t kFirstSpecialGems[] = {6, 0, 0};
constexpr int32_t kFirstSpecialLast = 74;
constexpr int32_t kSecondSpecialStage = 11;
constexpr int32_t kSecondSpecialFollower = 100;
// The stage the initial save opens.
constexpr int32_t kOpeningStage = 10;
constexpr int32_t kAnnouncementOpen = 4;

// A run of research keys: the prefix followed by the numbers 1 to count.
struct ResearchFamily
{
    const char* prefix;
    int32_t count;
};
constexpr ResearchFamily kResearchFamilies[] = {
    {keys::kResearchFamilyA, 7},
    {keys::kResearchFamilyB, 9},
    {keys::kResearchFamilyC, 4},
    {keys::kResearchFamilyD, 5},
};
// StartNextCycle saves and restores these by position in this array, so a key added here is
// carried over with no other change.
const char* const kKeptCounters[] = {
    keys::kAchievementGemEvents,
    keys::kAchievementCoinsCollected,
    keys::kAchievementMonsterEvents,
    keys::kAchievementTornadoHits,
    keys::kAchievementPowerUpEvents,
    keys::kAchievementMonstersKilled,
    keys::kGemTotal,
};
// The position here is also the index of the matching list in StartNextCycle's records.
const char* const kStageRecordSuffixes[] = {keys::kBestScoreSuffix, keys::kStarsSuffix};

// A stage's key is its catalogue name; the other per-stage keys are this text plus a suffix.
std::string StageKeyOf(int32_t id)
{
    return Utf8(LevelCatalogue::NameOf(id));
}

std::string StatusKeyOf(const std::string& stageKey)
{
    return stageKey + keys::kStateSuffix;
}

// Numbers are padded to two digits, so number 3 gives the prefix followed by "03". Changing the
// padding would lose touch with values already stored.
std::string ResearchKey(const char* prefix, int32_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%02d", static_cast<int>(number));
    return std::string(prefix) + digits;
}

// Every stage of the catalogue, by key.
std::vector<std::string> AllStageKeys()
{
    std::vector<std::string> stageKeys;
    for (int32_t index = 0; index < LevelCatalogue::Count(); ++index)
        stageKeys.push_back(StageKeyOf(LevelCatalogue::IdAt(index)));
    return stageKeys;
}

// Succeeds only if the parser reports Ok. Null text gives false, and callers then leave the save
// as it is.
bool ParseWholeInt(Ref<System::String> text, int32_t& value)
{
    if (text.GetObject() == nullptr)
        return false;
    const std::u16string_view chars(text->Chars(), static_cast<size_t>(text->Length()));
    return corlib::ParseInt32(chars, value) == corlib::ParseResult::Ok;
}

// Keeps the preference file as it is from construction to destruction: a
// timed save or a sync in between is put off, and the last write of the
// rewrite is followed by one write of the whole new store.
class PreferenceRewrite
{
public:
    PreferenceRewrite() { VeltoEngine::PlayerPrefs::HoldSaves(); }
    ~PreferenceRewrite() { VeltoEngine::PlayerPrefs::ReleaseSaves(); }
    // Holds and releases must pair up; a copy would release a second time.
    PreferenceRewrite(const PreferenceRewrite&) = delete;
    PreferenceRewrite& operator=(const PreferenceRewrite&) = delete;
};
} // namespace

// Pulls stored progress only when the component is set to do so and the store exists and is ready;
// otherwise nothing is tried again later from here.
void InitSaveGame::Start()
{
    if (callProgressStore && ProgressStore::HasInstance() && ProgressStore::get_Instance()->IsReady())
        ProgressStore::get_Instance()->Pull();
}

// Writes its own keys and deletes nothing, so callers that want an empty save must clear the store
// first.
void InitSaveGame::InitialiseSave()
{
    SaveManager::SetInt(keys::kSaveInitialised, 1);
    SaveManager::SetInt(keys::kResumeFlag, 0);
    for (const std::string& stageKey : AllStageKeys())
        SaveManager::SetInt(StatusKeyOf(stageKey).c_str(), keys::kStatusNotAvailable);
    // Has to follow the loop, which has just closed every catalogue stage, this one included.
    if (LevelCatalogue::Contains(kOpeningStage))
        SaveManager::SetInt(StatusKeyOf(StageKeyOf(kOpeningStage)).c_str(), keys::kStatusAvailable);
    SaveManager::SetInt(keys::kInitialSaveWritten, 1);
}

// Returns the flag as it was before the call: -1 tells the caller that the save has just been
// created.
int32_t InitSaveGame::EnsureInitialised()
{
    const int32_t flag = SaveManager::ReadIntOrReset(keys::kSaveInitialised, -1);
    if (flag == -1)
        InitialiseSave();
    return flag;
}

void InitSaveGame::DeleteSave()
{
    // Lives to the end of the method, so the file goes from the old save straight to the new one
    // and never holds the emptied store.
    PreferenceRewrite rewrite;
    VeltoEngine::PlayerPrefs::DeleteAll();
    InitialiseSave();
}

// Writes flags only; no stage status changes. StartNextCycle calls it too, so each new cycle
// begins with these flags set.
void InitSaveGame::UnlockSpecialStages()
{
    SaveManager::SetInt(keys::kSecondDoneKeyA, 1);
    SaveManager::SetInt(keys::kSecondDoneKeyB, 1);
    SaveManager::SetInt(keys::kSpecialStagesOpen, 1);
    SaveManager::SetInt(keys::kSpecialStagesNotice, kAnnouncementOpen);
}

void InitSaveGame::UnlockLastStage()
{
    SaveManager::SetInt(keys::kFinaleDoneKey, 1);
    SaveManager::SetInt(keys::kLastStageNoticeShown, 1);
}

// Overwrites a few keys in the current save without clearing it: stage 10 closed, 21 perfect, 22
// available, 23 locked in the menu. Other stages keep the status they had.
void InitSaveGame::PrepareTestSave()
{
    SaveManager::SetInt(keys::kSelectorProgressFlag, 1);
    SaveManager::SetInt(StatusKeyOf(StageKeyOf(10)).c_str(), keys::kStatusNotAvailable);
    SaveManager::SetInt(StatusKeyOf(StageKeyOf(21)).c_str(), keys::kStatusPerfect);
    // The globe's view: its rotation axis and angle in degrees, under the
    // keys the stage selector restores them from.
    HelperClass::SaveVector3(VeltoEngine::Vector3(-0.1f, -1.0f, 0.1f), Text(keys::kSelectorAxis));
    SaveManager::SetFloat(Text(keys::kSelectorAngle), 168.3518f);
    SaveManager::SetInt(keys::kSelectorIndex, 5);
    SaveManager::SetInt(StatusKeyOf(StageKeyOf(22)).c_str(), keys::kStatusAvailable);
    SaveManager::SetInt(StatusKeyOf(StageKeyOf(23)).c_str(), keys::kStatusLockedInMenu);
    SaveManager::SetInt(keys::kInitialSaveWritten, 1);
}

// Stores a stage's new status if it does not lower the old one, then opens the followers of the
// two special stages. statusKey is the full key with its suffix, not the stage name.
void InitSaveGame::ApplyStageResult(Ref<System::String> statusKey, Ref<System::String> newStatus)
{
    const std::string key = Utf8(statusKey);
    const int32_t before = SaveManager::ReadIntOrReset(key.c_str(), 0);
    // Nothing ranks above perfect, so such a stage is left alone and its followers are not looked
    // at again.
    if (before == keys::kStatusPerfect)
        return;
    int32_t after = 0;
    if (!ParseWholeInt(newStatus, after))
        return;
    // Perfect and completed are always accepted here; available is accepted unless the stage is
    // completed. So completed followed by available stays completed, while any other status value
    // is refused.
    const bool raises = after == keys::kStatusPerfect || after == keys::kStatusCompleted ||
                        (after == keys::kStatusAvailable && before != keys::kStatusCompleted);
    if (!raises)
        return;
    SaveManager::SetInt(key.c_str(), after);

    // Runs after each accepted write. Completing stage 10 again is accepted too, so stage 71, if
    // left waiting for gems, is checked against the current total once more.
    if (LevelCatalogue::Contains(kFirstSpecialStage) && key == StatusKeyOf(StageKeyOf(kFirstSpecialStage)))
    {
        for (size_t i = 0; i < std::size(kFirstSpecialFollowers); ++i)
        {
            Ref<System::String> follower = Text(StageKeyOf(kFirstSpecialFollowers[i]));
            // A follower already completed or perfect keeps its status; the others are worked out
            // anew.
            if (!IsStageDone(follower))
                OpenStage(follower, kFirstSpecialGems[i]);
        }
        Ref<System::String> last = Text(StageKeyOf(kFirstSpecialLast));
        if (!IsStageDone(last))
            OpenStage(last, 0);
    }
    else if (LevelCatalogue::Contains(kSecondSpecialStage) && key == StatusKeyOf(StageKeyOf(kSecondSpecialStage)))
    {
        Ref<System::String> follower = Text(StageKeyOf(kSecondSpecialFollower));
        if (!IsStageDone(follower))
            OpenStage(follower, 0);
    }
}

// Takes the stage's name, unlike ApplyStageResult, and adds the suffix itself. A stage without a
// stored status reads as 0.
bool InitSaveGame::IsStageDone(Ref<System::String> stageKey)
{
    const int32_t status = SaveManager::ReadIntOrReset(StatusKeyOf(Utf8(stageKey)).c_str(), 0);
    return status == keys::kStatusPerfect || status == keys::kStatusCompleted;
}

// Derives the status from stored gems rather than simply opening the stage, so earlier results on
// it show up again: 10 gems give perfect, 1 to 9 completed. Only with none does the total count:
// for a requirement of 6, a total of 5 gives waiting and 6 gives available.
void InitSaveGame::OpenStage(Ref<System::String> stageKey, int32_t gemsRequired)
{
    const std::string stage = Utf8(stageKey);
    const int32_t gems = SaveManager::ReadIntOrReset((stage + keys::kStageGemsSuffix).c_str(), 0);
    const int32_t total = SaveManager::ReadIntOrReset(keys::kGemTotal, 0);
    int32_t status = keys::kStatusAvailable;
    if (gems == 10)
        status = keys::kStatusPerfect;
    else if (gems > 0)
        status = keys::kStatusCompleted;
    else if (total < gemsRequired)
        status = keys::kStatusWaiting;
    SaveManager::SetInt(StatusKeyOf(stage).c_str(), status);
}

// Raises a stored number and never lowers it. With 12 stored, "15" writes 15, while "12", "9" or
// text that is no number changes nothing. defaultValue stands in for a missing key, so a value not
// above it is not written.
void InitSaveGame::RaiseInt(Ref<System::String> key, Ref<System::String> text, int32_t defaultValue)
{
    int32_t value = 0;
    if (!ParseWholeInt(text, value))
        return;
    if (SaveManager::ReadIntOrReset(key, defaultValue) < value)
        SaveManager::SetInt(key, value);
}

// Starts the game over while keeping research, records, counters and lifetime totals. Stage
// statuses are not among the kept values, so they return to the starting state.
void InitSaveGame::StartNextCycle()
{
    // Everything kept is read before anything is deleted.
    std::vector<std::pair<std::string, int32_t>> research;
    for (const ResearchFamily& family : kResearchFamilies)
        for (int32_t number = 1; number <= family.count; ++number)
        {
            // The key is moved into the list only after the read below has used it. Missing
            // research reads as 0 and is later stored as 0.
            std::string key = ResearchKey(family.prefix, number);
            const int32_t value = SaveManager::ReadIntOrReset(key.c_str(), 0);
            research.emplace_back(std::move(key), value);
        }
    // Per-stage records are kept as their stored text; absent ones stay absent.
    std::vector<std::pair<std::string, std::string>> records[std::size(kStageRecordSuffixes)];
    for (const std::string& stageKey : AllStageKeys())
        for (size_t set = 0; set < std::size(kStageRecordSuffixes); ++set)
        {
            std::string key = stageKey + kStageRecordSuffixes[set];
            // The null default tells an absent record from an empty one, so only records that
            // exist are written back.
            Ref<System::String> text = SaveManager::GetString(Text(key), nullptr);
            if (text.GetObject() != nullptr)
                records[set].emplace_back(std::move(key), Utf8(text));
        }
    std::vector<int32_t> counters;
    for (const char* key : kKeptCounters)
        counters.push_back(SaveManager::ReadIntOrReset(key, 0));
    const int32_t kills = SaveManager::ReadIntOrReset(keys::kLifetimeKills, 0);
    const int32_t coins = SaveManager::ReadIntOrReset(keys::kLifetimeCoins, 0);
    // A save without the key is in cycle 0, so the first call here stores 1.
    const int32_t cycle = SaveManager::ReadIntOrReset(keys::kCycleKey, 0) + 1;
    // Read and written through PlayerPrefs directly, not SaveManager, so both ends must stay on
    // the same route. A missing flag becomes 1.
    const int32_t plainFlag = VeltoEngine::PlayerPrefs::GetInt(Text(keys::kPlainIntroSeen), 1);

    // Begins after the reads and ends with the method, so the deletion and all the restoring reach
    // the file as one write.
    PreferenceRewrite rewrite;
    VeltoEngine::PlayerPrefs::DeleteAll();
    // Must come before the restoring lines, so that kept values are written over the starting
    // state and not the other way round.
    InitialiseSave();
    for (const auto& [key, value] : research)
        SaveManager::SetInt(key.c_str(), value);
    UnlockSpecialStages();
    SaveManager::SetInt(keys::kLifetimeKills, kills);
    SaveManager::SetInt(keys::kLifetimeCoins, coins);
    SaveManager::SetInt(keys::kCycleKey, cycle);
    // counters was filled in the order of kKeptCounters, so the same index leads back to the key.
    for (size_t i = 0; i < counters.size(); ++i)
        SaveManager::SetInt(kKeptCounters[i], counters[i]);
    VeltoEngine::PlayerPrefs::SetInt(Text(keys::kPlainIntroSeen), plainFlag);
    for (const auto& set : records)
        for (const auto& [key, text] : set)
            SaveManager::SetString(Text(key), Text(text));
}

// A MethodAttributeWith line applies to the method registered just above it, so keep each such
// pair together when reordering.
void InitSaveGame::DescribeClass(ambrel::ClassBuilder<InitSaveGame>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Inne/InitSaveGame">)
        .VELTO_FIELD(InitSaveGame, callProgressStore)
        .VELTO_METHOD(InitSaveGame, Start)
        .VELTO_METHOD(InitSaveGame, InitialiseSave)
        .VELTO_METHOD(InitSaveGame, EnsureInitialised)
        .VELTO_METHOD(InitSaveGame, DeleteSave)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Skasuj Save'a">)
        .VELTO_METHOD(InitSaveGame, UnlockSpecialStages)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Unlock Buttons">)
        .VELTO_METHOD(InitSaveGame, UnlockLastStage)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Unlock Last Stage">)
        .VELTO_METHOD(InitSaveGame, PrepareTestSave)
        .VELTO_METHOD(InitSaveGame, ApplyStageResult)
        .VELTO_METHOD(InitSaveGame, IsStageDone)
        .VELTO_METHOD(InitSaveGame, OpenStage)
        .VELTO_METHOD(InitSaveGame, RaiseInt)
        .VELTO_METHOD(InitSaveGame, StartNextCycle);
}
} // namespace tovanix
