#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/ambrel/Tests/TestImage.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using namespace ambrel;
using System::Collections::Generic::List;

class CollectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        Tests::TestImage();
    }
};

// Runs alone in a process of its own, started by ctest with the sanitizer's
// fake stack frames switched on (it sets VELTO_EXPECT_FAKE_STACK_REFUSAL): the
// runtime must refuse to start rather than let the collector miss the locals
// living there. Skipped in the ordinary run, where the runtime is started.
TEST(RuntimeStartTest, RefusesToStartWhileLocalsLiveOnTheSanitizersFakeStack)
{
    if (std::getenv("VELTO_EXPECT_FAKE_STACK_REFUSAL") == nullptr)
        GTEST_SKIP() << "runs as its own ctest, with ASAN_OPTIONS=detect_stack_use_after_return=1";
    ScopedLogCapture log;
    EXPECT_EQ(RuntimeApiInit("AMBREL Root Domain"), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("detect_stack_use_after_return=0"), std::string::npos) << log.Errors()[0];
    EXPECT_EQ(RuntimeApiDomainGet(), nullptr);
}

// The collector's marker threads, counted by name as a user sees them.
int CountMarkerThreads()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task"))
    {
        while (dirent* task = ::readdir(tasks))
        {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("GC-marker", 0) == 0)
                ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

// Run in a child process of the test below: starts the runtime, collects
// once, and exits with the number of markers (the marker threads and the
// collecting thread).
TEST(CollectorMarkerChild, ReportsItsMarkers)
{
    if (std::getenv("VELTO_COLLECTOR_MARKER_CHILD") == nullptr)
        GTEST_SKIP() << "runs in a child process of CollectorMarkerTest";
    ambrel_test::EnsureTestRuntime();
    RuntimeApiGcCollect(0);
    std::fflush(nullptr);
    ::_exit(CountMarkerThreads() + 1);
}

// Runs this test program again as a child pinned to the first `processors`
// processors of this process's mask, with GC_MARKERS set to `markers` (unset
// when null), and returns the markers the child's collector ran, or -1.
int MarkersOfAChildPinnedTo(int processors, const char* markers)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) != 0)
        return -1;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
    {
        if (CPU_ISSET(cpu, &mask))
        {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    }
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return -1;
    path[length] = '\0';
    std::string filter = "--gtest_filter=CollectorMarkerChild.ReportsItsMarkers";
    char* argv[] = {path, filter.data(), nullptr};
    // Between fork and exec the child only makes system calls; the collector
    // starts afresh in the new program, under the narrowed mask.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        const bool markersSet =
            markers != nullptr ? ::setenv("GC_MARKERS", markers, 1) == 0 : ::unsetenv("GC_MARKERS") == 0;
        if (sched_setaffinity(0, sizeof(pinned), &pinned) != 0 ||
            ::setenv("VELTO_COLLECTOR_MARKER_CHILD", "1", 1) != 0 || !markersSet || ::unsetenv("GC_NPROCS") != 0)
            ::_exit(100);
        ::execv(path, argv);
        ::_exit(101);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A process pinned to two processors (a taskset, a container's cpuset) marks
// with at most two: markers beyond the processors it may use only compete
// with the game's own threads. On many processors it marks with at most
// kMaxDefaultCollectorMarkers: more only add wake-ups to every collection of
// a heap this small. GC_MARKERS still chooses, beyond both limits.
TEST(CollectorMarkerTest, MarkersFollowTheProcessorsUpToTheCapUnlessGcMarkersIsSet)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    const int available = CPU_COUNT(&mask);
    if (available < 3)
        GTEST_SKIP() << "needs three processors to tell two from all";
    struct Case
    {
        int processors;
        const char* markers;
        int lowest;
        int highest;
    };
    const Case cases[] = {
        {2, nullptr, 1, 2},
        {available, nullptr, 1, std::min(available, kMaxDefaultCollectorMarkers)},
        {2, "3", 3, 3},
    };
    for (const Case& c : cases)
    {
        const int markers = MarkersOfAChildPinnedTo(c.processors, c.markers);
        EXPECT_GE(markers, c.lowest) << c.processors << " processors, GC_MARKERS " << (c.markers ? c.markers : "unset");
        EXPECT_LE(markers, c.highest) << c.processors << " processors, GC_MARKERS "
                                      << (c.markers ? c.markers : "unset");
    }
}

// A game's first frames fill the collector's first heap section at once; it
// is advised for the kernel's large pages, so that it faults in a few of them
// instead of thousands of small ones.
TEST_F(CollectorTest, TheFirstHeapSectionIsAdvisedForLargePages)
{
    if (::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "the kernel has no transparent large pages";
    std::ifstream smaps("/proc/self/smaps");
    ASSERT_TRUE(smaps.is_open());
    std::string line;
    std::string mapping;
    bool large = false;
    std::vector<std::string> advised;
    while (std::getline(smaps, line))
    {
        unsigned long begin = 0;
        unsigned long end = 0;
        unsigned long inode = 1;
        int pathStart = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %lu %n", &begin, &end, permissions, &inode, &pathStart) == 4)
        {
            mapping = line;
            large = std::string(permissions) == "rw-p" && inode == 0 && line[pathStart] == '\0' &&
                    end - begin >= (16ul << 20);
        }
        else if (large && line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos)
        {
            advised.push_back(mapping);
        }
    }
    EXPECT_EQ(advised.size(), 1u);
}

TEST_F(CollectorTest, StrongHandlesKeepObjectsAndWeakHandlesLetThemGo)
{
    uint32_t weakOnly = 0;
    uint32_t weakOfKept = 0;
    uint32_t strong = 0;
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            weakOnly = RuntimeApiGcHandleNewWeak(New<Tests::Payload>().Get(), false);
            Ref<Tests::Payload> kept = New<Tests::Payload>();
            kept->m_Pattern = 1234;
            strong = RuntimeApiGcHandleNew(kept.Get(), false);
            weakOfKept = RuntimeApiGcHandleNewWeak(kept.Get(), false);
        });
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(weakOnly), nullptr);
    System::Object* kept = RuntimeApiGcHandleGetTarget(strong);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(static_cast<Tests::Payload*>(kept)->m_Pattern, 1234);
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(weakOfKept), kept);

    RuntimeApiGcHandleFree(strong);
    RuntimeApiGcHandleFree(weakOnly);
    RuntimeApiGcHandleFree(weakOfKept);
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(strong), nullptr);

    ScopedLogCapture log;
    RuntimeApiGcHandleFree(strong);
    RuntimeApiGcHandleFree(0);
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "RuntimeApiGcHandleFree: " + std::to_string(strong) + " is not a live handle");
    EXPECT_EQ(log.Errors()[1], "RuntimeApiGcHandleFree: 0 is not a live handle");
}

