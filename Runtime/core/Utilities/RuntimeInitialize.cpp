#include "Runtime/core/Utilities/RuntimeInitialize.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Constant-initialised, so registrations from any translation unit's static
// initialisers find it ready.
constinit RuntimeInitTable s_RuntimeInitTable;
} // namespace

void RuntimeInitTable::Register(RuntimeInitCallback initialize, RuntimeInitCallback cleanup, int32_t order,
                                void* userData)
{
    if (m_Count >= kCapacity)
    {
        std::fprintf(stderr, "RegisterRuntimeInitCallbacks(): the table is full (%d entries)\n", kCapacity);
        std::_Exit(-1);
    }
    RuntimeInitEntry& entry = m_Entries[m_Count++];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.ran = false;
}

void RuntimeInitTable::RunInitCallbacks()
{
    std::sort(m_Entries, m_Entries + m_Count,
              [](const RuntimeInitEntry& a, const RuntimeInitEntry& b) { return a.order < b.order; });
    // The count is read again after every call: callbacks may register more.
    for (int32_t i = 0; i < m_Count; ++i)
    {
        RuntimeInitEntry& entry = m_Entries[i];
        if (entry.initialize == nullptr || entry.ran)
            continue;
        // Marked before the call, so a callback that reaches this table again
        // cannot run itself twice.
        entry.ran = true;
        entry.initialize(entry.userData);
    }
}

void RuntimeInitTable::RunCleanupCallbacks()
{
    for (int32_t i = m_Count; i-- > 0;)
    {
        if (m_Entries[i].cleanup != nullptr)
            m_Entries[i].cleanup(m_Entries[i].userData);
    }
}

RuntimeInitTable& GetRuntimeInitTable()
{
    return s_RuntimeInitTable;
}

void RegisterRuntimeInitCallbacks(RuntimeInitCallback initialize, RuntimeInitCallback cleanup, int32_t order,
                                  void* userData)
{
    s_RuntimeInitTable.Register(initialize, cleanup, order, userData);
}

void RunRuntimeInitCallbacks()
{
    s_RuntimeInitTable.RunInitCallbacks();
}

void RunRuntimeCleanupCallbacks()
{
    s_RuntimeInitTable.RunCleanupCallbacks();
}
