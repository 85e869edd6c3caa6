#pragma once
// PlayerPrefs: the engine's persistent key-value store, kept in the kit's user
// defaults (a typed JSON file in the library folder's "Preferences" folder).
// Every "@" of a key is stored as "_". Integers, floats and texts keep their
// kinds: a value read as another kind answers the caller's default. The store
// is written through on Sync (every pause and resume, and at shutdown) and on
// its own within a second of a change. A file that is not JSON is logged and
// kept aside, and the store starts empty; an entry that is not a well-formed
// pair is logged by its key and dropped alone, and where the text stops being
// JSON the entries there are dropped (each logged by its key, one line giving
// the byte) and reading goes on at the next entry that reads whole. A number
// no setter writes (past any 32-bit integer or float) read as a text, or a
// double past any float read as a float, answers the default and is logged
// once per key until the next Open.
//
// Keys and texts are UTF-8: a setter given bytes that are not answers false
// and leaves the key as it was; so does SetFloat given a NaN or an infinity,
// which the file cannot hold. Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/kit/UserDefaults.h"

// Where the preferences keep their values. The player uses the file store
// (PlayerPrefs::FileStore, the kit's user defaults); a test puts another store
// in front of it to show what callers do when a store refuses or loses writes.
// An implementation is safe from any thread.
class PlayerPrefsStore
{
public:
    virtual ~PlayerPrefsStore() = default;
    // False: the value was refused and the key keeps its old value.
    virtual bool Store(const std::string& key, const kit::PreferenceValue& value) = 0;
    virtual std::optional<kit::PreferenceValue> Find(const std::string& key) = 0;
    // Whether the key holds a value, without copying the value out.
    virtual bool Contains(const std::string& key) { return Find(key).has_value(); }
    virtual void Remove(const std::string& key) = 0;
    virtual std::vector<std::string> Keys() = 0;
    // False when the values could not be written (the old file kept).
    virtual bool Synchronize() = 0;
    virtual void HoldSaves() = 0;
    // False when the write the release owed failed.
    virtual bool ReleaseSaves() = 0;
    // Where the values are written, for messages.
    virtual std::string Location() = 0;
};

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

    // The file store, and the store in use: null puts the file store back.
    // Swap it only while nothing else reads or writes preferences.
    static PlayerPrefsStore& FileStore();
    static void UseStore(PlayerPrefsStore* store);
};

// "@" → "_".
std::string MapPreferenceKey(const std::string& key);
// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUTF8(const std::string& text);