TEST_F(CollectorTest, AnObjectReferencedOnlyFromAManagedListSurvives)
{
    uint32_t holder = 0;
    uint32_t weakItem = 0;
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            Ref<Tests::Holder> created = New<Tests::Holder>();
            created->m_Items = New<List<Tests::Payload>>();
            for (int i = 0; i < 100; ++i)
            {
                Ref<Tests::Payload> payload = New<Tests::Payload>();
                payload->m_Pattern = 7000 + i;
                created->m_Items->Add(payload);
            }
            weakItem = RuntimeApiGcHandleNewWeak((*created->m_Items)[99].Get(), false);
            holder = RuntimeApiGcHandleNew(created.Get(), false);
        });
    ambrel_test::CollectThoroughly();
    // Read on a thread that ends, so that no stale copy stays on this stack.
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            ASSERT_NE(RuntimeApiGcHandleGetTarget(weakItem), nullptr);
            auto* kept = static_cast<Tests::Holder*>(RuntimeApiGcHandleGetTarget(holder));
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ((*kept->m_Items)[i]->m_Pattern, 7000 + i);
        });

    RuntimeApiGcHandleFree(holder);
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(weakItem), nullptr);
    RuntimeApiGcHandleFree(weakItem);
}

TEST_F(CollectorTest, FinalisersRunOnlyWhenTheMainThreadDrainsThem)
{
    RuntimeDrainFinalizers();
    Tests::Finalizable::s_Finalized = 0;
    Tests::Finalizable::s_OffMainThread = false;
    ambrel_test::RunOnAttachedThread(
        []
        {
            for (int i = 0; i < 10; ++i)
                New<Tests::Finalizable>();
        });
    // The collection runs on another attached thread: it may only queue them.
    ambrel_test::RunOnAttachedThread([] { ambrel_test::CollectThoroughly(); });
    EXPECT_EQ(Tests::Finalizable::s_Finalized.load(), 0);
    EXPECT_TRUE(RuntimeHasPendingFinalizers());

    ScopedLogCapture log;
    int32_t offMain = 0;
    std::thread unattached([&] { offMain = RuntimeDrainFinalizers(); });
    unattached.join();
    EXPECT_EQ(offMain, 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Function RuntimeDrainFinalizers may only be called from main thread!");

    int32_t ran = RuntimeDrainFinalizers();
    EXPECT_GE(ran, 9); // conservative scanning may keep one
    EXPECT_EQ(Tests::Finalizable::s_Finalized.load(), ran);
    EXPECT_FALSE(Tests::Finalizable::s_OffMainThread.load());
}

TEST_F(CollectorTest, PointerFreeClassesAreSeenAsSuch)
{
    EXPECT_TRUE(Tests::TestClass("Tests", "PointerFree")->m_PointerFree);
    EXPECT_TRUE(Tests::TestClass("Tests", "Vector3")->m_PointerFree);
    EXPECT_FALSE(Tests::TestClass("Tests", "Base")->m_PointerFree);    // holds a reference
    EXPECT_FALSE(Tests::TestClass("Tests", "Wrapper")->m_PointerFree); // an IntPtr may point anywhere
    EXPECT_FALSE(Tests::TestClass("Tests", "Derived")->m_PointerFree);
}

struct Walked
{
    std::vector<System::Object*> objects;
    std::vector<int32_t> batches;
    int stops = 0;
    int resumes = 0;
};
Walked g_Walked;

TEST_F(CollectorTest, TheLivenessWalkReportsReachableObjectsOfTheFilterInBatches)
{
    g_Walked = Walked();
    // More objects than the walk's first buffer holds, so that it must grow.
    constexpr int kReachable = 1200;
    Ref<Tests::Holder> root = New<Tests::Holder>();
    root->m_Items = New<List<Tests::Payload>>();
    for (int i = 0; i < kReachable; ++i)
    {
        root->m_Items->Add(New<Tests::Payload>());
        New<Tests::Payload>(); // unreachable from the root
    }
    Ref<Tests::Payload> shared = (*root->m_Items)[0];
    Tests::Statics::s_Kept = shared;
    Ref<Tests::Payload> onlyStatic = New<Tests::Payload>();

    LivenessWalk* walk = RuntimeApiLivenessBegin(
        Tests::TestClass("Tests", "Payload"), 10,
        [](System::Object** objects, int32_t count, void*)
        {
            g_Walked.batches.push_back(count);
            g_Walked.objects.insert(g_Walked.objects.end(), objects, objects + count);
        },
        nullptr, [] { ++g_Walked.stops; }, [] { ++g_Walked.resumes; });
    RuntimeApiLivenessFromRoot(root.Get(), walk);
    size_t fromRoot = g_Walked.objects.size();
    Tests::Statics::s_Kept = onlyStatic;
    RuntimeApiLivenessFromStatics(walk);
    RuntimeApiLivenessEnd(walk);
    Tests::Statics::s_Kept = nullptr;

    EXPECT_EQ(fromRoot, static_cast<size_t>(kReachable));
    EXPECT_TRUE(
        std::all_of(g_Walked.batches.begin(), g_Walked.batches.end(), [](int32_t n) { return n > 0 && n <= 64; }));
    // Already reported objects are not reported again by the same walk.
    ASSERT_EQ(g_Walked.objects.size(), static_cast<size_t>(kReachable + 1));
    EXPECT_EQ(g_Walked.objects.back(), onlyStatic.Get());
    std::vector<System::Object*> sorted = g_Walked.objects;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(g_Walked.stops, g_Walked.resumes);
    EXPECT_GE(g_Walked.stops, 2); // once at the start, again after growing
}

// Many threads allocate and drop small objects with handles and finalisers.
// Every live object carries a pattern derived from its address, its thread and
// its sequence number, checked before it is dropped: an object freed while
// referenced and its memory reused shows up as a broken pattern, and one freed
// but not yet reused as a header overwritten by the collector's free list.
TEST_F(CollectorTest, StressAllocationAcrossThreadsNeitherLeaksNorFreesLiveObjects)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2'500'000;
    constexpr int kWindow = 256;
    RuntimeDrainFinalizers();
    ambrel_test::CollectThoroughly();
    int64_t usedBefore = RuntimeApiGcGetUsedSize();
    Tests::Finalizable::s_Finalized = 0;
    std::atomic<int64_t> broken{0};
    std::atomic<int64_t> finalizable{0};
    std::atomic<int> running{kThreads};

    auto pattern = [](const void* object, int thread, int sequence)
    {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<int64_t>(thread) << 56) ^ sequence;
    };
    const void* payloadHeader = *reinterpret_cast<void* const*>(New<Tests::Payload>().Get());
    ambrel::Class* payloadClass = Tests::TestClass("Tests", "Payload");
    auto intact = [&](const Tests::Payload* object, int thread, int sequence)
    {
        return *reinterpret_cast<void* const*>(object) == payloadHeader && object->GetClass() == payloadClass &&
               object->m_Pattern == pattern(object, thread, sequence);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
                Ref<Array<Tests::Payload>> window = Array<Tests::Payload>::New(kWindow);
                uint32_t handles[16] = {};
                int handleSequence[16] = {};
                for (int i = 0; i < kPerThread; ++i)
                {
                    int slot = i % kWindow;
                    Ref<Tests::Payload>& old = (*window)[slot];
                    if (old.Get() != nullptr && !intact(old.Get(), t, i - kWindow))
                        ++broken;
                    if (i % 97 == 0)
                    {
                        Ref<Tests::Finalizable> dropped = New<Tests::Finalizable>();
                        dropped->m_Pattern = Tests::Finalizable::PatternOf(dropped.Get());
                        ++finalizable;
                    }
                    Ref<Tests::Payload> fresh = New<Tests::Payload>();
                    fresh->m_Pattern = pattern(fresh.Get(), t, i);
                    old = fresh;
                    if (i % 1000 == 0)
                    {
                        int held = (i / 1000) % 16;
                        uint32_t& handle = handles[held];
                        if (handle != 0)
                        {
                            auto* target = static_cast<Tests::Payload*>(RuntimeApiGcHandleGetTarget(handle));
                            if (target == nullptr || !intact(target, t, handleSequence[held]))
                                ++broken;
                            RuntimeApiGcHandleFree(handle);
                        }
                        handleSequence[held] = i;
                        handle = RuntimeApiGcHandleNew(fresh.Get(), false);
                        RuntimeApiGcHandleFree(RuntimeApiGcHandleNewWeak(fresh.Get(), false));
                    }
                }
                for (uint32_t handle : handles)
                {
                    if (handle != 0)
                        RuntimeApiGcHandleFree(handle);
                }
                RuntimeApiThreadDetach(attached);
                --running;
            });
    }
    while (running.load() > 0)
    {
        RuntimeDrainFinalizers();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 3; ++i)
    {
        ambrel_test::CollectThoroughly();
        RuntimeDrainFinalizers();
    }
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(Tests::Finalizable::s_BrokenPatterns.load(), 0);
    EXPECT_GE(Tests::Finalizable::s_Finalized.load(), finalizable.load() - 16);
    EXPECT_LE(Tests::Finalizable::s_Finalized.load(), finalizable.load());
    int64_t usedAfter = RuntimeApiGcGetUsedSize();
    EXPECT_LT(usedAfter - usedBefore, int64_t(4) << 20) << "before " << usedBefore << " after " << usedAfter;
}

