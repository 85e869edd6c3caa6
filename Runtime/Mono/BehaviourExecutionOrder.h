#pragma once
// BehaviourExecutionOrder: one pair of 32-bit values per engine class ID,
// created at engine start with (16, 0) for every class and freed at shutdown.
// The execution order of a script component is its script cache's; of any
// other behaviour, the second value of its class. The behaviour managers call
// behaviours in ascending order.
// Main thread only.
#include <cstdint>

class Behaviour;

class BehaviourExecutionOrder
{
public:
    struct Entry
    {
        int32_t first = 16;
        int32_t order = 0;
    };

    static constexpr int32_t kClassIDCount = 2048;

    // The table; null outside Create .. Destroy.
    static BehaviourExecutionOrder* Get();
    static void Create();
    static void Destroy();

    // (16, 0) for a class ID outside the table.
    Entry GetEntry(int32_t classID) const;
    // Ignored outside the table.
    void SetOrder(int32_t classID, int32_t order);

private:
    Entry m_Entries[kClassIDCount];
};

// The behaviour's execution order: a script component's cache's, else its
// class's second value (0 without a table).
int32_t GetExecutionOrder(const Behaviour& behaviour);
// True when a's execution order is below b's.
bool CompareExecutionOrder(const Behaviour& a, const Behaviour& b);
