/*
 * Checks which object ThreadScratch lends at each nesting depth and on each thread. Objects are
 * told apart by address, and list sizes and capacities show what outlasts a borrow.
 */
#include "Runtime/core/Containers/ThreadScratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct ScratchItem
{
    std::vector<int> values;
};

TEST(ThreadScratchTest, NestedBorrowersGetTheirOwnObjectAndTheNextBorrowerTheSameOne)
{
    ScratchItem* outerAddress = nullptr;
    ScratchItem* innerAddress = nullptr;
    {
        ThreadScratch<ScratchItem> outer;
        outer->values.assign(50, 1);
        outerAddress = &*outer;
        {
            ThreadScratch<ScratchItem> inner;
            innerAddress = &*inner;
            EXPECT_NE(innerAddress, outerAddress) << "a borrower inside another never shares its object";
            inner->values.assign(3, 2);
        }
        EXPECT_EQ(outer->values.size(), 50u) << "the inner borrower left the outer one's lists alone";
        // inner has ended, so the depth is back to 1 and the object at index 1 is lent again.
        ThreadScratch<ScratchItem> second;
        EXPECT_EQ(&*second, innerAddress) << "the depth's object is lent again";
    }
    ThreadScratch<ScratchItem> later;
    EXPECT_EQ(&*later, outerAddress);
    EXPECT_GE(later->values.capacity(), 50u);

    ScratchItem* otherThread = nullptr;
    // The temporary ends with the statement and the thread's pool with the thread, so the saved
    // address is only compared, never dereferenced.
    std::thread([&] { otherThread = &*ThreadScratch<ScratchItem>(); }).join();
    EXPECT_NE(otherThread, outerAddress) << "each thread lends its own";
}
} // namespace