// The entry points that create objects or run script code, called on a thread
// that is not attached: each logs and answers null instead of handing out an
// object the collector would not see on that thread's stack.
TEST_F(CollectorTest, EntryPointsRefuseAThreadThatIsNotAttached)
{
    Class* payload = Tests::TestClass("Tests", "Payload");
    Class* int32 = RuntimeApiClassFromName(RuntimeApiGetCorlib(), "System", "Int32");
    Method* greet = RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", "Base"), "Greet", 0);
    Ref<Tests::Base> base = New<Tests::Base>();
    RuntimeBoundCall bound =
        RuntimeApiMethodBind(RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", "Derived"), "Tick", 0));
    ASSERT_TRUE(bound);
    struct Call
    {
        const char* function;
        std::function<void*()> call;
    };
    int32_t value = 5;
    System::Object* exception = nullptr;
    const std::vector<Call> calls = {
        {"RuntimeApiObjectNew", [&] { return static_cast<void*>(RuntimeApiObjectNew(payload)); }},
        {"RuntimeApiStringNew", [&] { return static_cast<void*>(RuntimeApiStringNew("text")); }},
        {"RuntimeApiStringNewLen", [&] { return static_cast<void*>(RuntimeApiStringNewLen("text", 4)); }},
        {"RuntimeApiStringNewUtf16", [&] { return static_cast<void*>(RuntimeApiStringNewUtf16(u"text", 4)); }},
        {"RuntimeApiArrayNew", [&] { return static_cast<void*>(RuntimeApiArrayNew(payload, 3)); }},
        {"RuntimeApiValueBox", [&] { return static_cast<void*>(RuntimeApiValueBox(int32, &value)); }},
        {"RuntimeApiExceptionFromNameMessage",
         [&] {
             return static_cast<void*>(
                 RuntimeApiExceptionFromNameMessage(RuntimeApiGetCorlib(), "System", "Exception", "x"));
         }},
        {"RuntimeApiInvoke",
         [&] { return static_cast<void*>(RuntimeApiInvoke(greet, base.Get(), nullptr, &exception)); }},
        {"RuntimeApiInvokeNoArguments",
         [&] { return static_cast<void*>(RuntimeApiInvokeNoArguments(greet, base.Get(), &exception)); }},
        {"RuntimeApiInvokeBound",
         [&] { return static_cast<void*>(RuntimeApiInvokeBound(bound, base.Get(), &exception)); }},
    };
    for (const Call& call : calls)
    {
        ScopedLogCapture log;
        exception = nullptr;
        void* result = reinterpret_cast<void*>(1);
        std::thread unattached([&] { result = call.call(); });
        unattached.join();
        EXPECT_EQ(result, nullptr) << call.function;
        const std::string refusal =
            std::string(call.function) + ": the calling thread is not attached to the script runtime";
        EXPECT_EQ(log.Errors(), std::vector<std::string>{refusal}) << call.function;
        if (std::string(call.function).rfind("RuntimeApiInvoke", 0) == 0)
        {
            // The exception out tells the caller why, like any failed call.
            ASSERT_NE(exception, nullptr) << call.function;
            EXPECT_EQ(ClassFullName(exception->GetClass()), "System.InvalidOperationException");
            EXPECT_EQ(static_cast<System::Exception*>(exception)->get_Message()->ToUtf8(),
                      "Script objects may only be created on threads attached to the script runtime.");
        }
    }
    // The refusal leaves nothing behind: the thread can attach and go on.
    ambrel_test::RunOnAttachedThread([&] { EXPECT_NE(RuntimeApiObjectNew(payload), nullptr); });
}

// Script-side code that allocates on an unattached thread is a bug in the
// caller: every build reports it and raises InvalidOperationException without
// allocating anything.
TEST_F(CollectorTest, ScriptSideAllocationOnAnUnattachedThreadIsReportedAndRaisesInvalidOperation)
{
    ScopedLogCapture log;
    std::string raised;
    bool allocated = false;
    std::thread unattached(
        [&]
        {
            try
            {
                New<Tests::Payload>();
                allocated = true;
            }
            catch (const ManagedExceptionThrow& thrown)
            {
                raised = ClassFullName(thrown.Exception()->GetClass()) + ": " + thrown.Exception()->_message->ToUtf8();
            }
        });
    unattached.join();
    EXPECT_FALSE(allocated);
    EXPECT_EQ(raised,
              "System.InvalidOperationException: Script objects may only be created on threads attached to the script "
              "runtime.");
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"AllocateCollected(): script objects may only be created on "
                                                     "threads attached to the script runtime"});
}

