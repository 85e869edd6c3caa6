/*
 * Checks the archive reader against fixture files, damaged archives and archives built in memory.
 * Most tests open a reader, call ReadAt at chosen offsets of the uncompressed stream and compare
 * the bytes with the known stream. The concurrency tests install hooks that hold threads at a
 * chosen point, so that two reads of one block really meet, and then look at the decode and cache
 * counters. A reader holds both a use of its file and a reference to itself; tests give up the
 * file first and the reference after it.
 */
#include "Runtime/files/archive/ArchiveStorageReader.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <atomic>
#include <thread>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Lets a unique_ptr own a reader that is otherwise released by hand. The file use goes before the
// reference, since the object must still exist for ReleaseFile. A unique_ptr does not call its
// deleter on null, so a failed open needs no special care.
struct ReleaseReader
{
    void operator()(ArchiveStorageReader* reader) const
    {
        reader->ReleaseFile();
        reader->Release();
    }
};
using ReaderPtr = std::unique_ptr<ArchiveStorageReader, ReleaseReader>;

// The result can be null when the archive does not open, so callers assert on it before they use
// it.
ReaderPtr Open(const std::string& name)
{
    return ReaderPtr(OpenArchiveReader(ArchiveFixturePath(name)));
}

struct WellFormedCase
{
    const char* name;
    size_t nodeCount;
    // False for the legacy LZMA streams, where the directory lies inside the compressed data and
    // becomes known through reads.
    bool directoryKnownAtOpen;
};

// The names serve as fixture names and as test names, so they must be unique and may hold just
// letters, digits and underscores.
const WellFormedCase kWellFormedCases[] = {
    {"mixed", 4, true},        // stored, LZ4 and LZMA blocks
    {"streamed", 2, true},     // streamed LZMA block, LZMA blocks info
    {"tree", 5, true},         // LZ4 blocks info at the end of the file
    {"webfs", 1, true},        // web signature over the current layout
    {"web", 5, false},         // legacy LZMA stream, directory inside it
    {"web_v1", 1, false},      // oldest web header
    {"raw", 2, true},          // legacy stored stream
    {"blockarchive", 2, true}, // legacy block archive
};

class WellFormedArchiveTest : public ArchiveTest, public testing::WithParamInterface<WellFormedCase>
{
};

// Reads of the generator's archives, in one piece and in odd-sized pieces that
// cross block and window boundaries, give the generator's stream byte for byte.
TEST_P(WellFormedArchiveTest, ReadsTheWholeStreamExactly)
{
    const WellFormedCase& c = GetParam();
    const std::vector<uint8_t> expected = ArchiveFixtureStream(c.name);
    // An empty expected stream would let the comparisons below pass without checking anything.
    ASSERT_FALSE(expected.empty());
    ReaderPtr reader = Open(c.name);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->IsDirectoryKnown(), c.directoryKnownAtOpen);
    ASSERT_EQ(reader->GetTotalUncompressedSize(), expected.size());

    std::vector<uint8_t> whole(expected.size());
    uint64_t read = 0;
    ASSERT_TRUE(reader->ReadAt(0, whole.size(), whole.data(), &read));
    EXPECT_EQ(read, expected.size());
    EXPECT_TRUE(whole == expected);
    // 7777 divides none of the usual power-of-two sizes: the ninth piece, for example, covers
    // 62216 to 69992 and so crosses 65536.
    EXPECT_TRUE(ReadStreamInPieces(*reader, 7777) == expected);

    // By now the whole stream has been read, so the directory must be known for the legacy layouts
    // too.
    EXPECT_TRUE(reader->IsDirectoryKnown());
    EXPECT_EQ(reader->GetNodes().size(), c.nodeCount);
}

