/*
 * Checks the codecs directly on memory buffers, without an archive around them. The factory tests
 * map format numbers to codecs or to a logged refusal, and the LZ4 tests make a round trip through
 * the project's own compressor. LZMA input comes from liblzma through EncodeLzma, since the
 * factory offers no LZMA compressor. In the codec calls the size arguments work both ways: they go
 * in as available bytes or room and come back as bytes used or produced, so they are set anew
 * where a test needs the full value again. Streaming calls share a context, which is created
 * first, told the stream size where it is known, and released at the end.
 */
#include "Runtime/files/archive/Compression.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/Lz4Compression.h"
#include "Runtime/files/archive/LzmaDecompressor.h"

namespace
{
// Repetitive but not periodic in a trivial way: the index steps by 7 and shifts by one more every
// 13 bytes. Byte 13 takes (91 + 1) % 37 = 18, a space. The "- 1" leaves out the terminating zero
// of the 37-character text.
std::vector<uint8_t> SampleText(size_t size)
{
    static const char kWords[] = "tower wave monster path slot upgrade ";
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(kWords[(i * 7 + i / 13) % (sizeof(kWords) - 1)]);
    return bytes;
}

// Raw LZMA1 with its 5 property bytes in front; liblzma's raw encoder always
// writes an end marker.
std::vector<uint8_t> EncodeLzma(const std::vector<uint8_t>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // A 64 KiB dictionary replaces the larger one of preset 6. This size also ends up in the
    // property bytes.
    options.dict_size = 1 << 16;
    // The entry with LZMA_VLI_UNKNOWN ends the filter list; liblzma reads on until it finds it.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Room for the 5 property bytes and one and a half times the data, plus 1024 spare bytes that
    // matter for small inputs: 1000 bytes of data get 2529.
    std::vector<uint8_t> out(5 + data.size() + data.size() / 2 + 1024);
    if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK)
        return {};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    stream.next_in = data.data();
    stream.avail_in = data.size();
    // Compressed data starts behind the property bytes, so total_out doesn't count them and the 5
    // is added again when the vector is resized.
    stream.next_out = out.data() + 5;
    stream.avail_out = out.size() - 5;
    lzma_ret result;
    // LZMA_FINISH tells the encoder that no more input follows. It answers LZMA_OK while there is
    // work left; the end of the stream or an error leaves the loop.
    do
        result = lzma_code(&stream, LZMA_FINISH);
    while (result == LZMA_OK);
    out.resize(5 + stream.total_out);
    lzma_end(&stream);
    // An encoder that stopped for another reason, such as a full output buffer, gives an empty
    // vector instead of a cut stream.
    return result == LZMA_STREAM_END ? out : std::vector<uint8_t>();
}

// One format number given to one of the two factories. The expected type can differ from the
// format: decompressing format 3 gives the LZ4 codec, whose type is 2.
struct FactoryCase
{
    const char* name;
    bool compressor;
    int format;
    int expectedType; // -1: null
    const char* expectedError;
};

// Format 0 means no compression and gives null without a message, while an unsupported format
// gives null with an error. Formats 1 and 3 can be decompressed but not compressed.
const FactoryCase kFactoryCases[] = {
    {"CompressNone", true, 0, -1, nullptr},
    {"CompressLz4", true, 2, 2, nullptr},
    {"CompressLzma", true, 1, -1, "Compressing this format (1) is not supported on this platform."},
    {"CompressLz4HC", true, 3, -1, "Compressing this format (3) is not supported on this platform."},
    {"DecompressNone", false, 0, -1, nullptr},
    {"DecompressLzma", false, 1, 1, nullptr},
    {"DecompressLz4", false, 2, 2, nullptr},
    {"DecompressLz4HC", false, 3, 2, nullptr},
    {"DecompressUnknown", false, 7, -1, "Decompressing this format (7) is not supported on this platform."},
};

class CompressionFactoryTest : public testing::TestWithParam<FactoryCase>
{
};

