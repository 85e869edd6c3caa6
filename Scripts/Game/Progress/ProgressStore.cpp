/*
 * Keeps local progress and the cloud copy in step. Awake builds a table that gives each synced key
 * a kind, and that kind chooses how the key is pushed, taken over or merged. Push pulls first,
 * then hands the local values to CloudSave and uploads them; a pull compares the cycle numbers and
 * either takes the remote table as it stands, merges it key by key, or leaves it alone. After
 * applying, locks are repaired, stars are recounted and Changed is raised. Best scores raised by a
 * merge are queued and reported after a delay, and DeviceProgressStore adds the platform's cloud
 * events and several pulls in a row.
 */
#include "Scripts/Game/Progress/ProgressStore.h"

#include <string>

#include "Platform/plugins/CloudKeyValueStore.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
namespace
{
constexpr const char* kStoreSkipped = "ProgressStore: skipped remote ";
constexpr const char* kStoreAccountChanged = "ProgressStore: the cloud account changed";
constexpr const char* kStoreDocument = "ProgressStore: cloud document ";
constexpr float kStoreReportDelay = 3.0f;

Ref<System::String> StoreKey(const std::string& text)
{
    return Text(text);
}

void StoreLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// Accepts a null exception and then gives the word "exception" with an empty message, so that
// logging a failure does not itself fail.
std::string StoreExceptionText(const Ref<System::Exception>& exception)
{
    Ref<System::String> message = exception.GetObject() != nullptr ? exception->get_Message() : nullptr;
    return std::string(exception.GetObject() != nullptr ? exception->GetClass()->m_Name : "exception") + ": " +
           Utf8(message);
}

// Runs one step; a script exception is logged with its context and swallowed.
template <typename F>
void StoreGuarded(const std::string& context, F&& step)
{
    // The exception stops here, so the caller goes on with its next key or step after a failure in
    // this one.
    Try(step,
        Catch<System::Exception>([&](Ref<System::Exception> exception)
                                 { StoreLogError(kStoreSkipped + context + ": " + StoreExceptionText(exception)); }));
}

bool StoreValidState(int32_t state)
{
    return state >= 0 && state <= 5;
}

std::string StoreStateKey(const std::string& name)
{
    return name + keys::kStateSuffix;
}
} // namespace

// ---- set-up ----

void ProgressStore::Ctor()
{
    // These four keys belong to no level, so they are entered here; Awake adds the keys that are
    // derived from level names.
    keyKinds = New<KindTable>();
    for (const char* key : {keys::kTotalStarsKey, keys::kCycleKey, keys::kTotalScoreKey, keys::kNoticeFlagKey})
        keyKinds->Add(StoreKey(key), static_cast<int32_t>(SyncKind::SavedInt));
    stateRanks = New<RankTable>();
    // Pairs of state and merge rank: the state numbers are not in order of progress, so merging
    // compares ranks. State 1 has rank 4 and state 2 has rank 3, so 1 beats 2 although its number
    // is smaller. The table must cover 0 to 5, the same states StoreValidState accepts.
    const int32_t ranked[6][2] = {{0, 0}, {3, 1}, {5, 2}, {2, 3}, {1, 4}, {4, 5}};
    for (const auto& pair : ranked)
        stateRanks->Add(pair[0], pair[1]);
    levelNames = New<NameList>();
    scoresToReport = New<ScoreTable>();
    unstarredLevels = New<NameList>();
}

