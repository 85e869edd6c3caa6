#pragma once
// DownloadScreen: the screen that downloads the game's additional content
// packs one after another. The first button starts a run (or closes the
// screen once a run has ended), the second cancels a running one (the
// request still running is disposed) and closes. A failed pack ends the run
// with the offline or the general failure text, by the reachability at that
// moment. Each run's loader callbacks go through a run record: answers of a
// run that was cancelled, or of any run but the current one, are dropped.
// Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace tovanix
{
class DownloadPack : public System::Object
{
public:
    static constexpr int32_t kStored = 0;
    static constexpr int32_t kVersioned = 1;

    int32_t kind = kVersioned;
    Ref<System::String> name;
    Ref<System::String> address;

    static void DescribeClass(ambrel::ClassBuilder<DownloadPack>& c);
};

class DownloadScreen;

// One run's callbacks, forwarded while the run is the screen's current one.
class DownloadRun : public System::Object
{
public:
    Ref<DownloadScreen> screen;
    int32_t run = 0;

    void OnStarted(Ref<VeltoEngine::WWW> request);
    void OnLoaded(Ref<VeltoEngine::AssetBundle> bundle, Ref<System::String> key);
    void OnFailed(Ref<System::String> error);

    static void DescribeClass(ambrel::ClassBuilder<DownloadRun>& c);
};

class DownloadScreen : public SuperGUI
{
public:
    static constexpr const char* kStartButton = "DownloadStart";
    static constexpr const char* kCancelButton = "DownloadCancel";
    static constexpr const char* kOfflineText = "No internet connection.";
    static constexpr const char* kFailedText = "The download failed.";
    static constexpr const char* kPackPrefix = "Pack";
    static constexpr const char* kPackSeparator = "_";
    static constexpr const char* kFileSuffix = ".bundle";
    static constexpr int32_t kVersion = 1;

    Ref<System::String> introText;
    Ref<System::String> doneText;
    Ref<VeltoEngine::Renderer> startButton;
    Ref<VeltoEngine::Renderer> cancelButton;
    Ref<VeltoEngine::TextMesh> messageText;
    Ref<VeltoEngine::TextMesh> statusText;
    Ref<Array<DownloadPack>> packs;
    bool downloading = false;
    bool finished = false;
    int32_t current = -1;
    Ref<VeltoEngine::WWW> request;
    bool failed = false;
    Ref<System::String> errorText;
    bool needsDownload = false;
    // Where the packs come from: InitPacks builds the addresses on it.
    Ref<System::String> addressPrefix;
    // What the two lines show (their texts and whether each is shown).
    Ref<System::String> shownMessage;
    Ref<System::String> shownStatus;
    bool messageShown = true;
    bool statusShown = false;
    // The run whose answers count; 0 before the first.
    int32_t run = 0;

    struct StaticFields
    {
        Ref<System::Action<>> Closed;
    };
    static inline StaticFields s_Statics;
    static void add_Closed(Ref<System::Action<>> handler);
    static void remove_Closed(Ref<System::Action<>> handler);

    void Ctor();
    void Show(bool show) override;
    void OnButton(Ref<System::String> buttonName) override;
    void OnHidden() override;
    bool NeedsDownload();
    void SetRequest(Ref<VeltoEngine::WWW> www);
    void OnPackLoaded();
    void OnPackFailed(Ref<System::String> error);
    void InitPacks();
    int32_t PackCount() { return packs.GetObject() != nullptr ? packs->get_Length() : 0; }

    static void DescribeClass(ambrel::ClassBuilder<DownloadScreen>& c);

private:
    void StartPack(int32_t index);
    void SetMessage(Ref<System::String> text);
    void SetStatus(Ref<System::String> text);
    void ShowLines(bool message);
    static void SetRendererOn(Ref<VeltoEngine::Renderer> renderer, bool on);
};
} // namespace tovanix
