#pragma once
// kit::UserDefaults: the application's typed key-value store, kept in one JSON
// file. Each value keeps its type code: "q" a 64-bit integer, "f" a float, "d"
// a double, "@" a text. Loading a file that does not start one object keeps
// it aside and starts empty; loading one with entries that are not
// well-formed pairs drops those entries alone (DroppedKeys names them), and
// one that stops being JSON inside the object (cut short, a flipped byte)
// drops the entry there and goes on at the next entry that reads whole, so
// only the entries around the damage are lost, each named in DroppedKeys
// (FirstBreak gives the first such byte); a key stored in more than one
// entry keeps its last value (RepeatedKeys names it); each keeps a copy of
// the whole file aside. The copy goes to the path with
// ".damaged" added, or ".damaged.2", ".damaged.3" ... when that is taken: an
// earlier copy is never overwritten. Synchronize writes a temporary file,
// flushes it to the disk and renames it over the old one, so a writer that
// dies on the way leaves the old file or the new, never a mix; the store also
// saves on its own within a second of a change, through the scheduler (the
// main run loop unless one was set; it is called outside the store's lock, so
// it may run the save at once). While saves are held (HoldSaves, nesting) the
// file is not written at all: a timed save or a Synchronize falling due is put
// off, and the last ReleaseSaves writes the file once if anything changed or a
// write was asked for meanwhile. A caller rewriting many values thus leaves the
// old file or the whole new one. Safe from any thread.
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
    // It is called on the thread that changed a key, which may be any thread;
    // the default posts to the main run loop, which sets the timer there.
    using Scheduler = std::function<void(double delay, std::function<void()> work)>;
    enum class LoadResult
    {
        Loaded,
        Missing,
        Damaged, // nothing read
        Repaired // read without the entries DroppedKeys names, or with a key repeated
    };

    // The process's store; its file is set by the application before first use.
    static UserDefaults& Standard();

    // Forgets every value and reads the file (Missing: starts empty). A
    // temporary file a dead writer left beside it is deleted.
    LoadResult Open(const std::string& path);
    // The keys the last Open dropped, in file order.
    std::vector<std::string> DroppedKeys() const;
    // The keys the last Open found in more than one entry (once for each
    // entry after the first), in file order; each keeps its last value.
    std::vector<std::string> RepeatedKeys() const;
    // The first byte of the file at which the last Open found the text stop
    // being JSON (it went on at the next entry that read whole), npos when
    // there was none.
    size_t FirstBreak() const;
    // Where the last Open kept the file's bytes ("" when it kept none).
    std::string DamagedCopy() const;
    const std::string& Path() const { return m_Path; }
    void SetScheduler(Scheduler scheduler);

    void SetInteger(const std::string& key, int64_t value);
    // False for a NaN or an infinity, which the file cannot hold; the key keeps
    // its value.
    bool SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    std::optional<PreferenceValue> Find(const std::string& key) const;
    bool Contains(const std::string& key) const;
    void Remove(const std::string& key);
    std::vector<std::string> Keys() const;
    // Writes the file now; false (the old file untouched) when it could not.
    // While saves are held the write is put off to the release, and true.
    bool Synchronize();
    void HoldSaves();
    // False when the write the release owed failed (the old file untouched).
    bool ReleaseSaves();
    // Drops the values without touching the file (tests).
    void Close();

private:
    void Store(const std::string& key, PreferenceValue value);
    // Marks a save as due; true when the caller must hand it to the scheduler
    // (after releasing the lock).
    bool ClaimSaveLocked();
    void ScheduleSave();
    bool WriteLocked();

    mutable std::mutex m_Lock;
    std::string m_Path;
    std::map<std::string, PreferenceValue> m_Values;
    std::vector<std::string> m_Dropped;
    std::vector<std::string> m_Repeated;
    size_t m_FirstBreak = std::string::npos;
    std::string m_DamagedCopy;
    Scheduler m_Scheduler;
    bool m_SaveScheduled = false;
    int m_Holds = 0;
    bool m_SaveOwed = false;   // a change or a write request while held
    uint64_t m_Generation = 0; // stops a save scheduled for an earlier file
};
} // namespace kit