void ProgressStore::Awake()
{
    // The tables may already exist when Awake runs; building them again would drop what they hold.
    if (keyKinds.GetObject() == nullptr)
        Ctor();
    SingletonBehaviour<ProgressStore>::Awake();
    // Only the object that became the singleton fills the key tables. The names come from
    // LevelCatalogue::NameOf, which raises for an unknown id, so the catalogue must be registered
    // before this point.
    if (get_Instance().GetObject() == static_cast<System::Object*>(this))
    {
        CloudSave::Init();
        levelNames->Add(LevelCatalogue::NameOf(10));
        // Seven worlds of three levels give 21 names; with stage 10 before them and the four gates
        // after them, levelNames holds 26.
        for (int32_t world = 0; world <= 6; ++world)
            for (int32_t level = 1; level <= 3; ++level)
                levelNames->Add(Text(std::string(keys::kLevelNamePrefix) + std::to_string(world) +
                                     keys::kLevelNameSeparator + std::to_string(level)));
        for (int32_t gate : {71, 72, 73, 74})
            levelNames->Add(LevelCatalogue::NameOf(gate));
        // Each name yields four keys, one for each suffix, so 26 levels add 104 entries to the
        // four from Ctor. Add raises on a key that is already present, so the names must be
        // distinct.
        for (int32_t index = 0; index < levelNames->Count(); ++index)
        {
            const std::string name = Utf8((*levelNames)[index]);
            keyKinds->Add(StoreKey(name + keys::kStateSuffix), static_cast<int32_t>(SyncKind::LevelState));
            keyKinds->Add(StoreKey(name + keys::kStarsSuffix), static_cast<int32_t>(SyncKind::SavedInt));
            keyKinds->Add(StoreKey(name + keys::kBestScoreSuffix), static_cast<int32_t>(SyncKind::BestScore));
            keyKinds->Add(StoreKey(name + keys::kPlayedSuffix), static_cast<int32_t>(SyncKind::LevelPlayed));
        }
        // RecountStars sets these stages to zero stars whatever their state. 101 to 103 are not
        // among the ids added to levelNames above, but the recount walks the whole catalogue and
        // meets them there.
        for (int32_t id : {71, 72, 73, 74, 10, 101, 102, 103})
            unstarredLevels->Add(LevelCatalogue::NameOf(id));
    }
    Ref<ProgressStore> self(this);
    SocialCenter::AddSignedIn(IDEVENT_LISTENER(IDEvent<>, ProgressStore, OnSignedIn, self));
    SocialCenter::AddSignInFailed(IDEVENT_LISTENER(IDEvent<Ref<System::String>>, ProgressStore, OnSignInFailed, self));
}

void ProgressStore::OnDestroy()
{
    if (HasInstance() && get_Instance().GetObject() == static_cast<System::Object*>(this))
    {
        // Removal builds new listener objects, so they must name the same method and target as
        // those added in Awake.
        Ref<ProgressStore> self(this);
        SocialCenter::RemoveSignedIn(IDEVENT_LISTENER(IDEvent<>, ProgressStore, OnSignedIn, self));
        SocialCenter::RemoveSignInFailed(
            IDEVENT_LISTENER(IDEvent<Ref<System::String>>, ProgressStore, OnSignInFailed, self));
    }
    SingletonBehaviour<ProgressStore>::OnDestroy();
}

// Gives an empty text, never null, when there is no SocialCenter or nobody is signed in; cloud
// calls are made in that case too.
Ref<System::String> ProgressStore::PlayerId()
{
    if (SocialCenter::HasInstance())
    {
        Ref<SocialCenter> center = SocialCenter::get_Instance();
        if (center->IsAuthenticated())
            return center->LocalPlayerId();
    }
    return Text("");
}

// ---- push and pull ----

void ProgressStore::Push()
{
    if (!CloudSave::IsEnabled())
        return;
    // Pulling first lets better remote values reach the local save before the local values are
    // handed to the cloud. In the other order, a higher score from another device could be
    // overwritten by a lower one from here.
    Pull();
    for (auto entry : *keyKinds)
    {
        switch (static_cast<SyncKind>(entry.value))
        {
        case SyncKind::PlainInt:
            PushPlainInt(entry.key);
            break;
        case SyncKind::PlainFloat:
            PushPlainFloat(entry.key);
            break;
        // Level states, played flags and best scores are all stored as saved integers, so they
        // share one way up; their kinds differ only when remote values are applied.
        case SyncKind::SavedInt:
        case SyncKind::LevelState:
        case SyncKind::LevelPlayed:
        case SyncKind::BestScore:
            PushSavedInt(entry.key);
            break;
        case SyncKind::SavedFloat:
            PushSavedFloat(entry.key);
            break;
        }
    }
    // Runs after the loop, so one upload covers all the values set above.
    CloudSave::Upload(PlayerId());
}

void ProgressStore::Pull()
{
    PullOnce();
    ScheduleReportIfQueued();
}

