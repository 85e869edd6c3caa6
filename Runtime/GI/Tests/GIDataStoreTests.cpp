/*
 * Checks the store that holds precomputed lighting data, the sorted hash sets it is driven by, and
 * the reference-counted atlas textures and kit texture wrappers beside it. The store tests write
 * fixture files into a folder, sometimes delete one, then ask the store to load a wanted set of
 * hashes. What loads completely appears in a newly loaded set, and committing moves it to the
 * loaded set, from which unloading removes it. Lookups by hash see entries before the commit too,
 * so the tests check the sets and the lookups separately. Captured log errors show which failures
 * were reported and how often.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/Tests/GIFileTestSupport.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/files/vfs/FileSystemRoot.h"

namespace
{
// GoogleTest builds a new fixture object for each test, so every test starts with its own store
// and nothing loaded by one test is held in the next.
class GIDataStoreTest : public GIFileTest
{
protected:
    // The order and repeats of the list don't matter, since the set sorts and drops duplicates on
    // insertion.
    SortedHashSet Wanted(std::initializer_list<Hash128> hashes)
    {
        SortedHashSet set;
        for (const Hash128& hash : hashes)
            set.Insert(hash);
        return set;
    }
    static std::vector<Hash128> Elements(const SortedHashSet& set) { return {set.begin(), set.end()}; }
    // Breaks a fixture entry by removing a single one of its files, so it must run after the
    // fixture has been written. A failed ASSERT here leaves only this helper; the calling test
    // records the failure and carries on.
    void DeleteFile(const Hash128& hash, int32_t kind)
    {
        const core::string path = AppendPathComponent(kFolder, MakeGIFileRelativePath(hash, kind, kGIPlatformDefault));
        ASSERT_TRUE(FileSystemInstance()->DeletePath(path.c_str(), false)) << path.c_str();
    }

    const core::string kFolder = "gi:/scene";
    EnlightenDataStore m_Store;
};
} // namespace

TEST(GISortedHashSet, SortsUniquesAndComparesByContent)
{
    SortedHashSet set;
    // The top bit is set, so a signed comparison would put this value first instead of last.
    const Hash128 high{0x8000000000000000ull, 0};
    const Hash128 low{1, 5};
    const Hash128 lower{1, 2};
    for (const Hash128& hash : {high, low, lower, low})
        set.Insert(hash);
    // Unsigned order, first word then second; duplicates dropped.
    ASSERT_EQ(set.Size(), 3u);
    EXPECT_EQ(set[0], lower);
    EXPECT_EQ(set[1], low);
    EXPECT_EQ(set[2], high);

    // The same three hashes in another insertion order must give the same content hash.
    SortedHashSet other;
    for (const Hash128& hash : {lower, high, low})
        other.Insert(hash);
    EXPECT_EQ(set.GetContentHash(), other.GetContentHash());

    dynamic_array<Hash128> toAdd(kMemDefault);
    dynamic_array<Hash128> toRemove(kMemDefault);
    EXPECT_EQ(ComputeSetDifference(set, other, toAdd, toRemove), 0u);
    // After this swap, other holds lower, {3, 0} and high while set holds lower, low and high. The
    // difference is taken from the first argument to the second: {3, 0} is to be added and low
    // removed, and the return value counts both, 1 + 1 = 2.
    other.Erase(low);
    other.Insert(Hash128{3, 0});
    EXPECT_EQ(ComputeSetDifference(set, other, toAdd, toRemove), 2u);
    ASSERT_EQ(toAdd.size(), 1u);
    EXPECT_EQ(toAdd[0], (Hash128{3, 0}));
    ASSERT_EQ(toRemove.size(), 1u);
    EXPECT_EQ(toRemove[0], low);
}

TEST_F(GIDataStoreTest, LoadsCommitsAndUnloadsSystemsAndProbeSets)
{
    const Hash128 first = HashOf(0x10);
    const Hash128 second = HashOf(0x20);
    const Hash128 probes = HashOf(0x30);
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, first));
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, second));
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, probes));

    ScopedLogCapture log;
    // The hashes are passed in reverse, yet the newly loaded set below lists them sorted.
    EXPECT_TRUE(m_Store.LoadSystemData(kFolder, Wanted({second, first})));
    EXPECT_TRUE(m_Store.LoadProbeSetData(kFolder, Wanted({probes})));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(Elements(m_Store.GetNewlyLoadedSystems()), std::vector<Hash128>({first, second}));
    // Loading alone doesn't publish a system; it stays out of the loaded set until the commit,
    // although it can already be found by hash.
    EXPECT_TRUE(m_Store.GetLoadedSystems().Empty());
    RadiosityData* data = m_Store.FindRadiosityData(first);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_NE(data->visibilityData, nullptr);
    EXPECT_NE(data->systemCore, nullptr);
    EXPECT_NE(data->materialData, nullptr);
    EXPECT_NE(data->rgbTexture, nullptr);
    EXPECT_NE(data->chartImage, nullptr);
    ASSERT_NE(m_Store.FindProbeSetData(probes), nullptr);
    EXPECT_EQ(m_Store.FindProbeSetData(probes)->positions->positions.size(), kGIFixtureProbeCount);

    m_Store.CommitLoadedData();
    EXPECT_EQ(Elements(m_Store.GetLoadedSystems()), std::vector<Hash128>({first, second}));
    EXPECT_TRUE(m_Store.GetNewlyLoadedSystems().Empty());
    EXPECT_EQ(Elements(m_Store.GetLoadedProbeSets()), std::vector<Hash128>({probes}));

    // A hash already held is not read again: its files may be gone.
    DeleteFile(first, kGIFileInputWorkspace);
    // Success with no logged error, although the input workspace file has been deleted, shows that
    // the held entry was used.
    EXPECT_TRUE(m_Store.LoadSystemData(kFolder, Wanted({first})));
    EXPECT_TRUE(log.Errors().empty());

    m_Store.UnloadUnwantedSystems(Wanted({second}));
    // An empty wanted set means nothing is kept, so the only probe set goes.
    m_Store.UnloadUnwantedProbeSets(Wanted({}));
    EXPECT_EQ(Elements(m_Store.GetLoadedSystems()), std::vector<Hash128>({second}));
    EXPECT_EQ(m_Store.FindRadiosityData(first), nullptr);
    EXPECT_EQ(m_Store.FindProbeSetData(probes), nullptr);
    EXPECT_TRUE(m_Store.GetLoadedProbeSets().Empty());

    // Unloading what was never loaded only touches the sets.
    m_Store.UnloadSystemData(HashOf(0x99));
    m_Store.UnloadProbeSetData(HashOf(0x99));
    // Only second is left: the unknown hash neither removed an entry nor created one.
    EXPECT_EQ(m_Store.GetRadiosityDataCount(), 1u);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(GIDataStoreTest, IncompleteSystemsAreNeverListedAsLoaded)
{
    const Hash128 noMaterials = HashOf(0x40);
    const Hash128 noChart = HashOf(0x50);
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, noMaterials));
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, noChart));
    DeleteFile(noMaterials, kGIFileClusterAlbedoWorkspace);
    DeleteFile(noChart, kGIFileChartImage);

    ScopedLogCapture log;
    // One incomplete system is enough to make the whole call return false, but the others are
    // still tried, as the error logged for each hash below shows.
    EXPECT_FALSE(m_Store.LoadSystemData(kFolder, Wanted({noMaterials, noChart})));
    // A system without its material data keeps its partial entry (so it is
    // not read again) but would reach the kit without materials if it were
    // committed: it is not listed.
    EXPECT_TRUE(m_Store.GetNewlyLoadedSystems().Empty());
    ASSERT_NE(m_Store.FindRadiosityData(noMaterials), nullptr);
    EXPECT_NE(m_Store.FindRadiosityData(noMaterials)->systemCore, nullptr);
    // A missing chart image removes the whole entry.
    EXPECT_EQ(m_Store.FindRadiosityData(noChart), nullptr);
    // The commit must not pick up the partial entry that is still in the store.
    m_Store.CommitLoadedData();
    EXPECT_TRUE(m_Store.GetLoadedSystems().Empty());

    const std::string hexMaterials = std::string(Hash128ToString(noMaterials).c_str());
    EXPECT_EQ(log.Count("Failed loading Enlighten system data for hash: 0x" + hexMaterials), 1u);
    EXPECT_EQ(
        log.Count("Failed loading Enlighten system data for hash: 0x" + std::string(Hash128ToString(noChart).c_str())),
        1u);
}

TEST_F(GIDataStoreTest, BothTextureFilesOfASystemAreTriedAndReported)
{
    const Hash128 system = HashOf(0x58);
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, system));
    DeleteFile(system, kGIFileRgbxTexture);
    DeleteFile(system, kGIFileChartImage);
    ScopedLogCapture log;
    EXPECT_FALSE(m_Store.LoadSystemData(kFolder, Wanted({system})));
    EXPECT_EQ(m_Store.FindRadiosityData(system), nullptr);
    const std::string hex = std::string(Hash128ToString(system).c_str());
    auto named = [&](const char* extension)
    {
        // A single local copy gives begin and end iterators of the same vector.
        const std::vector<std::string> errors = log.Errors();
        return std::count_if(errors.begin(), errors.end(),
                             [&](const std::string& e)
                             {
                                 // Position 0 means the message starts with this text; the hash
                                 // and extension may follow anywhere.
                                 return e.find("Failed opening GI file") == 0 && e.find(hex) != std::string::npos &&
                                        e.find(extension) != std::string::npos;
                             });
    };
    EXPECT_EQ(named(".rgb"), 1);
    EXPECT_EQ(named(".ecm"), 1) << "a missing texture does not hide the missing chart image";
}

TEST_F(GIDataStoreTest, ProbeSetsWithoutPositionsAreUnloaded)
{
    const Hash128 probes = HashOf(0x60);
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, probes));
    DeleteFile(probes, kGIFileProbeSetPositions);
    ScopedLogCapture log;
    EXPECT_FALSE(m_Store.LoadProbeSetData(kFolder, Wanted({probes})));
    EXPECT_EQ(m_Store.FindProbeSetData(probes), nullptr);
    EXPECT_TRUE(m_Store.GetNewlyLoadedProbeSets().Empty());
}

TEST_F(GIDataStoreTest, DynamicMaterialBuffersMatchTheCoresTextureSize)
{
    const Hash128 system = HashOf(0x70);
    ASSERT_TRUE(WriteGIFixtureSystem(kFolder, system));
    ASSERT_TRUE(m_Store.LoadSystemData(kFolder, Wanted({system})));
    RadiosityData* data = m_Store.FindRadiosityData(system);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(EnsureDynamicMaterialBuffers(*data));
    EXPECT_NE(data->dynamicMaterialWorkspace, nullptr);
    EXPECT_NE(data->albedoBuffer, nullptr);
    EXPECT_NE(data->emissiveBuffer, nullptr);
    // Four bytes for each texel of a square output.
    constexpr size_t kBytes = size_t(4) * kGIFixtureOutputSize * kGIFixtureOutputSize;
    for (const uint8_t* block : {data->albedoTextureData, data->emissiveTextureData})
    {
        ASSERT_NE(block, nullptr);
        // Counting as many zeros as there are bytes proves that the whole block starts cleared.
        EXPECT_EQ(std::count(block, block + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes));
    }

    // An entry into which nothing was loaded is refused.
    RadiosityData empty;
    EXPECT_FALSE(EnsureDynamicMaterialBuffers(empty));
}

TEST(GIAtlasTextures, SetsAreSharedAndRefusedWhileInUse)
{
    // Two systems of one atlas take two references each.
    AtlasTextureSet* set = CreateAtlasTextureSet();
    ASSERT_NE(set, nullptr);
    // Creation itself counts as one reference, so three more make four.
    EXPECT_EQ(set->referenceCount.load(), 1);
    AddAtlasTextureReference(*set);
    AddAtlasTextureReference(*set);
    AddAtlasTextureReference(*set);
    EXPECT_EQ(set->referenceCount.load(), 4);
    ReleaseAtlasTextureReference(*set);
    // The return value is the count left after the release: 4 to 3 above, then 2 here.
    EXPECT_EQ(ReleaseAtlasTextureReference(*set), 2);

    ScopedLogCapture log;
    // A non-zero value makes it visible whether the slot was cleared.
    set->textureIDs[0] = 12345;
    // With two references left the call changes nothing and logs one error.
    ReleaseAtlasTextures(*set);
    EXPECT_EQ(set->textureIDs[0], 12345);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Attempting to release atlas texture that is in use. Cannot release texture.");
    // These two releases bring the count from 2 to 0, after which the textures may go. The set
    // itself survives a count of zero, as it is still read below, and has to be freed explicitly.
    ReleaseAtlasTextureReference(*set);
    ReleaseAtlasTextureReference(*set);
    ReleaseAtlasTextures(*set);
    EXPECT_EQ(set->textureIDs[0], 0);
    EXPECT_EQ(log.Errors().size(), 1u);
    FreeAtlasTextureSet(set);
}

TEST(GIAtlasTextures, KitTexturesCarryTheirUpdater)
{
    EXPECT_EQ(VeltoGPUTexture::Create(nullptr), nullptr);
    uint8_t pixels[64] = {};
    // The 64 bytes hold four rows at the row pitch of 16.
    VeltoGPUTextureUpdater* updater = VeltoGPUTextureUpdater::Create(11, 16, 4, 4, pixels, 1, 0);
    ASSERT_NE(updater, nullptr);
    VeltoGPUTexture* texture = VeltoGPUTexture::Create(updater);
    ASSERT_NE(texture, nullptr);
    Enlighten::IGpuTextureUpdater* kit = texture->GetTextureUpdater();
    // The updater hands back the caller's own pointer, not a copy, so the pixels must outlive its
    // use.
    EXPECT_EQ(kit->GetTextureMemory(), pixels);
    EXPECT_EQ(kit->GetRowPitch(), 16);
    EXPECT_TRUE(kit->HasFormat(11));
    EXPECT_FALSE(kit->HasFormat(3));
    texture->Release();
}
