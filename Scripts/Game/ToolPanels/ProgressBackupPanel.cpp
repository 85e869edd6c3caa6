/*
 * Copies tracked progress preferences to an online store as packed JSON and writes them back, and
 * lets toggles view and set the state of a single level. Ctor and Awake build a table from
 * preference key to kind, and that table decides both what Upload collects and what a download may
 * write. Transfers finish in callbacks: two busy flags are set before a request and cleared by its
 * answer, and a new transfer is refused while either is set. A good answer runs through
 * ApplyDownload, ImportValue and, for level states, MergeLevelState. The static events raised
 * after an erase or a restore make the enabled level toggles read their preference again.
 */
#include "Scripts/Game/ToolPanels/ProgressBackupPanel.h"

#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
namespace
{
void PanelLog(const std::string& text)
{
    // LogAsMessage is given an object, so the UTF-8 text is first made into a managed string.
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(text)));
}

Ref<VeltoEngine::Events::ListenerAction<bool>> ChangeListener(Ref<LevelStateToggles> toggles)
{
    // A new delegate is built on every call. Removing a listener with one therefore relies on
    // delegates with the same target and method counting as equal, so both wiring and unwiring
    // must go through this helper.
    return VeltoEngine::Events::ListenerAction<bool>::Create<&LevelStateToggles::OnToggleChanged>(toggles);
}
} // namespace

// ---- set-up ----

void ProgressBackupPanel::Ctor()
{
    keyKinds = New<KindTable>();
    // These four keys belong to no level, so they are registered here; the keys of the levels
    // follow in Awake.
    for (const char* key : {keys::kTotalStarsKey, keys::kCycleKey, keys::kTotalScoreKey, keys::kNoticeFlagKey})
        keyKinds->Add(Text(key), static_cast<int32_t>(SyncKind::SavedInt));
    levelNames = New<NameList>();
    collectedValues = New<TextTable>();
    // Both texts start empty rather than null, so that their length can be read before the first
    // transfer.
    userId = Text("");
    lastDownload = Text("");
}

void ProgressBackupPanel::Awake()
{
    // Ctor creates the key table, the name list and the collected values together, so a missing
    // key table stands for all three. Without this step the Add calls below would work on null.
    if (keyKinds.GetObject() == nullptr)
        Ctor();
    // The progress store's level names, in its order.
    levelNames->Add(LevelCatalogue::NameOf(10));
    // Seven worlds of three levels give 21 names, from world 0 level 1 to world 6 level 3. With
    // the catalogue name before them and the four gates after them the list holds 26.
    for (int32_t world = 0; world <= 6; ++world)
        for (int32_t level = 1; level <= 3; ++level)
            levelNames->Add(Text(std::string(keys::kLevelNamePrefix) + std::to_string(world) +
                                 keys::kLevelNameSeparator + std::to_string(level)));
    for (int32_t gate : {71, 72, 73, 74})
        levelNames->Add(LevelCatalogue::NameOf(gate));
    for (int32_t index = 0; index < levelNames->Count(); ++index)
    {
        // Each level has four preferences, told apart by suffix. 26 levels make 104 keys, and the
        // four from Ctor bring the table to 108. A new kind of level preference needs a line here,
        // or it is neither uploaded nor restored.
        const std::string name = Utf8((*levelNames)[index]);
        // The state gets a kind of its own because its import goes through MergeLevelState, which
        // a subclass can override.
        keyKinds->Add(Text(name + keys::kStateSuffix), static_cast<int32_t>(SyncKind::LevelState));
        keyKinds->Add(Text(name + keys::kStarsSuffix), static_cast<int32_t>(SyncKind::SavedInt));
        keyKinds->Add(Text(name + keys::kBestScoreSuffix), static_cast<int32_t>(SyncKind::SavedInt));
        keyKinds->Add(Text(name + keys::kPlayedSuffix), static_cast<int32_t>(SyncKind::LevelPlayed));
    }
}

void ProgressBackupPanel::Start()
{
    RefreshFields();
}