// Applies at most one remote table. The cycle number decides: with local 2, a remote 3 replaces
// the local values, a remote 2 is merged and a remote 1 is ignored. A table without a cycle entry
// is merged only while the local cycle is 0.
void ProgressStore::PullOnce()
{
    if (!CloudSave::HasRemoteData())
        return;
    Ref<RemoteTable> remote = CloudSave::TakeRemote();
    if (remote.GetObject() == nullptr)
        return;
    const int32_t local = SaveManager::ReadIntOrReset(keys::kCycleKey, 0);
    Ref<System::Object> cycleValue;
    const bool hasCycleEntry = remote->TryGetValue(Text(keys::kCycleKey), cycleValue);
    int32_t remoteCycle = 0;
    // Kept apart from hasCycleEntry on purpose: an entry that is present but is not a readable
    // integer matches none of the branches below, so such a table changes nothing.
    const bool hasRemoteCycle =
        hasCycleEntry && Is<System::String>(cycleValue) && TryParseIntText(As<System::String>(cycleValue), remoteCycle);
    // The cycle key is itself a SavedInt entry, so a take-over also raises the local cycle. A
    // further table with that same cycle is then merged, not taken over.
    if (hasRemoteCycle && local < remoteCycle)
        TakeRemote(remote);
    else if (!hasCycleEntry && local == 0)
        MergeRemote(remote);
    else if (hasRemoteCycle && remoteCycle == local)
        MergeRemote(remote);
}

void ProgressStore::ScheduleReportIfQueued()
{
    if (scoresToReport->Count() > 0)
        ScheduleScoreReport();
}

// The flag is set before the download is requested, and listeners hear of it last, when both calls
// have been made.
void ProgressStore::Enable()
{
    CloudSave::SetEnabled(true);
    CloudSave::Download(PlayerId());
    Statics<ProgressStore>().CloudEnabled.Raise();
}

void ProgressStore::Disable()
{
    CloudSave::SetEnabled(false);
}

// Uploading goes through Push and so includes a pull and the test for the enabled flag; the other
// direction only requests a download, and its data is applied by a later pull.
void ProgressStore::Sync(bool upload)
{
    if (upload)
        Push();
    else
        CloudSave::Download(PlayerId());
}

void ProgressStore::SyncUp()
{
    Push();
}

void ProgressStore::OnSignedIn()
{
    // The player id may have been empty until now, so the download is requested again with the id
    // of the signed-in player.
    CloudSave::Download(PlayerId());
}

void ProgressStore::OnSignInFailed(Ref<System::String>) {}

// ---- the score report ----

void ProgressStore::ScheduleScoreReport()
{
    // One timer serves all scores queued during the delay; RunScoreReport clears the flag when it
    // has finished.
    if (scoreReportPending)
        return;
    scoreReportPending = true;
    // The method is found by its text name, so a rename must be made here and in DescribeClass as
    // well.
    Invoke(Text("RunScoreReport"), kStoreReportDelay);
}

void ProgressStore::RunScoreReport()
{
    if (scoresToReport->Count() == 0)
    {
        scoreReportPending = false;
        return;
    }
    // Reporting may answer at once and re-enter: walk a copy.
    Ref<ScoreTable> due = New<ScoreTable>();
    for (auto entry : *scoresToReport)
        due->Add(entry.key, entry.value);
    // Emptied before the first report goes out, so a score queued by a callback lands in the empty
    // table and is not wiped afterwards.
    scoresToReport->Clear();
    Ref<SocialCenter> center = SocialCenter::get_Instance();
    for (auto entry : *due)
        center->ReportScore(entry.value, Text(std::string(keys::kLevelBoardPrefix) + Utf8(entry.key)));
    center->ReportScore(0, Text(keys::kTotalBoardId));
    scoreReportPending = false;
}

// ---- pushing single values ----

void ProgressStore::PushPlainInt(Ref<System::String> key)
{
    // A key that was never stored is left out; without this test the default 0 would go to the
    // cloud as if it were real progress.
    if (VeltoEngine::PlayerPrefs::HasKey(key))
        CloudSave::SetInt(key, VeltoEngine::PlayerPrefs::GetInt(key, 0));
}

void ProgressStore::PushSavedInt(Ref<System::String> key)
{
    if (SaveManager::HasKey(key))
        CloudSave::SetInt(key, SaveManager::ReadIntOrReset(key, 0));
}

void ProgressStore::PushPlainFloat(Ref<System::String> key)
{
    if (VeltoEngine::PlayerPrefs::HasKey(key))
        CloudSave::SetFloat(key, VeltoEngine::PlayerPrefs::GetFloat(key, 0.0f));
}

