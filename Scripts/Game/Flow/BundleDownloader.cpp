/*
 * Fetches asset bundles from a URL or from a saved file and keeps them in one static table under
 * their key. The four coroutines share a path: AnswerLoaded ends the call when the table has the
 * key, otherwise a request is yielded, its result checked, and Enter stores the bundle before
 * onLoaded hears of it. Keys that become file names must pass IsUsableKey first. GetBundle, Unload
 * and UnloadAll work on the same table, while IsSaved looks only at the disk. Failed transfers
 * reach onError, but a failed save raises an IOException.
 */
#include "Scripts/Game/Flow/BundleDownloader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
using System::Collections::IEnumerator;

void BundleDownloaderLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(text)));
}

// A finished request that failed is logged with its URL and handed to the
// error callback; true when it failed.
bool BundleRequestFailed(Ref<VeltoEngine::WWW> request, Ref<System::String> url, Ref<BundleErrorHandler> onError)
{
    Ref<System::String> error = request->get_error();
    // A null error text is the sign of success; any other text, even an empty one, counts as a
    // failure.
    if (error.GetObject() == nullptr)
        return false;
    BundleDownloaderLog(std::string(BundleDownloader::kDownloadFailedLog) + Utf8(url) +
                        BundleDownloader::kDownloadFailedMiddle + Utf8(error));
    if (onError.GetObject() != nullptr)
        onError->Invoke(error);
    return true;
}

Ref<BundleDownloader::BundleTable> BundleDownloaderTable()
{
    return Statics<BundleDownloader>().loaded;
}
} // namespace

void BundleDownloader::StaticConstructor()
{
    // Lookups use the table without a null test, so it has to exist before the first of them.
    s_Statics.loaded = New<BundleTable>();
}

bool BundleDownloader::IsUsableKey(Ref<System::String> key)
{
    // The key is pasted into a path by SaveFilePath, so it has to be a plain file name without
    // folder parts. The null test comes first because the text is read from the key.
    return key.GetObject() != nullptr && IsPlainFileName(key->ToUtf8());
}

// Works out the save folder from the data path by dropping the last 5 characters, cutting at the
// last remaining slash and adding the suffix. For example /x/Game.app/Data becomes /x/Game.app,
// then /x, and the result is /x followed by kFolderSuffix. A path shorter than 5 characters, or
// one with no slash left after the cut, raises an out-of-range error.
Ref<System::String> BundleDownloader::GetSaveDirectory()
{
    const std::string data = Utf8(VeltoEngine::Application::get_dataPath());
    if (data.size() < 5)
        ambrel::RaiseArgumentOutOfRange("length");
    const std::string trimmed = data.substr(0, data.size() - 5);
    const std::string::size_type slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        ambrel::RaiseArgumentOutOfRange("length");
    return Text(trimmed.substr(0, slash) + kFolderSuffix);
}

std::string BundleDownloader::SaveFilePath(Ref<System::String> key)
{
    return Utf8(GetSaveDirectory()) + kSeparator + Utf8(key) + kFileEnding;
}

// Presence of the key decides, not the bundle: an entry holding null also counts as loaded, so
// onLoaded can receive null and no new transfer starts until the key is unloaded. True tells the
// coroutine to end.
bool BundleDownloader::AnswerLoaded(Ref<System::String> key, Ref<BundleLoadedHandler> onLoaded)
{
    Ref<VeltoEngine::AssetBundle> stored;
    if (key.GetObject() == nullptr || !BundleDownloaderTable()->TryGetValue(key, stored))
        return false;
    if (onLoaded.GetObject() != nullptr)
        onLoaded->Invoke(stored, key);
    return true;
}

// The refusal is logged even without a callback, which is how SaveToFile and IsSaved report a bad
// key when they pass null for onError.
void BundleDownloader::RefuseKey(Ref<System::String> key, Ref<BundleErrorHandler> onError)
{
    Ref<System::String> message = Text(std::string(kRefusedKey) + "\"" + Utf8(key) + "\"");
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(message));
    if (onError.GetObject() != nullptr)
        onError->Invoke(message);
}

// The table is read again here: a callback run before may have changed it.
void BundleDownloader::Enter(Ref<System::String> key, Ref<VeltoEngine::AssetBundle> bundle,
                             Ref<BundleLoadedHandler> onLoaded)
{
    // Add raises on a key that is already present, so the key must still be absent here. Storing
    // comes before the callback, so GetBundle already finds the bundle while onLoaded runs.
    BundleDownloaderTable()->Add(key, bundle);
    if (onLoaded.GetObject() != nullptr)
        onLoaded->Invoke(bundle, key);
}

