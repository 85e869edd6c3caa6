#pragma once
// PlayerPrefs: the engine's persistent key-value store, kept in the kit's user
// defaults (a typed JSON file in the library folder's "Preferences" folder).
// Every "@" of a key is stored as "_". Integers, floats and texts keep their
// kinds: a value read as another kind answers the caller's default. The store
// is written through on Sync (every pause and resume, and at shutdown) and on
// its own within a second of a change. A damaged file is logged and kept
// aside, and the store starts empty.
//
// Keys and texts are UTF-8: a setter given bytes that are not answers false
// and leaves the key as it was. Safe from any thread.
#include <cstdint>
#include <string>

class PlayerPrefs
{
public:
    static bool SetInt(const std::string& key, int32_t value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);
    static int32_t GetInt(const std::string& key, int32_t defaultValue);
    static float GetFloat(const std::string& key, float defaultValue);
    static std::string GetString(const std::string& key, const std::string& defaultValue);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Sync();
    // Between these (they nest) the file is not written, neither on the
    // store's own schedule nor by Sync; the last release writes it once when
    // anything changed, so a rewrite of many keys leaves the old file or the
    // whole new one. A failed write is logged.
    static void HoldSaves();
    static void ReleaseSaves();

    // The file the store lives in (opened on first use at the default place);
    // tests and the player open it explicitly. Logs and keeps aside a damaged one.
    static void Open(const std::string& path);
    static std::string DefaultPath();
};

// "@" → "_".
std::string MapPreferenceKey(const std::string& key);
// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUTF8(const std::string& text);
// Fills the player-preference hooks of the shell interface.
void InstallPlayerPrefsHooks();