void ProgressStore::PushSavedFloat(Ref<System::String> key)
{
    if (SaveManager::HasKey(key))
        CloudSave::SetFloat(key, SaveManager::ReadFloatOrReset(key, 0.0f));
}

void ProgressStore::PushStoredInt(Ref<System::String> storedKey, int32_t defaultValue)
{
    // Takes the key in its stored form, unlike the other push methods. The plain key is recovered
    // to read the number, and the value goes up as freshly scrambled text under the stored key. A
    // key that cannot be turned back, giving null, is skipped.
    Ref<System::String> key = SaveManager::KeyFromStored(storedKey);
    if (key.GetObject() != nullptr && SaveManager::HasPlainKey(storedKey))
        CloudSave::SetString(storedKey,
                             SaveManager::ScrambleFresh(IntText(SaveManager::ReadIntOrReset(key, defaultValue))));
}

void ProgressStore::ForgetCloudValue(Ref<System::String> key)
{
    CloudSave::Remove(key);
}

// ---- the merge rules ----

void ProgressStore::TakeRemote(Ref<RemoteTable> remote)
{
    ApplyRemote(remote, true);
}

void ProgressStore::MergeRemote(Ref<RemoteTable> remote)
{
    ApplyRemote(remote, false);
}

// Applies a whole table under one of two rules, take-over or merge. Each key runs guarded on its
// own, so one bad value is logged and the rest still arrive.
void ProgressStore::ApplyRemote(Ref<RemoteTable> remote, bool takeOver)
{
    Ref<ProgressStore> self(this);
    // Applying may write preferences that listeners read: walk the keys first.
    Ref<System::Collections::Generic::List<System::String>> remoteKeys =
        New<System::Collections::Generic::List<System::String>>();
    for (auto entry : *remote)
        remoteKeys->Add(entry.key);
    for (int32_t index = 0; index < remoteKeys->Count(); ++index)
    {
        Ref<System::String> key = (*remoteKeys)[index];
        // Remote keys without a registered kind are dropped silently, so the cloud cannot
        // introduce new keys into the local save through this path.
        if (!self->keyKinds->ContainsKey(key))
            continue;
        Ref<System::Object> value;
        remote->TryGetValue(key, value);
        // Members that were not JSON strings arrive as null entries and end up here, as do other
        // non-text objects.
        if (!Is<System::String>(value))
        {
            StoreLogError(kStoreSkipped + Utf8(key) + ": the value is not text");
            continue;
        }
        Ref<System::String> text = As<System::String>(value);
        StoreGuarded(Utf8(key),
                     [&]
                     {
                         if (takeOver)
                             self->TakeValue(key, text, remote);
                         else
                             self->MergeValue(key, text, remote);
                     });
    }
    // Both steps need the level states, so they wait until all keys are applied. The recount then
    // writes a total computed from the levels over whatever total the remote table brought.
    StoreGuarded("lock repair", [&] { self->RepairLocks(); });
    StoreGuarded("stars recount", [&] { self->RecountStars(); });
    // Raised once for each applied table, even when every local value was kept, so listeners must
    // not take it as proof of a change.
    Statics<ProgressStore>().Changed.Raise();
}

void ProgressStore::TakeValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote)
{
    // The -1 is only a starting value: ApplyRemote passes registered keys only, so the lookup
    // replaces it.
    int32_t kind = -1;
    keyKinds->TryGetValue(key, kind);
    SyncKind syncKind = static_cast<SyncKind>(kind);
    if (syncKind == SyncKind::BestScore)
        syncKind = SyncKind::SavedInt; // a take-over copies the best score as it stands
    // True means the kind is a plain number kind and has been dealt with, even if the text did not
    // parse and nothing was written. Level states go on to the step below; a LevelPlayed key does
    // nothing here, because its flag is copied together with its level's state.
    if (StoreNumberOfKind(syncKind, key, text))
        return;
    int32_t number = 0;
    if (syncKind == SyncKind::LevelState && TryParseIntText(text, number))
        TakeLevelState(key, number, remote);
}

