#include "Runtime/platform/PlayerPrefs.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "Platform/kit/UserDefaults.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
std::once_flag g_PlayerPrefsOpened;

kit::UserDefaults& Defaults()
{
    std::call_once(g_PlayerPrefsOpened, [] {
        if (kit::UserDefaults::Standard().Path().empty())
            PlayerPrefs::Open(PlayerPrefs::DefaultPath());
    });
    return kit::UserDefaults::Standard();
}

bool IsIntegerTypeCode(char code) { return code != '\0' && std::strchr("cCiIsSlLqQ", code) != nullptr; }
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
    if (kit::UserDefaults::Standard().Open(path) == kit::UserDefaults::LoadResult::Damaged)
    {
        const std::string message =
            "PlayerPrefs: the preferences file " + path + " is damaged; it is kept as " + path + ".damaged";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

bool PlayerPrefs::SetInt(const std::string& key, int32_t value)
{
    if (!IsValidUTF8(key))
        return false;
    Defaults().SetInteger(MapPreferenceKey(key), value);
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    if (!IsValidUTF8(key))
        return false;
    Defaults().SetFloat(MapPreferenceKey(key), value);
    return true;
}

// Text that is not UTF-8 is refused, and the key keeps its value, rather than
// the key being removed while the caller is told it was stored.
bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    if (!IsValidUTF8(key) || !IsValidUTF8(value))
        return false;
    Defaults().SetString(MapPreferenceKey(key), value);
    return true;
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue)
{
    const auto value = Defaults().Find(MapPreferenceKey(key));
    if (!value || !IsIntegerTypeCode(value->typeCode))
        return defaultValue;
    return static_cast<int32_t>(value->integer);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const auto value = Defaults().Find(MapPreferenceKey(key));
    if (!value || (value->typeCode != 'f' && value->typeCode != 'd'))
        return defaultValue;
    return static_cast<float>(value->real);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const auto value = Defaults().Find(MapPreferenceKey(key));
    if (!value || value->typeCode != '@')
        return defaultValue;
    return value->text;
}

bool PlayerPrefs::HasKey(const std::string& key) { return Defaults().Find(MapPreferenceKey(key)).has_value(); }
void PlayerPrefs::DeleteKey(const std::string& key) { Defaults().Remove(MapPreferenceKey(key)); }

void PlayerPrefs::DeleteAll()
{
    kit::UserDefaults& defaults = Defaults();
    for (const std::string& key : defaults.Keys())
        defaults.Remove(key);
}

void PlayerPrefs::Sync()
{
    if (!Defaults().Synchronize())
    {
        const std::string message = "PlayerPrefs: could not write " + Defaults().Path();
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

void PlayerPrefs::HoldSaves()
{
    Defaults().HoldSaves();
}

void PlayerPrefs::ReleaseSaves()
{
    if (!Defaults().ReleaseSaves())
    {
        const std::string message = "PlayerPrefs: could not write " + Defaults().Path();
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

void InstallPlayerPrefsHooks()
{
    PlayerPrefsHooks hooks;
    hooks.sync = &PlayerPrefs::Sync;
    hooks.setInt = &PlayerPrefs::SetInt;
    hooks.setFloat = &PlayerPrefs::SetFloat;
    hooks.setString = &PlayerPrefs::SetString;
    hooks.getInt = &PlayerPrefs::GetInt;
    hooks.getFloat = &PlayerPrefs::GetFloat;
    hooks.getString = &PlayerPrefs::GetString;
    hooks.hasKey = &PlayerPrefs::HasKey;
    hooks.deleteKey = &PlayerPrefs::DeleteKey;
    hooks.deleteAll = &PlayerPrefs::DeleteAll;
    hooks.holdSaves = &PlayerPrefs::HoldSaves;
    hooks.releaseSaves = &PlayerPrefs::ReleaseSaves;
    SetPlayerPrefsHooks(hooks);
}
