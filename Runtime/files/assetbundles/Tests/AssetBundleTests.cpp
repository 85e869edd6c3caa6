/*
 * Exercises AssetBundle's serialization, lookups, preload ranges and reference remapping. Most
 * tests create bundles through NewBundle, fill them by hand or with FillBundle, and push them
 * through a transfer; the results are then checked by way of the public fields and Range. Older
 * stored layouts come either from the legacy structs, written with their own type tree, or from a
 * current tree whose version number is lowered. The lookups are derived data: a test that edits
 * the container directly must call RebuildLookups before it queries ranges, while a read or remap
 * is expected to refresh them itself.
 */
#include "Runtime/files/assetbundles/AssetBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Constructed during static initialisation, so the register function has been handed over before
// NewBundle sets up the object model.
const TestClassRegistration s_RegisterAssetBundle(&AssetBundle::RegisterClass);

// The object model has to be ready before Produce can create an object by class. The caller owns
// the result and ends it with DestroyObject.
AssetBundle* NewBundle(const char* name = "towers")
{
    EnsureObjectModelForTests();
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetName(name);
    return bundle;
}

AssetInfo Info(int32_t index, int32_t size, InstanceID asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = PPtr<Object>(asset);
    return info;
}

// A bundle with two assets sharing part of a five-entry preload table.
void FillBundle(AssetBundle& bundle)
{
    // Preload indices 0 to 4 hold 100, 102, 104, 106 and 108. Tower takes indices 0 to 2 (100,
    // 102, 104) and Wall takes 2 to 4 (104, 106, 108), so both ranges include 104.
    for (InstanceID id : {100, 102, 104, 106, 108})
        bundle.m_PreloadTable.PushBack(PPtr<Object>(id));
    bundle.m_Container.emplace("Assets/Prefabs/Tower.prefab", Info(0, 3, 100));
    bundle.m_Container.emplace("Assets/Prefabs/Wall.prefab", Info(2, 3, 104));
    bundle.m_MainAsset = Info(0, 3, 100);
    bundle.m_AssetBundleName = SharedConstString("towers");
    bundle.m_Dependencies = {SharedConstString("shared"), SharedConstString("materials")};
    bundle.m_IsStreamedSceneAssetBundle = true;
    bundle.m_RuntimeCompatibility = 1;
    // The container was filled behind the bundle's back, so the asset and file name indices must
    // be built before anything queries them.
    bundle.RebuildLookups();
}

// Collects one asset's preload IDs into a vector that EXPECT_EQ can compare. An empty result is
// ambiguous, since an unknown asset and a known asset with no preloads both give one; pass found
// to tell them apart.
std::vector<InstanceID> Range(const AssetBundle& bundle, InstanceID asset, bool* found = nullptr)
{
    dynamic_array<InstanceID> out;
    const bool answer = bundle.AppendPreloadRange(asset, out);
    if (found != nullptr)
        *found = answer;
    return std::vector<InstanceID>(out.begin(), out.end());
}

// Mirrors the values set by FillBundle, so the two must change together. The ASSERT size checks
// protect the indexing after them; a fatal failure leaves only this helper, and the calling test
// carries on.
void ExpectSameContent(const AssetBundle& copy)
{
    EXPECT_STREQ(copy.GetName(), "towers");
    ASSERT_EQ(copy.m_PreloadTable.size(), 5u);
    EXPECT_EQ(copy.m_PreloadTable[4].GetInstanceID(), 108);
    ASSERT_EQ(copy.m_Container.size(), 2u);
    EXPECT_EQ(copy.m_Container.begin()->first, core::string("Assets/Prefabs/Tower.prefab"));
    EXPECT_EQ(copy.m_MainAsset.asset.GetInstanceID(), 100);
    EXPECT_EQ(copy.m_MainAsset.preloadSize, 3);
    EXPECT_EQ(copy.m_RuntimeCompatibility, 1u);
    EXPECT_STREQ(copy.m_AssetBundleName.c_str(), "towers");
    ASSERT_EQ(copy.m_Dependencies.size(), 2u);
    EXPECT_STREQ(copy.m_Dependencies[1].c_str(), "materials");
    EXPECT_TRUE(copy.m_IsStreamedSceneAssetBundle);
    // The lookups follow the read.
    EXPECT_EQ(Range(copy, 104), (std::vector<InstanceID>{104, 106, 108}));
}

// ---- Older stored layouts, described by their own type trees ------------------