void ProgressStore::MergeValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote)
{
    int32_t kind = -1;
    keyKinds->TryGetValue(key, kind);
    // A text that does not parse as its kind's number leaves the key alone.
    int32_t number = 0;
    float real = 0.0f;
    const SyncKind syncKind = static_cast<SyncKind>(kind);
    // Picks the parser by kind before anything is written. For an integer kind, a text such as
    // "abc" ends here; without this check ParseIntOr would turn it into 0.
    if ((syncKind == SyncKind::PlainFloat || syncKind == SyncKind::SavedFloat) ? !TryParseFloatText(text, real)
                                                                               : !TryParseIntText(text, number))
        return;
    switch (syncKind)
    {
    case SyncKind::PlainInt:
        MergePlainInt(key, text);
        break;
    case SyncKind::PlainFloat:
        MergePlainFloat(key, text);
        break;
    case SyncKind::SavedInt:
        MergeSavedInt(key, text);
        break;
    case SyncKind::SavedFloat:
        MergeSavedFloat(key, text);
        break;
    case SyncKind::LevelState:
        MergeLevelState(key, number, SaveManager::ReadIntOrReset(key, 0), remote);
        break;
    case SyncKind::BestScore:
        MergeBestScore(key, text);
        break;
    // LevelPlayed ends here on purpose of its kind: MergeLevelState copies the flag when the
    // remote state wins, so flag and state come from the same side.
    default:
        break;
    }
}

// Keeps the larger number and answers whether the local value was replaced. Local 5 against remote
// 7 stores 7; local 7 against remote 5, or an equal value, stays. A missing local key reads as 0,
// so a remote 0 or a negative number is not written.
bool ProgressStore::MergePlainInt(Ref<System::String> key, Ref<System::String> text)
{
    const int32_t remote = SaveManager::ParseIntOr(text, 0);
    if (SaveManager::GetPlainInt(key, 0) >= remote)
        return false;
    SaveManager::SetPlainInt(key, remote);
    return true;
}

// The same rule as MergePlainInt for values held by the save manager. MergeBestScore relies on the
// answer to know whether a new best has arrived.
bool ProgressStore::MergeSavedInt(Ref<System::String> key, Ref<System::String> text)
{
    const int32_t remote = SaveManager::ParseIntOr(text, 0);
    if (SaveManager::ReadIntOrReset(key, 0) >= remote)
        return false;
    SaveManager::SetInt(key, remote);
    return true;
}

bool ProgressStore::MergePlainFloat(Ref<System::String> key, Ref<System::String> text)
{
    const float remote = SaveManager::ParseFloatOr(text, 0.0f);
    // Comparisons with NaN are false, so a NaN on either side keeps the local value.
    if (!(SaveManager::GetPlainFloat(key, 0.0f) < remote))
        return false;
    SaveManager::SetPlainFloat(key, remote);
    return true;
}

bool ProgressStore::MergeSavedFloat(Ref<System::String> key, Ref<System::String> text)
{
    const float remote = SaveManager::ParseFloatOr(text, 0.0f);
    if (!(remote > SaveManager::ReadFloatOrReset(key, 0.0f)))
        return false;
    SaveManager::SetFloat(key, remote);
    return true;
}

// A best score that beats the local one is stored and also queued for the delayed report; one that
// does not is neither.
bool ProgressStore::MergeBestScore(Ref<System::String> key, Ref<System::String> text)
{
    if (!MergeSavedInt(key, text))
        return false;
    const int32_t remote = SaveManager::ParseIntOr(text, 0);
    const std::string whole = Utf8(key);
    const size_t suffixLength = std::char_traits<char>::length(keys::kBestScoreSuffix);
    // Cuts the suffix off by length without checking it, so the key must end in kBestScoreSuffix.
    // The BestScore keys entered in Awake all do.
    Ref<System::String> name = Text(whole.substr(0, whole.size() - suffixLength));
    int32_t queued = 0;
    // The queue keeps the highest score for each level: with 300 waiting, a 250 changes nothing
    // and a 400 replaces it, so one report goes out for the level.
    if (!scoresToReport->TryGetValue(name, queued) || queued < remote)
        scoresToReport->set_Item(name, remote);
    return true;
}

