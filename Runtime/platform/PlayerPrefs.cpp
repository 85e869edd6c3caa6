#include "Runtime/platform/PlayerPrefs.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/PlatformFolders.h"

namespace
{
std::once_flag g_PlayerPrefsOpened;

// The keys already reported as holding a value of the wrong kind, so a
// caller reading one every frame logs it once (up to a bound). Forgotten at
// every Open.
std::mutex g_ReportedLock;
std::set<std::string> g_Reported;

// A well-formed entry the caller cannot read as asked (a number where a text
// is read, a double past any float): the caller gets its default, and the
// log says why.
void ReportUnreadable(const std::string& key, const char* what)
{
    constexpr size_t kMaxReportedKeys = 256;
    {
        std::lock_guard<std::mutex> lock(g_ReportedLock);
        if (g_Reported.size() >= kMaxReportedKeys || !g_Reported.insert(key).second)
            return;
    }
    const std::string shown = key.size() > 200 ? key.substr(0, 200) + "..." : key;
    const std::string message = "PlayerPrefs: the entry \"" + shown + "\" of the preferences file " +
                                PlayerPrefs::FileStore().Location() + " holds " + what + "; the default is read";
    EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

kit::UserDefaults& Defaults()
{
    std::call_once(g_PlayerPrefsOpened,
                   []
                   {
                       if (kit::UserDefaults::Standard().Path().empty())
                           PlayerPrefs::Open(PlayerPrefs::DefaultPath());
                   });
    return kit::UserDefaults::Standard();
}

bool IsIntegerTypeCode(char code)
{
    return code != '\0' && std::strchr("cCiIsSlLqQ", code) != nullptr;
}

// The kit's user defaults, opened at the default place on first use.
class FilePreferenceStore final : public PlayerPrefsStore
{
public:
    bool Store(const std::string& key, const kit::PreferenceValue& value) override
    {
        if (IsIntegerTypeCode(value.typeCode))
            Defaults().SetInteger(key, value.integer);
        else if (value.typeCode == 'f' || value.typeCode == 'd')
            return Defaults().SetFloat(key, static_cast<float>(value.real));
        else if (value.typeCode == '@')
            Defaults().SetString(key, value.text);
        else
            return false;
        return true;
    }
    std::optional<kit::PreferenceValue> Find(const std::string& key) override { return Defaults().Find(key); }
    bool Contains(const std::string& key) override { return Defaults().Contains(key); }
    void Remove(const std::string& key) override { Defaults().Remove(key); }
    std::vector<std::string> Keys() override { return Defaults().Keys(); }
    bool Synchronize() override { return Defaults().Synchronize(); }
    void HoldSaves() override { Defaults().HoldSaves(); }
    bool ReleaseSaves() override { return Defaults().ReleaseSaves(); }
    std::string Location() override { return Defaults().Path(); }
};

std::atomic<PlayerPrefsStore*> g_Store{nullptr};

PlayerPrefsStore& Store()
{
    PlayerPrefsStore* store = g_Store.load(std::memory_order_acquire);
    return store != nullptr ? *store : PlayerPrefs::FileStore();
}

// Whether a stored number is one SetInt or SetFloat can write.
bool FitsASetter(const kit::PreferenceValue& value)
{
    if (IsIntegerTypeCode(value.typeCode))
        return value.integer >= std::numeric_limits<int32_t>::min() &&
               value.integer <= std::numeric_limits<int32_t>::max();
    return std::fabs(value.real) <= std::numeric_limits<float>::max();
}

kit::PreferenceValue IntegerValue(int64_t value)
{
    kit::PreferenceValue stored;
    stored.typeCode = 'q';
    stored.integer = value;
    return stored;
}

kit::PreferenceValue FloatValue(float value)
{
    kit::PreferenceValue stored;
    stored.typeCode = 'f';
    stored.real = value;
    return stored;
}

kit::PreferenceValue TextValue(const std::string& value)
{
    kit::PreferenceValue stored;
    stored.typeCode = '@';
    stored.text = value;
    return stored;
}
} // namespace

std::string MapPreferenceKey(const std::string& key)
{
    std::string mapped = key;
    for (char& c : mapped)
        if (c == '@')
            c = '_';
    return mapped;
}

bool IsValidUTF8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = p[i];
        size_t length;
        uint32_t code;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
        {
            length = 2;
            code = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            length = 3;
            code = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            length = 4;
            code = c & 0x07;
        }
        else
            return false;
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string PlayerPrefs::DefaultPath()
{
    const core::string library = GetPlatformLibraryPath();
    const std::string folder = std::string(library.c_str(), library.size()) + "/Preferences";
    ::mkdir(folder.c_str(), 0700);
    return folder + "/preferences.json";
}

void PlayerPrefs::Open(const std::string& path)
{
    kit::UserDefaults& defaults = kit::UserDefaults::Standard();
    {
        std::lock_guard<std::mutex> lock(g_ReportedLock);
        g_Reported.clear();
    }
    const kit::UserDefaults::LoadResult result = defaults.Open(path);
    if (result != kit::UserDefaults::LoadResult::Damaged && result != kit::UserDefaults::LoadResult::Repaired)
        return;
    const std::string copy = defaults.DamagedCopy();
    const std::string kept = copy.empty() ? std::string("no copy of it could be kept") : "it is kept as " + copy;
    if (result == kit::UserDefaults::LoadResult::Damaged)
    {
        const std::string message = "PlayerPrefs: the preferences file " + path + " is damaged; " + kept;
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    // One line per dropped entry, up to a bound: a file of nothing but bad
    // entries must not flood the log.
    constexpr size_t kMaxLoggedKeys = 32;
    const std::vector<std::string> dropped = defaults.DroppedKeys();
    for (size_t i = 0; i < dropped.size() && i < kMaxLoggedKeys; ++i)
    {
        // A key from the file is shown cut short, so a huge one cannot fill the log.
        const std::string key = dropped[i].size() > 200 ? dropped[i].substr(0, 200) + "..." : dropped[i];
        const std::string message = "PlayerPrefs: the entry \"" + key + "\" of the preferences file " + path +
                                    " is damaged and is dropped; the file " + kept;
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
    if (dropped.size() > kMaxLoggedKeys)
    {
        const std::string message = "PlayerPrefs: " + std::to_string(dropped.size() - kMaxLoggedKeys) +
                                    " more damaged entries of " + path + " are dropped";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
    const std::vector<std::string> repeated = defaults.RepeatedKeys();
    for (size_t i = 0; i < repeated.size() && i < kMaxLoggedKeys; ++i)
    {
        const std::string key = repeated[i].size() > 200 ? repeated[i].substr(0, 200) + "..." : repeated[i];
        const std::string message = "PlayerPrefs: the entry \"" + key + "\" of the preferences file " + path +
                                    " is stored more than once and its last value is kept; the file " + kept;
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
    const size_t firstBreak = defaults.FirstBreak();
    if (firstBreak != std::string::npos)
    {
        const std::string message = "PlayerPrefs: the preferences file " + path + " stops being JSON at byte " +
                                    std::to_string(firstBreak) +
                                    "; it is read on from the next entry that reads whole, the file " + kept;
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

PlayerPrefsStore& PlayerPrefs::FileStore()
{
    static FilePreferenceStore store;
    return store;
}

void PlayerPrefs::UseStore(PlayerPrefsStore* store)
{
    g_Store.store(store, std::memory_order_release);
}

bool PlayerPrefs::SetInt(const std::string& key, int32_t value)
{
    return IsValidUTF8(key) && Store().Store(MapPreferenceKey(key), IntegerValue(value));
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    return IsValidUTF8(key) && Store().Store(MapPreferenceKey(key), FloatValue(value));
}

// Text that is not UTF-8 is refused, and the key keeps its value, rather than
// the key being removed while the caller is told it was stored.
bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    return IsValidUTF8(key) && IsValidUTF8(value) && Store().Store(MapPreferenceKey(key), TextValue(value));
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue)
{
    const auto value = Store().Find(MapPreferenceKey(key));
    if (!value || !IsIntegerTypeCode(value->typeCode))
        return defaultValue;
    return static_cast<int32_t>(value->integer);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const auto value = Store().Find(MapPreferenceKey(key));
    if (!value || (value->typeCode != 'f' && value->typeCode != 'd'))
        return defaultValue;
    // A double past the largest float has no float form (the conversion
    // would be undefined).
    if (!(std::fabs(value->real) <= std::numeric_limits<float>::max()))
    {
        ReportUnreadable(MapPreferenceKey(key), "a number past any float's range where a float is read");
        return defaultValue;
    }
    return static_cast<float>(value->real);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const auto value = Store().Find(MapPreferenceKey(key));
    if (!value)
        return defaultValue;
    if (value->typeCode != '@')
    {
        // Another kind answers the default, as documented; but a number no
        // setter writes (past any 32-bit integer or float) is damage, which
        // the log shows.
        if (!FitsASetter(*value))
            ReportUnreadable(MapPreferenceKey(key), "a number past any stored int or float where a text is read");
        return defaultValue;
    }
    return value->text;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    // Asked for many keys in a row (a game checking its saved slots): a key
    // without "@" is looked up as it is, with no mapped copy.
    if (key.find('@') == std::string::npos)
        return Store().Contains(key);
    return Store().Contains(MapPreferenceKey(key));
}
void PlayerPrefs::DeleteKey(const std::string& key)
{
    Store().Remove(MapPreferenceKey(key));
}

void PlayerPrefs::DeleteAll()
{
    PlayerPrefsStore& store = Store();
    for (const std::string& key : store.Keys())
        store.Remove(key);
}

void PlayerPrefs::Sync()
{
    PlayerPrefsStore& store = Store();
    if (!store.Synchronize())
    {
        const std::string message = "PlayerPrefs: could not write " + store.Location();
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

void PlayerPrefs::HoldSaves()
{
    Store().HoldSaves();
}

void PlayerPrefs::ReleaseSaves()
{
    PlayerPrefsStore& store = Store();
    if (!store.ReleaseSaves())
    {
        const std::string message = "PlayerPrefs: could not write " + store.Location();
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}