void ProgressBackupPanel::RefreshFields()
{
    Ref<ProgressBackupPanel> self(this);
    self->cycleField->SetText(IntText(SaveManager::ReadIntOrReset(keys::kCycleKey, 0)));
    // Exactly 1 counts as on; any other stored number shows the toggle as off.
    self->noticeToggle->SetOnNotify(SaveManager::ReadIntOrReset(keys::kNoticeFlagKey, 0) == 1);
    // A refresh also empties the identifier, and userId is read back from the field so that the
    // two agree. Since ClearAll refreshes too, an identifier has to be typed again before the next
    // transfer.
    self->idField->SetText(Text(""));
    self->userId = self->idField->GetText();
}

// ---- upload ----

void ProgressBackupPanel::Upload()
{
    Ref<ProgressBackupPanel> self(this);
    self->userId = self->idField->GetText();
    Ref<System::String> cycleText = self->cycleField->GetText();
    // An empty cycle field leaves the stored cycle as it is. "3" stores 3, while text that is no
    // integer, such as "abc", stores 0 and the field is changed to show it.
    if (cycleText->Length() > 0)
    {
        int32_t cycle = 0;
        if (TryParseIntText(cycleText, cycle))
        {
            SaveManager::SetInt(keys::kCycleKey, cycle);
        }
        else
        {
            SaveManager::SetInt(keys::kCycleKey, 0);
            self->cycleField->SetText(Text("0"));
        }
    }
    // The cycle and the notice flag are saved before the check below, so pressing upload applies
    // them even when no transfer starts. They are also saved before collecting, so the upload
    // carries the new values.
    SaveManager::SetInt(keys::kNoticeFlagKey, self->noticeToggle->GetOn() ? 1 : 0);
    if (self->uploading || self->downloading || self->userId->Length() == 0)
        return;

    // Keys erased since the last upload must not be sent again, so the table is rebuilt from
    // nothing. This also drops whatever SetCollectedText has put there.
    self->collectedValues->Clear();
    for (auto entry : *self->keyKinds)
    {
        Ref<System::String> key = entry.key;
        // The table holds kinds as plain integers, hence the cast. Plain kinds are read from
        // PlayerPrefs directly and saved kinds through SaveManager, and the presence test has to
        // ask the same source as the read.
        switch (static_cast<SyncKind>(entry.value))
        {
        case SyncKind::PlainInt:
            if (VeltoEngine::PlayerPrefs::HasKey(key))
                self->collectedValues->set_Item(key, IntText(VeltoEngine::PlayerPrefs::GetInt(key, 0)));
            break;
        case SyncKind::PlainFloat:
            if (VeltoEngine::PlayerPrefs::HasKey(key))
                self->collectedValues->set_Item(key, FloatText(VeltoEngine::PlayerPrefs::GetFloat(key, 0.0f)));
            break;
        // Level states and played flags travel as integer text like any other saved integer; the
        // three kinds differ on import.
        case SyncKind::SavedInt:
        case SyncKind::LevelState:
        case SyncKind::LevelPlayed:
            // A preference that does not exist is left out instead of being sent as 0. A later
            // restore walks the keys it received, so it leaves such a key untouched.
            if (SaveManager::HasKey(key))
                self->collectedValues->set_Item(key, IntText(SaveManager::ReadIntOrReset(key, 0)));
            break;
        case SyncKind::SavedFloat:
            if (SaveManager::HasKey(key))
                self->collectedValues->set_Item(key, FloatText(SaveManager::ReadFloatOrReset(key, 0.0f)));
            break;
        default:
            break;
        }
    }
    self->ShowStatus(kUploadingText);
    // The flag is set before the request is made. If the answer came back during the call and the
    // flag were set afterwards, it would stay set and block every later transfer.
    self->uploading = true;
    const std::string json = JsonFromTextTable(self->collectedValues);
    // The log gets the readable JSON; the packed form is made for the request below.
    PanelLog(kLogUploadPrefix + json);
    OnlineServices::UploadData(TextTools::Pack(Text(json)), self->userId,
                               OnlineServices::UploadCallback::Create<&ProgressBackupPanel::OnUploadAnswer>(self));
}

void ProgressBackupPanel::OnUploadAnswer(Ref<System::String> answer)
{
    // The answer carries no success flag, so its text is shown as it came, whatever it says, and
    // the panel is then free for another transfer.
    Ref<ProgressBackupPanel> self(this);
    PanelLog(kLogAnswerPrefix + Utf8(answer));
    self->ShowStatus(kUploadAnswerPrefix + Utf8(answer));
    self->uploading = false;
}