// Writes the remote state without comparing ranks, so a take-over may also move a level backwards.
// A state outside 0 to 5 is logged and leaves the level as it was.
void ProgressStore::TakeLevelState(Ref<System::String> key, int32_t state, Ref<RemoteTable> remote)
{
    if (!StoreValidState(state))
    {
        StoreLogError(kStoreSkipped + Utf8(key) + ": the state " + std::to_string(state) + " is not a level state");
        return;
    }
    SaveManager::SetInt(key, state);
    const std::string whole = Utf8(key);
    const std::string name = whole.substr(0, whole.find(keys::kStateSuffix));
    Ref<System::Object> played;
    int32_t playedFlag = 0;
    // The played flag follows the state only if the remote table holds it as readable integer
    // text; otherwise the local flag stays.
    if (remote->TryGetValue(Text(name + keys::kPlayedSuffix), played) && Is<System::String>(played) &&
        TryParseIntText(As<System::String>(played), playedFlag))
        SaveManager::SetInt((name + keys::kPlayedSuffix).c_str(), playedFlag);
    StorePerfectCount();
    SetTriggerFlags();
}

// Lets the remote state win only if its rank is strictly higher. Local 2 (rank 3) yields to remote
// 1 (rank 4) but not to remote 5 (rank 2). On a win the played flag, the perfect count, the
// unlocks and the trigger flags follow; otherwise none of them is touched and the answer is false.
bool ProgressStore::MergeLevelState(Ref<System::String> key, int32_t remoteState, int32_t localState,
                                    Ref<RemoteTable> remote)
{
    int32_t remoteRank = 0;
    int32_t localRank = 0;
    // Both sides are checked, since a damaged local state has no rank either; the level is then
    // logged and left alone.
    if (!stateRanks->TryGetValue(remoteState, remoteRank) || !stateRanks->TryGetValue(localState, localRank))
    {
        StoreLogError(kStoreSkipped + Utf8(key) + ": the state " + std::to_string(remoteState) + " or " +
                      std::to_string(localState) + " has no merge rank");
        return false;
    }
    if (localRank >= remoteRank)
        return false;
    SaveManager::SetInt(key, remoteState);
    const std::string whole = Utf8(key);
    const std::string name = whole.substr(0, whole.find(keys::kStateSuffix));
    Ref<System::Object> played;
    int32_t playedFlag = 0;
    if (remote->TryGetValue(Text(name + keys::kPlayedSuffix), played) && Is<System::String>(played) &&
        TryParseIntText(As<System::String>(played), playedFlag))
        SaveManager::SetInt((name + keys::kPlayedSuffix).c_str(), playedFlag);
    // Must come after the new state is written, because the count reads the states back from the
    // save.
    StorePerfectCount();
    // Only these two states open further content; other winning states go straight to the trigger
    // flags.
    if (remoteState == keys::kStatusPerfect || remoteState == keys::kStatusCompleted)
    {
        Ref<System::String> levelName = Text(name);
        bool known = false;
        // Most names in levelNames are built from text in Awake, not read from the catalogue, so a
        // level may be missing there. That case is logged, and the state written above still
        // stands.
        for (int32_t index = 0; index < LevelCatalogue::Count() && !known; ++index)
            known = Utf8(LevelCatalogue::NameOf(LevelCatalogue::IdAt(index))) == name;
        if (!known)
        {
            StoreLogError(kStoreSkipped + Utf8(key) + ": the level is not in the catalogue, nothing unlocked");
        }
        else if (Ref<Array<System::String>> items = LevelCatalogue::UnlocksOfName(levelName);
                 items.GetObject() != nullptr)
        {
            // Each item gets its own key, the unlock prefix plus its name, set to 1. Setting it
            // again does no harm, so repeated merges are fine.
            for (int32_t k = 0; k < items->Count(); ++k)
                SaveManager::SetInt((std::string(keys::kUnlockPrefix) + Utf8((*items)[k])).c_str(), 1);
        }
    }
    SetTriggerFlags();
    return true;
}

// Counts from scratch instead of adding one, so calling it after each applied state cannot count a
// level twice. Only levels in levelNames are considered.
void ProgressStore::StorePerfectCount()
{
    int32_t count = 0;
    for (int32_t index = 0; index < levelNames->Count(); ++index)
        if (SaveManager::ReadIntOrReset(StoreStateKey(Utf8((*levelNames)[index])).c_str(), 0) == keys::kStatusPerfect)
            ++count;
    SaveManager::SetInt(keys::kPerfectCountKey, count);
}

