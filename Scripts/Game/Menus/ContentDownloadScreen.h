#pragma once
// tovanix.ContentDownloadScreen: the component of the scene before the start
// scene that makes sure every level bundle is present. When all are cached or
// saved it goes on to the start scene at once; otherwise it shows a window in
// which the player starts the download and follows each bundle and the total,
// and is told when a download failed (a tap then goes on to the start scene;
// the missing bundles are fetched on a later start).
//
// Works from its engine messages (start, update, GUI) and the callbacks it
// hands to BundleDownloader; nothing else calls it. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace tovanix
{
class ContentBundleEntry : public System::Object
{
public:
    static constexpr int32_t kSavedFile = 0;
    static constexpr int32_t kCached = 1;

    int32_t kind = kCached;
    Ref<System::String> bundleKey;
    Ref<System::String> url;

    static void DescribeClass(ambrel::ClassBuilder<ContentBundleEntry>& c);
};

class ContentDownloadScreen : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kWindowId = 9999;
    static constexpr int32_t kCacheVersion = 1;
    static constexpr int32_t kRowsPerColumn = 7;
    static constexpr int32_t kMaxColumns = 4;
    static constexpr float kButtonWidth = 200.0f;
    static constexpr float kButtonHeight = 50.0f;
    static constexpr int32_t kDefaultEntryCount = 24;
    static constexpr const char* kTitle = "Downloading game content";
    static constexpr const char* kDescription = "Some levels must be downloaded before you can play them.";
    static constexpr const char* kDownloadButton = "Download";
    static constexpr const char* kDoneText = ": done";
    static constexpr const char* kWaitingText = ": waiting";
    static constexpr const char* kTotalText = "Total: ";
    static constexpr const char* kStoppedText = "Download stopped: ";
    static constexpr const char* kFailedOnline = "The download failed. Tap to continue.";
    static constexpr const char* kFailedOffline = "No internet connection. Tap to continue.";
    // Game data of the default entry list.
    static constexpr const char* kUrlStem = "https://content.tovanix.invalid/bundles/Stage_";
    static constexpr const char* kUrlEnding = ".bundle";
    static constexpr const char* kSpecialUrlStem = "https://content.tovanix.invalid/bundles/special_";
    static constexpr const char* kExtraKey = "ExtraContent";
    static constexpr const char* kExtraUrl = "https://content.tovanix.invalid/bundles/extra.bundle";

    Ref<VeltoEngine::GUITexture> backgroundA;
    Ref<VeltoEngine::GUITexture> backgroundB;
    Ref<Array<ContentBundleEntry>> entries;
    VeltoEngine::Color backgroundColour{};
    int32_t currentIndex = -1;
    Ref<VeltoEngine::WWW> request;
    bool offline = false;
    Ref<System::String> errorText;
    bool downloading = false;
    bool showWindow = false;
    VeltoEngine::Rect windowRect{};

    // The window area from the screen size.
    void Ctor();
    void Start();
    void Update();
    void OnGUI();

    // Fills entries with the game's default list (an editor action).
    void InitUrls();
    // Starts the download of entry index as a coroutine of this component.
    void StartDownload(int32_t index);
    // The integer part of (currentIndex + the running request's progress) *
    // 100 / the entry count.
    int32_t GetTotalPercent();
    // The line of entry index: its number and done, its percentage while it
    // downloads, or waiting.
    Ref<System::String> GetEntryText(int32_t index);
    void DrawWindow(int32_t id);

    void OnBundleLoaded(Ref<VeltoEngine::AssetBundle> bundle, Ref<System::String> key);
    void OnRequestStarted(Ref<VeltoEngine::WWW> running);
    void OnDownloadFailed(Ref<System::String> error);

    static void DescribeClass(ambrel::ClassBuilder<ContentDownloadScreen>& c);

private:
    bool IsPresent(Ref<ContentBundleEntry> entry);
    static void GoToStartScene();
};
} // namespace tovanix