INSTANTIATE_TEST_SUITE_P(Files, WellFormedArchiveTest, testing::ValuesIn(kWellFormedCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArchiveTest, ParsesHeaderFieldsOfEachLayout)
{
    ReaderPtr webfs = Open("webfs");
    ASSERT_TRUE(webfs);
    // This fixture carries the web signature, yet the header reports the current one; the flag
    // checked next is what still tells the two apart.
    EXPECT_EQ(webfs->GetHeader().signature, "VeltoFS");
    EXPECT_NE(webfs->GetHeader().flags & kArchiveWebSignatureCurrentLayout, 0u);
    EXPECT_EQ(ArchiveHeaderSize(webfs->GetHeader()), 36u + 5 + 7);
    EXPECT_EQ(webfs->GetNodes()[0].path, "B");

    ReaderPtr tree = Open("tree");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetHeader().flags, 0xC2u);
    EXPECT_EQ(tree->GetHeader().totalSize, ReadWholeFile(ArchiveFixturePath("tree")).size());

    ReaderPtr web = Open("web_v1");
    ASSERT_TRUE(web);
    // The total stays 0 for this oldest header, whereas for "tree" it equals the size of the file.
    EXPECT_EQ(web->GetHeader().totalSize, 0u);
    ASSERT_EQ(web->GetBlocks().size(), 1u);
    // 0x41 is the streamed bit 0x40 together with compression value 1, which is why the reader
    // counts it as a streamed compressed block. The legacy blocks further down have flags of 2,
    // without that bit.
    EXPECT_EQ(web->GetBlocks()[0].flags, 0x41);
    EXPECT_TRUE(web->HasStreamedCompressedBlock());

    ReaderPtr legacy = Open("blockarchive");
    ASSERT_TRUE(legacy);
    ASSERT_EQ(legacy->GetBlocks().size(), 2u);
    EXPECT_EQ(legacy->GetBlocks()[0].flags, 2);
    EXPECT_EQ(legacy->GetBlocks()[1].uncompressedSize, 4000u);
    EXPECT_FALSE(legacy->HasStreamedCompressedBlock());
}

// The legacy directory's flags come from the extension of the last component.
TEST_F(ArchiveTest, WebDirectoryBecomesKnownFromReadsInSeveralPieces)
{
    ReaderPtr reader = Open("web");
    ASSERT_TRUE(reader);
    uint8_t piece[20];
    uint64_t offset = 0;
    // Small reads from the start uncover the directory step by step. The limit of 400 bytes, at
    // most 20 full reads, ends the loop if the directory never becomes known, and the assertion
    // after it then fails.
    while (!reader->IsDirectoryKnown() && offset < 400)
    {
        uint64_t read = 0;
        ASSERT_TRUE(reader->ReadAt(offset, sizeof(piece), piece, &read));
        offset += read;
    }
    ASSERT_TRUE(reader->IsDirectoryKnown());
    EXPECT_GT(offset, 20u); // it took more than one read
    const ArchiveNodeArray& nodes = reader->GetNodes();
    ASSERT_EQ(nodes.size(), 5u);
    // A path ending in ".resS" gets 0 and the other four get 4. In "dir.x/name" the dot belongs to
    // the folder, so the name counts as having no extension, like "level1".
    const struct
    {
        const char* path;
        uint32_t flags;
    } expected[] = {
        {"CAB-web/level1", 4}, {"CAB-web/level1.resS", 0}, {"x.assets", 4}, {"y.sharedAssets", 4}, {"dir.x/name", 4}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(nodes[i].path, expected[i].path);
        EXPECT_EQ(nodes[i].flags, expected[i].flags) << expected[i].path;
    }
    const std::vector<uint8_t> stream = ArchiveFixtureStream("web");
    std::vector<uint8_t> node(nodes[2].size);
    uint64_t read = 0;
    // Node offsets count from the start of the uncompressed stream, directory included, so they
    // can be passed to ReadAt unchanged.
    ASSERT_TRUE(reader->ReadAt(nodes[2].offset, node.size(), node.data(), &read));
    EXPECT_TRUE(std::equal(node.begin(), node.end(), stream.begin() + static_cast<ptrdiff_t>(nodes[2].offset)));
}

