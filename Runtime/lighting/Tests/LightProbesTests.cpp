/*
 * Checks light probe data from three sides: hash lookup of probe sets, acceptance of real-time and
 * baked arrays, and the stored form. The tests fill a LightProbes object through its setters, then
 * read it back through GetLightProbeArrays, the probe set map or a write followed by a read into a
 * second object. A recurring rule is that array lengths must agree with the probe count, and the
 * tests pin what remains after a refusal. Objects come from NewTestObject and are destroyed by the
 * test that made them.
 */
#include "Runtime/lighting/LightProbes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/lighting/LightProbesTransfer.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
const TestClassRegistration s_LightProbesClasses([] { LightProbes::RegisterClass(); });

// Shared by the whole process, so a test sets it to zero before it registers the callback.
int s_LightProbesChangedCalls = 0;
// A plain function rather than a lambda, so that the same address can be given to Register and
// later to Unregister.
void LightProbesTestCountChange()
{
    ++s_LightProbesChangedCalls;
}

Hash128 LightProbesTestHash(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.hash1 = first;
    hash.hash2 = second;
    return hash;
}

// One probe set of each given size, offsets counting up.
LightProbes* LightProbesWithSets(std::initializer_list<int32_t> sizes)
{
    auto* probes = NewTestObject<LightProbes>();
    dynamic_array<ProbeSetIndex> sets;
    int32_t offset = 0;
    uint64_t key = 0;
    for (int32_t size : sizes)
    {
        // Keys start at 1 because of the pre-increment. Sizes {1, 2} give key 1 at offset 0 and
        // key 2 at offset 1, three probes in total.
        sets.PushBack(ProbeSetIndex{LightProbesTestHash(++key, 0), offset, size});
        offset += size;
    }
    probes->SetProbeSets(sets);
    return probes;
}

TEST(LightProbesTest, ProbeSetMapOrdersHashesAsUnsignedWords)
{
    ProbeSetMap map;
    auto* probes = NewTestObject<LightProbes>();
    // A new object has no sets, so the map is built empty and a lookup answers -1, the same answer
    // as for an unknown hash.
    BuildProbeSetMap(*probes, map);
    EXPECT_EQ(FindProbeSetOffset(map, LightProbesTestHash(1, 0)), -1);

    // A first word with its top bit set sorts after small ones; equal first
    // words are ordered by the second.
    dynamic_array<ProbeSetIndex> sets;
    sets.PushBack(ProbeSetIndex{LightProbesTestHash(0x8000000000000000ull, 0), 10, 1});
    sets.PushBack(ProbeSetIndex{LightProbesTestHash(5, 0xF000000000000000ull), 20, 1});
    sets.PushBack(ProbeSetIndex{LightProbesTestHash(5, 1), 30, 1});
    probes->SetProbeSets(sets);
    BuildProbeSetMap(*probes, map);
    ASSERT_EQ(map.size(), 3u);
    // Expected order is (5, 1), (5, 0xF0...), (0x80..., 0), that is offsets 30, 20, 10, the
    // reverse of insertion. Compared as signed words, the two hashes with a top bit set would be
    // negative and sort ahead of the small ones.
    EXPECT_EQ(map[0].index.m_Offset, 30);
    EXPECT_EQ(map[2].index.m_Offset, 10);
    EXPECT_EQ(FindProbeSetOffset(map, LightProbesTestHash(0x8000000000000000ull, 0)), 10);
    EXPECT_EQ(FindProbeSetOffset(map, LightProbesTestHash(5, 0xF000000000000000ull)), 20);
    EXPECT_EQ(FindProbeSetOffset(map, LightProbesTestHash(5, 1)), 30);
    // Shares its first word with two entries, so a lookup that stopped at the first word would
    // wrongly find one of them.
    EXPECT_EQ(FindProbeSetOffset(map, LightProbesTestHash(5, 2)), -1);
    DestroyObject(probes);
}