// A thread that ends without detaching is detached on its way out: the next
// collection neither signals nor scans it, so what only its stack held is
// collected.
TEST_F(CollectorTest, AThreadThatEndsWhileAttachedIsDetached)
{
    uint32_t weak = 0;
    bool attached = false;
    std::thread ending(
        [&]
        {
            attached = RuntimeApiThreadAttach(RuntimeApiDomainGet()) != nullptr;
            Ref<Tests::Payload> onlyHere = New<Tests::Payload>();
            weak = RuntimeApiGcHandleNewWeak(onlyHere.Get(), false);
        });
    ending.join();
    ASSERT_TRUE(attached);
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(weak), nullptr);
    RuntimeApiGcHandleFree(weak);
    bool freshThreadUnattached = false;
    std::thread fresh([&] { freshThreadUnattached = RuntimeApiThreadCurrent() == nullptr; });
    fresh.join();
    EXPECT_TRUE(freshThreadUnattached);
}

// A weak handle that tracks resurrection keeps reading its object while the
// object's finaliser is pending and after it ran, as long as the object was
// not collected; a short weak handle reads null as soon as the object became
// unreachable.
TEST_F(CollectorTest, AWeakHandleTrackingResurrectionLastsUntilTheFinaliserRan)
{
    RuntimeDrainFinalizers();
    uint32_t shortWeak = 0;
    uint32_t longWeak = 0;
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            Ref<Tests::Finalizable> dropped = New<Tests::Finalizable>();
            dropped->m_Pattern = Tests::Finalizable::PatternOf(dropped.Get());
            shortWeak = RuntimeApiGcHandleNewWeak(dropped.Get(), false);
            longWeak = RuntimeApiGcHandleNewWeak(dropped.Get(), true);
        });
    ASSERT_NE(longWeak, 0u);
    ASSERT_NE(longWeak, shortWeak);
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(shortWeak), nullptr);
    // Read on a thread of its own, so that no copy of the pointer outlives
    // the check in this thread's registers or stack slots.
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            auto* pending = static_cast<Tests::Finalizable*>(RuntimeApiGcHandleGetTarget(longWeak));
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(pending->m_Pattern, Tests::Finalizable::PatternOf(pending));
        });

    int32_t finalizedBefore = Tests::Finalizable::s_Finalized.load();
    EXPECT_GE(RuntimeDrainFinalizers(), 1);
    EXPECT_GT(Tests::Finalizable::s_Finalized.load(), finalizedBefore);
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(longWeak), nullptr);

    ScopedLogCapture log;
    RuntimeApiGcHandleFree(shortWeak);
    RuntimeApiGcHandleFree(longWeak);
    RuntimeApiGcHandleFree(longWeak);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"RuntimeApiGcHandleFree: " + std::to_string(longWeak) +
                                                     " is not a live handle"});
}

