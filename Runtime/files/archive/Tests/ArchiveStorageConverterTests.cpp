/*
 * Drives the archive converter with complete, truncated, overlong and foreign input and checks
 * what it writes. A RecordingListener sits between the two ends: its header callback opens the
 * output with the wanted compression, and its directory callback notes the nodes found. A test
 * pushes bytes through Feed, calls Finish once the input is in, and then reopens the output with a
 * reader or compares it with the source. Feed answers below zero on failure, but with a worker
 * thread a failure can surface later than the bytes that caused it, so the parameterised tests
 * have to hold in both modes.
 */
#include "Runtime/files/archive/ArchiveStorageConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"

namespace
{
// Chooses the output when the header is read, as the bundle loader does.
class RecordingListener : public IArchiveStorageConverterListener
{
public:
    // The output is opened from inside this callback, so the converter has nowhere to write until
    // it returns true. A failed OpenOutput is passed on as a refusal, which ends the conversion
    // just as acceptHeader set to false does.
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        // Counted before the refusal check, so a refused header is counted too.
        ++headerCalls;
        if (!acceptHeader)
            return false;
        return converter.OpenOutput(outputPath.c_str(), target, chunkSize);
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader) override
    {
        ++directoryCalls;
        // Taken at the moment of the call, so a test can check that the directory was already
        // complete when it was announced.
        nodesAtDirectory = reader.GetNodes().size();
        return true;
    }

    // Must be set before the first Feed that completes the header, since OnHeaderRead uses it at
    // once. It may stay empty when acceptHeader is false, because then nothing is opened.
    std::string outputPath;
    int target = kCompressionLz4;
    // Upper limit, in uncompressed bytes, that the re-encoding test expects of every output block.
    uint32_t chunkSize = 65536;
    bool acceptHeader = true;
    int headerCalls = 0;
    int directoryCalls = 0;
    size_t nodesAtDirectory = 0;
};

// Feeds the bytes in pieces; answers the last Feed result.
int FeedInPieces(ArchiveStorageConverter& converter, const std::vector<uint8_t>& bytes, size_t piece)
{
    int result = 0;
    // The last piece is cut to what is left: 10 bytes in pieces of 4 go in as 4, 4 and 2. Empty
    // input returns 0 without a Feed, and a piece of 0 would never advance.
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        result = converter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        if (result < 0)
            return result;
    }
    return result;
}

// The parameter chooses where the conversion runs: true gives the converter a worker thread, false
// does the work inside Feed.
class ArchiveConverterTest : public ArchiveTest, public testing::WithParamInterface<bool>
{
protected:
    bool UseWorker() const { return GetParam(); }
};

TEST_P(ArchiveConverterTest, ArchiveWithTheWantedCompressionIsCopiedByteForByte)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("tree")); // all LZ4
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("copy.velto");
    {
        // The inner scope destroys the converter before the output file is read back and compared.
        ArchiveStorageConverter converter(&listener, UseWorker());
        EXPECT_GE(FeedInPieces(converter, source, 333), 0);
        // Starts away from the expected 0, so the check below proves that Finish wrote the value.
        uint32_t crc = 7;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_EQ(crc, 0u);
        EXPECT_EQ(converter.ArchiveSize(), source.size());
        EXPECT_FLOAT_EQ(converter.Progress(), 1.0f);
        ASSERT_NE(converter.Nodes(), nullptr);
        EXPECT_EQ(converter.Nodes()->size(), 5u);
    }
    EXPECT_EQ(listener.headerCalls, 1);
    EXPECT_EQ(listener.directoryCalls, 1);
    EXPECT_TRUE(ReadWholeFile(listener.outputPath) == source);
}