Ref<IEnumerator> BundleDownloader::Download(Ref<System::String> key, Ref<System::String> url, bool saveToFile,
                                            Ref<BundleLoadedHandler> onLoaded, Ref<BundleErrorHandler> onError,
                                            Ref<BundleStartHandler> onStart)
{
    if (AnswerLoaded(key, onLoaded))
        co_return;
    // Refused before the transfer: the download would only be dropped.
    if (saveToFile && !IsUsableKey(key))
    {
        RefuseKey(key, onError);
        co_return;
    }
    Ref<VeltoEngine::WWW> request = New<VeltoEngine::WWW>(url);
    // The caller gets the request before the wait, while it can still follow the transfer.
    if (onStart.GetObject() != nullptr)
        onStart->Invoke(request);
    // The lines below read the result, so whoever drives the coroutine must resume it only once
    // the request has finished.
    co_yield request;
    if (BundleRequestFailed(request, url, onError))
        co_return;
    // Saving comes before Enter: when the write raises, the bundle is neither stored in the table
    // nor handed to onLoaded.
    if (saveToFile)
        SaveToFile(request, key);
    Enter(key, request->get_assetBundle(), onLoaded);
}

Ref<IEnumerator> BundleDownloader::DownloadCached(Ref<System::String> key, Ref<System::String> url, int32_t version,
                                                  Ref<BundleLoadedHandler> onLoaded, Ref<BundleErrorHandler> onError,
                                                  Ref<BundleStartHandler> onStart)
{
    if (AnswerLoaded(key, onLoaded))
        co_return;
    // The version goes to the request alone. The table is keyed without it, so a loaded bundle is
    // answered whatever version is asked for.
    Ref<VeltoEngine::WWW> request = VeltoEngine::WWW::OpenCached(url, version, 0u);
    if (onStart.GetObject() != nullptr)
        onStart->Invoke(request);
    co_yield request;
    if (BundleRequestFailed(request, url, onError))
        co_return;
    Enter(key, request->get_assetBundle(), onLoaded);
}

Ref<IEnumerator> BundleDownloader::LoadSaved(Ref<System::String> key, Ref<BundleLoadedHandler> onLoaded,
                                             Ref<BundleErrorHandler> onError)
{
    if (AnswerLoaded(key, onLoaded))
        co_return;
    if (!IsUsableKey(key))
    {
        RefuseKey(key, onError);
        co_return;
    }
    const std::string path = SaveFilePath(key);
    BundleDownloaderLog(std::string(kLoadSavedLog) + path);
    Ref<VeltoEngine::WWW> request = New<VeltoEngine::WWW>(Text(std::string(kLocalFilePrefix) + path));
    co_yield request;
    // There is no IsSaved test beforehand, so a missing file shows up here as the request's error.
    Ref<System::String> error = request->get_error();
    if (error.GetObject() != nullptr)
    {
        if (onError.GetObject() != nullptr)
            onError->Invoke(error);
        co_return;
    }
    Enter(key, request->get_assetBundle(), onLoaded);
}

Ref<IEnumerator> BundleDownloader::LoadOrDownload(Ref<System::String> key, Ref<System::String> url,
                                                  Ref<BundleLoadedHandler> onLoaded, Ref<BundleErrorHandler> onError,
                                                  Ref<BundleStartHandler> onStart)
{
    if (AnswerLoaded(key, onLoaded))
        co_return;
    if (!IsUsableKey(key))
    {
        RefuseKey(key, onError);
        co_return;
    }
    // The key was checked above, so false here means that no file was found, not that the key was
    // refused.
    if (!IsSaved(key))
    {
        Ref<VeltoEngine::WWW> request = New<VeltoEngine::WWW>(url);
        if (onStart.GetObject() != nullptr)
            onStart->Invoke(request);
        co_yield request;
        // This path judges by the bundle rather than by the error text. A transfer that succeeded
        // but holds no bundle also ends in onError, whose text can then be null.
        Ref<VeltoEngine::AssetBundle> bundle = request->get_assetBundle();
        if (!VeltoEngine::Object::Exists(bundle))
        {
            if (onError.GetObject() != nullptr)
                onError->Invoke(request->get_error());
            co_return;
        }
        BundleDownloaderLog(std::string(kDownloadedLog) + Utf8(key));
        SaveToFile(request, key);
        // This path hands the bundle over without entering it in the table.
        if (onLoaded.GetObject() != nullptr)
            onLoaded->Invoke(bundle, key);
        co_return;
    }

    // The saved file is tried first. Its error is not reported: if it yields no bundle, the code
    // falls through to a fresh download.
    Ref<VeltoEngine::WWW> local = New<VeltoEngine::WWW>(Text(std::string(kLocalFilePrefix) + SaveFilePath(key)));
    co_yield local;
    Ref<VeltoEngine::AssetBundle> saved = local->get_assetBundle();
    if (VeltoEngine::Object::Exists(saved))
    {
        Enter(key, saved, onLoaded);
        co_return;
    }
    Ref<VeltoEngine::WWW> again = New<VeltoEngine::WWW>(url);
    co_yield again;
    Ref<VeltoEngine::AssetBundle> fetched = again->get_assetBundle();
    if (!VeltoEngine::Object::Exists(fetched))
    {
        if (onError.GetObject() != nullptr)
            onError->Invoke(again->get_error());
        co_return;
    }
    BundleDownloaderLog(std::string(kRedownloadedLog) + Utf8(key));
    // Writes to the same path as the file that gave no bundle, so the next load reads the new
    // content.
    SaveToFile(again, key);
    Enter(key, fetched, onLoaded);
}