TEST_F(ArchiveTest, ReadsAtTheEdgesOfTheStream)
{
    ReaderPtr reader = Open("mixed");
    ASSERT_TRUE(reader);
    const std::vector<uint8_t> stream = ArchiveFixtureStream("mixed");
    const uint64_t total = stream.size();

    uint8_t byte = 0;
    uint64_t read = 0;
    ASSERT_TRUE(reader->ReadAt(total - 1, 1, &byte, &read));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(byte, stream.back());
    // A read that starts exactly at the end fails, unlike one that merely runs past it. The count
    // must also go back to 0 from the 1 left by the read before.
    EXPECT_FALSE(reader->ReadAt(total, 1, &byte, &read));
    EXPECT_EQ(read, 0u);

    // Asking for more than is left brings what is left.
    std::vector<uint8_t> tail(100);
    ASSERT_TRUE(reader->ReadAt(total - 10, tail.size(), tail.data(), &read));
    EXPECT_EQ(read, 10u);

    // One read across the stored, LZ4 and LZMA blocks.
    std::vector<uint8_t> span(100000);
    ASSERT_TRUE(reader->ReadAt(50000, span.size(), span.data(), &read));
    ASSERT_EQ(read, span.size());
    EXPECT_TRUE(std::equal(span.begin(), span.end(), stream.begin() + 50000));
}

// Reading backwards inside a streamed block restarts its decoding from the
// start of the block.
TEST_F(ArchiveTest, BackwardsReadInsideStreamedBlockReturnsTheRightBytes)
{
    ReaderPtr reader = Open("streamed");
    ASSERT_TRUE(reader);
    const std::vector<uint8_t> stream = ArchiveFixtureStream("streamed");
    // The order matters. After the read at 150000 the decoder stands at 153000, so 1000 lies
    // behind it; 70000 and 196990 lie ahead again; 65535 is behind once more and its piece crosses
    // 65536.
    for (uint64_t offset : {150000u, 1000u, 70000u, 196990u, 65535u})
    {
        std::vector<uint8_t> piece(3000);
        uint64_t read = 0;
        ASSERT_TRUE(reader->ReadAt(offset, piece.size(), piece.data(), &read)) << offset;
        ASSERT_EQ(read, piece.size());
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), stream.begin() + static_cast<ptrdiff_t>(offset))) << offset;
    }
}

// State shared between the test and its decode hook. The hook is a plain function and receives
// this through its user data pointer; the reader pointer is borrowed, not owned.
struct DecodeGate
{
    ArchiveStorageReader* reader = nullptr;
    std::atomic<int> decodes{0};
};

// The first decode waits until a second reader is waiting on the same entry,
// so the two reads meet whatever the scheduling.
void HoldFirstDecode(uint32_t block, void* userData)
{
    DecodeGate& gate = *static_cast<DecodeGate*>(userData);
    // fetch_add returns the old value, so just the first decode gets 0 and waits. A second decode,
    // which should not happen, passes through and shows up in the decode count instead of hanging
    // the test.
    if (gate.decodes.fetch_add(1) != 0)
        return;
    // The decoding thread is itself one user of the entry, so 2 means that another reader has
    // joined. With a single reader this would spin for ever.
    while (gate.reader->GetCacheEntryUsers(block) < 2)
        std::this_thread::yield();
}