// A streamed LZMA block cannot be copied into an LZ4 cache: it is decoded and
// written again as chunked LZ4 blocks.
TEST_P(ArchiveConverterTest, OtherCompressionIsReencodedIntoChunks)
{
    // Both sources hold LZMA data while the listener asks for LZ4. In "web" the directory lies
    // inside the compressed stream, so it is found only while decoding, and it must still be
    // announced exactly once.
    for (const char* fixture : {"streamed", "web"})
    {
        const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath(fixture));
        RecordingListener listener;
        listener.outputPath = m_Temp.Join(std::string(fixture) + ".lz4.velto");
        listener.chunkSize = 65536;
        ArchiveStorageConverter converter(&listener, UseWorker());
        EXPECT_GE(FeedInPieces(converter, source, 1000), 0);
        ASSERT_TRUE(converter.Finish(nullptr)) << fixture;
        EXPECT_TRUE(converter.IsReencoding());

        ArchiveStorageReader* output = OpenArchiveReader(listener.outputPath);
        ASSERT_NE(output, nullptr);
        // Pieces of 50000 do not line up with chunks of 65536: with a full first chunk, the second
        // read covers 50000 to 99999 and crosses into the next one.
        EXPECT_TRUE(ReadStreamInPieces(*output, 50000) == ArchiveFixtureStream(fixture)) << fixture;
        EXPECT_EQ(listener.directoryCalls, 1) << fixture;
        EXPECT_EQ(output->GetNodes().size(), listener.nodesAtDirectory) << fixture;
        for (const ArchiveBlockInfo& block : output->GetBlocks())
        {
            EXPECT_FALSE(block.IsStreamed());
            // A limit rather than an exact size, since the last chunk holds whatever remains.
            EXPECT_LE(block.uncompressedSize, 65536u);
        }
        EXPECT_EQ(output->GetHeader().flags, 0xC0u);
        output->ReleaseFile();
        output->Release();
    }
}

TEST_P(ArchiveConverterTest, ListenerRefusingTheHeaderFailsTheConversion)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("mixed"));
    RecordingListener listener;
    listener.acceptHeader = false;
    ArchiveStorageConverter converter(&listener, UseWorker());
    // Without a worker the header is handled inside Feed, so the refusal is the answer of that
    // same call. With one, the first Feed just hands the bytes over and answers 0.
    if (!UseWorker())
    {
        EXPECT_EQ(converter.Feed(source.data(), source.size()), -1);
    }
    else
    {
        EXPECT_EQ(converter.Feed(source.data(), source.size()), 0);
        // The worker finds the refusal; from then on every Feed fails.
        while (converter.Feed(source.data(), 1) != -1)
            std::this_thread::yield();
        EXPECT_EQ(converter.Feed(source.data(), 1), -1);
    }
    EXPECT_FALSE(converter.Finish(nullptr));
    EXPECT_EQ(listener.headerCalls, 1);
}

TEST_P(ArchiveConverterTest, FinishBeforeTheLastBytesFails)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("mixed"));
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("partial.velto");
    ArchiveStorageConverter converter(&listener, UseWorker());
    // Feed cannot tell that the last 100 bytes will never come, so it reports no failure. The
    // shortfall shows when Finish declares the input complete.
    EXPECT_GE(converter.Feed(source.data(), source.size() - 100), 0);
    EXPECT_FALSE(converter.Finish(nullptr));
}

// A copy ends at the size the header records: a stream that goes on past it
// would lose its tail in the output, so the conversion fails and says why.
TEST_P(ArchiveConverterTest, CopiedStreamLongerThanItsHeaderSaysFails)
{
    std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("tree")); // all LZ4: copied
    const size_t recorded = source.size();
    source.insert(source.end(), 10, 0xEE);
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("overlong.velto");
    // Declared outside the inner scope, so it outlives the converter and also catches errors
    // logged while that is destroyed.
    ScopedLogCapture log;
    {
        ArchiveStorageConverter converter(&listener, UseWorker());
        // The result is ignored because the test pins the outcome of Finish, not which Feed first
        // notices the surplus.
        FeedInPieces(converter, source, 333);
        EXPECT_FALSE(converter.Finish(nullptr));
        EXPECT_TRUE(converter.IsCopying());
    }
    const std::string expected = "Archive stream is longer than its header says: " + std::to_string(source.size()) +
                                 " bytes received, " + std::to_string(recorded) + " expected";
    // The whole list is compared, so the error must be reported once and with nothing beside it.
    // The received count is the recorded size plus the 10 added bytes.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{expected});
}

namespace
{
// Appends the value with its highest byte first: 3 becomes 00 00 00 03.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A "VeltoRaw" archive (version 3) whose directory lists many small nodes.
std::vector<uint8_t> RawArchiveWithManyNodes(size_t nodeCount, std::vector<uint8_t>& stream)
{
    // The directory opens the stream: a node count, then for each node a zero-terminated path, an
    // offset and a size. Node 0 takes 17 + 1 + 8 = 26 bytes, and 2000 nodes take 56894 bytes with
    // the count.
    std::vector<uint8_t> directory;
    Put32(directory, static_cast<uint32_t>(nodeCount));
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const std::string path = "folder/node" + std::to_string(i) + ".resS";
        directory.insert(directory.end(), path.begin(), path.end());
        directory.push_back(0);
        Put32(directory, 0);
        Put32(directory, 1);
    }
    // The caller gets the uncompressed stream to compare with. It includes the directory, because
    // in this layout the directory is part of the data.
    stream = directory;
    for (size_t i = 0; i < 100; ++i)
        stream.push_back(static_cast<uint8_t>(i));

