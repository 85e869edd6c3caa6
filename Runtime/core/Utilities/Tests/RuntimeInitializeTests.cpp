/*
 * Checks RuntimeInitTable, which runs init callbacks by order and clean-up callbacks in reverse,
 * and LazyStatic, which creates an object at once or when the runtime init callbacks run. The
 * ordering test uses its own table and writes each call to s_Calls, with a Step passed as user
 * data to name the entry. The LazyStatic tests go through the global table, so their holders need
 * static storage.
 */
#include "Runtime/core/Utilities/LazyStatic.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;

struct Step
{
    const char* name;
    RuntimeInitTable* table = nullptr; // set: registers "late" when run
};

void RecordInit(void* userData)
{
    const Step& step = *static_cast<Step*>(userData);
    s_Calls.push_back(std::string("init ") + step.name);
    if (step.table != nullptr)
    {
        // Static because the table keeps the pointer after this callback has returned.
        static Step late{"late"};
        step.table->Register(&RecordInit, nullptr, -100, &late);
    }
}

void RecordCleanup(void* userData)
{
    s_Calls.push_back(std::string("cleanup ") + static_cast<Step*>(userData)->name);
}

TEST(RuntimeInitTable, RunsByOrderThenLateEntriesInTheSamePass)
{
    s_Calls.clear();
    RuntimeInitTable table;
    Step third{"third"}, first{"first"}, second{"second", &table}, noInit{"noInit"};
    // Registered out of order on purpose: the order value decides the sequence, not the order of
    // these calls.
    table.Register(&RecordInit, &RecordCleanup, 30, &third);
    table.Register(&RecordInit, &RecordCleanup, 10, &first);
    // Without an init callback the entry is passed over in the init pass but still takes part in
    // clean-up.
    table.Register(nullptr, &RecordCleanup, 15, &noInit);
    table.Register(&RecordInit, nullptr, 20, &second);

    table.RunInitCallbacks();
    // "late" has the smallest order but was registered during the pass.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init first", "init second", "init third", "init late"}));

    s_Calls.clear();
    Step added{"added"};
    // Entries that already ran are not run again, so the second pass calls only this one.
    table.Register(&RecordInit, &RecordCleanup, 0, &added);
    table.RunInitCallbacks();
    EXPECT_EQ(s_Calls, std::vector<std::string>{"init added"});

    // Clean-up walks the entries as they now stand, last to first.
    s_Calls.clear();
    table.RunCleanupCallbacks();
    // Orders 30, 15, 10 and 0. "second" and "late" have no clean-up callback and leave no trace.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"cleanup third", "cleanup noInit", "cleanup first", "cleanup added"}));
}

TEST(RuntimeInitTableDeathTest, FullTableEndsTheProcess)
{
    static RuntimeInitTable table; // 12 KB: kept off the stack
    // The loop goes one past the capacity, so the last Register overflows. The statement runs in a
    // child process, so the table in this process stays empty.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= RuntimeInitTable::kCapacity; ++i)
                table.Register(nullptr, nullptr, i, nullptr);
        },
        testing::ExitedWithCode(255), "table is full");
}

TEST(RuntimeInitTable, RegistrationHandsBackItsResult)
{
    const int32_t before = GetRuntimeInitTable().GetCount();
    // The first argument comes back unchanged, so a registration can serve as the initializer of a
    // variable.
    EXPECT_EQ(RuntimeInitRegistration(42, nullptr, nullptr, 7, nullptr), 42);
    ASSERT_EQ(GetRuntimeInitTable().GetCount(), before + 1);
    // Every static registration of the engine also went into this table.
    EXPECT_GT(before, 0);
}

// An alignment of 64 is stricter than plain allocations usually give, so the address check below
// shows that the holder respects the type. The counters are shared by all instances and must be
// reset before a test counts.
struct alignas(64) Tracked
{
    Tracked() { ++s_Constructed; }
    ~Tracked() { ++s_Destroyed; }
    int value = 5;
    static inline int s_Constructed = 0;
    static inline int s_Destroyed = 0;
};

// Holders live at namespace scope: the global table keeps pointers to them.
constinit LazyStatic<Tracked> s_Deferred(kMemUtility, 16);
// With constinit the compiler rejects a holder that would need code to run at start-up, so it is
// ready before any dynamic initializer uses it.
constinit LazyStatic<Tracked> s_Immediate(kMemUtility, 16);

TEST(LazyStatic, CreatesNowOrAtRuntimeInitAndDestroysOnce)
{
    Tracked::s_Constructed = 0;
    Tracked::s_Destroyed = 0;
    s_Deferred.Register("Deferred", nullptr, LazyStaticBase::kCreateAtRuntimeInit, 0);
    EXPECT_EQ(s_Deferred.Get(), nullptr);
    s_Immediate.Register("Immediate", "Area", LazyStaticBase::kCreateNow, 0);
    ASSERT_NE(s_Immediate.Get(), nullptr);
    // Only the immediate object exists so far; the deferred one is just registered.
    EXPECT_EQ(Tracked::s_Constructed, 1);

    RunRuntimeInitCallbacks();
    ASSERT_NE(s_Deferred.Get(), nullptr);
    EXPECT_EQ(s_Deferred->value, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s_Deferred.Get()) % 64, 0u);
    // The pass made the deferred object and did not make the immediate one a second time.
    EXPECT_EQ(Tracked::s_Constructed, 2);

    LazyStatic<Tracked>::Create(&s_Deferred); // already made: nothing happens
    EXPECT_EQ(Tracked::s_Constructed, 2);

    LazyStatic<Tracked>::Destroy(&s_Deferred);
    // The second call finds no object, so three Destroy calls destroy two objects.
    LazyStatic<Tracked>::Destroy(&s_Deferred);
    LazyStatic<Tracked>::Destroy(&s_Immediate);
    EXPECT_EQ(s_Deferred.Get(), nullptr);
    EXPECT_EQ(Tracked::s_Destroyed, 2);
}

TEST(LazyStatic, NamesAreCutAt31Characters)
{
    // Static because the global table keeps a pointer to the holder after the test ends.
    static LazyStatic<int> holder(kMemUtility, 16);
    const std::string longName(40, 'n');
    holder.Register(longName.c_str(), "", LazyStaticBase::kCreateAtRuntimeInit, 5);
    EXPECT_EQ(std::string(holder.GetName()), std::string(31, 'n'));
    EXPECT_STREQ(holder.GetAreaName(), "");
    EXPECT_EQ(holder.GetLabel(), kMemUtility);
}
} // namespace