TEST(LightProbesTest, RealtimeDataIsTakenOnlyAtTheRealtimeProbeCount)
{
    LightProbes* probes = LightProbesWithSets({1, 2});
    ASSERT_EQ(probes->GetRealtimeProbeCount(), 3);
    SphericalHarmonicsL2 output[3] = {};
    s_LightProbesChangedCalls = 0;
    GetEngineCallbacks().LightProbesChanged.Register(&LightProbesTestCountChange);

    probes->SetRealtimeProbeData(output, 3);
    // Pointer equality: the object refers to the caller's array instead of copying it, so the
    // array has to outlive that use.
    EXPECT_EQ(probes->GetRealtimeProbeData(), output);
    EXPECT_EQ(s_LightProbesChangedCalls, 1);
    // A null array for three probes and an array of two are both refused: the earlier pointer
    // stays and the change callback does not fire.
    probes->SetRealtimeProbeData(nullptr, 3);
    probes->SetRealtimeProbeData(output, 2);
    EXPECT_EQ(probes->GetRealtimeProbeData(), output);
    EXPECT_EQ(s_LightProbesChangedCalls, 1);

    // With no real-time probes, null is the matching array.
    LightProbes* none = LightProbesWithSets({});
    none->SetRealtimeProbeData(nullptr, 0);
    EXPECT_EQ(s_LightProbesChangedCalls, 2);
    // The callback list is global; left registered, the function would go on counting changes made
    // by later tests.
    GetEngineCallbacks().LightProbesChanged.Unregister(&LightProbesTestCountChange);
    DestroyObject(probes);
    DestroyObject(none);
}

TEST(LightProbesTest, SphericalHarmonicsStoreTwentySevenNamedFloats)
{
    SphericalHarmonicsL2 sh;
    // Halves of this size are exact in a float, so the comparisons below can use plain equality.
    for (int i = 0; i < 27; ++i)
        sh.m_Coefficients[i] = float(i) + 0.5f;
    TypeTree tree;
    BuildValueTree(sh, tree);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.emplace_back(child.FieldName());
    ASSERT_EQ(names.size(), 27u);
    // The index is padded with a space to two characters. These names are part of the stored
    // layout, so the padding matters.
    EXPECT_EQ(names[0], "sh[ 0]");
    EXPECT_EQ(names[9], "sh[ 9]");
    EXPECT_EQ(names[10], "sh[10]");
    EXPECT_EQ(names[26], "sh[26]");

    const ByteArray bytes = WriteValue(sh);
    // 27 floats of 4 bytes each, with no length prefix or padding.
    ASSERT_EQ(bytes.size(), 108u);
    SphericalHarmonicsL2 direct = {};
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    SphericalHarmonicsL2 swapped = {};
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped));
    SphericalHarmonicsL2 tolerant = {};
    ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(direct.m_Coefficients[i], sh.m_Coefficients[i]) << i;
        EXPECT_EQ(swapped.m_Coefficients[i], sh.m_Coefficients[i]) << i;
        EXPECT_EQ(tolerant.m_Coefficients[i], sh.m_Coefficients[i]) << i;
    }
}