Ref<VeltoEngine::AssetBundle> BundleDownloader::GetBundle(Ref<System::String> key)
{
    Ref<VeltoEngine::AssetBundle> stored;
    if (key.GetObject() == nullptr || !BundleDownloaderTable()->TryGetValue(key, stored))
        return nullptr;
    return stored;
}

// True means that the key was in the table and has been removed, even when its bundle was null.
bool BundleDownloader::Unload(Ref<System::String> key)
{
    Ref<VeltoEngine::AssetBundle> stored;
    if (key.GetObject() == nullptr || !BundleDownloaderTable()->TryGetValue(key, stored))
        return false;
    // A download that held no bundle entered null: there is nothing to unload.
    if (stored.GetObject() != nullptr)
        stored->Unload(true);
    BundleDownloaderTable()->Remove(key);
    return true;
}

void BundleDownloader::UnloadAll()
{
    Ref<BundleTable> table = BundleDownloaderTable();
    for (auto entry : *table)
    {
        if (entry.value.GetObject() != nullptr)
            entry.value->Unload(true);
    }
    // Cleared only after the loop, since removing entries while walking the table would disturb
    // the walk.
    table->Clear();
}

void BundleDownloader::SaveToFile(Ref<VeltoEngine::WWW> request, Ref<System::String> key)
{
    if (!IsUsableKey(key))
    {
        RefuseKey(key, nullptr);
        return;
    }
    const std::string folder = Utf8(GetSaveDirectory());
    std::error_code failure;
    // A folder that already exists is no failure, so this can run before each save.
    std::filesystem::create_directories(folder, failure);
    if (failure)
        ambrel::RaiseCorlibException("System.IO", "IOException",
                                     ("Could not create " + folder + ": " + failure.message()).c_str());
    const std::string path = folder + kSeparator + Utf8(key) + kFileEnding;
    Ref<Array<uint8_t>> bytes = request->get_bytes();
    // Stays empty when the request has no bytes, and an empty file is then written.
    std::string content;
    if (bytes.GetObject() != nullptr)
        content.assign(reinterpret_cast<const char*>(bytes->begin()), static_cast<size_t>(bytes->Count()));
    if (!WriteFileAtomically(path, content))
        ambrel::RaiseCorlibException("System.IO", "IOException",
                                     ("Could not write " + path + ": " + std::strerror(errno)).c_str());
    BundleDownloaderLog(std::string(kSavedLog) + path);
}

bool BundleDownloader::IsSaved(Ref<System::String> key)
{
    if (!IsUsableKey(key))
    {
        RefuseKey(key, nullptr);
        return false;
    }
    std::error_code failure;
    // With the error code given, a failed disk query answers false instead of throwing, so the
    // file counts as not saved.
    return std::filesystem::exists(SaveFilePath(key), failure);
}

void BundleDownloader::DescribeClass(ambrel::ClassBuilder<BundleDownloader>& c)
{
    c.StaticField("loaded", &s_Statics.loaded, ambrel::kFieldPrivate)
        .StaticConstructor<&BundleDownloader::StaticConstructor>()
        .Method<&BundleDownloader::GetBundle>("GetBundle", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&BundleDownloader::Unload>("Unload", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&BundleDownloader::UnloadAll>("UnloadAll", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&BundleDownloader::IsSaved>("IsSaved", ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace tovanix