    std::vector<uint8_t> header;
    const std::string signature = "VeltoRaw";
    header.insert(header.end(), signature.begin(), signature.end() + 1);
    Put32(header, 3);
    for (const char* text : {"5.x.x", "5.6.3f1"})
        header.insert(header.end(), text, text + std::strlen(text) + 1);
    // The header records its own size, so the size is worked out before the remaining fields are
    // written. So far there are 9 + 4 + 6 + 8 = 27 bytes, and eight more 4-byte fields follow,
    // which makes 59. Adding a field below means changing this sum.
    const uint32_t headerSize = static_cast<uint32_t>(header.size() + 4 * 4 + 8 + 4 + 4);
    Put32(header, 0);          // minimum streamed bytes
    Put32(header, headerSize); // the data starts right after the header
    Put32(header, 1);          // levels before streaming
    Put32(header, 1);          // level count
    // Both sizes of the single level are equal because the stream is stored uncompressed.
    Put32(header, static_cast<uint32_t>(stream.size()));
    Put32(header, static_cast<uint32_t>(stream.size()));
    Put32(header, static_cast<uint32_t>(headerSize + stream.size())); // complete file size
    Put32(header, 0);                                                 // file info header size
    header.insert(header.end(), stream.begin(), stream.end());
    return header;
}
} // namespace

// The directory of a "VeltoRaw" download is scanned as its bytes arrive and
// parsed once: fed a byte at a time, a 2,000-entry directory converts in
// linear time (parsing it again on every feed took seconds for 100 KB).
TEST_P(ArchiveConverterTest, RawDirectoryFedByteByByteIsParsedOnce)
{
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> source = RawArchiveWithManyNodes(2000, stream);
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("raw.velto");
    listener.target = kCompressionNone;
    {
        ArchiveStorageConverter converter(&listener, UseWorker());
        // One Feed per byte means 57053 calls here: 59 for the header, 56894 for the directory and
        // 100 for the data.
        EXPECT_GE(FeedInPieces(converter, source, 1), 0);
        ASSERT_TRUE(converter.Finish(nullptr));
    }
    EXPECT_EQ(listener.headerCalls, 1);
    EXPECT_EQ(listener.directoryCalls, 1);
    EXPECT_EQ(listener.nodesAtDirectory, 2000u);
    ArchiveStorageReader* output = OpenArchiveReader(listener.outputPath);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(ReadStreamInPieces(*output, 4096) == stream);
    output->ReleaseFile();
    output->Release();
}

INSTANTIATE_TEST_SUITE_P(Files, ArchiveConverterTest, testing::Values(false, true),
                         [](const auto& param) { return std::string(param.param ? "Worker" : "NoWorker"); });

// An archive of stored blocks, larger than the ring's bound, with its blocks
// info first so that the worker can start before the last bytes arrive.
std::vector<uint8_t> WriteStoredArchive(const std::string& path, std::vector<uint8_t>& stream)
{
    // A fixed seed gives the same bytes on each run, and random bytes leave LZ4 next to nothing to
    // shrink.
    std::mt19937 random(11);
    stream.resize(1000000);
    for (uint8_t& byte : stream)
        byte = static_cast<uint8_t>(random());
    ArchiveWriter writer;
    // EXPECT is used throughout because the ASSERT macros return without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(writer.Begin(path.c_str(), true));
    EXPECT_TRUE(writer.BeginBlock(false, kCompressionNone, 1, 65536));
    EXPECT_TRUE(writer.AddData(stream.data(), stream.size()));
    EXPECT_TRUE(writer.AddNode("blob", 0, 0, stream.size()));
    EXPECT_TRUE(writer.Finish(nullptr));
    return ReadWholeFile(path);
}

// The parameter is the compression asked of the output; the converter always has a worker here.
class ArchiveConverterWorkerTest : public ArchiveTest, public testing::WithParamInterface<int>
{
};

