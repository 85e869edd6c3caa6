/*
 * Tests the on-disk cache of generated substance textures from two sides. The entry name and the
 * file decoder are checked on values built in memory: an exact file must decode, and altered ones
 * must be refused without leaving a block allocated. The remaining tests load materials through
 * the substance system, over a disk cache in a fresh temporary directory, and tell a cache hit
 * from a computation by the render handle's count of computed outputs. The disk cache must exist
 * before the base fixture starts and goes away after that fixture has ended.
 */
#include "Runtime/substance/SubstanceCache.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/services/DiskCache.h"
#include "Runtime/substance/Tests/SubstanceTestSupport.h"

namespace
{
// Gives an empty vector for a file that cannot be opened, the same as for an empty file, so a
// caller that needs the file to exist must check the size.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        // An int keeps EOF apart from a data byte of 0xFF, which a char could confuse with it.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}
// Returns void because ASSERT_NE needs it. A failed open ends this helper but not the calling
// test, which runs on with the failure recorded.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Builds a hash from its first bytes and leaves the rest zero. At most 16 values may be given,
// since the loop does not check the index.
Hash128 HashOf(std::initializer_list<uint8_t> leading)
{
    Hash128 hash;
    uint8_t bytes[16] = {};
    size_t i = 0;
    for (uint8_t byte : leading)
        bytes[i++] = byte;
    std::memcpy(&hash, bytes, 16);
    return hash;
}

// A cache file of a 4 x 4 RGBA result (one level) with the given sizes.
std::vector<uint8_t> CacheFile(uint32_t declaredU, size_t pixelBytes = 64)
{
    std::vector<uint8_t> pixels(pixelBytes);
    // A pattern that can be checked after decoding: byte 3 is 21, and byte 37 wraps from 259 to 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    // Sized for the worst case, so compression cannot run out of room; c below is the length
    // really used.
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(pixels.size()))));
    const int c = LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), block.data(),
                                       static_cast<int>(pixels.size()), static_cast<int>(block.size()));
    // The first 12 bytes of the header: signature at 0, the value 4 at 4 and again at 6, and 0xAB
    // at 9, which the decoder hands back as result.unread.
    std::vector<uint8_t> file = {0x01, 0x0D, 0x00, 0xF0, 4, 0, 4, 0, 0, 0xAB, 1, 0};
    // Two little-endian sizes end the header: the compressed length at offset 12 and the declared
    // unpacked length at 16, so 64 is stored as 40 00 00 00 in hex. The block then starts at
    // offset 20.
    for (uint32_t v : {static_cast<uint32_t>(c), declaredU})
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    file.insert(file.end(), block.begin(), block.begin() + c);
    return file;
}

// The numbers are joined without padding or separators: 1, 2 and 255 give "12255", and the 13 zero
// bytes left add one "0" each. Different hashes can therefore share a name.
TEST(SubstanceCacheNameTest, EachHashByteIsItsDecimalNumber)
{
    EXPECT_EQ(std::string(SubstanceCacheEntryName(HashOf({1, 2, 255})).c_str()), "12255" + std::string(13, '0'));
}