// ---- download ----

void ProgressBackupPanel::Download()
{
    Ref<ProgressBackupPanel> self(this);
    self->userId = self->idField->GetText();
    if (self->uploading || self->downloading || self->userId->Length() == 0)
        return;
    // The previous result is dropped first, so a download that fails does not leave older JSON
    // behind in lastDownload.
    self->lastDownload = Text("");
    self->ShowStatus(kDownloadingText);
    // Set before the request for the same reason as in Upload: the answer clears it.
    self->downloading = true;
    OnlineServices::DownloadData(
        self->userId, OnlineServices::DownloadCallback::Create<&ProgressBackupPanel::OnDownloadAnswer>(self));
}

void ProgressBackupPanel::OnDownloadAnswer(bool ok, Ref<System::String> text)
{
    Ref<ProgressBackupPanel> self(this);
    // Cleared before the import, so the panel is no longer busy when listeners of the restore
    // event run, or when the import fails.
    self->downloading = false;
    // An empty or null text counts as a failure even when ok is true. On failure the text is shown
    // as the reason.
    if (ok && text.GetObject() != nullptr && text->Length() > 0)
        self->ApplyDownload(text);
    else
        self->ShowStatus(kFailurePrefix + Utf8(text));
}

void ProgressBackupPanel::ApplyDownload(Ref<System::String> text)
{
    Ref<ProgressBackupPanel> self(this);
    // Anything raised while unpacking, parsing, writing or notifying ends in the handler below and
    // becomes a status text. There is no rollback: keys imported before the failure keep their
    // downloaded values.
    Try(
        [&]
        {
            // Upload packs the JSON before sending it, so it has to be unpacked before it can be
            // parsed.
            Ref<System::String> json = TextTools::Unpack(text);
            self->lastDownload = json;
            Ref<RemoteTable> table;
            std::string error;
            // The two failing results raise, so the code after the switch runs with a filled
            // table.
            switch (JsonToRemoteTable(Utf8(json), table, &error))
            {
            case JsonTableResult::Table:
                break;
            case JsonTableResult::NotJson:
                Raise<System::ArgumentException>(("Invalid JSON: " + error).c_str());
            case JsonTableResult::NotObject:
                Raise<System::InvalidCastException>("The downloaded JSON is not an object.");
            }
            // Writing preferences may reach listeners: walk a copy of the keys.
            Ref<NameList> remoteKeys = New<NameList>();
            for (auto entry : *table)
                remoteKeys->Add(entry.key);
            for (int32_t index = 0; index < remoteKeys->Count(); ++index)
            {
                Ref<System::String> key = (*remoteKeys)[index];
                // A key this panel does not track is skipped without stopping the import, so
                // stored data with extra keys can still be restored.
                if (!self->keyKinds->ContainsKey(key))
                    continue;
                Ref<System::Object> value;
                table->TryGetValue(key, value);
                // Upload writes numbers as text, "3" and not 3. A tracked key with a value of
                // another type ends the whole import here, and the keys after it are not written.
                if (!Is<System::String>(value))
                    Raise<System::InvalidCastException>(
                        ("The downloaded value of " + Utf8(key) + " is not text.").c_str());
                self->ImportValue(key, As<System::String>(value), table);
            }
            self->ShowStatus(kRestoredText);
            // Raised once, after the last key is written, so that listeners such as
            // LevelStateToggles::Refresh read the complete restored progress. A listener that
            // raises still lands in the handler below, which replaces the success text.
            if (Events().ProgressRestored.HasListeners())
                Events().ProgressRestored.Raise();
        },
        Catch<System::Exception>(
            [&](Ref<System::Exception> exception)
            {
                const std::string message = exception.GetObject() != nullptr ? Utf8(exception->get_Message()) : "";
                self->ShowStatus(kFailurePrefix + message);
                // lastDownload keeps JSON that was applied in full; after a failure it is empty
                // again.
                self->lastDownload = Text("");
                PanelLog(kLogFailurePrefix + message);
            }));
}