struct LegacyBundlePair
{
    // A version 1 entry maps a path straight to an asset, with no preload index or size.
    core::string first;
    PPtr<Object> second;
};
struct LegacyBundleMap
{
    // A vector rather than a map, so a test decides the stored order and can repeat a path.
    std::vector<LegacyBundlePair> entries;
};
// Holds only a name, a container and a main asset; there is no preload table, compatibility number
// or dependency list to read.
struct LegacyBundleV1
{
    core::string name;
    LegacyBundleMap container;
    PPtr<Object> mainAsset;
};
} // namespace

// The legacy root goes by "AssetBundle" instead of its C++ name, which lets its tree stand for a
// stored bundle.
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyBundlePair, "pair")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyBundleMap, "map")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyBundleV1, "AssetBundle")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyBundlePair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyBundleMap& map)
{
    // The map is transferred as the bare array of its pairs, without a named field around it.
    TransferArrayValue(transfer, map.entries);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyBundleV1& bundle)
{
    // Marks the layout as version 1, which the test checks on the tree root before it reads
    // anything. The field names and their order below make up the stored format.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_Name", bundle.name);
    TransferField(transfer, "m_Container", bundle.container);
    TransferField(transfer, "m_MainAsset", bundle.mainAsset);
}

namespace
{
// Reads the bytes into the bundle through its tolerant slot against the tree.
void ReadBundleTolerantly(AssetBundle& bundle, const TypeTree& stored, const ByteArray& bytes)
{
    ReadTolerantWith(stored.Root(), bytes, [&](TolerantBinaryRead& transfer) { bundle.Transfer(transfer); });
}
} // namespace

// Checks what default creation alone sets up, before any read or fill: the class ID, the hide
// flags, a compatibility number of 1 and an empty container.
TEST(AssetBundleTest, NewBundleIsStampedAndHidden)
{
    AssetBundle* bundle = NewBundle();
    EXPECT_EQ(bundle->GetClassID(), 142);
    EXPECT_EQ(bundle->GetHideFlags(), 61u);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_TRUE(bundle->m_Container.empty());
    DestroyObject(bundle);
}

// Sends one set of bytes through the direct, byte-swapped and tolerant readers and expects the
// same content from each. The targets are named "other", so the name check passes only if the read
// replaced it.
TEST(AssetBundleTest, WriteAndEachReadRoundTripAndRebuildTheLookups)
{
    AssetBundle* source = NewBundle();
    FillBundle(*source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kTransferNoOptions);
    EXPECT_EQ(tree.Root().Entry().m_Version, 3);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });

    AssetBundle* direct = NewBundle("other");
    // A fresh bundle already holds 1, the value stored in the source; starting from 5 proves that
    // the number comes from the bytes.
    direct->m_RuntimeCompatibility = 5;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
    ExpectSameContent(*direct);

    AssetBundle* swapped = NewBundle("other");
    // Swapping needs to know where each value starts and how wide it is, which is why the type
    // tree goes along with the bytes.
    const ByteArray swappedBytes = SwapByTree(tree, bytes);
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        swappedBytes, [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); }, kTransferSwapEndianess));
    ExpectSameContent(*swapped);

    AssetBundle* tolerant = NewBundle("other");
    ReadBundleTolerantly(*tolerant, tree, bytes);
    ExpectSameContent(*tolerant);

    for (AssetBundle* bundle : {source, direct, swapped, tolerant})
        DestroyObject(bundle);
}

// The index keys are bare file names: "Tower" in one index and "Tower.prefab" in the other. The
// full path must not be a key of the file name index.
TEST(AssetBundleTest, ContainerPathsAreIndexedByFileNameWithAndWithoutExtension)
{
    AssetBundle* bundle = NewBundle();
    FillBundle(*bundle);
    EXPECT_EQ(bundle->GetNameWithoutExtensionIndex().count("Tower"), 1u);
    EXPECT_EQ(bundle->GetFileNameIndex().count("Tower.prefab"), 1u);
    EXPECT_EQ(bundle->GetFileNameIndex().count("Assets/Prefabs/Tower.prefab"), 0u);
    DestroyObject(bundle);
}

