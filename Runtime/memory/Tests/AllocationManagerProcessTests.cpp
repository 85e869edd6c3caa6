// Tests that need a process of their own: the allocator set is built once per
// process (the state before it, the debug set chosen by a process argument,
// the tear-down). Each parent test starts this test binary again with one child
// test selected, the process arguments it needs, and the environment variable
// that makes the child tests exist at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/DebugAllocator.h"
#include "Runtime/memory/MemoryManager.h"

extern char** environ;

namespace
{
const char kChildVariable[] = "VELTO_MEMORY_CHILD_TEST";
const char kExpectedModeVariable[] = "VELTO_MEMORY_EXPECTED_GUARD_MODE";

std::string OwnerName(const void* pointer)
{
    BaseAllocator* owner = AllocationManagerInstance().FindOwningAllocator(pointer);
    return owner != nullptr ? owner->GetName() : "(none)";
}

// Runs one child test in a new process of this binary; its exit status.
int RunChild(const char* test, const std::vector<std::string>& arguments, const std::string& expectedMode = "")
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return -1;
    path[length] = '\0';

    std::vector<std::string> texts = {path, std::string("--gtest_filter=MemoryChildProcess.") + test,
                                      "--gtest_brief=1"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(kChildVariable) + "=1");
    variables.push_back(std::string(kExpectedModeVariable) + "=" + expectedMode);
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, path, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// --- Child tests: registered only inside a child process. ---

void BlocksFromBeforeTheSetAreFreedAfterIt()
{
    AllocationManager& manager = AllocationManagerInstance();
    ASSERT_FALSE(manager.IsReady());
    ASSERT_STREQ(manager.GetAllocatorForLabel(kMemDefault)->GetName(), "ALLOC_FALLBACK");
    BaseAllocator* fallback = manager.GetAllocatorForLabel(kMemDefault);
    const MemoryLabel labels[] = {0, 1, 2, 3, 5, 8, 13, 50, 57};
    std::vector<void*> blocks;
    blocks.reserve(std::size(labels));
    // Checked once everything is taken, so that a failure still frees it all.
    std::vector<std::string> owners;
    owners.reserve(std::size(labels));
    const int32_t fallbackCount = fallback->AllocationCount();

    for (MemoryLabel label : labels)
    {
        blocks.push_back(AllocateLabeled(64, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        owners.push_back(OwnerName(blocks.back()));
    }
    auto* grownEarly = static_cast<char*>(ReallocateLabeled(nullptr, 32, 16, kMemDefault, 0, __FILE__, __LINE__));
    grownEarly = static_cast<char*>(ReallocateLabeled(grownEarly, 5000, 16, kMemDefault, 0, __FILE__, __LINE__));
    std::memset(grownEarly, 'e', 5000);
    // A call, not a new-expression: the optimiser may drop a paired
    // new/delete expression, and this block must reach the allocator.
    void* array = ::operator new(10 * sizeof(int));
    auto* late = static_cast<char*>(AllocateLabeled(80, 16, kMemTempOverflow, 0, __FILE__, __LINE__));
    std::memset(late, 'l', 80);
    EXPECT_EQ(owners, std::vector<std::string>(std::size(labels), "ALLOC_FALLBACK"));
    EXPECT_EQ(fallback->AllocationCount(), fallbackCount + 12);

    manager.EnsureMainThreadAllocators();
    ASSERT_TRUE(manager.IsReady());
    ASSERT_STREQ(manager.GetAllocatorForLabel(kMemDefault)->GetName(), "ALLOC_DEFAULT");

    // Moved out of the fallback heap by a reallocation under its label.
    late = static_cast<char*>(ReallocateLabeled(late, 300, 16, kMemTempOverflow, 0, __FILE__, __LINE__));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(std::string(late, 80), std::string(80, 'l'));
    EXPECT_EQ(OwnerName(late), "ALLOC_DEFAULT");
    FreeLabeled(late, kMemTempOverflow);

    for (size_t i = 0; i < blocks.size(); ++i)
        FreeLabeled(blocks[i], labels[i]);
    EXPECT_EQ(std::string(grownEarly, 5000), std::string(5000, 'e'));
    FreeLabeled(grownEarly, kMemDefault);
    ::operator delete(array);
    EXPECT_EQ(fallback->AllocationCount(), fallbackCount);
}

void DebugSetServesEveryLabel()
{
    AllocationManager& manager = AllocationManagerInstance();
    manager.EnsureMainThreadAllocators();
    const std::string expectedMode = std::getenv(kExpectedModeVariable);
    if (expectedMode.empty())
    {
        EXPECT_FALSE(manager.IsDebugMode());
        EXPECT_STREQ(manager.GetAllocatorForLabel(kMemDefault)->GetName(), "ALLOC_DEFAULT");
        return;
    }
    ASSERT_TRUE(manager.IsDebugMode());
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
        ASSERT_STREQ(manager.GetAllocatorForLabel(label)->GetName(), "ALLOC_DEBUG") << label;
    ASSERT_EQ(manager.GetRegisteredAllocatorCount(), 2);
    EXPECT_STREQ(manager.GetRegisteredAllocator(1)->GetName(), "ALLOC_TEMP_THREAD");
    EXPECT_EQ(manager.LabelRemap(kMemTempAlloc), kMemTempJobAlloc);
    auto* debug = static_cast<DebugAllocator*>(manager.GetRegisteredAllocator(0));
    EXPECT_EQ(debug->GetGuardMode(), std::stoi(expectedMode));

    // No thread gets a stack: temporary blocks come from the debug allocator.
    void* temp = AllocateLabeled(40, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_EQ(OwnerName(temp), "ALLOC_DEBUG");
    FreeLabeled(temp, kMemTempAlloc);
    int* value = new int(3);
    EXPECT_EQ(OwnerName(value), "ALLOC_DEBUG");
    delete value;
}

void DebugGuardCatchesAnOverrun()
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    auto* block = static_cast<char*>(VELTO_MALLOC(kMemDefault, 64));
    ASSERT_NE(block, nullptr);
    block[63] = 1;
    EXPECT_DEATH(block[64] = 1, "");
    VELTO_FREE(kMemDefault, block);
}

// Where TearDownLeavesTheFallbackHeap keeps the block it leaks on purpose.
void* volatile s_TornDownBlock = nullptr;

void TearDownLeavesTheFallbackHeap()
{
    AllocationManager& manager = AllocationManagerInstance();
    manager.EnsureMainThreadAllocators();
    void* before = AllocateLabeled(64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    manager.EndOfFrameUpkeep(true);
    manager.EndThread();

    EXPECT_FALSE(manager.IsReady());
    EXPECT_EQ(manager.GetRegisteredAllocatorCount(), 0);
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
        ASSERT_STREQ(manager.GetAllocatorForLabel(label)->GetName(), "ALLOC_FALLBACK") << label;
    void* after = AllocateLabeled(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_EQ(OwnerName(after), "ALLOC_FALLBACK");
    FreeLabeled(after, kMemTempAlloc);
    // The torn-down allocator's block is no one's now; its free is ignored. It
    // stays reachable from here, so the leak check at exit does not count it.
    s_TornDownBlock = before;
    FreeLabeled(before, kMemDefault);
    // The set is not built again.
    manager.EnsureMainThreadAllocators();
    EXPECT_FALSE(manager.IsReady());
}

class ChildTest : public testing::Test
{
public:
    explicit ChildTest(void (*body)())
        : m_Body(body)
    {
    }
    void TestBody() override { m_Body(); }

private:
    void (*m_Body)();
};

const bool s_ChildTestsRegistered = []
{
    if (std::getenv(kChildVariable) == nullptr)
        return false;
    struct Child
    {
        const char* name;
        void (*body)();
    };
    const Child children[] = {
        {"BlocksFromBeforeTheSetAreFreedAfterIt", &BlocksFromBeforeTheSetAreFreedAfterIt},
        {"DebugSetServesEveryLabel", &DebugSetServesEveryLabel},
        {"DebugGuardCatchesAnOverrun", &DebugGuardCatchesAnOverrun},
        {"TearDownLeavesTheFallbackHeap", &TearDownLeavesTheFallbackHeap},
    };
    for (const Child& child : children)
    {
        void (*body)() = child.body;
        testing::RegisterTest("MemoryChildProcess", child.name, nullptr, nullptr, __FILE__, __LINE__,
                              [body]() -> testing::Test* { return new ChildTest(body); });
    }
    return true;
}();

// --- Parent tests. ---

TEST(AllocationManagerProcessTest, BlocksFromBeforeTheSetAreFreedAfterIt)
{
    EXPECT_EQ(RunChild("BlocksFromBeforeTheSetAreFreedAfterIt", {}), 0);
}

TEST(AllocationManagerProcessTest, DebugArgumentBuildsTheDebugSet)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* mode;
    };
    const Case cases[] = {
        {{"-debugallocator", "0"}, "0"},          {{"-DebugAllocator", "1"}, "1"},   {{"-debugallocator"}, "2"},
        {{"-debugallocator", "-batchmode"}, "2"}, {{"-debugallocator", "yes"}, "2"}, {{"-debugallocator", "-"}, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChild("DebugSetServesEveryLabel", c.arguments, c.mode), 0) << c.arguments[0] << " " << c.mode;
    // Without the argument the standard set is built.
    EXPECT_EQ(RunChild("DebugSetServesEveryLabel", {"-debugallocatorx", "0"}, ""), 0);
}

TEST(AllocationManagerProcessTest, DebugGuardPageFaultsOnAnOverrun)
{
    EXPECT_EQ(RunChild("DebugGuardCatchesAnOverrun", {"-debugallocator"}), 0);
}

TEST(AllocationManagerProcessTest, TearDownLeavesTheFallbackHeap)
{
    EXPECT_EQ(RunChild("TearDownLeavesTheFallbackHeap", {}), 0);
}
} // namespace