// Derives follow-up flags from three trigger values. Flags are only ever set to 1 here; a trigger
// at 0 or below leaves them as they are and does not clear them.
void ProgressStore::SetTriggerFlags()
{
    if (SaveManager::ReadIntOrReset(keys::kOpeningTriggerKey, 0) > 0)
    {
        SaveManager::SetInt(keys::kMapFlagKey, 1);
        SaveManager::SetInt(keys::kOpeningDoneKey, 1);
    }
    if (SaveManager::ReadIntOrReset(keys::kSecondTriggerKey, 0) > 0)
    {
        SaveManager::SetInt(keys::kSecondDoneKeyA, 1);
        SaveManager::SetInt(keys::kSecondDoneKeyB, 1);
    }
    if (SaveManager::ReadIntOrReset(keys::kFinaleTriggerKey, 0) > 0)
        SaveManager::SetInt(keys::kFinaleDoneKey, 1);
}

// Asks ResolveLock about each level and goes back after each false answer, since one change may
// affect levels that were already passed. The scan ends when it reaches the end of the list
// without another false answer.
void ProgressStore::RepairLocks()
{
    int32_t index = 0;
    int32_t changes = 0;
    // The limit of 200 ends the loop even if ResolveLock keeps answering false for some level.
    while (changes < 200 && index < levelNames->Count())
    {
        if (!LevelCatalogue::ResolveLock((*levelNames)[index]))
        {
            ++changes;
            // Goes back to the second entry, so the first one in levelNames is asked about only
            // once.
            index = 1;
        }
        else
        {
            ++index;
        }
    }
}

// Brings each catalogue stage's stars into line with its state and stores the sum as the new
// total. It walks the catalogue, not levelNames, so stages outside that list are included.
void ProgressStore::RecountStars()
{
    int32_t total = 0;
    for (int32_t index = 0; index < LevelCatalogue::Count(); ++index)
    {
        Ref<System::String> name = LevelCatalogue::NameOf(LevelCatalogue::IdAt(index));
        const std::string level = Utf8(name);
        const std::string starsKey = level + keys::kStarsSuffix;
        const int32_t state = SaveManager::ReadIntOrReset(StoreStateKey(level).c_str(), 0);
        const bool open = state == 0 || state == 2 || state == 3 || state == 5;
        // This test comes first, so an unstarred stage gets 0 even when it is perfect. A stage
        // that fits neither branch keeps its stored stars.
        if (open || unstarredLevels->Contains(name))
            SaveManager::SetInt(starsKey.c_str(), 0);
        else if (state == keys::kStatusPerfect)
            SaveManager::SetInt(starsKey.c_str(), 10);
        // Reads the value back after the correction, so kept and corrected stars are summed alike:
        // stages at 10, 6 and 0 add 16.
        total += SaveManager::ReadIntOrReset(starsKey.c_str(), 0);
    }
    SaveManager::SetInt(keys::kTotalStarsKey, total);
}

// ---- logging and events ----

void ProgressStore::Log(Ref<System::Object> message)
{
#if defined(DEBUG_CLOUD)
    // Messages passed to Log appear only in builds that define DEBUG_CLOUD; other builds drop
    // them.
    VeltoEngine::Debug::LogAsMessage(message);
#else
    (void)message;
#endif
}

void ProgressStore::LogAccountChange()
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(kStoreAccountChanged)));
}

void ProgressStore::LogDocuments(const std::vector<std::string>& documents)
{
    for (const std::string& document : documents)
        VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(kStoreDocument + document)));
}

void ProgressStore::AddCloudEnabled(Ref<System::Action<>> listener)
{
    Statics<ProgressStore>().CloudEnabled.Add(listener);
}

void ProgressStore::RemoveCloudEnabled(Ref<System::Action<>> listener)
{
    Statics<ProgressStore>().CloudEnabled.Remove(listener);
}

// The event belongs to the class's statics, not to one store object, so a listener stays
// registered until it is removed, even if the store is destroyed.
void ProgressStore::add_Changed(Ref<System::Action<>> listener)
{
    Statics<ProgressStore>().Changed.Add(listener);
}

void ProgressStore::remove_Changed(Ref<System::Action<>> listener)
{
    Statics<ProgressStore>().Changed.Remove(listener);
}

