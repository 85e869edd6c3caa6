/*
 * Writes shaders whose program blobs are stored per platform, reads them back and checks which
 * blob ends up in the shader. StoredPlatforms compresses the blocks and fills the tables,
 * WriteStoredShader lays them out in the order Shader::Transfer reads them, and ReadShader runs
 * that transfer. The current device's renderer decides which platform entry is wanted, so a test
 * sets it before reading. Damaged entries do not fail the read: they empty the blob and log an
 * error naming the shader, while incomplete entries leave the blob alone. The last tests cover
 * writing and the other readers.
 */
#include "Runtime/shaders/Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{
// A namespace-scope object, so the class is registered before a test body asks Object::Produce for
// a Shader.
const TestClassRegistration s_RegisterShader(&Shader::RegisterClass);

// Each call also resets the shader registries, including when a test makes its second shader.
Shader* NewShader()
{
    EnsureObjectModelForTests();
    ResetShaderRegistriesForTests();
    return static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Shaders come from Object::Produce, so the holder must release them through DestroyObject and not
// with delete.
struct ShaderDestroyer
{
    void operator()(Shader* shader) const { DestroyObject(shader); }
};
using ShaderHolder = std::unique_ptr<Shader, ShaderDestroyer>;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    // The output buffer is sized for the worst case. The size variable carries the capacity in and
    // the packed length out, and the resize then cuts the unused tail that would otherwise shift
    // the next block's offset.
    ICompressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> out(compressor->GetMaxCompressedSize(static_cast<uint32_t>(data.size())));
    uint64_t size = out.size();
    EXPECT_TRUE(compressor->Compress(data.data(), data.size(), out.data(), size, 0));
    out.resize(size);
    DestroyCompressor(compressor, kMemTempAlloc);
    return out;
}

// The stored tables of a shader: one entry per platform, each block the bytes
// "<platform>" repeated to its length.
struct StoredPlatforms
{
    // Parallel arrays: index i in all four describes the same block inside compressedBlob.
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;

    void Add(uint32_t platform, const std::vector<uint8_t>& data)
    {
        const std::vector<uint8_t> packed = Compress(data);
        platforms.PushBack(platform);
        // Taken before the packed bytes are appended, so it is the block's start: 0 for the first
        // entry, the first one's packed length for the second.
        offsets.PushBack(static_cast<uint32_t>(compressedBlob.size()));
        compressedLengths.PushBack(static_cast<uint32_t>(packed.size()));
        decompressedLengths.PushBack(static_cast<uint32_t>(data.size()));
        for (uint8_t byte : packed)
            compressedBlob.PushBack(byte);
    }
};

// The content names its platform, so a comparison of blobs tells which entry was taken. The length
// of 64 is what the decompression test below departs from.
std::vector<uint8_t> PlatformData(uint32_t platform)
{
    return std::vector<uint8_t>(64, static_cast<uint8_t>(platform));
}

// A direct binary read has no type tree to find fields by name, so the order and the alignments
// here must stay in step with Shader::Transfer.
ByteArray WriteStoredShader(StoredPlatforms& stored, const char* name = "Velto/Tower")
{
    return WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            core::string objectName(name);
            TransferField(transfer, "m_Name", objectName);
            SerializedShader parsed;
            parsed.m_Name = name;
            TransferField(transfer, "m_ParsedForm", parsed);
            TransferField(transfer, "platforms", stored.platforms);
            TransferField(transfer, "offsets", stored.offsets);
            TransferField(transfer, "compressedLengths", stored.compressedLengths);
            TransferField(transfer, "decompressedLengths", stored.decompressedLengths);
            TransferField(transfer, "compressedBlob", stored.compressedBlob);
            TransferAlign(transfer);
            dynamic_array<PPtr<Shader>> dependencies;
            TransferField(transfer, "m_Dependencies", dependencies);
            bool baked = false;
            TransferField(transfer, "m_ShaderIsBaked", baked);
            TransferAlign(transfer);
        });
}

// The result tells whether the transfer itself succeeded; a bad platform entry still gives true
// and shows in the blob and the log.
bool ReadShader(Shader& shader, const ByteArray& bytes)
{
    return ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { shader.Transfer(transfer); });
}

class ShaderOnDeviceTest : public testing::Test
{
protected:
    void UseRenderer(int32_t renderer)
    {
        m_Device.SetRenderer(renderer);
        SetUnderlyingGfxDevice(&m_Device);
    }
    // The device is a member of the fixture, so it has to be uninstalled before the fixture is
    // destroyed.
    void TearDown() override { SetUnderlyingGfxDevice(nullptr); }

    RecordingGfxDevice m_Device;
};