struct WalkProbe
{
    uint32_t weak = 0;
    uint32_t longWeak = 0;
    uint32_t strong = 0;
    System::Object* target = nullptr;
    bool weakRead = false;
    bool longWeakRead = false;
    bool strongRead = false;
    bool objectRefused = false;
    bool stringRefused = false;
    bool invokeRefused = false;
    std::string scriptSide;
    bool handleRefused = false;
    bool secondWalkRefused = false;
    bool heapSizeRead = false;
    int reports = 0;
};
WalkProbe g_Probe;

void ProbeInsideTheWalk(System::Object**, int32_t, void*)
{
    WalkProbe& probe = g_Probe;
    ++probe.reports;
    probe.weakRead = RuntimeApiGcHandleGetTarget(probe.weak) == probe.target;
    probe.longWeakRead = RuntimeApiGcHandleGetTarget(probe.longWeak) == probe.target;
    probe.strongRead = RuntimeApiGcHandleGetTarget(probe.strong) == probe.target;
    probe.objectRefused = RuntimeApiObjectNew(Tests::TestClass("Tests", "Payload")) == nullptr;
    probe.stringRefused = RuntimeApiStringNew("x") == nullptr;
    System::Object* exception = nullptr;
    Method* describe = RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", "Base"), "Describe", 0);
    probe.invokeRefused = RuntimeApiInvokeNoArguments(describe, probe.target, &exception) == nullptr &&
                          exception != nullptr &&
                          ClassFullName(exception->GetClass()) == "System.InvalidOperationException";
    try
    {
        New<Tests::Payload>();
        probe.scriptSide = "allocated";
    }
    catch (const ManagedExceptionThrow& thrown)
    {
        System::Exception* raised = thrown.Exception();
        probe.scriptSide = ClassFullName(raised->GetClass()) + ": " + raised->_message->ToUtf8();
    }
    probe.handleRefused = RuntimeApiGcHandleNew(probe.target, false) == 0;
    RuntimeApiGcCollect(0);
    probe.secondWalkRefused = RuntimeApiLivenessBegin(nullptr, 10, nullptr, nullptr, nullptr, nullptr) == nullptr;
    probe.heapSizeRead = RuntimeApiGcGetHeapSize() > 0 && RuntimeApiGcGetUsedSize() > 0;
}