// Paths may repeat in the container. The test pins the order of equal paths after a read, and
// which entry answers for an asset listed more than once.
TEST(AssetBundleTest, EqualPathsKeepStoredOrderAndAnAssetNamedTwiceKeepsItsFirstEntry)
{
    AssetBundle* source = NewBundle();
    for (InstanceID id : {10, 12, 14})
        source->m_PreloadTable.PushBack(PPtr<Object>(id));
    // Stored order: "b" (asset 50, range 0..0), "a" twice, "b" again (asset 50, range 1..2).
    source->m_Container.emplace("Assets/b.mat", Info(0, 1, 50));
    // Sizes and indices differ between the entries so that a mix-up shows. For asset 50 the first
    // entry covers only index 0 (ID 10), while the second would give 12 and 14.
    source->m_Container.emplace("Assets/a.mat", Info(0, 0, 60));
    source->m_Container.emplace("Assets/a.mat", Info(0, 3, 62));
    source->m_Container.emplace("Assets/b.mat", Info(1, 2, 50));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    AssetBundle* copy = NewBundle();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));

    std::vector<InstanceID> order;
    for (const auto& entry : copy->m_Container)
        order.push_back(entry.second.asset.GetInstanceID());
    // Keys come out sorted, so both "a.mat" entries (60, 62) precede both "b.mat" entries, and
    // equal keys keep the order in which they were added.
    EXPECT_EQ(order, (std::vector<InstanceID>{60, 62, 50, 50}));
    EXPECT_EQ(copy->GetFileNameIndex().count("a.mat"), 2u);
    // Asset 50 is listed twice under "b.mat": the first in key order wins.
    EXPECT_EQ(Range(*copy, 50), (std::vector<InstanceID>{10}));
    DestroyObject(copy);
    DestroyObject(source);
}

// Reads the oldest layout into a current bundle. Whatever version 1 does not store must end up as
// zero, not as the value a new bundle starts with.
TEST(AssetBundleTest, StoredVersionOneReadsWithEmptyRangesAndNoCompatibility)
{
    LegacyBundleV1 legacy;
    legacy.name = "old";
    // The same path twice with different assets shows that duplicates survive the conversion in
    // stored order, 30 before 32.
    legacy.container.entries = {{"Assets/x.prefab", PPtr<Object>(30)}, {"Assets/x.prefab", PPtr<Object>(32)}};
    legacy.mainAsset = PPtr<Object>(30);
    TypeTree tree;
    BuildValueTree(legacy, tree);
    ASSERT_EQ(tree.Root().Entry().m_Version, 1);
    const ByteArray bytes = WriteValue(legacy);

    AssetBundle* bundle = NewBundle();
    // Gives the table an entry, so a converted asset with a nonzero size could pick up ID 8 and
    // fail the empty range check.
    bundle->m_PreloadTable.PushBack(PPtr<Object>(8));
    ReadBundleTolerantly(*bundle, tree, bytes);
    EXPECT_STREQ(bundle->GetName(), "old");
    // Creation had set this to 1, so 0 shows that the tolerant read changed it.
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    ASSERT_EQ(bundle->m_Container.size(), 2u);
    EXPECT_EQ(bundle->m_Container.begin()->second.asset.GetInstanceID(), 30);
    EXPECT_EQ(std::next(bundle->m_Container.begin())->second.asset.GetInstanceID(), 32);
    for (const auto& entry : bundle->m_Container)
    {
        EXPECT_EQ(entry.second.preloadIndex, 0);
        EXPECT_EQ(entry.second.preloadSize, 0);
    }
    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), 30);
    EXPECT_EQ(bundle->m_MainAsset.preloadSize, 0);
    bool found = false;
    EXPECT_TRUE(Range(*bundle, 32, &found).empty());
    EXPECT_TRUE(found) << "known asset, empty range";
    DestroyObject(bundle);
}

// Version 2 differs here only in how the compatibility number is treated: the bytes still contain
// 1, yet the read must leave 0. The preload table, bundle name and dependencies must arrive
// intact.
TEST(AssetBundleTest, StoredVersionTwoKeepsItsTablesButNotItsCompatibilityStamp)
{
    AssetBundle* source = NewBundle();
    FillBundle(*source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kTransferNoOptions);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // The same layout stored as class version 2.
    tree.GetEntry(0u).m_Version = 2;

    AssetBundle* copy = NewBundle();
    ReadBundleTolerantly(*copy, tree, bytes);
    EXPECT_EQ(copy->m_RuntimeCompatibility, 0u);
    EXPECT_EQ(copy->m_PreloadTable.size(), 5u);
    EXPECT_STREQ(copy->m_AssetBundleName.c_str(), "towers");
    EXPECT_EQ(copy->m_Dependencies.size(), 2u);
    EXPECT_EQ(Range(*copy, 100), (std::vector<InstanceID>{100, 102, 104}));
    DestroyObject(copy);
    DestroyObject(source);
}