// The name becomes the suffix of the generated test's name, so it must be unique and made of
// letters, digits or underscores.
struct DecodeCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
};
class SubstanceCacheDecodeTest : public testing::TestWithParam<DecodeCase>
{
};
TEST_P(SubstanceCacheDecodeTest, OnlyAnExactFileOfTheExpectedChainDecodes)
{
    // This suite does not derive from SubstanceTest, so it sets up the allocators itself before
    // the decoder needs them.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const std::vector<uint8_t>& bytes = GetParam().bytes;
    SubstanceTextureResult result;
    const int64_t live = SubstanceLiveBlockCount();
    ASSERT_EQ(DecodeSubstanceCacheFile(bytes.data(), bytes.size(), 4, result), GetParam().valid);
    if (GetParam().valid)
    {
        EXPECT_EQ(result.width, 4);
        EXPECT_EQ(result.unread, 0xAB);
        EXPECT_EQ(static_cast<const uint8_t*>(result.pixels)[3], 21);
        // After a successful decode the caller owns the pixels; they are freed here so that the
        // block count below can return to its starting value in both branches.
        FreeSubstanceMemory(result.pixels);
    }
    else
        EXPECT_EQ(result.pixels, nullptr);
    EXPECT_EQ(SubstanceLiveBlockCount(), live);
}
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases;
    cases.push_back({"Exact", CacheFile(64), true});
    std::vector<uint8_t> longer = CacheFile(64);
    longer.push_back(0);
    cases.push_back({"OneByteLonger", longer, false});
    std::vector<uint8_t> shorter = CacheFile(64);
    shorter.pop_back();
    cases.push_back({"OneByteShorter", shorter, false});
    std::vector<uint8_t> signature = CacheFile(64);
    signature[0] = 0;
    cases.push_back({"WrongSignature", signature, false});
    // The stored size must be the chain the output expects, even when the
    // block holds that many bytes.
    cases.push_back({"LargerThanTheChain", CacheFile(65, 65), false});
    cases.push_back({"SmallerThanTheChain", CacheFile(63, 63), false});
    // The declared size is close to the top of the 32-bit range, and would be -16 if taken as
    // signed, while the block still holds 64 bytes.
    cases.push_back({"HugeDeclaredSize", CacheFile(0xFFFFFFF0u), false});
    std::vector<uint8_t> damaged = CacheFile(64);
    // In an LZ4 token a high half of 15 means that more length bytes follow; 0xFF after it adds
    // 255 and goes on, so the literal run is at least 270 bytes, far past the end of the block.
    damaged[20] = 0xFF; // the block's first token
    damaged[21] = 0xFF;
    cases.push_back({"DamagedBlock", damaged, false});
    const std::vector<uint8_t> exact = CacheFile(64);
    // All 20 header bytes are intact, but the block whose length they announce is absent.
    cases.push_back({"HeaderOnly", std::vector<uint8_t>(exact.begin(), exact.begin() + 20), false});
    return cases;
}
// The cases are built while tests are being registered, before any fixture exists, so DecodeCases
// must not depend on one.
INSTANTIATE_TEST_SUITE_P(Substance, SubstanceCacheDecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

// ---- Through generation jobs ---------------------------------------------------------------

class SubstanceCacheTest : public SubstanceTest
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velto-substance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        ::mkdir((m_Root + "/Library").c_str(), 0700);
        DiskCache* cache = RecreateDiskCache(core::string((m_Root + "/Library").c_str()));
        // The index is complete before any material is loaded, so a lookup in a test cannot race
        // with the scan of the folder.
        cache->GetCurrentFolder()->WaitForIndex();
        SubstanceTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the substance side ends while the cache still exists, and the
        // directory is removed once the cache has let go of it.
        SubstanceTest::TearDown();
        DestroyDiskCache();
        std::system(("rm -rf '" + m_Root + "'").c_str());
    }
    // The entry of a hash is a directory; inside it each output has a file named after its UID,
    // such as 10.cache.
    std::string EntryOf(const Hash128& hash) const
    {
        return m_Root + "/Library/VeltoCache/Shared/" + SubstanceCacheEntryName(hash).c_str();
    }
    // Loads a material with outputs 10 and 11 and returns once generation is complete. m_Archive
    // must be set first. Calling it twice with one hash imitates a second load of the same
    // material, because the hash is what picks the cache entry.
    ProceduralMaterial* CachedMaterial(const Hash128& hash, int32_t behavior = 4)
    {
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->SetName("Cached");
        material->m_SubstancePackage = PPtr<SubstanceArchive>(m_Archive->GetInstanceID());
        for (uint32_t uid : {10u, 11u})
        {
            ProceduralTexture* texture = NewTexture(uid);
            material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
        }
        ProceduralMaterialData& data = material->Data();
        data.prototypeName = "Proto";
        data.loadingBehavior = behavior;
        data.hash = hash;
        data.inputs.push_back(TestInput("$time", 0, 0, 1, {10}));
        data.inputs.push_back(TestInput("$outputsize", 8, 1, 2, {10, 11}));
        // The size input holds powers of two: 3 stands for 1 << 3, which is 8.
        data.inputs.back().value.scalar[0] = data.inputs.back().value.scalar[1] = 3; // 8 x 8
        material->OnLoaded(0);
        m_System->WaitForCompletion();
        return material;
    }
    // Reads the count from the material's own render handle, so it can be called once the material
    // is linked, which CachedMaterial's wait ensures.
    uint32_t Computed(ProceduralMaterial* material) const
    {
        return ptxHandleComputedOutputCount(material->Data().linked->renderHandle);
    }
    std::string m_Root;
    SubstanceArchive* m_Archive = nullptr;
};