// Between Begin and End the walking thread holds the collector's lock with
// the world stopped. Handle reads must work there (weak ones used to wait for
// that lock for ever) and allocation must be refused with a log line.
TEST_F(CollectorTest, DuringTheLivenessWalkHandlesReadAndAllocationIsRefused)
{
    g_Probe = WalkProbe();
    Ref<Tests::Payload> target = New<Tests::Payload>();
    g_Probe.target = target.Get();
    g_Probe.weak = RuntimeApiGcHandleNewWeak(target.Get(), false);
    g_Probe.longWeak = RuntimeApiGcHandleNewWeak(target.Get(), true);
    g_Probe.strong = RuntimeApiGcHandleNew(target.Get(), false);

    ScopedLogCapture log;
    LivenessWalk* walk = RuntimeApiLivenessBegin(Tests::TestClass("Tests", "Payload"), 10, &ProbeInsideTheWalk, nullptr,
                                                 nullptr, nullptr);
    ASSERT_NE(walk, nullptr);
    // Between the walk's calls, as inside its report callback.
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(g_Probe.weak), target.Get());
    RuntimeApiLivenessFromRoot(target.Get(), walk);
    RuntimeApiLivenessEnd(walk);

    EXPECT_EQ(g_Probe.reports, 1);
    EXPECT_TRUE(g_Probe.weakRead);
    EXPECT_TRUE(g_Probe.longWeakRead);
    EXPECT_TRUE(g_Probe.strongRead);
    EXPECT_TRUE(g_Probe.objectRefused);
    EXPECT_TRUE(g_Probe.stringRefused);
    EXPECT_TRUE(g_Probe.invokeRefused);
    EXPECT_EQ(
        g_Probe.scriptSide,
        "System.InvalidOperationException: Script objects cannot be created while this thread holds the world stopped "
        "for a liveness walk.");
    EXPECT_TRUE(g_Probe.handleRefused);
    EXPECT_TRUE(g_Probe.secondWalkRefused);
    EXPECT_TRUE(g_Probe.heapSizeRead);
    const std::string held = ": refused while the calling thread holds the world stopped for a liveness walk";
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{
                  "RuntimeApiObjectNew" + held, "RuntimeApiStringNew" + held, "RuntimeApiInvokeNoArguments" + held,
                  "RuntimeApiGcHandleNew" + held, "RuntimeApiGcCollect" + held,
                  "RuntimeApiLivenessBegin: this thread is already walking; end that walk first"}));

    // After End everything works again.
    EXPECT_NE(RuntimeApiObjectNew(Tests::TestClass("Tests", "Payload")), nullptr);
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(g_Probe.weak), target.Get());
    RuntimeApiGcHandleFree(g_Probe.weak);
    RuntimeApiGcHandleFree(g_Probe.longWeak);
    RuntimeApiGcHandleFree(g_Probe.strong);
}
} // namespace
