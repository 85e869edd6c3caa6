#pragma once
// tovanix.ProgressStore: keeps the player's progress preferences and the copy
// held off the device in step. It knows which preferences belong to the
// progress (keyKinds, in a fixed order) and how each one is pushed, taken
// over and merged. Push copies every tracked value into the cloud bridge and
// uploads; Pull applies the next remote copy the bridge holds, taking it over
// when its progression cycle is newer and merging it value by value when the
// cycles agree, so that progress is never lost. After either the level locks
// are repaired and the stars recounted.
//
// Remote copies are outside input: a value that is not text, a state without
// a merge rank, a take-over state outside 0–5 or a level the catalogue lacks
// is logged and skipped, the rest of the copy still applies, and the repair
// and recount always run.
//
// A singleton component (first instance wins; created on demand); it lives
// with its scene. DeviceProgressStore adds the key-value store's
// notifications and pulls every waiting source at once. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Progress/ProgressJson.h"

namespace tovanix
{
enum class SyncKind : int32_t
{
    PlainInt = 0,
    PlainFloat = 1,
    SavedInt = 2,
    SavedFloat = 3,
    LevelState = 4,
    LevelPlayed = 5,
    BestScore = 6,
};

// Stores a number of the four plain or scrambled number kinds under the key;
// a text that does not parse as the kind's number stores nothing. False for
// the other kinds, which their callers handle themselves.
bool StoreNumberOfKind(SyncKind kind, Ref<System::String> key, Ref<System::String> text);

class ProgressStore : public SingletonBehaviour<ProgressStore>
{
public:
    using KindTable = System::Collections::Generic::Dictionary<System::String, int32_t>;
    using RankTable = System::Collections::Generic::Dictionary<int32_t, int32_t>;
    using NameList = System::Collections::Generic::List<System::String>;
    using ScoreTable = System::Collections::Generic::Dictionary<System::String, int32_t>;

    Ref<KindTable> keyKinds;
    Ref<RankTable> stateRanks;
    Ref<NameList> levelNames;
    Ref<ScoreTable> scoresToReport;
    Ref<NameList> unstarredLevels;
    // A score report is waiting for its delay.
    bool scoreReportPending = false;

    void Ctor();
    void Awake();
    void OnDestroy();

    // Copies every tracked value to the cloud (nothing while the cloud is off).
    virtual void Push();
    virtual void Enable();
    virtual void Disable();
    virtual void Pull();
    virtual bool MergeLevelState(Ref<System::String> key, int32_t remoteState, int32_t localState,
                                 Ref<RemoteTable> remote);
    void Sync(bool upload);
    void SyncUp();
    bool IsReady() { return true; }
    void ScheduleScoreReport();
    void RunScoreReport();
    void OnSignedIn();
    void OnSignInFailed(Ref<System::String> message);

    void PushPlainInt(Ref<System::String> key);
    void PushSavedInt(Ref<System::String> key);
    void PushPlainFloat(Ref<System::String> key);
    void PushSavedFloat(Ref<System::String> key);
    void PushStoredInt(Ref<System::String> storedKey, int32_t defaultValue);
    void ForgetCloudValue(Ref<System::String> key);

    // The merge rules.
    void TakeRemote(Ref<RemoteTable> remote);
    void MergeRemote(Ref<RemoteTable> remote);
    void TakeValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote);
    void MergeValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote);
    void TakeLevelState(Ref<System::String> key, int32_t state, Ref<RemoteTable> remote);
    bool MergePlainInt(Ref<System::String> key, Ref<System::String> text);
    bool MergePlainFloat(Ref<System::String> key, Ref<System::String> text);
    bool MergeSavedInt(Ref<System::String> key, Ref<System::String> text);
    bool MergeSavedFloat(Ref<System::String> key, Ref<System::String> text);
    bool MergeBestScore(Ref<System::String> key, Ref<System::String> text);
    void RepairLocks();
    void RecountStars();

    // The player id the uploads go under: "" unless signed in.
    static Ref<System::String> PlayerId();
    static void Log(Ref<System::Object> message);
    static void LogAccountChange();
    static void LogDocuments(const std::vector<std::string>& documents);

    static void AddCloudEnabled(Ref<System::Action<>> listener);
    static void RemoveCloudEnabled(Ref<System::Action<>> listener);
    // Raised after a pull has applied remote values, so screens that show
    // stored progress read it again.
    static void add_Changed(Ref<System::Action<>> listener);
    static void remove_Changed(Ref<System::Action<>> listener);

    struct StaticFields
    {
        IDEvent<> CloudEnabled;
        IDEvent<> Changed;
    };
    static inline StaticFields s_Statics;
    static void DescribeClass(ambrel::ClassBuilder<ProgressStore>& c);

protected:
    // Steps 1 to 7 of a pull: applies one waiting source, or none.
    void PullOnce();
    void ApplyRemote(Ref<RemoteTable> remote, bool takeOver);
    void SetTriggerFlags();
    void StorePerfectCount();
    void ScheduleReportIfQueued();
};

class DeviceProgressStore : public ProgressStore
{
public:
    void Awake();
    void OnDestroy();
    void StartHook() override;
    void Enable() override;
    void Pull() override;
    static void DescribeClass(ambrel::ClassBuilder<DeviceProgressStore>& c);
};
} // namespace tovanix
