/*
 * Exercises the byte stores behind memory files: one split into fixed-size blocks, one that is a
 * single run of memory, and a ring buffer that hands bytes from a writer to a reader. The tests
 * build a store through MakeData, drive it by absolute offset, and end with Release rather than
 * delete. The ring buffer tests put one side on a second thread and join it before they compare
 * the received bytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/files/vfs/MemoryFileData.h"
#include "Runtime/files/vfs/RingBufferMemoryFileData.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
using MemoryFileDataTest = VfsTest;

// The label is passed twice: first for the allocation itself, then as the first constructor
// argument. Argument types are deduced at the call, so callers spell out widths and pointer types,
// as in uint64_t(8192).
template <typename T, typename... Args>
T* MakeData(Args... args)
{
    return VELTO_NEW(T, kMemFile, kMemFile, args...);
}

TEST_F(MemoryFileDataTest, MultiBlockWriteFarAwayLeavesZerosBefore)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    // With 8192-byte blocks, offset 20000 falls in block 2 at byte 3616, so blocks 0 and 1 are
    // skipped entirely.
    EXPECT_EQ(data->Write(20000, 1, "x"), 1u);
    EXPECT_EQ(data->Size(), 20001u);
    // Filled with 'q' so that the zeros checked below must come from Read and not from the
    // buffer's own start value.
    std::vector<char> bytes(20001, 'q');
    EXPECT_EQ(data->Read(0, bytes.size(), bytes.data()), 20001u);
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 20000), std::vector<char>(20000, '\0'));
    EXPECT_EQ(bytes[20000], 'x');
    EXPECT_EQ(data->GetBlock(0), nullptr) << "blocks never written stay unallocated";
    // Offset 20001 equals the size, so reading there yields zero bytes.
    EXPECT_EQ(data->Read(20001, 5, bytes.data()), 0u);
    data->Release();
}

TEST_F(MemoryFileDataTest, MultiBlockSetLengthKeepsThePrefixAndForgetsTheRest)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    std::vector<uint8_t> pattern(10000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    // 10000 bytes take two blocks, 8192 in the first and 1808 in the second. Cutting to 100 must
    // therefore drop the second block.
    data->Write(0, pattern.size(), pattern.data());
    data->SetLength(100);
    EXPECT_EQ(data->Size(), 100u);
    EXPECT_EQ(data->GetBlockCount(), 1u);
    std::vector<uint8_t> back(100);
    // Asks for 200 bytes with room for 100: Read has to clamp to the size, or it would run past
    // the vector.
    EXPECT_EQ(data->Read(0, 200, back.data()), 100u);
    EXPECT_EQ(back, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 100));

    // Growing again shows zeros, not the bytes cut away.
    data->SetLength(200);
    std::vector<uint8_t> grown(200);
    data->Read(0, 200, grown.data());
    // Bytes 100 to 199 lie in block 0, which survived the cut, so the old pattern would show again
    // here unless that tail is cleared.
    EXPECT_EQ(std::vector<uint8_t>(grown.begin() + 100, grown.end()), std::vector<uint8_t>(100, 0));
    data->Release();
}

TEST_F(MemoryFileDataTest, MultiBlockLockDataViewsTheFirstBlockOrACopy)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    std::vector<uint8_t> bytes(8193, 5);
    // Exactly one full block, the largest content that still lies in one piece, so the lock can
    // point straight into block 0.
    data->Write(0, 8192, bytes.data());
    void* view = nullptr;
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(view, data->GetBlock(0));
    data->UnlockData(view);

    // Byte 8193 opens a second block. The content is no longer contiguous, and LockData has to
    // assemble it elsewhere.
    data->Write(8192, 1, bytes.data());
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_NE(view, data->GetBlock(0));
    EXPECT_EQ(std::memcmp(view, bytes.data(), 8193), 0);
    data->UnlockData(view); // frees the copy (checked by the sanitizer build)
    data->Release();
}

TEST_F(MemoryFileDataTest, MultiBlockCloneKeepsHolesAndIsIndependent)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    // Offset 24576 is the start of block 3, which leaves blocks 0 to 2 as holes. A clone that
    // filled them in would cost memory and fail the null checks below.
    data->Write(3 * 8192, 4, "tail");
    MultiBlocksMemoryFileData* copy = static_cast<MultiBlocksMemoryFileData*>(data->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Size(), data->Size());
    EXPECT_EQ(copy->GetBlock(0), nullptr);
    EXPECT_EQ(copy->GetBlock(1), nullptr);
    EXPECT_NE(copy->GetBlock(3), nullptr);
    // Overwrites the same offset in the clone; if the two shared block 3, the original would now
    // read "TAIL".
    copy->Write(3 * 8192, 4, "TAIL");
    char text[4];
    data->Read(3 * 8192, 4, text);
    EXPECT_EQ(std::string(text, 4), "tail");
    copy->Release();
    data->Release();
}

TEST_F(MemoryFileDataTest, SingleBlockOverCallerMemoryNeverGrows)
{
    char memory[16] = {};
    // The array lives on the stack, so the last argument is false: the store must not free it.
    SingleBlockMemoryFileData* data =
        MakeData<SingleBlockMemoryFileData>(static_cast<void*>(memory), uint64_t(16), false);
    EXPECT_EQ(data->Size(), 16u);
    // Only 16 - 10 = 6 bytes fit. The short count is how a caller learns that the rest was
    // dropped.
    EXPECT_EQ(data->Write(10, 10, "abcdefghij"), 6u);
    EXPECT_EQ(std::string(memory + 10, 6), "abcdef");
    EXPECT_EQ(data->Write(16, 1, "z"), 0u);
    EXPECT_EQ(data->Size(), 16u);
    data->Release();

    SingleBlockMemoryFileData* owned =
        MakeData<SingleBlockMemoryFileData>(static_cast<void*>(nullptr), uint64_t(4), false);
    // With a null pointer the 4 does not count as content; the store starts empty and manages its
    // own memory.
    EXPECT_EQ(owned->Size(), 0u);
    // The write ends at 2 + 6 = 8, past the initial 4, so the storage must grow and the size
    // follows the end of the write.
    EXPECT_EQ(owned->Write(2, 6, "123456"), 6u);
    EXPECT_EQ(owned->Size(), 8u);
    void* view = nullptr;
    ASSERT_TRUE(owned->LockData(&view));
    EXPECT_EQ(std::memcmp(static_cast<char*>(view) + 2, "123456", 6), 0);
    owned->UnlockData(view);
    owned->Release();
}

TEST_F(MemoryFileDataTest, SingleBlockAdoptedMemoryIsFreedWithTheDataEvenAfterGrowing)
{
    void* adopted = VELTO_MALLOC(kMemFile, 8);
    std::memcpy(adopted, "12345678", 8);
    // Passing true hands the block over, so it has to come from the matching allocator and the
    // test never frees it.
    SingleBlockMemoryFileData* data = MakeData<SingleBlockMemoryFileData>(adopted, uint64_t(8), true);
    data->SetLength(32); // moves into owned storage; the adopted block is freed then
    char text[8];
    EXPECT_EQ(data->Read(0, 8, text), 8u);
    EXPECT_EQ(std::string(text, 8), "12345678");
    data->Release();
}

TEST_F(MemoryFileDataTest, RingBufferReaderWaitsForFullBlockOrFinish)
{
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>();
    std::vector<uint8_t> block(RingBufferMemoryFileData::kBlockSize + 10);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);

    std::vector<uint8_t> received(block.size());
    std::atomic<uint64_t> got{0};
    std::thread reader([&] { got = ring->Read(0, received.size(), received.data()); });
    // The first kBlockSize bytes become readable at once. The last 10 sit in a partly filled block
    // that stays hidden until FinishWriting, and the reader asks for all of them.
    ring->Write(0, block.size(), block.data());
    EXPECT_EQ(ring->Size(), RingBufferMemoryFileData::kBlockSize) << "only the full block is readable";
    ring->FinishWriting();
    reader.join();
    EXPECT_EQ(got.load(), block.size());
    EXPECT_EQ(received, block);
    EXPECT_EQ(ring->Write(0, 1, "x"), 0u) << "nothing is written after the finish";
    ring->Release();
}

TEST_F(MemoryFileDataTest, RingBufferNoWaitModeReturnsWhatIsThere)
{
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>();
    std::vector<uint8_t> bytes(RingBufferMemoryFileData::kBlockSize, 3);
    ring->Write(0, bytes.size(), bytes.data());
    std::vector<uint8_t> out(bytes.size() * 2);
    // Starts at the largest value so that a count that was never stored cannot pass for a real
    // one.
    std::atomic<uint64_t> got{~uint64_t(0)};
    std::thread reader([&] { got = ring->Read(0, out.size(), out.data()); });
    // The reader wants two blocks, one was written, and no finish follows. Leaving wait mode is
    // what lets it return, whether it is already waiting or has yet to start.
    ring->SetWaitMode(false);
    reader.join();
    EXPECT_EQ(got.load(), bytes.size());

    // Waiting is switched on again, so the read below also shows that a released offset returns 0
    // instead of blocking.
    ring->SetWaitMode(true);
    ring->ReleaseBefore(RingBufferMemoryFileData::kBlockSize);
    EXPECT_EQ(ring->Read(0, 1, out.data()), 0u) << "released bytes are gone";
    ring->Release();
}

TEST_F(MemoryFileDataTest, RingBufferBoundedWriterWaitsForReleasedBlocks)
{
    constexpr uint64_t kBlock = RingBufferMemoryFileData::kBlockSize;
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>();
    ring->SetUnlimited(false);
    std::vector<uint8_t> bytes(6 * kBlock);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i / 97);

    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            ring->Write(0, bytes.size(), bytes.data());
            ring->FinishWriting();
            writerDone = true;
        });
    // Four full blocks are all the bound allows; the writer then needs a fifth.
    std::vector<uint8_t> first(4 * kBlock);
    // Reading does not free blocks. Even after all four are consumed the writer stays stuck until
    // ReleaseBefore is called.
    ASSERT_EQ(ring->Read(0, first.size(), first.data()), first.size());
    EXPECT_FALSE(writerDone.load()) << "the writer must wait for a released block";
    EXPECT_EQ(ring->GetBlocksAllocated(), 4u);

    std::vector<uint8_t> rest(2 * kBlock);
    // Six blocks less the four written leaves two, so two must be released. With just one, the
    // writer would wait for room while the read below waits for block 5.
    ring->ReleaseBefore(2 * kBlock);
    ASSERT_EQ(ring->Read(4 * kBlock, rest.size(), rest.data()), rest.size());
    writer.join();
    EXPECT_EQ(ring->GetBlocksAllocated(), 4u) << "the bound was never exceeded";
    EXPECT_EQ(std::memcmp(first.data(), bytes.data(), first.size()), 0);
    EXPECT_EQ(std::memcmp(rest.data(), bytes.data() + 4 * kBlock, rest.size()), 0);
    ring->SetMaxBlocks(2);
    EXPECT_EQ(ring->GetMaxBlocks(), 4u) << "the bound only grows";
    ring->Release();
}
} // namespace
