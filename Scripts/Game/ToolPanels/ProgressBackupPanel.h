#pragma once
// tovanix.ProgressBackupPanel: a tool panel that backs the player's progress
// up to the game's web service by hand and restores it. The player types an
// identifier; Upload collects every tracked progress preference (the same
// keys, order and kinds as the progress store, a best score as a plain saved
// integer) into one JSON object of number texts, packs it and sends it under
// that identifier; Download fetches the object stored under an identifier and
// writes every tracked value back, the remote value always winning (no merge;
// a level's played flag goes up but never comes back). The panel also edits
// the progression cycle and the notice flag directly, and ClearAll erases
// every player preference of the game.
//
// tovanix.LevelStateToggles: six toggles showing and setting one level's
// state; it refreshes when the panel erases or restores progress.
//
// Both are drawn by the UI library: their labels are its texts, their fields
// its input fields and their switches its toggles, under a canvas with an
// event system and a raycaster that the scene provides. So the panels live in
// a library of their own above the UI library (the game's library is built
// below it).
//
// Debug tools: anyone who knows an identifier can read or overwrite the
// progress stored under it, and ClearAll wipes every preference, so only a
// debug build's player adds these classes to the game image (the content
// builder knows them in every build to write their scene). One transfer at a
// time; main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class ProgressBackupPanel : public VeltoEngine::MonoBehaviour
{
public:
    using KindTable = System::Collections::Generic::Dictionary<System::String, int32_t>;
    using NameList = System::Collections::Generic::List<System::String>;

    static constexpr const char* kUploadingText = "Uploading…";
    static constexpr const char* kDownloadingText = "Downloading…";
    static constexpr const char* kRestoredText = "Progress restored.";
    static constexpr const char* kUploadAnswerPrefix = "Upload: ";
    static constexpr const char* kFailurePrefix = "Download failed: ";
    static constexpr const char* kLogUploadPrefix = "ProgressBackupPanel: uploading ";
    static constexpr const char* kLogAnswerPrefix = "ProgressBackupPanel: upload answered ";
    static constexpr const char* kLogFailurePrefix = "ProgressBackupPanel: download not applied: ";

    Ref<KindTable> keyKinds;
    Ref<NameList> levelNames;
    Ref<TextTable> collectedValues;
    bool uploading = false;
    bool downloading = false;
    Ref<System::String> userId;
    Ref<System::String> lastDownload;
    Ref<VeltoEngine::UI::InputField> idField;
    Ref<VeltoEngine::UI::InputField> cycleField;
    Ref<VeltoEngine::UI::Text> statusLabel;
    Ref<VeltoEngine::UI::Toggle> noticeToggle;

    void Ctor();
    void Awake();
    void Start();

    void RefreshFields();
    void Upload();
    void Download();
    void ClearAll();
    // Public wrappers for the panel's buttons.
    void OnRefreshPressed() { RefreshFields(); }
    void OnUploadPressed() { Upload(); }
    void OnDownloadPressed() { Download(); }

    virtual bool MergeLevelState(Ref<System::String> key, int32_t remoteState, int32_t localState,
                                 Ref<RemoteTable> remote);
    void ImportValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote);

    int32_t GetCollectedInt(Ref<System::String> key, int32_t defaultValue);
    float GetCollectedFloat(Ref<System::String> key, float defaultValue);
    Ref<System::String> GetCollectedText(Ref<System::String> key, Ref<System::String> defaultValue);
    void SetCollectedText(Ref<System::String> key, Ref<System::String> text);

    void OnUploadAnswer(Ref<System::String> answer);
    void OnDownloadAnswer(bool ok, Ref<System::String> text);

    static void AddProgressCleared(Ref<System::Action<>> listener);
    static void RemoveProgressCleared(Ref<System::Action<>> listener);
    static void AddProgressRestored(Ref<System::Action<>> listener);
    static void RemoveProgressRestored(Ref<System::Action<>> listener);

    struct StaticFields
    {
        IDEvent<> ProgressCleared;
        IDEvent<> ProgressRestored;
    };
    static inline StaticFields s_Statics;
    static StaticFields& Events() { return Statics<ProgressBackupPanel>(); }
    static void DescribeClass(ambrel::ClassBuilder<ProgressBackupPanel>& c);

protected:
    void ApplyDownload(Ref<System::String> text);
    void ShowStatus(const std::string& text);
};

class LevelStateToggles : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::UI::Text> label;
    int32_t selectedState = 0;
    Ref<System::String> caption;
    Ref<System::String> levelName;
    Ref<VeltoEngine::UI::Toggle> lockedToggle;
    Ref<VeltoEngine::UI::Toggle> menuLockedToggle;
    Ref<VeltoEngine::UI::Toggle> openToggle;
    Ref<VeltoEngine::UI::Toggle> completedToggle;
    Ref<VeltoEngine::UI::Toggle> perfectToggle; // may be absent
    Ref<VeltoEngine::UI::Toggle> waitingToggle;

    void OnEnable();
    void OnDisable();
    void Start();
    void Refresh();
    // The toggles' value-changed events call this (the state is not used).
    void OnToggleChanged(bool on);

    static void AddStateChanged(Ref<System::Action<Ref<LevelStateToggles>>> listener);
    static void RemoveStateChanged(Ref<System::Action<Ref<LevelStateToggles>>> listener);

    struct StaticFields
    {
        IDEvent<Ref<LevelStateToggles>> StateChanged;
    };
    static inline StaticFields s_Statics;
    static StaticFields& Events() { return Statics<LevelStateToggles>(); }
    static void DescribeClass(ambrel::ClassBuilder<LevelStateToggles>& c);

private:
    Ref<VeltoEngine::UI::Toggle> ToggleOf(int32_t state);
};
} // namespace tovanix