// One row of the range table: index and size go into the container entry, appended lists the IDs
// expected from it, and logs tells whether an error must be reported.
struct PreloadRangeCase
{
    // Becomes part of the generated test name, so it may contain only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    int32_t index;
    int32_t size;
    bool expected;
    std::vector<InstanceID> appended;
    bool logs;
};
// The table under test has five entries, so a range fits when index and size are not negative and
// their sum is at most 5. Index 4 with size 0 fits; index 3 with size 3 reaches 6 and is refused.
const PreloadRangeCase kPreloadRangeCases[] = {
    {"Inside", 1, 2, true, {102, 104}, false},
    {"Empty", 4, 0, true, {}, false},
    {"WholeTable", 0, 5, true, {100, 102, 104, 106, 108}, false},
    {"PastTheEnd", 3, 3, false, {}, true},
    {"NegativeIndex", -1, 2, false, {}, true},
    {"NegativeSize", 1, -2, false, {}, true},
    {"StartsPastTheEnd", 5, 1, false, {}, true},
};
class AssetBundlePreloadRangeTest : public testing::TestWithParam<PreloadRangeCase>
{
};
// A refused range must append nothing at all, not the part that would fit, and must log exactly
// one error naming the bundle.
TEST_P(AssetBundlePreloadRangeTest, AppendsOnlyRangesInsideTheTable)
{
    const PreloadRangeCase& param = GetParam();
    AssetBundle* bundle = NewBundle("ranges");
    for (InstanceID id : {100, 102, 104, 106, 108})
        bundle->m_PreloadTable.PushBack(PPtr<Object>(id));
    bundle->m_Container.emplace("Assets/a.prefab", Info(param.index, param.size, 70));
    bundle->RebuildLookups();

    ScopedLogCapture log;
    dynamic_array<InstanceID> out;
    // An ID already in the output shows that the call appends and does not clear, even when it
    // refuses the range.
    out.PushBack(1);
    EXPECT_EQ(bundle->AppendPreloadRange(70, out), param.expected);
    std::vector<InstanceID> expected{1};
    expected.insert(expected.end(), param.appended.begin(), param.appended.end());
    EXPECT_EQ(std::vector<InstanceID>(out.begin(), out.end()), expected);
    if (param.logs)
    {
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("AssetBundle 'ranges'"), std::string::npos);
    }
    else
    {
        EXPECT_TRUE(log.Errors().empty());
    }
    DestroyObject(bundle);
}
INSTANTIATE_TEST_SUITE_P(Files, AssetBundlePreloadRangeTest, testing::ValuesIn(kPreloadRangeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// found starts as true, so the false seen afterwards must come from the call. Unlike an asset with
// an empty range, an unknown one is reported as not found.
TEST(AssetBundleTest, UnknownAssetAppendsNothing)
{
    AssetBundle* bundle = NewBundle();
    FillBundle(*bundle);
    bool found = true;
    EXPECT_TRUE(Range(*bundle, 999, &found).empty());
    EXPECT_FALSE(found);
    DestroyObject(bundle);
}

namespace
{
class AssetBundleTestRemap : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        // A null reference must stay null; adding the offset to 0 would turn it into a reference
        // to object 1000.
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
};
} // namespace

// FillBundle indexed the old IDs, so finding 1104 and no longer finding 104 proves that the remap
// rebuilt the asset index as well as moving the references.
TEST(AssetBundleTest, RemapMovesEveryReferenceAndTheAssetIndexFollows)
{
    AssetBundle* bundle = NewBundle();
    FillBundle(*bundle);
    AssetBundleTestRemap remap;
    IDRemapTransfer transfer(kTransferNoOptions, true);
    transfer.SetGenerateIDFunctor(&remap);
    bundle->Transfer(transfer);

    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), 1100);
    EXPECT_EQ(bundle->m_Container.begin()->second.asset.GetInstanceID(), 1100);
    EXPECT_EQ(bundle->m_PreloadTable[0].GetInstanceID(), 1100);
    EXPECT_EQ(Range(*bundle, 1104), (std::vector<InstanceID>{1104, 1106, 1108}));
    EXPECT_TRUE(Range(*bundle, 104).empty());
    DestroyObject(bundle);
}
