#pragma once
// tovanix.CloudSave: the bridge between the progress store and the two places
// that keep the progress off the device: the platform's cloud key-value store
// (one JSON object of texts under the blob key) and the game's web service
// (the same JSON, packed, per player id). The store fills the pending table
// and asks for uploads and downloads; what comes back waits here until the
// store takes it, one source per TakeRemote: the key-value copy, then the
// service copy, then single key-value entries.
//
// CloudSave forwards to the backend the settings choose: CloudSaveDevice (the
// default) or CloudSaveSimulated (a slow, unreliable stand-in for the
// key-value store). At most one online upload or download is in flight per
// backend; a request made meanwhile skips its online part. Remote data is
// outside input: a copy that does not decode is logged once and dropped.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/Game/Progress/ProgressJson.h"

namespace tovanix
{
class CloudSave : public System::Object
{
public:
    static void Init();
    static bool IsEnabled();
    static void SetEnabled(bool on);
    static bool IsSupported();
    static bool HasPending();
    static bool HasRemoteData();
    // The next waiting remote copy (used up either way), or null when none is
    // waiting or it did not decode.
    static Ref<RemoteTable> TakeRemote();
    static void Upload(Ref<System::String> playerId);
    static void Download(Ref<System::String> playerId);
    static bool HasKey(Ref<System::String> key);
    static void SetInt(Ref<System::String> key, int32_t value);
    static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
    static void SetFloat(Ref<System::String> key, float value);
    static float GetFloat(Ref<System::String> key, float defaultValue);
    static void SetString(Ref<System::String> key, Ref<System::String> value);
    static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
    static void Remove(Ref<System::String> key);
    static void EraseCloud(Ref<System::String> playerId);
    static void ClearCaches();
    static void Dump();
    static void Log(Ref<System::Object> message);

    // Whether the simulated backend is chosen (from the settings; tests set it).
    static bool UsesSimulatedBackend();
    static void UseSimulatedBackend(bool simulated);

    static void DescribeClass(ambrel::ClassBuilder<CloudSave>& c);
};

// The device backend: the platform key-value store and the web service.
class CloudSaveDevice : public System::Object
{
public:
    struct StaticFields
    {
        bool enabled;
        bool uploading;
        bool downloading;
        Ref<System::String> storeBlob;
        Ref<System::String> serviceBlob;
        Ref<TextTable> pending;
        Ref<TextTable> remoteValues;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();
    // A new run: the state is built again from the preferences.
    static void Restart();
    static StaticFields& State();

    static void CacheRemoteValues(const std::vector<std::string>& keys);
    static void OnUploadDone(Ref<System::String> answer);
    static void OnDownloadDone(bool success, Ref<System::String> text);
    static void StoreServiceBlob(Ref<System::String> text);

    static void DescribeClass(ambrel::ClassBuilder<CloudSaveDevice>& c);
};

// The simulated backend: the same pending table and web service, with the
// key-value store replaced by CloudSimulator.
class CloudSaveSimulated : public System::Object
{
public:
    struct StaticFields
    {
        bool saving;
        bool loading;
        bool uploading;
        bool downloading;
        bool enabled;
        bool supported;
        Ref<TextTable> pending;
        Ref<System::String> simulatorText;
        Ref<System::String> serviceBlob;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();
    static void Restart();
    static StaticFields& State();
    // Stands where the device backend has ClearCaches; pending stays.
    static void Reset();

    static void OnSaved();
    static void OnSaveFailed(Ref<System::String> message);
    static void OnLoaded(Ref<System::String> text);
    static void OnLoadFailed(Ref<System::String> message);
    static void OnUploadDone(Ref<System::String> answer);
    static void OnDownloadDone(bool success, Ref<System::String> text);

    static void DescribeClass(ambrel::ClassBuilder<CloudSaveSimulated>& c);
};
} // namespace tovanix