std::vector<uint8_t> BlobOf(const Shader& shader)
{
    return std::vector<uint8_t>(shader.GetProgramBlob().begin(), shader.GetProgramBlob().end());
}
} // namespace

TEST_F(ShaderOnDeviceTest, TakesTheEntryOfTheRenderersPlatform)
{
    ShaderHolder shader(NewShader());
    StoredPlatforms stored;
    for (uint32_t platform : {5u, 9u, 14u})
        stored.Add(platform, PlatformData(platform));
    // Renderer 16 wants platform 14, which is stored last, so taking the first entry by default
    // would fail the test.
    UseRenderer(16);
    ScopedLogCapture log;
    ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(stored)));
    EXPECT_EQ(BlobOf(*shader), PlatformData(14));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(shader->NeedsParse());
    EXPECT_STREQ(shader->GetName(), "Velto/Tower");
}

// Renderer 16 wants platform 14 but just 5 and 9 are stored. The first entry is taken and exactly
// one error tells of it.
TEST_F(ShaderOnDeviceTest, MissingPlatformLogsAndTakesTheFirstEntry)
{
    ShaderHolder shader(NewShader());
    StoredPlatforms stored;
    stored.Add(5, PlatformData(5));
    stored.Add(9, PlatformData(9));
    UseRenderer(16);
    ScopedLogCapture log;
    ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(stored)));
    EXPECT_EQ(BlobOf(*shader), PlatformData(5));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Desired shader compiler platform 14 is not available in shader blob");
}

// Renderer 4 has no platform of its own to miss, so the fallback to the first entry is expected
// and nothing is logged.
TEST_F(ShaderOnDeviceTest, NullDeviceTakesTheFirstEntrySilently)
{
    ShaderHolder shader(NewShader());
    StoredPlatforms stored;
    stored.Add(9, PlatformData(9));
    UseRenderer(4);
    ScopedLogCapture log;
    ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(stored)));
    EXPECT_EQ(BlobOf(*shader), PlatformData(9));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ShaderOnDeviceTest, IncompleteOrEmptyEntriesLeaveTheBlobUntouchedAndSilent)
{
    UseRenderer(8);
    ShaderHolder shader(NewShader());
    // A marker byte that shows whether the blob was replaced or emptied. One shader goes through
    // all three reads, so each of them must leave it in place.
    shader->GetProgramBlob().PushBack(42);

    // Three ways to have nothing to load: a length table shorter than the others, a compressed
    // length of 0, and no entries at all.
    StoredPlatforms noLengths;
    noLengths.Add(5, PlatformData(5));
    noLengths.decompressedLengths.Clear();
    StoredPlatforms zeroLength;
    zeroLength.Add(5, PlatformData(5));
    zeroLength.compressedLengths[0] = 0;
    StoredPlatforms none;
    ScopedLogCapture log;
    for (StoredPlatforms* stored : {&noLengths, &zeroLength, &none})
    {
        ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(*stored)));
        EXPECT_EQ(BlobOf(*shader), std::vector<uint8_t>{42});
    }
    EXPECT_TRUE(log.Entries().empty());
}

// In contrast to the incomplete entries above, these claim bytes that are not there. The single
// expected error also means that 5 is the platform renderer 8 wants, as a missing platform would
// log one more.
TEST_F(ShaderOnDeviceTest, AnEntryOutsideTheStoredBytesEmptiesTheBlobAndNamesTheShader)
{
    UseRenderer(8);
    // offset ~0u stands for "the blob's size"; compressed length 0 keeps the entry's own.
    struct Damage
    {
        const char* name;
        uint32_t offset;
        uint32_t compressedLength;
    };
    // LengthWrapping is the subtle one: 1 + 0xFFFFFFFF is 0 in 32 bits, so a bounds check on a
    // 32-bit sum would accept it. OffsetAtTheEnd starts exactly at the blob's size, where not even
    // one byte is left.
    const Damage kDamages[] = {
        {"OffsetPastTheBytes", 0xFFFFFFF0u, 0},
        {"OffsetAtTheEnd", ~0u, 0},
        {"LengthPastTheBytes", 0, 0xFFFF},
        {"LengthWrapping", 1, 0xFFFFFFFFu},
    };
    for (const Damage& damage : kDamages)
    {
        ShaderHolder shader(NewShader());
        shader->GetProgramBlob().PushBack(42);
        StoredPlatforms stored;
        stored.Add(5, PlatformData(5));
        // Applied after Add, since the end offset depends on the packed size and is not known when
        // the table of cases is written.
        stored.offsets[0] = damage.offset == ~0u ? static_cast<uint32_t>(stored.compressedBlob.size()) : damage.offset;
        if (damage.compressedLength != 0)
            stored.compressedLengths[0] = damage.compressedLength;
        ScopedLogCapture log;
        ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(stored, "Velto/Damaged")));
        EXPECT_TRUE(shader->GetProgramBlob().empty()) << damage.name;
        ASSERT_EQ(log.Errors().size(), 1u) << damage.name;
        EXPECT_NE(log.Errors()[0].find("'Velto/Damaged'"), std::string::npos) << log.Errors()[0];
    }
}