TEST_F(ArchiveTest, ConcurrentReadersOfOneLz4BlockDecodeItOnce)
{
    ReaderPtr reader = Open("mixed");
    ASSERT_TRUE(reader);
    const std::vector<uint8_t> stream = ArchiveFixtureStream("mixed");
    DecodeGate gate;
    gate.reader = reader.get();
    reader->SetBlockDecodeHook(&HoldFirstDecode, &gate);

    auto readBlock = [&](std::vector<uint8_t>& out)
    {
        out.resize(60000);
        uint64_t read = 0;
        // Bytes 60000 to 119999 lie within the one LZ4 block, so a correct run needs one decode
        // and one cache entry.
        ASSERT_TRUE(reader->ReadAt(60000, out.size(), out.data(), &read));
        ASSERT_EQ(read, out.size());
    };
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    std::thread a([&] { readBlock(first); });
    std::thread b([&] { readBlock(second); });
    a.join();
    b.join();
    // Unset after both threads have ended, since the hook points at a gate on this stack frame.
    reader->SetBlockDecodeHook(nullptr, nullptr);

    EXPECT_EQ(reader->GetBlockDecodeCount(), 1u);
    EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), stream.begin() + 60000));
    EXPECT_TRUE(first == second);
}

// Two readers that both find no entry for a block (each held right after its
// miss until the other has missed too) still decode it only once.
TEST_F(ArchiveTest, TwoFirstReadersOfOneBlockDecodeItOnce)
{
    ReaderPtr reader = Open("mixed");
    ASSERT_TRUE(reader);
    const std::vector<uint8_t> stream = ArchiveFixtureStream("mixed");
    // Counts the threads that found no cache entry. The hook is a lambda without captures, so it
    // reaches the gate through the data pointer.
    struct MissGate
    {
        std::atomic<int> missed{0};
    } gate;
    reader->SetCacheMissHook(
        [](uint32_t, void* data)
        {
            MissGate& g = *static_cast<MissGate*>(data);
            g.missed.fetch_add(1);
            // Neither thread goes on to create the entry before both have missed, which forces the
            // race that the test is about.
            while (g.missed.load() < 2)
                std::this_thread::yield();
        },
        &gate);

    std::vector<uint8_t> first(60000);
    std::vector<uint8_t> second(60000);
    uint64_t readFirst = 0;
    uint64_t readSecond = 0;
    // The result of ReadAt is dropped inside the threads; the byte counts checked after the joins
    // reveal a failed read.
    std::thread a([&] { reader->ReadAt(60000, first.size(), first.data(), &readFirst); });
    std::thread b([&] { reader->ReadAt(60000, second.size(), second.data(), &readSecond); });
    a.join();
    b.join();
    reader->SetCacheMissHook(nullptr, nullptr);

    EXPECT_EQ(gate.missed.load(), 2);
    EXPECT_EQ(reader->GetBlockDecodeCount(), 1u);
    EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
    ASSERT_EQ(readFirst, first.size());
    ASSERT_EQ(readSecond, second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), stream.begin() + 60000));
    EXPECT_TRUE(first == second);
}