void ProgressBackupPanel::ImportValue(Ref<System::String> key, Ref<System::String> text, Ref<RemoteTable> remote)
{
    int32_t kind = -1;
    // ApplyDownload has already checked that the key is tracked, so the lookup finds a kind.
    // Another caller has to make the same check.
    keyKinds->TryGetValue(key, kind);
    const SyncKind syncKind = static_cast<SyncKind>(kind);
    // True means the value has been dealt with. Of the kinds left over, level states are the ones
    // handled below.
    if (StoreNumberOfKind(syncKind, key, text))
        return;
    // A played flag goes up but is never restored.
    int32_t number = 0;
    // State text that is no integer is ignored and the local state stays. The local state and the
    // whole downloaded table are passed along for overrides that want to compare them.
    if (syncKind == SyncKind::LevelState && TryParseIntText(text, number))
        MergeLevelState(key, number, SaveManager::ReadIntOrReset(key, 0), remote);
}

// This version takes the remote state without looking at the local one: remote 1 over local 4
// stores 1. The two unnamed parameters exist for overrides, and ImportValue does not use the
// result.
bool ProgressBackupPanel::MergeLevelState(Ref<System::String> key, int32_t remoteState, int32_t, Ref<RemoteTable>)
{
    SaveManager::SetInt(key, remoteState);
    return true;
}

// ---- erase ----

void ProgressBackupPanel::ClearAll()
{
    Ref<ProgressBackupPanel> self(this);
    // The order matters: the preferences go first, so that the refreshed fields and then the
    // listeners see the erased state.
    VeltoEngine::PlayerPrefs::DeleteAll();
    self->RefreshFields();
    if (Events().ProgressCleared.HasListeners())
        Events().ProgressCleared.Raise();
}

// ---- the collected table ----

int32_t ProgressBackupPanel::GetCollectedInt(Ref<System::String> key, int32_t defaultValue)
{
    // The getters read the collected table, not the live preferences. It is empty until an upload
    // or SetCollectedText fills it, and a missing key gives the caller's default.
    Ref<System::String> text;
    return collectedValues->TryGetValue(key, text) ? SaveManager::ParseIntOr(text, defaultValue) : defaultValue;
}

float ProgressBackupPanel::GetCollectedFloat(Ref<System::String> key, float defaultValue)
{
    Ref<System::String> text;
    // The default serves two cases: a key that is absent, and the fallback handed to the parser
    // for its text.
    return collectedValues->TryGetValue(key, text) ? SaveManager::ParseFloatOr(text, defaultValue) : defaultValue;
}

Ref<System::String> ProgressBackupPanel::GetCollectedText(Ref<System::String> key, Ref<System::String> defaultValue)
{
    Ref<System::String> text;
    return collectedValues->TryGetValue(key, text) ? text : defaultValue;
}

void ProgressBackupPanel::SetCollectedText(Ref<System::String> key, Ref<System::String> text)
{
    // Adds the key or replaces its text. The next upload that starts clears the table before
    // collecting, so a value set here is not sent.
    collectedValues->set_Item(key, text);
}

void ProgressBackupPanel::ShowStatus(const std::string& text)
{
    // The status label must be assigned before any transfer is started, since each one reports
    // through it.
    if (statusLabel.GetObject() == nullptr)
        Raise<System::NullReferenceException>("Object reference not set to an instance of an object");
    statusLabel->SetContent(Text(text));
}

// ---- events ----

void ProgressBackupPanel::AddProgressCleared(Ref<System::Action<>> listener)
{
    // The events are static and shared by all panels, so a listener needs no panel instance. It
    // stays registered until it is removed, so every add needs a matching remove.
    Events().ProgressCleared.Add(listener);
}
void ProgressBackupPanel::RemoveProgressCleared(Ref<System::Action<>> listener)
{
    Events().ProgressCleared.Remove(listener);
}
void ProgressBackupPanel::AddProgressRestored(Ref<System::Action<>> listener)
{
    Events().ProgressRestored.Add(listener);
}
void ProgressBackupPanel::RemoveProgressRestored(Ref<System::Action<>> listener)
{
    Events().ProgressRestored.Remove(listener);
}

