#pragma once
// The runtime initialisation table. Engine modules cannot rely on the order of
// static initialisation, so each registers an initialisation and a clean-up
// callback here while statics are being built; player start-up runs the
// initialisation callbacks by ascending order value, shutdown runs every
// clean-up callback from the last entry to the first.
//
// Rules: entries of equal order have no defined relative order. The table is
// used during static initialisation and from the main thread during start-up
// and shutdown only. A 401st registration ends the process (exit status -1):
// a module that cannot register would otherwise run half-initialised.
#include <cstdint>

using RuntimeInitCallback = void (*)(void* userData);

struct RuntimeInitEntry
{
    int32_t order = 0;
    void* userData = nullptr;
    RuntimeInitCallback initialize = nullptr;
    RuntimeInitCallback cleanup = nullptr;
    bool ran = false;
};

class RuntimeInitTable
{
public:
    static constexpr int32_t kCapacity = 400;

    constexpr RuntimeInitTable() = default;

    void Register(RuntimeInitCallback initialize, RuntimeInitCallback cleanup, int32_t order, void* userData);
    // Sorts the entries, then runs every initialisation callback not yet run.
    // Entries registered by a callback are appended unsorted and run in the
    // same pass.
    void RunInitCallbacks();
    void RunCleanupCallbacks();

    int32_t GetCount() const { return m_Count; }
    const RuntimeInitEntry& GetEntry(int32_t index) const { return m_Entries[index]; }

private:
    RuntimeInitEntry m_Entries[kCapacity] = {};
    int32_t m_Count = 0;
};

// The engine's one table.
RuntimeInitTable& GetRuntimeInitTable();

void RegisterRuntimeInitCallbacks(RuntimeInitCallback initialize, RuntimeInitCallback cleanup, int32_t order,
                                  void* userData);
void RunRuntimeInitCallbacks();
void RunRuntimeCleanupCallbacks();

// Registers, then hands back the result unchanged, so that a registration can
// initialise a static: static int s_Done = RuntimeInitRegistration(0, ...);
template <typename T>
T RuntimeInitRegistration(T result, RuntimeInitCallback initialize, RuntimeInitCallback cleanup, int32_t order,
                          void* userData)
{
    RegisterRuntimeInitCallbacks(initialize, cleanup, order, userData);
    return result;
}