// The worker copies (target None) or re-encodes (target LZ4, with the ring
// bounded so that the feeding thread waits for the worker) while bytes arrive.
TEST_P(ArchiveConverterWorkerTest, ConvertsWhileTheBytesArrive)
{
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> source = WriteStoredArchive(m_Temp.Join("stored.velto"), stream);
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("converted.velto");
    listener.target = GetParam();
    ArchiveStorageConverter converter(&listener, true);
    const size_t half = source.size() / 2;
    // The pieces are cut at half, so the second loop goes on exactly where this one stops.
    for (size_t at = 0; at < half; at += 4096)
        ASSERT_EQ(converter.Feed(source.data() + at, std::min<size_t>(4096, half - at)), 0);
    // Until the worker has started converting; a worker that failed first
    // would leave the progress at 0 for ever, and a Feed answers its failure.
    while (converter.Progress() == 0.0f)
    {
        const uint8_t none = 0;
        // A Feed of zero bytes asks for the worker's state without adding anything to the stream.
        ASSERT_NE(converter.Feed(&none, 0), ArchiveStorageConverter::kStepFailed)
            << "the worker failed before it converted anything";
        std::this_thread::yield();
    }
    for (size_t at = half; at < source.size(); at += 4096)
        ASSERT_EQ(converter.Feed(source.data() + at, std::min<size_t>(4096, source.size() - at)), 0);
    ASSERT_TRUE(converter.Finish(nullptr));
    EXPECT_EQ(listener.directoryCalls, 1);

    ArchiveStorageReader* output = OpenArchiveReader(listener.outputPath);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(ReadStreamInPieces(*output, 100000) == stream);
    output->ReleaseFile();
    output->Release();
    if (GetParam() == kCompressionNone)
    {
        // Holds for the copy alone: re-encoding changes the blocks, so there just the decoded
        // stream can be compared.
        EXPECT_TRUE(ReadWholeFile(listener.outputPath) == source);
    }
}

// Test names within a suite must differ, so the target equal to 0 is named Copy and the other
// Reencode.
INSTANTIATE_TEST_SUITE_P(Files, ArchiveConverterWorkerTest, testing::Values(kCompressionNone, kCompressionLz4),
                         [](const auto& param) { return std::string(param.param == 0 ? "Copy" : "Reencode"); });

TEST_F(ArchiveTest, ConverterWaitsForASignatureAndRefusesOtherContent)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("mixed"));
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("waiting.velto");
    ArchiveStorageConverter waiting(&listener, false);
    // Twelve bytes are not enough to decide on, so the answer is 1, meaning more input is needed.
    // Until the header is read, the getters below give zero or null.
    EXPECT_EQ(waiting.Feed(source.data(), 12), 1);
    EXPECT_EQ(waiting.ArchiveSize(), 0u);
    EXPECT_EQ(waiting.Nodes(), nullptr);
    EXPECT_EQ(waiting.Progress(), 0.0f);

    const char text[] = "<html>not an archive</html>";
    ArchiveStorageConverter other(&listener, false);
    EXPECT_EQ(other.Feed(text, 12), 1);
    // The first twelve characters still got the waiting answer; the thirteenth settles that this
    // is no archive.
    EXPECT_EQ(other.Feed(text + 12, 1), -1);
    // The listener is shared by both converters, so this covers the waiting one as well as the
    // refused one.
    EXPECT_EQ(listener.headerCalls, 0);
}

TEST_F(ArchiveTest, ConverterReportsAnUnwritableOutput)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("tree"));
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("no-folder/out.velto");
    ScopedLogCapture log;
    ArchiveStorageConverter converter(&listener, false);
    // The missing folder makes OpenOutput fail inside the header callback, and with no worker that
    // failure comes straight back from this Feed.
    EXPECT_EQ(converter.Feed(source.data(), source.size()), -1);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"Unable to open archive file for writing: '" + listener.outputPath + "'"});
}

TEST_F(ArchiveTest, ConverterKnowsTheExpectedOutputSizeOnceTheHeaderIsRead)
{
    const std::vector<uint8_t> source = ReadWholeFile(ArchiveFixturePath("mixed"));
    RecordingListener listener;
    listener.outputPath = m_Temp.Join("sized.velto");
    listener.target = kCompressionNone;
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(converter.ExpectedOutputSize(), 0u);
    EXPECT_GE(converter.Feed(source.data(), source.size()), 0);
    // Stream, source header and a record of 3 blocks and the 4 nodes' paths.
    const uint64_t paths = 8 + 15 + 20 + 10;
    // The sum is 175237, with 53 bytes for the paths. It is an estimate made from the source's 3
    // blocks, although the finished output has a single one, as checked below.
    EXPECT_EQ(converter.ExpectedOutputSize(), 175000u + 46 + 20 + 30 + 4 + 4 * 21 + paths);
    ASSERT_TRUE(converter.Finish(nullptr));
    ArchiveStorageReader* output = OpenArchiveReader(listener.outputPath);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->GetBlocks().size(), 1u);
    EXPECT_EQ(output->GetBlocks()[0].flags, 0x40); // one streamed stored block
    EXPECT_TRUE(ReadStreamInPieces(*output, 70000) == ArchiveFixtureStream("mixed"));
    output->ReleaseFile();
    output->Release();
}
} // namespace