TEST_F(ShaderOnDeviceTest, FailedOrImplausibleDecompressionEmptiesTheBlobAndNamesTheShader)
{
    UseRenderer(11);
    struct Damage
    {
        uint32_t decompressed;
        bool corrupt;
    };
    // The block really holds 64 bytes. The first case keeps that length but damages the data, the
    // second declares one byte too many, and the third declares almost 2 GB, which must be
    // rejected without ending the read.
    for (Damage damage : {Damage{64, true}, Damage{65, false}, Damage{0x7FFFFFF0u, false}})
    {
        ShaderHolder shader(NewShader());
        shader->GetProgramBlob().PushBack(42);
        StoredPlatforms stored;
        stored.Add(9, PlatformData(9));
        stored.decompressedLengths[0] = damage.decompressed;
        // The first byte of an LZ4 block is its token; 0xFF announces long literal and match runs
        // that this small block does not contain.
        if (damage.corrupt)
            stored.compressedBlob[0] = 0xFF;
        ScopedLogCapture log;
        ASSERT_TRUE(ReadShader(*shader, WriteStoredShader(stored, "Velto/Broken")));
        EXPECT_TRUE(shader->GetProgramBlob().empty());
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("'Velto/Broken'"), std::string::npos) << log.Errors()[0];
    }
}

TEST(ShaderTest, WritingStoresEmptyTablesAndTheBakedFlag)
{
    ShaderHolder shader(NewShader());
    shader->GetProgramBlob().PushBack(1);
    // Cleared on purpose: the flag is expected as 1 in the bytes below, so writing must set it
    // whatever the shader holds. The blob byte pushed above must likewise not appear in the
    // output.
    shader->SetBaked(false);
    shader->GetDependencies().PushBack(PPtr<Shader>(0));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { shader->Transfer(transfer); });
    // The same first two fields written alone; their length marks where the platform tables begin
    // in the full output.
    const ByteArray parsed = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            core::string name;
            TransferField(transfer, "m_Name", name);
            TransferField(transfer, "m_ParsedForm", *shader->GetParsedForm());
        });
    // Five empty arrays, one dependency (file ID and path ID), the flag and padding.
    ASSERT_EQ(bytes.size(), parsed.size() + 5 * 4 + 4 + 12 + 4);
    // The 20 bytes are the five array counts, each 0.
    for (size_t i = parsed.size(); i < parsed.size() + 20; ++i)
        EXPECT_EQ(bytes[i], 0u);
    // The flag is the first of the last four bytes; the other three are padding.
    EXPECT_EQ(bytes[bytes.size() - 4], 1u);

    // Read back: no blob, the flag set.
    ShaderHolder copy(NewShader());
    ASSERT_TRUE(ReadShader(*copy, bytes));
    EXPECT_TRUE(copy->GetProgramBlob().empty());
    EXPECT_TRUE(copy->IsBaked());
    EXPECT_EQ(copy->GetDependencies().size(), 1u);
}

// One written shader goes through the tolerant reader, which matches fields against the type tree,
// and through the swapped reader, whose input SwapByTree reorders field by field using the same
// tree.
TEST(ShaderTest, EveryReaderTakesTheWrittenShader)
{
    ShaderHolder shader(NewShader());
    shader->SetName("Velto/Written");
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = "Velto/Written";
    parsed.m_FallbackName = "Velto/Diffuse";
    // A value whose byte order matters: 300 is 0x0000012C and would come out as 0x2C010000 if it
    // were not swapped back.
    parsed.m_SubShaders.emplace_back().m_LOD = 300;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { shader->Transfer(transfer); });
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        shader->Transfer(builder);
    }
    ShaderHolder tolerant(NewShader());
    ASSERT_TRUE(
        ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
    ShaderHolder swapped(NewShader());
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                                            [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); }));
    for (Shader* read : {tolerant.get(), swapped.get()})
    {
        EXPECT_STREQ(read->GetName(), "Velto/Written");
        EXPECT_EQ(read->GetParsedForm()->m_FallbackName, "Velto/Diffuse");
        ASSERT_EQ(read->GetParsedForm()->m_SubShaders.size(), 1u);
        EXPECT_EQ(read->GetParsedForm()->m_SubShaders[0].m_LOD, 300);
        // Nothing here set the flag; it comes from the writer, as in the test above.
        EXPECT_TRUE(read->IsBaked());
    }
}
