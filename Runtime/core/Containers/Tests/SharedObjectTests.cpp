/*
 * Checks the reference counting of ThreadSharedObject, through a subclass that counts destructor
 * runs, and of SharedConstString, whose text lies either in the common string table or in a
 * counted block. A RecordingAllocator shows which blocks are taken and freed, so a leak or a
 * needless allocation appears in its counts. The SharedConstStringTest fixture creates the common
 * string index around each of its tests, while the last test runs without one. The concurrent
 * tests start their threads from a latch so that they contend for the same count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/core/Containers/Tests/RecordingAllocator.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
using Kind = RecordingAllocator::Kind;

class CountedResource : public ThreadSharedObject
{
public:
    explicit CountedResource(std::atomic<int>* destroyed)
        : m_Destroyed(destroyed)
    {
    }
    ~CountedResource() override { m_Destroyed->fetch_add(1); }

private:
    // Not owned: the counter lives in the test, so it can still be read after the object is gone.
    std::atomic<int>* m_Destroyed;
};

TEST(ThreadSharedObject, LastUnrefDestroysAndFreesUnderTheGivenLabel)
{
    RecordingAllocator recorder;
    std::atomic<int> destroyed{0};
    CountedResource* object = VELTO_NEW(CountedResource, recorder.Label(), &destroyed);
    // The creator already holds one reference, so this makes two and the object must survive the
    // first Unref.
    object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 2);

    object->Unref(recorder.Label());
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(recorder.LiveBlocks(), 1u);

    object->Unref(recorder.Label());
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
    const auto events = recorder.Events();
    // One allocation and one free; the address freed must be the one VELTO_NEW returned.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Free);
    EXPECT_EQ(events[1].pointer, static_cast<void*>(object));
}

TEST(ThreadSharedObject, UnrefAndDeleteRunsTheDeletingDestructor)
{
    std::atomic<int> destroyed{0};
    // Plain new involves no label, so the destructor count alone shows when the object dies.
    CountedResource* object = new CountedResource(&destroyed);
    object->AddRef();
    object->UnrefAndDelete();
    EXPECT_EQ(destroyed.load(), 0);
    object->UnrefAndDelete();
    EXPECT_EQ(destroyed.load(), 1);
}

// Threads add and drop references while the creator drops its own; whichever
// thread drops the last one destroys the object, exactly once.
TEST(ThreadSharedObject, ConcurrentReferencesDestroyExactlyOnce)
{
    RecordingAllocator recorder;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    for (int trial = 0; trial < 10; ++trial)
    {
        std::atomic<int> destroyed{0};
        std::atomic<int> earlyDestructions{0};
        CountedResource* object = VELTO_NEW(CountedResource, recorder.Label(), &destroyed);
        // One place more than there are workers, because the creating thread waits too and drops
        // its reference while they are running.
        std::latch start(kThreads + 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // Taken before the thread starts. If the worker took it after the latch, the creator's
            // Unref could come first, bring the count to 0 and destroy the object under the
            // worker.
            object->AddRef(); // the thread's own reference
            threads.emplace_back(
                [&]
                {
                    start.arrive_and_wait();
                    for (int i = 0; i < kRounds; ++i)
                    {
                        object->AddRef();
                        object->Unref(recorder.Label());
                    }
                    // This thread still holds its own reference, so a destruction seen here means
                    // that the count reached 0 too early.
                    if (destroyed.load() != 0)
                        earlyDestructions.fetch_add(1);
                    object->Unref(recorder.Label());
                });
        }
        start.arrive_and_wait();
        // The count stood at 5, one for the creator and four for the workers. The rounds add and
        // drop in pairs, so the five final Unref calls bring it to 0, whichever comes last.
        object->Unref(recorder.Label());
        // The workers capture this trial's locals by reference and must finish before these go out
        // of scope.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(earlyDestructions.load(), 0);
        EXPECT_EQ(destroyed.load(), 1);
    }
    EXPECT_EQ(recorder.Count(Kind::Free), 10u);
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

class SharedConstStringTest : public testing::Test
{
protected:
    // With the index present a text is matched to the table by its content; without it, only by
    // its address.
    void SetUp() override { CommonStringIndex::Create(); }
    void TearDown() override { CommonStringIndex::Destroy(); }
};

TEST_F(SharedConstStringTest, CommonNamesAreNeitherAllocatedNorCounted)
{
    RecordingAllocator recorder;
    const std::string elsewhere = "PPtr<Component>"; // equal text outside the table
    SharedConstString name(elsewhere.c_str(), recorder.Label());
    // The text came from a separate std::string, so an address inside the table shows that it was
    // matched by content and not copied.
    EXPECT_EQ(name.c_str(), CommonTypeStrings + 548);
    EXPECT_TRUE(name.IsCommon());
    EXPECT_EQ(name.GetRefCount(), 0);

    SharedConstString byAddress(CommonTypeStrings + 222, recorder.Label());
    EXPECT_EQ(byAddress.c_str(), CommonTypeStrings + 222);
    SharedConstString copy(name);
    EXPECT_EQ(copy.c_str(), name.c_str());
    // Release leaves a null text, while Reset further down goes back to the common empty string.
    copy.Release();
    EXPECT_EQ(copy.c_str(), nullptr);
    name.Reset();
    EXPECT_EQ(name.c_str(), CommonTypeStrings + kCommonEmptyStringOffset);
    EXPECT_TRUE(recorder.Events().empty());

    // The default and a null text both give the common empty string.
    EXPECT_EQ(SharedConstString().c_str(), CommonEmptyString());
    EXPECT_EQ(SharedConstString(nullptr).c_str(), CommonEmptyString());
}

TEST_F(SharedConstStringTest, CopiesShareOneBlockFreedUnderItsStoredLabel)
{
    RecordingAllocator recorder;
    const char* const kName = "not a common name";
    SharedConstString first(kName, recorder.Label());
    SharedConstString second;
    second = first;
    EXPECT_EQ(second.c_str(), first.c_str());
    EXPECT_EQ(first.GetRefCount(), 2);
    EXPECT_STREQ(first.c_str(), kName);

    const auto allocations = recorder.Events();
    ASSERT_EQ(allocations.size(), 1u);
    // The block holds 8 bytes ahead of the text and 1 for the terminator: the 17 characters of
    // kName make 17 + 9 = 26. The text therefore starts 8 bytes into the block, as checked below.
    EXPECT_EQ(allocations[0].size, std::strlen(kName) + 9);
    EXPECT_EQ(allocations[0].alignment, 16u);
    EXPECT_EQ(static_cast<const void*>(first.c_str()), static_cast<char*>(allocations[0].pointer) + 8);

    first.Release();
    EXPECT_EQ(second.GetRefCount(), 1);
    EXPECT_EQ(recorder.LiveBlocks(), 1u);
    // second was built without a label argument, yet its release is the last one and must free the
    // block under the label that first was given.
    second.Release();
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Free);
    EXPECT_EQ(events[1].pointer, allocations[0].pointer);
}

TEST_F(SharedConstStringTest, AssigningItsOwnNameKeepsItAlive)
{
    RecordingAllocator recorder;
    SharedConstString name("a counted name", recorder.Label());
    const SharedConstString& alias = name;
    // Self-assignment through a reference: dropping the old reference before adding the new one
    // would take the count from 1 to 0 and free the text being assigned.
    name = alias;
    EXPECT_EQ(name.GetRefCount(), 1);
    EXPECT_STREQ(name.c_str(), "a counted name");

    // The argument points into the block that name itself holds, so the text must not be freed
    // before Assign has finished with it. The single live block checked below shows that nothing
    // was leaked either.
    name.Assign(name.c_str(), recorder.Label());
    EXPECT_STREQ(name.c_str(), "a counted name");
    EXPECT_EQ(name.GetRefCount(), 1);
    EXPECT_EQ(recorder.LiveBlocks(), 1u);
}

TEST_F(SharedConstStringTest, ConcurrentCopiesKeepTheCount)
{
    RecordingAllocator recorder;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    SharedConstString original("a name shared between threads", recorder.Label());
    // Four copies and the original make a count of 5. Each thread uses only its own element, so
    // the threads share just the block and its count.
    std::vector<SharedConstString> perThread(kThreads, original);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i)
                {
                    // Each round adds two references, copy and other. copy gives its own back
                    // through Release, other when it goes out of scope.
                    SharedConstString copy(perThread[t]);
                    SharedConstString other;
                    other = copy;
                    copy.Release();
                }
                perThread[t].Release();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Of the 5 references the threads released 4.
    EXPECT_EQ(original.GetRefCount(), 1);
    EXPECT_EQ(recorder.LiveBlocks(), 1u);
    original.Release();
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
    EXPECT_EQ(recorder.Count(Kind::Free), 1u);
}

TEST(SharedConstStringWithoutIndex, OnlyPointersIntoTheTableAreCommon)
{
    // An index left over from another test would allow matching by content and defeat the checks
    // below.
    ASSERT_EQ(CommonStringIndexInstance(), nullptr);
    // Declared before the strings and so destroyed after them, which keeps the label served while
    // they release their text.
    RecordingAllocator recorder;
    SharedConstString byAddress(CommonTypeStrings + 222, recorder.Label());
    EXPECT_TRUE(byAddress.IsCommon());
    SharedConstString byContent("int", recorder.Label());
    EXPECT_FALSE(byContent.IsCommon());
    EXPECT_STREQ(byContent.c_str(), "int");
    // The one block belongs to byContent; byAddress points into the table and took none.
    EXPECT_EQ(recorder.LiveBlocks(), 1u);
}
} // namespace