TEST_P(CompressionFactoryTest, GivesCodecOrLoggedNull)
{
    const FactoryCase& c = GetParam();
    ScopedLogCapture log;
    // Stays -1 when the factory returns null, which is how the table writes a missing codec.
    int type = -1;
    if (c.compressor)
    {
        ICompressor* codec = CreateCompressor(c.format, kMemFile);
        if (codec != nullptr)
            type = codec->GetCompressionType();
        // Also reached with a null codec, so destroying null has to be harmless.
        DestroyCompressor(codec, kMemFile);
    }
    else
    {
        IDecompressor* codec = CreateDecompressor(c.format, kMemFile);
        if (codec != nullptr)
            type = codec->GetCompressionType();
        DestroyDecompressor(codec, kMemFile);
    }
    EXPECT_EQ(type, c.expectedType);
    if (c.expectedError == nullptr)
    {
        // Looks at all log entries, not just the errors, so a stray warning fails the test too.
        EXPECT_TRUE(log.Entries().empty());
    }
    else
    {
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], c.expectedError);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CompressionFactoryTest, testing::ValuesIn(kFactoryCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Lz4CompressionTest, MaxCompressedSizeFollowsTheBoundAndItsLimit)
{
    Lz4Compressor compressor;
    // The bound is size + size / 255 + 16, here 255 + 1 + 16 = 272.
    EXPECT_EQ(compressor.GetMaxCompressedSize(255), 272u);
    EXPECT_EQ(compressor.GetMaxCompressedSize(0x7E000000u), 0x7E000000u + 0x7E000000u / 255 + 16);
    // One byte above the largest input LZ4 takes, 0x7E000000, the answer is 0 instead of a bound.
    EXPECT_EQ(compressor.GetMaxCompressedSize(0x7E000001u), 0u);
}

TEST(Lz4CompressionTest, RoundTripsAndRefusesTooLittleRoom)
{
    const std::vector<uint8_t> data = SampleText(100000);
    Lz4Compressor compressor;
    std::vector<uint8_t> packed(compressor.GetMaxCompressedSize(static_cast<uint32_t>(data.size())));
    // Goes in as the room in the buffer and comes back as the compressed size.
    uint64_t packedSize = packed.size();
    ASSERT_TRUE(compressor.Compress(data.data(), data.size(), packed.data(), packedSize, 5));
    ASSERT_LT(packedSize, data.size());

    Lz4Decompressor decompressor;
    std::vector<uint8_t> unpacked(data.size());
    uint64_t sourceSize = packedSize;
    uint64_t unpackedSize = unpacked.size();
    ASSERT_TRUE(decompressor.Decompress(packed.data(), sourceSize, unpacked.data(), unpackedSize));
    EXPECT_EQ(sourceSize, packedSize);
    EXPECT_EQ(unpackedSize, data.size());
    EXPECT_EQ(unpacked, data);

    // One byte less than the block is known to need, so the same compression has to fail and
    // report a size of 0.
    uint64_t tooSmall = packedSize - 1;
    EXPECT_FALSE(compressor.Compress(data.data(), data.size(), packed.data(), tooSmall, 5));
    EXPECT_EQ(tooSmall, 0u);

    // Room for less than the block holds is a malformed-block answer, not a
    // negative count read as a size.
    uint64_t shortRoom = data.size() / 2;
    EXPECT_FALSE(decompressor.Decompress(packed.data(), sourceSize, unpacked.data(), shortRoom));
    EXPECT_EQ(shortRoom, 0u);
}

TEST(Lz4CompressionTest, HasNoStreaming)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    void* context = nullptr;
    EXPECT_FALSE(compressor.CreateStreamContext(context, 1));
    EXPECT_FALSE(decompressor.CreateStreamContext(context));
    // A refused creation must leave the caller's pointer as it was, so there is nothing to
    // release.
    EXPECT_EQ(context, nullptr);
    uint8_t byte = 0;
    uint64_t in = 1;
    uint64_t out = 1;
    EXPECT_FALSE(compressor.CompressStream(nullptr, &byte, in, &byte, out, true));
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, &byte, in, &byte, out, true));
}

TEST(LzmaDecompressorTest, OneShotDecodesStreamWithEndMarkerAndStopsWhenOutputIsFull)
{
    const std::vector<uint8_t> data = SampleText(50000);
    const std::vector<uint8_t> packed = EncodeLzma(data);
    ASSERT_FALSE(packed.empty());
    LzmaDecompressor decompressor;

    // Room for more than the data: the end marker ends the decode.
    std::vector<uint8_t> out(data.size() + 100);
    uint64_t sourceSize = packed.size();
    uint64_t outSize = out.size();
    ASSERT_TRUE(decompressor.Decompress(packed.data(), sourceSize, out.data(), outSize));
    EXPECT_EQ(outSize, data.size());
    // The property bytes and the end marker count as consumed, so the whole input is used up.
    EXPECT_EQ(sourceSize, packed.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));

    // Finish anywhere: a smaller room stops the decode where it is full.
    sourceSize = packed.size();
    // With room for 1000 of the 50000 bytes the call still succeeds, although the end marker is
    // never reached.
    outSize = 1000;
    ASSERT_TRUE(decompressor.Decompress(packed.data(), sourceSize, out.data(), outSize));
    EXPECT_EQ(outSize, 1000u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, out.begin()));
}