void ProgressBackupPanel::DescribeClass(ambrel::ClassBuilder<ProgressBackupPanel>& c)
{
    // Fields with these flags hold run-time state that is not stored with the scene; Ctor, Awake
    // and the transfers fill them.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ProgressBackupPanel, keyKinds, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, levelNames, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, collectedValues, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, uploading, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, downloading, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, userId, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, lastDownload, kRunTime)
        .VELTO_FIELD(ProgressBackupPanel, idField)
        .VELTO_FIELD(ProgressBackupPanel, cycleField)
        .VELTO_FIELD(ProgressBackupPanel, statusLabel)
        .VELTO_FIELD(ProgressBackupPanel, noticeToggle)
        .StaticField("ProgressCleared", &s_Statics.ProgressCleared.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ProgressRestored", &s_Statics.ProgressRestored.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(ProgressBackupPanel, MergeLevelState, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ProgressBackupPanel, RefreshFields)
        .VELTO_METHOD(ProgressBackupPanel, Upload)
        .VELTO_METHOD(ProgressBackupPanel, Download)
        .VELTO_METHOD(ProgressBackupPanel, ClearAll)
        .VELTO_METHOD(ProgressBackupPanel, OnRefreshPressed)
        .VELTO_METHOD(ProgressBackupPanel, OnUploadPressed)
        .VELTO_METHOD(ProgressBackupPanel, OnDownloadPressed)
        .VELTO_METHOD(ProgressBackupPanel, GetCollectedInt)
        .VELTO_METHOD(ProgressBackupPanel, GetCollectedFloat)
        .VELTO_METHOD(ProgressBackupPanel, GetCollectedText)
        .VELTO_METHOD(ProgressBackupPanel, SetCollectedText)
        .VELTO_METHOD(ProgressBackupPanel, OnUploadAnswer)
        .VELTO_METHOD(ProgressBackupPanel, OnDownloadAnswer)
        .VELTO_METHOD(ProgressBackupPanel, AddProgressCleared)
        .VELTO_METHOD(ProgressBackupPanel, RemoveProgressCleared)
        .VELTO_METHOD(ProgressBackupPanel, AddProgressRestored)
        .VELTO_METHOD(ProgressBackupPanel, RemoveProgressRestored);
}

// ---- the level-state toggles ----

void LevelStateToggles::OnEnable()
{
    Ref<LevelStateToggles> self(this);
    // Subscribing to the static events means that an erase or restore in any panel refreshes these
    // toggles, with no reference to that panel.
    ProgressBackupPanel::AddProgressCleared(IDEVENT_LISTENER(IDEvent<>, LevelStateToggles, Refresh, self));
    ProgressBackupPanel::AddProgressRestored(IDEVENT_LISTENER(IDEvent<>, LevelStateToggles, Refresh, self));
    // The panel's data wires no listeners to the toggles: wire them here, once
    // (an enable that repeats replaces the earlier wiring).
    for (int32_t state = 0; state <= 5; ++state)
    {
        Ref<VeltoEngine::UI::Toggle> toggle = self->ToggleOf(state);
        if (!VeltoEngine::Object::AreEqual(toggle, nullptr) && toggle->valueChanged.GetObject() != nullptr)
        {
            // Removing first does no harm on the first enable and keeps a repeated one from saving
            // each change twice.
            toggle->valueChanged->RemoveRuntimeListener(ChangeListener(self));
            toggle->valueChanged->AddRuntimeListener(ChangeListener(self));
        }
    }
}

void LevelStateToggles::OnDisable()
{
    Ref<LevelStateToggles> self(this);
    // Mirrors OnEnable step by step. An event or toggle wired there has to be unwired here, or a
    // disabled object would go on reacting.
    ProgressBackupPanel::RemoveProgressCleared(IDEVENT_LISTENER(IDEvent<>, LevelStateToggles, Refresh, self));
    ProgressBackupPanel::RemoveProgressRestored(IDEVENT_LISTENER(IDEvent<>, LevelStateToggles, Refresh, self));
    for (int32_t state = 0; state <= 5; ++state)
    {
        Ref<VeltoEngine::UI::Toggle> toggle = self->ToggleOf(state);
        if (!VeltoEngine::Object::AreEqual(toggle, nullptr) && toggle->valueChanged.GetObject() != nullptr)
            toggle->valueChanged->RemoveRuntimeListener(ChangeListener(self));
    }
}

void LevelStateToggles::Start()
{
    Refresh();
}

Ref<VeltoEngine::UI::Toggle> LevelStateToggles::ToggleOf(int32_t state)
{
    // These numbers are the stored preference values, so they must not be reordered. They do not
    // follow the order of the fields: 2 is open and 3 is locked in the menu. Any other number
    // gives null, which callers have to check.
    switch (state)
    {
    case 0:
        return lockedToggle;
    case 1:
        return completedToggle;
    case 2:
        return openToggle;
    case 3:
        return menuLockedToggle;
    case 4:
        return perfectToggle;
    case 5:
        return waitingToggle;
    default:
        return nullptr;
    }
}

void LevelStateToggles::Refresh()
{
    Ref<LevelStateToggles> self(this);
    // The key is built the same way as in ProgressBackupPanel::Awake, so a levelName equal to one
    // of its names reaches the preference that is backed up.
    Ref<System::String> key = Text(Utf8(self->levelName) + keys::kStateSuffix);
    self->selectedState = SaveManager::ReadIntOrReset(key, 0);
    Ref<VeltoEngine::UI::Toggle> toggle = self->ToggleOf(self->selectedState);
    // Null covers both a toggle that is absent and a stored number outside 0 to 5. selectedState
    // keeps the number read in either case.
    if (toggle.GetObject() != nullptr)
        toggle->SetOnNotify(true);
    self->label->SetContent(self->caption);
}

void LevelStateToggles::OnToggleChanged(bool)
{
    Ref<LevelStateToggles> self(this);
    // First on, in the order locked, completed, open, locked in the menu, perfect, waiting.
    for (int32_t state = 0; state <= 5; ++state)
    {
        // The lowest state wins when several toggles are on: with 0 and 2 both on, 0 is chosen.
        // With none on, selectedState keeps its earlier value and that is saved again.
        Ref<VeltoEngine::UI::Toggle> toggle = self->ToggleOf(state);
        if (toggle.GetObject() != nullptr && toggle->GetOn())
        {
            self->selectedState = state;
            break;
        }
    }
    // Saved before the event, so a listener that reads the preference gets the new state.
    SaveManager::SetInt(Text(Utf8(self->levelName) + keys::kStateSuffix), self->selectedState);
    // The event is shared by all instances, so the sender is passed to tell listeners which level
    // changed.
    if (Events().StateChanged.HasListeners())
        Events().StateChanged.Raise(self);
}

void LevelStateToggles::AddStateChanged(Ref<System::Action<Ref<LevelStateToggles>>> listener)
{
    Events().StateChanged.Add(listener);
}

void LevelStateToggles::RemoveStateChanged(Ref<System::Action<Ref<LevelStateToggles>>> listener)
{
    Events().StateChanged.Remove(listener);
}

void LevelStateToggles::DescribeClass(ambrel::ClassBuilder<LevelStateToggles>& c)
{
    // Unlike the panel's run-time fields, these are all registered without special flags,
    // selectedState included; Refresh overwrites it from the preference.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LevelStateToggles, label)
        .VELTO_FIELD(LevelStateToggles, selectedState)
        .VELTO_FIELD(LevelStateToggles, caption)
        .VELTO_FIELD(LevelStateToggles, levelName)
        .VELTO_FIELD(LevelStateToggles, lockedToggle)
        .VELTO_FIELD(LevelStateToggles, menuLockedToggle)
        .VELTO_FIELD(LevelStateToggles, openToggle)
        .VELTO_FIELD(LevelStateToggles, completedToggle)
        .VELTO_FIELD(LevelStateToggles, perfectToggle)
        .VELTO_FIELD(LevelStateToggles, waitingToggle)
        .StaticField("StateChanged", &s_Statics.StateChanged.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(LevelStateToggles, Refresh)
        .VELTO_METHOD(LevelStateToggles, OnToggleChanged)
        .VELTO_METHOD(LevelStateToggles, AddStateChanged)
        .VELTO_METHOD(LevelStateToggles, RemoveStateChanged);
}
} // namespace tovanix
