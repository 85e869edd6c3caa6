/*
 * Keeps the progress meant for the cloud as a table of texts and exchanges it with one of two
 * backends, device or simulated. The setters fill the pending table; Upload turns it into one JSON
 * text for the key-value store or the simulator and, packed, for the online service. Download
 * starts the way back: arriving text is parked in static fields, HasRemoteData reports it, and
 * TakeRemote hands it out decoded. Nothing received is merged into pending here. Upload and
 * Download set busy flags that the callbacks must clear, or later transfers are skipped.
 */
#include "Scripts/Game/Progress/CloudSave.h"

#include "Platform/plugins/CloudKeyValueStore.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
constexpr const char* kCloudDecodeFailed = "CloudSave: the remote copy was dropped: ";
constexpr const char* kCloudCopyFailed = "CloudSave: the remote values were dropped: ";
constexpr const char* kCloudUnpackFailed = "CloudSave: the service copy did not unpack: ";
constexpr const char* kCloudUploadRefused = "CloudSave: the service refused the upload: ";

// The backend choice is read from ProgressSettings at first use, or set by UseSimulatedBackend,
// after which the settings are no longer consulted.
bool s_CloudSimulatedChosen = false;
bool s_CloudChoiceRead = false;

bool CloudEmpty(const Ref<System::String>& text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

bool CloudEnabledFromPreferences()
{
    // 1 is both the fallback and the one value that counts as on, so a stored 0 or 2 means off.
    return SaveManager::GetPlainInt(Text(keys::kCloudEnabledKey), 1) == 1;
}

void CloudStoreEnabled(bool on)
{
    SaveManager::SetPlainInt(Text(keys::kCloudEnabledKey), on ? 1 : 0);
}

void CloudLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// The decoded copy, or null with one logged error.
Ref<RemoteTable> CloudDecode(const Ref<System::String>& text)
{
    Ref<RemoteTable> table;
    std::string error;
    // Any result other than Table drops the whole text, so the caller gets a complete table or
    // null and not a partly filled one.
    if (JsonToRemoteTable(Utf8(text), table, &error) != JsonTableResult::Table)
    {
        CloudLogError(kCloudDecodeFailed + error);
        return nullptr;
    }
    return table;
}

void CloudSetPending(const Ref<TextTable>& pending, Ref<System::String> key, Ref<System::String> text)
{
    // Only the setters raise on a null key; the readers and Remove treat it as absent. A null text
    // is not checked and goes on to the table as it is.
    if (key.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("key");
    pending->set_Item(key, text);
}

int32_t CloudPendingInt(const Ref<TextTable>& pending, Ref<System::String> key, int32_t defaultValue)
{
    Ref<System::String> text;
    int32_t value = defaultValue;
    // With a default of 7, a stored "12" gives 12, while "abc" or a missing key gives 7. The last
    // line returns defaultValue and not value, so it does not matter what a failed parse wrote
    // there.
    if (key.GetObject() != nullptr && pending->TryGetValue(key, text) && TryParseIntText(text, value))
        return value;
    return defaultValue;
}

float CloudPendingFloat(const Ref<TextTable>& pending, Ref<System::String> key, float defaultValue)
{
    Ref<System::String> text;
    float value = defaultValue;
    if (key.GetObject() != nullptr && pending->TryGetValue(key, text) && TryParseFloatText(text, value))
        return value;
    return defaultValue;
}

Ref<System::String> CloudPendingText(const Ref<TextTable>& pending, Ref<System::String> key,
                                     Ref<System::String> defaultValue)
{
    Ref<System::String> text;
    // A found entry wins even when its text is null; the default is for an absent key only.
    if (key.GetObject() != nullptr && pending->TryGetValue(key, text))
        return text;
    return defaultValue;
}

// The service's answers: a failure text means the upload did not happen.
bool CloudUploadRefused(const Ref<System::String>& answer)
{
    const std::string text = Utf8(answer);
    // The whole text has to match; any other answer counts as an upload that worked.
    return text == OnlineServices::kRequestFailed || text == OnlineServices::kMissingId ||
           text == OnlineServices::kMissingData;
}

// A refused upload is logged; a missing player id is a state of the run (the
// player has not signed in), not a new fault at every scene change, so it is
// said once per run.
bool s_MissingIdLogged = false;

void CloudLogRefusal(const Ref<System::String>& answer)
{
    const std::string text = Utf8(answer);
    // Only the missing id is held to one message; other refusals are logged each time. Restart of
    // either backend clears the flag, so the message can then appear once more.
    if (text == OnlineServices::kMissingId)
    {
        if (s_MissingIdLogged)
            return;
        s_MissingIdLogged = true;
    }
    CloudLogError(kCloudUploadRefused + text);
}

Ref<System::String> CloudUnpack(const Ref<System::String>& text)
{
    Ref<System::String> unpacked = TextTools::Unpack(text);
    // The text must not be null, since its length goes into the message; the download callbacks
    // check that first. Returning "" makes a failed copy look like no copy to HasRemoteData.
    if (CloudEmpty(unpacked))
    {
        CloudLogError(std::string(kCloudUnpackFailed) + std::to_string(text->Length()) + " characters");
        return Text("");
    }
    return unpacked;
}
} // namespace

// ---- facade ----

bool CloudSave::UsesSimulatedBackend()
{
    if (!s_CloudChoiceRead)
    {
        s_CloudSimulatedChosen = ProgressSettings::Current().simulatedCloud;
        s_CloudChoiceRead = true;
    }
    return s_CloudSimulatedChosen;
}

void CloudSave::UseSimulatedBackend(bool simulated)
{
    // Switching moves no data. Each backend has its own pending table and caches, so values set
    // before the switch are out of reach until it is switched back.
    s_CloudSimulatedChosen = simulated;
    s_CloudChoiceRead = true;
}

// Both Ops structs must offer each forwarded function with matching parameters and result, as the
// two calls are branches of one expression. Only the chosen branch runs, so arguments are
// evaluated once.
#define CLOUD_FORWARD(call) (UsesSimulatedBackend() ? CloudSaveSimulatedOps::call : CloudSaveDeviceOps::call)

namespace
{
struct CloudSaveDeviceOps
{
    static CloudSaveDevice::StaticFields& S() { return CloudSaveDevice::State(); }

    static bool IsEnabled() { return S().enabled; }
    static void SetEnabled(bool on)
    {
        // Turning the cloud off only stops later Upload and Download calls; pending values and
        // copies already received stay readable.
        S().enabled = on;
        CloudStoreEnabled(on);
        if (on)
            plugins::CloudKeyValueStore::Synchronize();
    }
    static bool IsSupported() { return true; }
    static bool HasRemoteData()
    {
        // Tests the same three sources that TakeRemote empties. True means there is something to
        // try: TakeRemote can still return null when that copy does not decode.
        return !CloudEmpty(S().storeBlob) || !CloudEmpty(S().serviceBlob) || S().remoteValues->Count() > 0;
    }
    static Ref<RemoteTable> TakeRemote()
    {
        // One source is handed out per call, in fixed order: store blob, service blob, loose
        // values. With both blobs filled, the first call gives the store's copy and the second the
        // service's. Each blob is emptied before decoding, so a broken one is logged once and does
        // not block the next.
        if (!CloudEmpty(S().storeBlob))
        {
            Ref<System::String> text = S().storeBlob;
            S().storeBlob = Text("");
            return CloudDecode(text);
        }
        if (!CloudEmpty(S().serviceBlob))
        {
            Ref<System::String> text = S().serviceBlob;
            S().serviceBlob = Text("");
            return CloudDecode(text);
        }
        if (S().remoteValues->Count() > 0)
        {
            Ref<RemoteTable> copy = New<RemoteTable>();
            for (auto entry : *S().remoteValues)
            {
                // One null key drops the whole batch, including the entries already copied.
                if (entry.key.GetObject() == nullptr)
                {
                    CloudLogError(std::string(kCloudCopyFailed) + "a null key");
                    S().remoteValues->Clear();
                    return nullptr;
                }
                copy->set_Item(entry.key, Ref<System::Object>(entry.value));
            }
            // The caller gets a separate table, so clearing the source does not empty the result.
            S().remoteValues->Clear();
            return copy;
        }
        return nullptr;
    }
    static void Upload(Ref<System::String> playerId)
    {
        // An empty table is not sent, so a run with nothing set yet cannot overwrite the remote
        // copy; EraseCloud is the path that does write an empty one.
        if (!S().enabled || S().pending->Count() == 0)
            return;
        const std::string text = JsonFromTextTable(S().pending);
        plugins::CloudKeyValueStore::SetString(keys::kCloudBlobKey, text);
        // The store has been written by now, but the service takes one transfer at a time. A call
        // that finds it busy is not remembered; as uploading does not clear pending, the next
        // Upload sends the full current table.
        if (S().uploading || S().downloading)
            return;
        // Set before the request, so that a callback running inside the call still leaves the flag
        // false at the end.
        S().uploading = true;
        OnlineServices::UploadData(TextTools::Pack(Text(text)), playerId,
                                   OnlineServices::UploadCallback::Create<&CloudSaveDevice::OnUploadDone>());
    }
    static void Download(Ref<System::String> playerId)
    {
        if (!S().enabled)
            return;
        // Caches what the store holds now; changes reported later arrive through
        // CloudDeviceKeysChanged and end in the same method.
        CloudSaveDevice::CacheRemoteValues(plugins::CloudKeyValueStore::AllKeys());
        plugins::CloudKeyValueStore::Synchronize();
        if (S().uploading || S().downloading)
            return;
        S().downloading = true;
        OnlineServices::DownloadData(playerId,
                                     OnlineServices::DownloadCallback::Create<&CloudSaveDevice::OnDownloadDone>());
    }
    static void EraseCloud(Ref<System::String> playerId)
    {
        // Works even when the cloud is turned off or a transfer is running. With no callback
        // passed, the busy flags stay as they are and a refusal is not logged. Copies already
        // received remain until they are taken or ClearCaches drops them.
        S().pending->Clear();
        const std::string text = JsonFromTextTable(S().pending);
        plugins::CloudKeyValueStore::SetString(keys::kCloudBlobKey, text);
        OnlineServices::UploadData(TextTools::Pack(Text(text)), playerId, nullptr);
    }
    static void ClearCaches()
    {
        // Drops unsent values as well as received ones. The busy flags are left to their
        // callbacks, so a download still running can fill serviceBlob again afterwards.
        S().pending->Clear();
        S().remoteValues->Clear();
        S().storeBlob = Text("");
        S().serviceBlob = Text("");
    }
    static Ref<TextTable> Pending() { return S().pending; }
};

struct CloudSaveSimulatedOps
{
    static CloudSaveSimulated::StaticFields& S() { return CloudSaveSimulated::State(); }

    static bool IsEnabled() { return S().enabled; }
    static void SetEnabled(bool on)
    {
        S().enabled = on;
        CloudStoreEnabled(on);
    }
    static bool IsSupported() { return S().supported; }
    static bool HasRemoteData() { return !CloudEmpty(S().simulatorText) || !CloudEmpty(S().serviceBlob); }
    static Ref<RemoteTable> TakeRemote()
    {
        if (!CloudEmpty(S().simulatorText))
        {
            Ref<System::String> text = S().simulatorText;
            S().simulatorText = Text("");
            return CloudDecode(text);
        }
        if (!CloudEmpty(S().serviceBlob))
        {
            Ref<System::String> text = S().serviceBlob;
            S().serviceBlob = Text("");
            return CloudDecode(text);
        }
        return nullptr;
    }
    static void Upload(Ref<System::String> playerId)
    {
        if (!S().enabled || !S().supported || S().pending->Count() == 0)
            return;
        const std::string text = JsonFromTextTable(S().pending);
        // Simulator and service have separate pairs of flags, so neither holds up the other: with
        // loading set and the service free, this call skips the simulator and still uploads.
        if (!S().saving && !S().loading)
        {
            S().saving = true;
            CloudSimulator::Save(Text(text));
        }
        if (!S().uploading && !S().downloading)
        {
            S().uploading = true;
            OnlineServices::UploadData(TextTools::Pack(Text(text)), playerId,
                                       OnlineServices::UploadCallback::Create<&CloudSaveSimulated::OnUploadDone>());
        }
    }
    static void Download(Ref<System::String> playerId)
    {
        if (!S().enabled || !S().supported)
            return;
        if (!S().saving && !S().loading)
        {
            S().loading = true;
            CloudSimulator::Load();
        }
        if (!S().uploading && !S().downloading)
        {
            S().downloading = true;
            OnlineServices::DownloadData(
                playerId, OnlineServices::DownloadCallback::Create<&CloudSaveSimulated::OnDownloadDone>());
        }
    }
    static void EraseCloud(Ref<System::String> playerId)
    {
        S().pending->Clear();
        const std::string text = JsonFromTextTable(S().pending);
        // Unlike Upload, this saves without looking at the flags first; OnSaved or OnSaveFailed
        // clears saving again.
        S().saving = true;
        CloudSimulator::Save(Text(text));
        OnlineServices::UploadData(TextTools::Pack(Text(text)), playerId, nullptr);
    }
    // Differs from the device backend: Reset touches only the receiving side, so pending values
    // survive.
    static void ClearCaches() { CloudSaveSimulated::Reset(); }
    static Ref<TextTable> Pending() { return S().pending; }
};
} // namespace

// The table is fetched for the side effects alone: this settles the backend choice and reaches
// that backend's static state.
void CloudSave::Init()
{
    (void)CLOUD_FORWARD(Pending());
}
bool CloudSave::IsEnabled()
{
    return CLOUD_FORWARD(IsEnabled());
}
void CloudSave::SetEnabled(bool on)
{
    CLOUD_FORWARD(SetEnabled(on));
}
bool CloudSave::IsSupported()
{
    return CLOUD_FORWARD(IsSupported());
}
bool CloudSave::HasPending()
{
    return CLOUD_FORWARD(Pending())->Count() > 0;
}
bool CloudSave::HasRemoteData()
{
    return CLOUD_FORWARD(HasRemoteData());
}
Ref<RemoteTable> CloudSave::TakeRemote()
{
    return CLOUD_FORWARD(TakeRemote());
}
void CloudSave::Upload(Ref<System::String> playerId)
{
    CLOUD_FORWARD(Upload(playerId));
}
void CloudSave::Download(Ref<System::String> playerId)
{
    CLOUD_FORWARD(Download(playerId));
}
bool CloudSave::HasKey(Ref<System::String> key)
{
    return key.GetObject() != nullptr && CLOUD_FORWARD(Pending())->ContainsKey(key);
}
void CloudSave::SetInt(Ref<System::String> key, int32_t value)
{
    // Numbers are kept as text, so one table serves all three types and GetString on this key
    // returns the number's text.
    CloudSetPending(CLOUD_FORWARD(Pending()), key, IntText(value));
}
int32_t CloudSave::GetInt(Ref<System::String> key, int32_t defaultValue)
{
    return CloudPendingInt(CLOUD_FORWARD(Pending()), key, defaultValue);
}
void CloudSave::SetFloat(Ref<System::String> key, float value)
{
    CloudSetPending(CLOUD_FORWARD(Pending()), key, FloatText(value));
}
float CloudSave::GetFloat(Ref<System::String> key, float defaultValue)
{
    return CloudPendingFloat(CLOUD_FORWARD(Pending()), key, defaultValue);
}
void CloudSave::SetString(Ref<System::String> key, Ref<System::String> value)
{
    CloudSetPending(CLOUD_FORWARD(Pending()), key, value);
}
Ref<System::String> CloudSave::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
{
    return CloudPendingText(CLOUD_FORWARD(Pending()), key, defaultValue);
}
void CloudSave::Remove(Ref<System::String> key)
{
    // Changes only the local table. The remote copy loses the key at the next Upload, but if this
    // was the last key, Upload sends nothing and the old copy stays.
    if (key.GetObject() != nullptr)
        CLOUD_FORWARD(Pending())->Remove(key);
}
void CloudSave::EraseCloud(Ref<System::String> playerId)
{
    CLOUD_FORWARD(EraseCloud(playerId));
}
void CloudSave::ClearCaches()
{
    CLOUD_FORWARD(ClearCaches());
}
void CloudSave::Dump()
{
    // Walks the table for a debugger's breakpoint; writes nothing.
    for (auto entry : *CLOUD_FORWARD(Pending()))
        (void)entry;
}
void CloudSave::Log(Ref<System::Object> message)
{
#if defined(DEBUG_CLOUD_ENABLED)
    VeltoEngine::Debug::LogAsMessage(message);
#else
    (void)message;
#endif
}

#undef CLOUD_FORWARD

void CloudSave::DescribeClass(ambrel::ClassBuilder<CloudSave>& c)
{
    c.VELTO_METHOD(CloudSave, Init)
        .VELTO_METHOD(CloudSave, IsEnabled)
        .VELTO_METHOD(CloudSave, SetEnabled)
        .VELTO_METHOD(CloudSave, HasRemoteData)
        .VELTO_METHOD(CloudSave, Upload)
        .VELTO_METHOD(CloudSave, Download)
        .VELTO_METHOD(CloudSave, EraseCloud)
        .VELTO_METHOD(CloudSave, ClearCaches);
}

// ---- device backend ----

namespace
{
void CloudDeviceKeysChanged(const std::vector<std::string>& keys)
{
    CloudSaveDevice::CacheRemoteValues(keys);
}
} // namespace

void CloudSaveDevice::StaticConstructor()
{
    s_Statics.enabled = CloudEnabledFromPreferences();
    s_Statics.uploading = false;
    s_Statics.downloading = false;
    s_Statics.storeBlob = Text("");
    s_Statics.serviceBlob = Text("");
    s_Statics.pending = New<TextTable>();
    s_Statics.remoteValues = New<TextTable>();
    plugins::CloudKeyValueStore::KeysChanged().Add(&CloudDeviceKeysChanged);
}

CloudSaveDevice::StaticFields& CloudSaveDevice::State()
{
    return Statics<CloudSaveDevice>();
}

void CloudSaveDevice::Restart()
{
    s_MissingIdLogged = false;
    (void)State();
    // Builds new tables, so a reference to the earlier pending table no longer sees new values.
    // The facade asks for the table again at every call for that reason to be harmless.
    StaticConstructor();
}

void CloudSaveDevice::CacheRemoteValues(const std::vector<std::string>& keys)
{
    StaticFields& s = State();
    for (const std::string& key : keys)
    {
        Ref<System::String> value = Text(plugins::CloudKeyValueStore::GetString(key));
        // The blob key replaces the whole stored copy, while any other key becomes one loose
        // value. Given the blob key and "coins", the first sets storeBlob and the second sets
        // remoteValues["coins"]; a repeated key keeps its latest value.
        if (key == keys::kCloudBlobKey)
            s.storeBlob = value;
        else
            s.remoteValues->set_Item(Text(key), value);
    }
}

void CloudSaveDevice::OnUploadDone(Ref<System::String> answer)
{
    // Cleared for refused uploads too; left set, it would make every later Upload and Download
    // skip the service.
    State().uploading = false;
    if (CloudUploadRefused(answer))
        CloudLogRefusal(answer);
}

void CloudSaveDevice::OnDownloadDone(bool success, Ref<System::String> text)
{
    State().downloading = false;
    // A failed or empty download leaves an earlier serviceBlob in place, but a text that arrives
    // and does not unpack replaces it with "".
    if (success && !CloudEmpty(text))
        StoreServiceBlob(text);
}

void CloudSaveDevice::StoreServiceBlob(Ref<System::String> text)
{
    State().serviceBlob = CloudUnpack(text);
}

void CloudSaveDevice::DescribeClass(ambrel::ClassBuilder<CloudSaveDevice>& c)
{
    c.StaticField("storeBlob", &s_Statics.storeBlob, ambrel::kFieldPrivate)
        .StaticField("serviceBlob", &s_Statics.serviceBlob, ambrel::kFieldPrivate)
        .StaticField("pending", &s_Statics.pending, ambrel::kFieldPrivate)
        .StaticField("remoteValues", &s_Statics.remoteValues, ambrel::kFieldPrivate)
        .StaticConstructor<&CloudSaveDevice::StaticConstructor>()
        .VELTO_METHOD(CloudSaveDevice, OnUploadDone)
        .VELTO_METHOD(CloudSaveDevice, OnDownloadDone);
}

// ---- simulated backend ----

void CloudSaveSimulated::StaticConstructor()
{
    // Starts from a fresh struct, so the busy flags, which are not listed below, return to their
    // declared defaults.
    s_Statics = StaticFields();
    s_Statics.enabled = CloudEnabledFromPreferences();
    s_Statics.supported = true;
    s_Statics.pending = New<TextTable>();
    s_Statics.simulatorText = Text("");
    s_Statics.serviceBlob = Text("");
    CloudSimulator::AddSaved(CloudSimulator::SavedHandler::Create<&CloudSaveSimulated::OnSaved>());
    CloudSimulator::AddSaveFailed(CloudSimulator::MessageHandler::Create<&CloudSaveSimulated::OnSaveFailed>());
    CloudSimulator::AddLoaded(CloudSimulator::MessageHandler::Create<&CloudSaveSimulated::OnLoaded>());
    CloudSimulator::AddLoadFailed(CloudSimulator::MessageHandler::Create<&CloudSaveSimulated::OnLoadFailed>());
}

CloudSaveSimulated::StaticFields& CloudSaveSimulated::State()
{
    return Statics<CloudSaveSimulated>();
}

void CloudSaveSimulated::Restart()
{
    s_MissingIdLogged = false;
    (void)State();
    StaticConstructor();
}

void CloudSaveSimulated::Reset()
{
    // Clearing loading also cancels a load under way, because OnLoaded ignores a text that arrives
    // while the flag is false. A service download is not cancelled and can still fill serviceBlob.
    State().loading = false;
    State().simulatorText = Text("");
    State().serviceBlob = Text("");
}

void CloudSaveSimulated::OnSaved()
{
    State().saving = false;
}
void CloudSaveSimulated::OnSaveFailed(Ref<System::String>)
{
    // The message is dropped; a failed save just frees the simulator, and pending still holds the
    // values for the next Upload.
    State().saving = false;
}
void CloudSaveSimulated::OnLoaded(Ref<System::String> text)
{
    // The flag is tested before it is cleared below; in the other order every loaded text would be
    // thrown away.
    if (State().loading && !CloudEmpty(text))
        State().simulatorText = text;
    State().loading = false;
}
void CloudSaveSimulated::OnLoadFailed(Ref<System::String>)
{
    State().loading = false;
}

void CloudSaveSimulated::OnUploadDone(Ref<System::String> answer)
{
    State().uploading = false;
    if (CloudUploadRefused(answer))
        CloudLogRefusal(answer);
}

void CloudSaveSimulated::OnDownloadDone(bool success, Ref<System::String> text)
{
    State().downloading = false;
    // The service's copy has its own field, so it can wait beside the simulator's; TakeRemote then
    // gives out the simulator's first.
    if (success && !CloudEmpty(text))
        State().serviceBlob = CloudUnpack(text);
}

void CloudSaveSimulated::DescribeClass(ambrel::ClassBuilder<CloudSaveSimulated>& c)
{
    c.StaticField("pending", &s_Statics.pending, ambrel::kFieldPrivate)
        .StaticField("simulatorText", &s_Statics.simulatorText, ambrel::kFieldPrivate)
        .StaticField("serviceBlob", &s_Statics.serviceBlob, ambrel::kFieldPrivate)
        .StaticConstructor<&CloudSaveSimulated::StaticConstructor>()
        .VELTO_METHOD(CloudSaveSimulated, OnSaved)
        .VELTO_METHOD(CloudSaveSimulated, OnSaveFailed)
        .VELTO_METHOD(CloudSaveSimulated, OnLoaded)
        .VELTO_METHOD(CloudSaveSimulated, OnLoadFailed)
        .VELTO_METHOD(CloudSaveSimulated, OnUploadDone)
        .VELTO_METHOD(CloudSaveSimulated, OnDownloadDone);
}
} // namespace tovanix
