#pragma once
// tovanix.BundleDownloader: fetches downloadable content packaged as asset
// bundles and keeps the bundles loaded in this run in one table keyed by a
// content key. Its coroutines fetch from a URL, through the engine's
// versioned download cache, or from a copy saved on the device; callers start
// them on one of their components and get the results through the optional
// callbacks (null is not called).
//
// Every coroutine first looks its key up: a loaded key answers the stored
// bundle at once, with no request. Two loads of one key that overlap: the
// second to finish raises the dictionary's duplicate-key exception and stops
// before its loaded callback.
//
// Keys are outside data and name save files: where a key forms a path (the
// save file), a key that is empty or holds "/", "\" or ".." is refused with
// one error line and the error callback, and nothing is read or written.
// Save files are written through a temporary file and a rename, so a crash
// leaves the old file or the new one.
//
// Main thread only; the table is not locked.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace tovanix
{
using BundleStartHandler = System::Action<Ref<VeltoEngine::WWW>>;
using BundleErrorHandler = System::Action<Ref<System::String>>;
using BundleLoadedHandler = System::Action<Ref<VeltoEngine::AssetBundle>, Ref<System::String>>;

class BundleDownloader : public System::Object
{
public:
    using BundleTable = System::Collections::Generic::Dictionary<System::String, VeltoEngine::AssetBundle>;

    static constexpr const char* kSeparator = "/";
    static constexpr const char* kFileEnding = ".bundle";
    static constexpr const char* kFolderSuffix = "/Documents/Bundles";
    static constexpr const char* kLocalFilePrefix = "file://";
    static constexpr const char* kDownloadFailedLog = "BundleDownloader: download of ";
    static constexpr const char* kDownloadFailedMiddle = " failed: ";
    static constexpr const char* kLoadSavedLog = "BundleDownloader: loading saved bundle ";
    static constexpr const char* kRedownloadedLog = "BundleDownloader: saved copy damaged, downloaded again: ";
    static constexpr const char* kDownloadedLog = "BundleDownloader: downloaded and saved: ";
    static constexpr const char* kSavedLog = "BundleDownloader: saved ";
    static constexpr const char* kRefusedKey = "BundleDownloader: the key does not name a save file: ";

    struct StaticFields
    {
        Ref<BundleTable> loaded;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static Ref<System::Collections::IEnumerator> Download(Ref<System::String> key, Ref<System::String> url,
                                                          bool saveToFile, Ref<BundleLoadedHandler> onLoaded,
                                                          Ref<BundleErrorHandler> onError,
                                                          Ref<BundleStartHandler> onStart);
    static Ref<System::Collections::IEnumerator> DownloadCached(Ref<System::String> key, Ref<System::String> url,
                                                                int32_t version, Ref<BundleLoadedHandler> onLoaded,
                                                                Ref<BundleErrorHandler> onError,
                                                                Ref<BundleStartHandler> onStart);
    static Ref<System::Collections::IEnumerator> LoadSaved(Ref<System::String> key, Ref<BundleLoadedHandler> onLoaded,
                                                           Ref<BundleErrorHandler> onError);
    // From the save file when there is one (a damaged one is downloaded again,
    // saved and entered); otherwise downloaded and saved, and then not entered
    // in the table.
    static Ref<System::Collections::IEnumerator> LoadOrDownload(Ref<System::String> key, Ref<System::String> url,
                                                                Ref<BundleLoadedHandler> onLoaded,
                                                                Ref<BundleErrorHandler> onError,
                                                                Ref<BundleStartHandler> onStart);

    static Ref<VeltoEngine::AssetBundle> GetBundle(Ref<System::String> key);
    // Unloads the key's bundle with everything loaded from it; false for an
    // unknown key.
    static bool Unload(Ref<System::String> key);
    static void UnloadAll();
    // Creates the save folder when needed and writes the request's bytes to
    // the key's save file. A write failure raises IOException.
    static void SaveToFile(Ref<VeltoEngine::WWW> request, Ref<System::String> key);
    static bool IsSaved(Ref<System::String> key);

    // The data path without its last five characters, cut at its last "/",
    // followed by the folder suffix.
    static Ref<System::String> GetSaveDirectory();
    // Whether the key may form a save file's name.
    static bool IsUsableKey(Ref<System::String> key);

    static void DescribeClass(ambrel::ClassBuilder<BundleDownloader>& c);

private:
    static std::string SaveFilePath(Ref<System::String> key);
    static bool AnswerLoaded(Ref<System::String> key, Ref<BundleLoadedHandler> onLoaded);
    static void RefuseKey(Ref<System::String> key, Ref<BundleErrorHandler> onError);
    static void Enter(Ref<System::String> key, Ref<VeltoEngine::AssetBundle> bundle, Ref<BundleLoadedHandler> onLoaded);
};
} // namespace tovanix