void ProgressStore::DescribeClass(ambrel::ClassBuilder<ProgressStore>& c)
{
    // The tables are rebuilt by Ctor and Awake on each run, so they are marked as not serialized.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SingletonBehaviour<ProgressStore>>()
        .VELTO_FIELD(ProgressStore, keyKinds, kRunTime)
        .VELTO_FIELD(ProgressStore, stateRanks, kRunTime)
        .VELTO_FIELD(ProgressStore, levelNames, kRunTime)
        .VELTO_FIELD(ProgressStore, scoresToReport, kRunTime)
        .VELTO_FIELD(ProgressStore, unstarredLevels, kRunTime)
        .StaticField("CloudEnabled", &s_Statics.CloudEnabled.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("Changed", &s_Statics.Changed.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(ProgressStore, Push, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressStore, Enable, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressStore, Disable, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressStore, Pull, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressStore, MergeLevelState, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressStore, Sync)
        .VELTO_METHOD(ProgressStore, SyncUp)
        .VELTO_METHOD(ProgressStore, IsReady)
        .VELTO_METHOD(ProgressStore, ScheduleScoreReport)
        .VELTO_METHOD(ProgressStore, RunScoreReport)
        .VELTO_METHOD(ProgressStore, OnSignedIn)
        .VELTO_METHOD(ProgressStore, OnSignInFailed);
}

// ---- the device variant ----

void DeviceProgressStore::Awake()
{
    ProgressStore::Awake();
    // The base class has settled which object is the singleton by now; only that one listens to
    // the platform, so events are not logged twice.
    if (get_Instance().GetObject() == static_cast<System::Object*>(this))
    {
        plugins::CloudKeyValueStore::AccountChanged().Add(&ProgressStore::LogAccountChange);
        plugins::CloudKeyValueStore::DocumentsUpdated().Add(&ProgressStore::LogDocuments);
    }
}

void DeviceProgressStore::OnDestroy()
{
    if (HasInstance() && get_Instance().GetObject() == static_cast<System::Object*>(this))
    {
        // The same condition as in Awake, so only the object that added the two listeners takes
        // them off, before the base class does its own clean-up.
        plugins::CloudKeyValueStore::AccountChanged().Remove(&ProgressStore::LogAccountChange);
        plugins::CloudKeyValueStore::DocumentsUpdated().Remove(&ProgressStore::LogDocuments);
    }
    ProgressStore::OnDestroy();
}

void DeviceProgressStore::StartHook()
{
    ProgressStore::StartHook();
    // Requests the remote data once at start, so that a later pull has something to apply.
    CloudSave::Download(PlayerId());
}

void DeviceProgressStore::Enable()
{
    // A second call while enabled would request another download and raise CloudEnabled again, so
    // it stops here.
    if (CloudSave::IsEnabled())
        return;
    ProgressStore::Enable();
}

void DeviceProgressStore::Pull()
{
    // The bridge hands out the key-value copy, the service copy and the
    // single values in turn: one pull applies every source that arrived.
    for (int32_t repetition = 0; repetition < 3; ++repetition)
        PullOnce();
    // Called once after all three rounds, so the scores raised by any of the sources share a
    // single report.
    ScheduleReportIfQueued();
}

void DeviceProgressStore::DescribeClass(ambrel::ClassBuilder<DeviceProgressStore>& c)
{
    c.Parent<ProgressStore>();
}
// Writes the text straight to the store its kind names, without comparing it with the local value.
// The answer says whether the kind is one of the four number kinds, not whether anything was
// written: a SavedInt with the text "abc" writes nothing and still gives true.
bool StoreNumberOfKind(SyncKind kind, Ref<System::String> key, Ref<System::String> text)
{
    int32_t number = 0;
    float real = 0.0f;
    switch (kind)
    {
    case SyncKind::PlainInt:
        if (TryParseIntText(text, number))
            VeltoEngine::PlayerPrefs::SetInt(key, number);
        return true;
    case SyncKind::PlainFloat:
        if (TryParseFloatText(text, real))
            VeltoEngine::PlayerPrefs::SetFloat(key, real);
        return true;
    case SyncKind::SavedInt:
        if (TryParseIntText(text, number))
            SaveManager::SetInt(key, number);
        return true;
    case SyncKind::SavedFloat:
        if (TryParseFloatText(text, real))
            SaveManager::SetFloat(key, real);
        return true;
    // Level states, played flags and best scores are left to the caller, which is why TakeValue
    // changes BestScore to SavedInt before calling.
    default:
        return false;
    }
}
} // namespace tovanix