TEST_F(SubstanceCacheTest, ASecondLoadIsServedFromTheCacheWithoutComputing)
{
    m_Archive = NewArchive();
    const Hash128 hash = HashOf({7, 7, 7});
    ProceduralMaterial* first = CachedMaterial(hash);
    EXPECT_EQ(Computed(first), 2u);
    const std::string file = EntryOf(hash) + "/10.cache";
    const std::vector<uint8_t> bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), 20u);
    uint32_t c = 0;
    // Offset 12 holds the compressed length, as in CacheFile, so a file must be that length plus
    // the 20 header bytes.
    std::memcpy(&c, bytes.data() + 12, 4);
    EXPECT_EQ(bytes.size(), c + 20u);
    EXPECT_NE(first->Data().flags & kSubstanceCacheWritten, 0u);

    ProceduralMaterial* second = CachedMaterial(hash);
    EXPECT_EQ(Computed(second), 0u);
    // Nothing was even pushed to the renderer, which is stricter than a computed count of zero.
    EXPECT_TRUE(ptxHandlePushHistory(second->Data().linked->renderHandle).empty());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(TextureOf(second, i)->Output().uploadState, ProceduralTexture::kUploadGenerated);
        EXPECT_EQ(TextureOf(second, i)->GetDataWidth(), 8);
    }
}

TEST_F(SubstanceCacheTest, AFileOneByteLongerIsDeletedAndOnlyItsOutputRecomputed)
{
    m_Archive = NewArchive();
    const Hash128 hash = HashOf({9});
    CachedMaterial(hash);
    const std::string file = EntryOf(hash) + "/11.cache";
    std::vector<uint8_t> bytes = ReadFile(file);
    bytes.push_back(0);
    WriteFile(file, bytes);
    ProceduralMaterial* again = CachedMaterial(hash);
    // Output 10 still comes from its intact file, so 1 and not 2 shows that outputs are accepted
    // or refused one by one.
    EXPECT_EQ(Computed(again), 1u);
    // Written again, at its exact length.
    EXPECT_EQ(ReadFile(file).size(), bytes.size() - 1);
}

TEST_F(SubstanceCacheTest, SettingAnInputStopsReadingAndWritingUntilTheNextLoad)
{
    m_Archive = NewArchive();
    const Hash128 hash = HashOf({3, 1});
    ProceduralMaterial* material = CachedMaterial(hash);
    const std::string file = EntryOf(hash) + "/10.cache";
    const std::vector<uint8_t> before = ReadFile(file);
    const uint32_t computed = Computed(material);
    const float time[4] = {5, 0, 0, 0};
    // The hash stays as it was while the input changes, so the entry no longer describes what the
    // material would generate.
    material->SetInputValue("$time", time, 0);
    material->Rebuild();
    m_System->WaitForCompletion();
    // Computed, not read; and the stale entry is not overwritten.
    EXPECT_EQ(Computed(material), computed + 2);
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(SubstanceCacheTest, AnEntryOfAnotherHashWithTheSameNameIsNotServed)
{
    m_Archive = NewArchive();
    // 1, 12 and 11, 2 both print "112".
    const Hash128 first = HashOf({1, 12});
    const Hash128 second = HashOf({11, 2});
    // Both names are "112" followed by fourteen zeros, so a hit by name alone would give the
    // second material the first one's pixels.
    ASSERT_EQ(SubstanceCacheEntryName(first), SubstanceCacheEntryName(second));
    CachedMaterial(first);
    ProceduralMaterial* other = CachedMaterial(second);
    EXPECT_EQ(Computed(other), 2u);
    // The first material's entry is still its own.
    EXPECT_EQ(Computed(CachedMaterial(first)), 0u);
}

TEST_F(SubstanceCacheTest, MaterialsWithoutCachingLeaveTheCacheAlone)
{
    m_Archive = NewArchive();
    const Hash128 hash = HashOf({5, 5});
    // Behavior 1 generates the textures as well, but leaves no file, unlike the default of 4.
    CachedMaterial(hash, 1);
    EXPECT_FALSE(Exists(EntryOf(hash) + "/10.cache"));
}
} // namespace