TEST(LightProbesTest, StoredProbesRoundTripAndMismatchedArraysLoadEmpty)
{
    auto* source = NewTestObject<LightProbes>();
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> coefficients;
    dynamic_array<Vector3f> rays;
    for (int i = 0; i < 4; ++i)
    {
        // Probe 0 sits at the origin and probes 1, 2 and 3 one unit along x, y and z, which makes
        // the weights easy to work out by hand.
        positions.PushBack(Vector3f(float(i == 1), float(i == 2), float(i == 3)));
        SphericalHarmonicsL2 sh = {};
        sh.m_Coefficients[0] = float(i + 1);
        coefficients.PushBack(sh);
        rays.PushBack(Vector3f(0, 0, -1));
    }
    dynamic_array<ProbeTetrahedron> cells;
    // Taken as three columns and applied to p minus probe 3's position, the nine floats give (1 -
    // x - y - z, x, y), the weights of probes 0, 1 and 2.
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, 3}, {0, 0, 0, 0}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}});
    ASSERT_TRUE(source->SetProbeData(positions, coefficients, cells, rays));
    source->SetProbeSets(dynamic_array<ProbeSetIndex>());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); });

    auto* read = NewTestObject<LightProbes>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    ASSERT_EQ(read->GetProbePositionCount(), 4);
    const LightProbeArrays arrays = read->GetLightProbeArrays();
    // The coefficients lie flat, 27 floats to a probe, so index 81 is the first one of probe 3,
    // which was set to 3 + 1.
    EXPECT_EQ(arrays.bakedSH[3 * 27], 4.0f);
    int32_t hint = 0;
    float w[4];
    float t = 0.0f;
    EXPECT_EQ(FindProbeInTetrahedra(*read, Vector3f(0.1f, 0.2f, 0.3f), hint, w, t), 0);
    // 1 - 0.1 - 0.2 - 0.3 = 0.4 is the share of the probe at the origin.
    EXPECT_NEAR(w[0], 0.4f, 1e-5f);

    // Three coefficient sets now face four positions.
    coefficients.PopBack();
    ScopedLogCapture log;
    EXPECT_FALSE(source->SetProbeData(positions, coefficients, cells, rays));
    const ByteArray broken = WriteWith([&](DirectBinaryWrite& tr) { source->Transfer(tr); });
    auto* damaged = NewTestObject<LightProbes>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(broken, [&](DirectBinaryRead& tr) { damaged->Transfer(tr); }));
    // The read itself succeeds but yields no probes. The four set earlier are gone too, unlike
    // occlusion, where a refused call keeps the previous entries.
    EXPECT_EQ(damaged->GetProbePositionCount(), 0);
    EXPECT_EQ(damaged->GetLightProbeArrays().probeCount, 0u);
    EXPECT_EQ(log.Errors().size(), 1u);
    for (LightProbes* probes : {source, read, damaged})
        DestroyObject(probes);
}

TEST(LightProbesTest, OcclusionIsPublishedOnlyAtOneEntryPerProbe)
{
    auto* probes = NewTestObject<LightProbes>();
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> coefficients;
    dynamic_array<Vector3f> rays;
    dynamic_array<ProbeOcclusion> occlusion;
    for (int i = 0; i < 2; ++i)
    {
        positions.PushBack(Vector3f(float(i), 0, 0));
        coefficients.PushBack(SphericalHarmonicsL2{});
        rays.PushBack(Vector3f(0, 0, -1));
        ProbeOcclusion entry;
        entry.lightIndices[0] = 3;
        entry.occlusion[0] = 0.5f;
        occlusion.PushBack(entry);
    }
    ASSERT_TRUE(probes->SetProbeData(positions, coefficients, dynamic_array<ProbeTetrahedron>(), rays));
    ASSERT_TRUE(probes->SetProbeOcclusion(occlusion));
    LightProbeArrays arrays = probes->GetLightProbeArrays();
    ASSERT_EQ(arrays.occlusionCount, 2u);
    EXPECT_EQ(arrays.occlusion[1].lightIndices[0], 3);

    occlusion.PopBack();
    ScopedLogCapture log;
    EXPECT_FALSE(probes->SetProbeOcclusion(occlusion));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "LightProbes::SetProbeOcclusion(): 1 occlusion entries for 2 probes; ignored");
    EXPECT_EQ(probes->GetLightProbeArrays().occlusionCount, 2u) << "the earlier occlusion stays";

    // New probes of another count leave the old occlusion unpublished.
    positions.PopBack();
    coefficients.PopBack();
    rays.PopBack();
    // One probe now faces the two occlusion entries still held. The count is compared when the
    // arrays are published, so pointer and count both come back empty.
    ASSERT_TRUE(probes->SetProbeData(positions, coefficients, dynamic_array<ProbeTetrahedron>(), rays));
    arrays = probes->GetLightProbeArrays();
    EXPECT_EQ(arrays.occlusion, nullptr);
    EXPECT_EQ(arrays.occlusionCount, 0u);
    DestroyObject(probes);
}
} // namespace