TEST_F(ArchiveTest, ManyThreadsReadMixedBlocksConsistently)
{
    ReaderPtr reader = Open("streamed");
    ASSERT_TRUE(reader);
    ReaderPtr mixed = Open("mixed");
    ASSERT_TRUE(mixed);
    const std::vector<uint8_t> streamed = ArchiveFixtureStream("streamed");
    const std::vector<uint8_t> mixedStream = ArchiveFixtureStream("mixed");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                {
                    // The largest offset is 3 * 37 + 19 * 7919 = 150572, below the modulus. In the
                    // same round, neighbouring threads start 37 bytes apart, so their 4096-byte
                    // ranges overlap and they compete for the same blocks.
                    const uint64_t offset = static_cast<uint64_t>((t * 37 + i * 7919) % 170000);
                    std::vector<uint8_t> piece(4096);
                    uint64_t read = 0;
                    // Failures are counted in an atomic and checked once after the joins. The
                    // comparison covers the bytes actually read, so a short read counts as a match
                    // for its length.
                    if (!reader->ReadAt(offset, piece.size(), piece.data(), &read) ||
                        !std::equal(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(read),
                                    streamed.begin() + static_cast<ptrdiff_t>(offset)))
                        ++mismatches;
                    if (!mixed->ReadAt(offset, piece.size(), piece.data(), &read) ||
                        !std::equal(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(read),
                                    mixedStream.begin() + static_cast<ptrdiff_t>(offset)))
                        ++mismatches;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(ArchiveTest, LastReleaseEmptiesTheCacheAndTheNextReadReopens)
{
    // Held as a raw pointer because the test gives up and takes back the file itself, which the
    // owning pointer's deleter would not expect.
    ArchiveStorageReader* reader = OpenArchiveReader(ArchiveFixturePath("mixed"));
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> piece(1000);
    uint64_t read = 0;
    ASSERT_TRUE(reader->ReadAt(70000, piece.size(), piece.data(), &read));
    EXPECT_EQ(reader->GetCacheEntryCount(), 1u);

    reader->ReleaseFile();
    EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    // Takes the file use again after the last one was given up; the ReleaseFile at the end pairs
    // with this call.
    ASSERT_TRUE(reader->AcquireFile());
    ASSERT_TRUE(reader->ReadAt(70000, piece.size(), piece.data(), &read));
    EXPECT_EQ(read, piece.size());
    // The decode count is not reset with the cache: one decode came before the release and one
    // after it.
    EXPECT_EQ(reader->GetBlockDecodeCount(), 2u); // decoded again after the reopen
    reader->ReleaseFile();
    reader->Release();
}

TEST_F(ArchiveTest, DamagedBlockDataFailsTheReadOfThatBlockOnly)
{
    ReaderPtr reader = Open("bad_lz4_data");
    ASSERT_TRUE(reader);
    std::vector<uint8_t> piece(100);
    uint64_t read = 0;
    EXPECT_TRUE(reader->ReadAt(0, piece.size(), piece.data(), &read));
    // The middle read falls in the damaged block and must fail, while the blocks before and after
    // it still read.
    EXPECT_FALSE(reader->ReadAt(60000, piece.size(), piece.data(), &read));
    EXPECT_FALSE(reader->ReadAt(60000, piece.size(), piece.data(), &read)); // tried again, not kept
    EXPECT_TRUE(reader->ReadAt(130000, piece.size(), piece.data(), &read));
}

// One damaged archive and the report expected for it. A result of -1 is a refusal and 1 means that
// the data ended too early; in the table the latter cases log nothing.
struct MalformedCase
{
    const char* name;
    int expectedResult;
    bool headerMessage; // "Unable to read header from archive file: <path>"
    // An error logged ahead of the header message, or null when there is none.
    const char* otherMessage;
};

const MalformedCase kMalformedCases[] = {
    {"bad_signature", -1, true, nullptr},
    {"bad_version7", -1, true, nullptr},
    {"bad_info_sizes", -1, true, nullptr},
    {"bad_truncated_header", 1, false, nullptr},
    {"bad_truncated_info", 1, false, nullptr},
    {"bad_info_past_end", 1, false, nullptr},
    {"bad_info_cap", -1, true, nullptr},
    {"bad_info_type", -1, true, "Decompressing this format (4) is not supported on this platform."},
    {"bad_info_at_end_no_total", 1, false, nullptr},
    {"bad_block_count", 1, false, nullptr},
    {"bad_block_cap", -1, true, nullptr},
    {"bad_node_range", -1, true, nullptr},
    {"bad_long_string", -1, true, nullptr},
    {"bad_archive_version", -1, true, nullptr},
    {"bad_archive_totals", -1, true, nullptr},
    {"bad_raw_levels", 1, false, nullptr},
};

class MalformedArchiveTest : public ArchiveTest, public testing::WithParamInterface<MalformedCase>
{
};

TEST_P(MalformedArchiveTest, FailsCleanlyWithTheExpectedReport)
{
    const MalformedCase& c = GetParam();
    const std::string path = ArchiveFixturePath(c.name);
    ScopedLogCapture log;
    // Built and opened directly because the test needs the exact result of Open. As the open
    // fails, there is no file use to give up, just the reference.
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    EXPECT_EQ(reader->Open(path.c_str(), 0), c.expectedResult);
    reader->Release();

    std::vector<std::string> expected;
    if (c.otherMessage != nullptr)
        expected.push_back(c.otherMessage);
    if (c.headerMessage)
        expected.push_back("Unable to read header from archive file: " + path);
    // The complete list is compared in order, so extra messages fail the test and the cases with
    // no message must stay silent.
    EXPECT_EQ(log.Errors(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedArchiveTest, testing::ValuesIn(kMalformedCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArchiveTest, MissingArchiveIsReportedAndRefused)
{
    const std::string path = m_Temp.Join("missing.velto");
    ScopedLogCapture log;
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    EXPECT_EQ(reader->Open(path.c_str(), 0), -1);
    reader->Release();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to open archive file: " + path);
}

// An archive may start further into a file; every recorded position counts from
// that start.
TEST_F(ArchiveTest, OpensArchivesThatStartInsideAFile)
{
    for (const char* name : {"mixed", "blockarchive", "raw", "tree"})
    {
        // 333 bytes of filler push the archive off any round position. A reader that took a
        // recorded position as counted from the start of the file would land in the filler or in
        // the wrong data. In "tree" the blocks info sits at the end, so that position is covered
        // as well.
        std::vector<uint8_t> bytes(333, 0xAB);
        const std::vector<uint8_t> archive = ReadWholeFile(ArchiveFixturePath(name));
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        const std::string path = m_Temp.Join(std::string(name) + ".shifted");
        WriteWholeFile(path, bytes);
        ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
        ASSERT_EQ(reader->Open(path.c_str(), 333), 0) << name;
        EXPECT_TRUE(ReadStreamInPieces(*reader, 50000) == ArchiveFixtureStream(name)) << name;
        reader->ReleaseFile();
        reader->Release();
    }
}
} // namespace

// Inputs found by fuzzing: archives whose block records promise what their
// bytes cannot hold.
struct ClaimCase
{
    const char* name;
    TestArchiveBlock block;
    // The number of bytes really present, kept apart from the compressed size in the block record
    // so that the two can disagree.
    size_t storedBytes;
    // 0 where the record is plausible and the trouble shows up at the first read, -1 where the
    // claim alone is enough for a refusal.
    int expectedOpen;
};

// LZ4 yields at most about 255 bytes for each stored byte, so 100 bytes can give some 25500, far
// below the 1073741824 claimed. In the last case the record promises 1000000 stored bytes and the
// file holds 10.
const ClaimCase kClaimCases[] = {
    // An LZ4 block of 100 bytes cannot decode to 1 GiB.
    {"Lz4BlockClaimsAGigabyte", {0x40000000u, 100, kCompressionLz4}, 100, -1},
    // A streamed LZMA block of 20 bytes cannot decode to 768 MiB.
    {"StreamedLzmaBlockClaimsHundredsOfMegabytes", {0x30000000u, 20, 0x40 | kCompressionLzma}, 20, -1},
    // An LZMA block with no stored bytes: its decode reads nothing, and fails.
    {"LzmaBlockWithNoStoredBytes", {16, 0, kCompressionLzma}, 0, 0},
    // An LZ4 block whose stored bytes are mostly missing from the file.
    {"Lz4BlockBeyondTheEndOfTheFile", {2000000, 1000000, kCompressionLz4}, 10, 0},
};

class ArchiveClaimTest : public ArchiveTest, public testing::WithParamInterface<ClaimCase>
{
};

TEST_P(ArchiveClaimTest, IsRefusedOrReadsNothing)
{
    const ClaimCase& c = GetParam();
    // The single node spans everything the block claims, so the directory agrees with the record
    // and the claim itself is what gets tested.
    std::vector<uint8_t> bytes =
        MakeCurrentArchive({c.block}, std::vector<uint8_t>(c.storedBytes, 0x5D), {{0, c.block.uncompressedSize}});
    ScopedLogCapture log;
    int result = 0;
    ArchiveStorageReader* reader = OpenArchiveReaderOnBytes(bytes, result);
    EXPECT_EQ(result, c.expectedOpen);
    if (reader == nullptr)
    {
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unable to read header from archive file: "});
        return;
    }
    uint8_t buffer[64];
    // Starts at 99, so the check for 0 proves that ReadAt set the count even though it delivered
    // nothing.
    uint64_t read = 99;
    reader->ReadAt(0, sizeof(buffer), buffer, &read);
    EXPECT_EQ(read, 0u);
    // Once an archive is open, a block that cannot be decoded gives no bytes and logs no error.
    EXPECT_TRUE(log.Errors().empty());
    reader->ReleaseFile();
    reader->Release();
}

INSTANTIATE_TEST_SUITE_P(Files, ArchiveClaimTest, testing::ValuesIn(kClaimCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A stream decoder starts with a small dictionary and decodes again with a
// larger one only when the data refers further back than it holds: a block
// whose second half repeats its first, 1.5 MB back, still reads exactly, as a
// streamed block and as a whole block.
TEST_F(ArchiveTest, LzmaBlockReferringFarBackGrowsItsDictionary)
{
    std::vector<uint8_t> data(1536 * 1024);
    uint32_t state = 12345;
    for (uint8_t& byte : data)
    {
        // A linear congruential generator with unsigned wrap-around. The top byte is used because
        // the low bits of such a generator repeat after short periods, and a repeat would give the
        // encoder matches close by.
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    data.insert(data.end(), data.begin(), data.begin() + 4096);
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    // Set after the preset, which fills in every option. The dictionary must be larger than the
    // 1.5 MB distance, or the encoder could not refer back to the first bytes at all.
    options.dict_size = 4u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Leaves room for the 5 property bytes and for data that grows a little when packed, as noise
    // does. If the room ran out, the loop would end in an error and the check for the end of the
    // stream would fail.
    std::vector<uint8_t> packed(5 + data.size() + data.size() / 8 + 4096);
    // A raw encoder writes no header, so the properties the decoder needs, dictionary size among
    // them, are put in front by hand.
    ASSERT_EQ(lzma_properties_encode(&filters[0], packed.data()), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = packed.data() + 5;
    stream.avail_out = packed.size() - 5;
    lzma_ret coded;
    do
        coded = lzma_code(&stream, LZMA_FINISH);
    while (coded == LZMA_OK);
    ASSERT_EQ(coded, LZMA_STREAM_END);
    // total_out counts from behind the properties, so their 5 bytes are added back.
    packed.resize(5 + stream.total_out);
    lzma_end(&stream);

    // The same packed bytes are tried first as a streamed block and then as a whole one, each with
    // a new reader, so neither run gains from what the other decoded.
    for (uint16_t flags : {uint16_t(0x40 | kCompressionLzma), uint16_t(kCompressionLzma)})
    {
        const TestArchiveBlock block{static_cast<uint32_t>(data.size()), static_cast<uint32_t>(packed.size()), flags};
        std::vector<uint8_t> bytes = MakeCurrentArchive({block}, packed, {{0, data.size()}});
        // Starts at -2, which is none of the answers -1, 0 and 1, so the assertion shows that the
        // helper set it.
        int result = -2;
        ReaderPtr reader(OpenArchiveReaderOnBytes(bytes, result));
        ASSERT_EQ(result, 0);
        // The repeated tail alone, then everything from the start.
        std::vector<uint8_t> tail(4096);
        uint64_t read = 0;
        // Reading the tail first makes a fresh decoder work through the whole block to reach the
        // far reference. The full read after it then has to start over from the beginning.
        ASSERT_TRUE(reader->ReadAt(data.size() - tail.size(), tail.size(), tail.data(), &read)) << flags;
        ASSERT_EQ(read, tail.size()) << flags;
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin())) << flags;
        EXPECT_TRUE(ReadStreamInPieces(*reader, 300000) == data) << flags;
    }
}