TEST(LzmaDecompressorTest, OneShotRefusesTruncatedAndMalformedInput)
{
    const std::vector<uint8_t> data = SampleText(50000);
    std::vector<uint8_t> packed = EncodeLzma(data);
    LzmaDecompressor decompressor;
    std::vector<uint8_t> out(data.size());

    // Half of the input runs out before either the end marker or a full output buffer, so neither
    // way of finishing applies.
    uint64_t sourceSize = packed.size() / 2;
    uint64_t outSize = out.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), sourceSize, out.data(), outSize));

    sourceSize = 4; // not even the properties
    // Both sizes are set again before each attempt, because the call before may have changed them.
    outSize = out.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), sourceSize, out.data(), outSize));

    // The first property byte packs (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224, so
    // 255 can't be valid.
    packed[0] = 0xFF; // lc/lp/pb out of range
    sourceSize = packed.size();
    outSize = out.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), sourceSize, out.data(), outSize));
}

TEST(LzmaDecompressorTest, StreamNeedsPropertiesOnFreshContext)
{
    const std::vector<uint8_t> packed = EncodeLzma(SampleText(1000));
    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(context));
    uint8_t out[16];
    // A fresh context needs all 5 property bytes in its first call; 3 are too few.
    uint64_t sourceSize = 3;
    uint64_t outSize = sizeof(out);
    EXPECT_FALSE(decompressor.DecompressStream(context, packed.data(), sourceSize, out, outSize, false));
    EXPECT_EQ(sourceSize, 3u); // nothing consumed, nothing reported
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, packed.data(), sourceSize, out, outSize, false));
    decompressor.ReleaseStreamContext(context);
    // Releasing null has to be accepted, as a caller may never have got a context.
    decompressor.ReleaseStreamContext(nullptr);
}

// Feeds the stream in small input pieces into small output windows, as the
// archive reader does, then resets the context and decodes again from the start.
TEST(LzmaDecompressorTest, StreamDecodesInPiecesAndRestartsAfterReset)
{
    const std::vector<uint8_t> data = SampleText(70000);
    const std::vector<uint8_t> packed = EncodeLzma(data);
    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(context));

    // Both passes use the same context. The second one shows that no decoder state of the first is
    // left over.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<uint8_t> out;
        size_t inputPos = 0;
        const size_t kInputPiece = 777;
        while (out.size() < data.size())
        {
            uint8_t window[4096];
            // Offers up to 777 bytes from the current position. What the decoder leaves unused is
            // offered again, since the position moves by the consumed count alone.
            const size_t inputEnd = std::min(packed.size(), inputPos + kInputPiece);
            uint64_t sourceSize = inputEnd - inputPos;
            // The window shrinks near the end so that no more than the missing bytes are asked
            // for: after 17 full windows, 69632 bytes, 368 of the 70000 remain.
            uint64_t outSize = std::min<size_t>(sizeof(window), data.size() - out.size());
            ASSERT_TRUE(decompressor.DecompressStream(context, packed.data() + inputPos, sourceSize, window, outSize,
                                                      inputEnd == packed.size()));
            // A call may consume without producing, or the other way round, but one that does
            // neither would keep this loop running forever.
            ASSERT_TRUE(sourceSize != 0 || outSize != 0) << "stalled at " << out.size();
            inputPos += sourceSize;
            out.insert(out.end(), window, window + outSize);
        }
        EXPECT_EQ(out, data) << "pass " << pass;
        // Called on a context that already exists, this resets it and doesn't need a release in
        // between. The next pass starts at the property bytes again.
        ASSERT_TRUE(decompressor.CreateStreamContext(context)); // reset for the second pass
    }
    decompressor.ReleaseStreamContext(context);
}
// Decodes a whole stream in one final call of the given room; answers the
// DecompressStream result.
bool DecodeStreamFinal(LzmaDecompressor& decompressor, const std::vector<uint8_t>& packed, uint64_t declaredSize,
                       std::vector<uint8_t>& out)
{
    void* context = nullptr;
    EXPECT_TRUE(decompressor.CreateStreamContext(context));
    // The size has to be known before the first decode call, which sets up the decoder from the
    // property bytes.
    decompressor.SetStreamOutputSize(context, declaredSize);
    out.assign(declaredSize, 0);
    uint64_t sourceSize = packed.size();
    uint64_t outSize = out.size();
    const bool ok = decompressor.DecompressStream(context, packed.data(), sourceSize, out.data(), outSize, true);
    // After a failure the caller gets an empty vector, so partly decoded bytes can't be taken for
    // a result.
    out.resize(ok ? outSize : 0);
    decompressor.ReleaseStreamContext(context);
    return ok;
}

