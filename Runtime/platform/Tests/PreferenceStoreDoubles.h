#pragma once
// Preference stores for tests: each sits in front of the file store while it
// lives (PlayerPrefs::UseStore) and passes everything it does not change on
// to it.
#include <string>

#include "Runtime/platform/PlayerPrefs.h"

class ForwardingPreferenceStore : public PlayerPrefsStore
{
public:
    ForwardingPreferenceStore() { PlayerPrefs::UseStore(this); }
    ~ForwardingPreferenceStore() override { PlayerPrefs::UseStore(nullptr); }
    ForwardingPreferenceStore(const ForwardingPreferenceStore&) = delete;
    ForwardingPreferenceStore& operator=(const ForwardingPreferenceStore&) = delete;

    bool Store(const std::string& key, const kit::PreferenceValue& value) override { return File().Store(key, value); }
    std::optional<kit::PreferenceValue> Find(const std::string& key) override { return File().Find(key); }
    void Remove(const std::string& key) override { File().Remove(key); }
    std::vector<std::string> Keys() override { return File().Keys(); }
    bool Synchronize() override { return File().Synchronize(); }
    void HoldSaves() override { File().HoldSaves(); }
    bool ReleaseSaves() override { return File().ReleaseSaves(); }
    std::string Location() override { return File().Location(); }

protected:
    static PlayerPrefsStore& File() { return PlayerPrefs::FileStore(); }
};

// Refuses every write (a full or locked store); reads see the file store.
class RefusingPreferenceStore final : public ForwardingPreferenceStore
{
public:
    bool Store(const std::string&, const kit::PreferenceValue&) override { return false; }
};
