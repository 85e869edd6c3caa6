#pragma once
// kit::UserDefaults: the application's typed key-value store, kept in one JSON
// file. Each value keeps its type code: "q" a 64-bit integer, "f" a float, "d"
// a double, "@" a text. Loading a damaged file keeps it aside (the path with
// ".damaged" added) and starts empty. Synchronize writes a temporary file,
// flushes it to the disk and renames it over the old one, so a writer that
// dies on the way leaves the old file or the new, never a mix; the store also
// saves on its own within a second of a change, through the scheduler (the
// main run loop unless one was set). Safe from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit
{
struct PreferenceValue
{
    char typeCode = '@';
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
};

class UserDefaults
{
public:
    // Runs the work after the delay (seconds) on the thread that owns the store.
    using Scheduler = std::function<void(double delay, std::function<void()> work)>;
    enum class LoadResult { Loaded, Missing, Damaged };

    // The process's store; its file is set by the application before first use.
    static UserDefaults& Standard();

    // Forgets every value and reads the file (Missing: starts empty).
    LoadResult Open(const std::string& path);
    const std::string& Path() const { return m_Path; }
    void SetScheduler(Scheduler scheduler);

    void SetInteger(const std::string& key, int64_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    std::optional<PreferenceValue> Find(const std::string& key) const;
    void Remove(const std::string& key);
    std::vector<std::string> Keys() const;
    // Writes the file now; false (the old file untouched) when it could not.
    bool Synchronize();
    // Drops the values without touching the file (tests).
    void Close();

private:
    void Store(const std::string& key, PreferenceValue value);
    void ScheduleSaveLocked();
    bool WriteLocked();

    mutable std::mutex m_Lock;
    std::string m_Path;
    std::map<std::string, PreferenceValue> m_Values;
    Scheduler m_Scheduler;
    bool m_SaveScheduled = false;
    uint64_t m_Generation = 0; // stops a save scheduled for an earlier file
};
} // namespace kit