// The last call of a stream whose size is known checks that the stream ends
// there: an end marker (or a finished coder) passes, more data does not.
TEST(LzmaDecompressorTest, FinalStreamCallChecksTheEndOfAStreamOfKnownSize)
{
    const std::vector<uint8_t> data = SampleText(1000);
    const std::vector<uint8_t> packed = EncodeLzma(data);
    LzmaDecompressor decompressor;
    std::vector<uint8_t> out;
    EXPECT_TRUE(DecodeStreamFinal(decompressor, packed, data.size(), out));
    EXPECT_EQ(out, data);
    // The output is full after 500 bytes but the stream holds 1000. As this is the final call, the
    // data still to come makes it fail.
    EXPECT_FALSE(DecodeStreamFinal(decompressor, packed, 500, out)) << "the stream goes on past the declared end";

    // A call before the end stops quietly where its room ends.
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(context));
    decompressor.SetStreamOutputSize(context, data.size());
    out.assign(500, 0);
    uint64_t sourceSize = packed.size();
    uint64_t outSize = out.size();
    // The same room of 500 bytes passes here, because the call isn't marked as final and the
    // declared size is 1000.
    EXPECT_TRUE(decompressor.DecompressStream(context, packed.data(), sourceSize, out.data(), outSize, false));
    EXPECT_EQ(outSize, 500u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    decompressor.ReleaseStreamContext(context);
}

// The dictionary size in the property bytes comes from the data: a stream of
// known size never gets a dictionary larger than that size (found by fuzzing:
// a 114-byte archive asked for 1 GiB).
TEST(LzmaDecompressorTest, StreamDictionaryIsCappedAtTheStreamsSize)
{
    const std::vector<uint8_t> data = SampleText(3000);
    std::vector<uint8_t> packed = EncodeLzma(data);
    // Properties: lc/lp/pb byte, then the dictionary size little-endian: 1 GiB.
    packed[1] = 0x00;
    packed[2] = 0x00;
    packed[3] = 0x00;
    // Little-endian 00 00 00 40 is 0x40000000, or 1 GiB. The changed size doesn't hurt the
    // decoding: no match can reach back further than the 3000 bytes of the stream.
    packed[4] = 0x40;
    LzmaDecompressor decompressor;
    std::vector<uint8_t> out;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(context));
    decompressor.SetStreamOutputSize(context, data.size());
    out.assign(data.size(), 0);
    uint64_t sourceSize = packed.size();
    uint64_t outSize = out.size();
    ASSERT_TRUE(decompressor.DecompressStream(context, packed.data(), sourceSize, out.data(), outSize, true));
    EXPECT_EQ(out, data);
    // Less than 1 MiB in use shows that the 1 GiB from the properties was not allocated. The usage
    // is read while the context still exists.
    EXPECT_LT(LzmaDecompressor::GetStreamMemoryUsage(context), 1u << 20);
    decompressor.ReleaseStreamContext(context);
}

TEST(DecompressorBoundTest, MaxDecodedSizeBoundsWhatACodecCanMake)
{
    Lz4Decompressor lz4;
    LzmaDecompressor lzma;
    EXPECT_EQ(lz4.GetMaxDecodedSize(100), 100u * 256 + 64);
    // Even empty input has a bound above zero, 131072 bytes.
    EXPECT_EQ(lzma.GetMaxDecodedSize(0), 8u * 16384);
    // At the top of the range the bound stays at UINT64_MAX. A wrapped product would give a small
    // number and reject good data.
    EXPECT_EQ(lz4.GetMaxDecodedSize(UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(lzma.GetMaxDecodedSize(UINT64_MAX), UINT64_MAX);

    // Highly repetitive data stays well inside both bounds.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    const std::vector<uint8_t> packed = EncodeLzma(zeros);
    // 1 MiB of zeros packs extremely well, so it comes nearer to the bounds than ordinary data. A
    // bound below the real size would turn away a valid stream.
    EXPECT_GE(lzma.GetMaxDecodedSize(packed.size()), zeros.size());
    Lz4Compressor compressor;
    std::vector<uint8_t> lz4Packed(compressor.GetMaxCompressedSize(zeros.size()));
    uint64_t packedSize = lz4Packed.size();
    ASSERT_TRUE(compressor.Compress(zeros.data(), zeros.size(), lz4Packed.data(), packedSize, 1));
    EXPECT_GE(lz4.GetMaxDecodedSize(packedSize), zeros.size());
}
} // namespace
