/*
 * Tests what materials, textures and substance inputs look like when stored and what reading makes
 * of them. A transfer may change the object it runs on, even when writing, so several tests
 * compare three states: the stored data, the object that was written and the copies read back.
 * ReadBack sends one material through the direct, byte-swapped and tolerant readers, while
 * ReadPartial feeds hand-made older or incomplete forms to the tolerant reader. Two small structs
 * under the material's type name serve as view and source of the stored data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/substance/SubstanceTransfers.h"
#include "Runtime/substance/Tests/SubstanceTestSupport.h"

namespace
{
// What the stored data of a material says, read tolerantly by name from
// whatever tree the data has.
struct StoredMaterialView
{
    // The defaults are values that the tests never store, so a field the reader did not find shows
    // up as itself and not as a plausible zero or empty string.
    uint32_t flags = 0xDEADu;
    int32_t loadingBehavior = -7;
    core::string prototypeName = "unread";
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(StoredMaterialView, "ProceduralMaterial")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredMaterialView& view)
{
    TransferField(transfer, "m_Flags", view.flags);
    TransferField(transfer, "m_LoadingBehavior", view.loadingBehavior);
    TransferField(transfer, "m_PrototypeName", view.prototypeName);
}

namespace
{
// Older or partial stored forms: the fields a test leaves out are absent.
struct PartialMaterial
{
    // The defaults describe version 6 with everything but the maximum size; a test changes just
    // what its older form lacks or adds.
    int32_t version = 6;
    bool withLoadingBehavior = true;
    bool withMipmaps = true;
    bool withMaximumSize = false;
    uint32_t flags = 0;
    int32_t loadingBehavior = 0;
    // Differs from maximumSize, so a resulting width of 3 or 10 tells which field was used.
    int32_t width = 3;
    int32_t maximumSize = 10;
    bool mipmaps = false;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(PartialMaterial, "ProceduralMaterial")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PartialMaterial& stored)
{
    // The version goes first, ahead of the fields that are interpreted according to it.
    TransferSetVersion(transfer, stored.version);
    core::string name = "Stored";
    TransferField(transfer, "m_Name", name);
    if (stored.withMaximumSize)
        TransferField(transfer, "m_MaximumSize", stored.maximumSize);
    TransferField(transfer, "m_Width", stored.width);
    TransferField(transfer, "m_Height", stored.width);
    if (stored.withMipmaps)
    {
        TransferField(transfer, "m_GenerateMipmaps", stored.mipmaps);
        // Pads after the single bool byte so that m_Flags starts aligned; without the bool there
        // is nothing to pad.
        TransferAlign(transfer);
    }
    TransferField(transfer, "m_Flags", stored.flags);
    if (stored.withLoadingBehavior)
        TransferField(transfer, "m_LoadingBehavior", stored.loadingBehavior);
}

namespace
{
class SubstanceSerializeTest : public SubstanceTest
{
protected:
    ProceduralMaterial* Bare()
    {
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->SetName("Bare");
        return material;
    }
    // Copies of the material read by the three readers; view (when given)
    // receives what the written data says.
    std::vector<ProceduralMaterial*> ReadBack(ProceduralMaterial* material, StoredMaterialView* view = nullptr)
    {
        // Must run before the tree is built. Any transfer can drop flag bits and fill in the
        // prototype name, so the first one alone stores the material as the test set it up.
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { material->Transfer(transfer); });
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            material->Transfer(builder);
        }
        ProceduralMaterial* direct = Bare();
        ProceduralMaterial* swapped = Bare();
        ProceduralMaterial* tolerant = Bare();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
        // The swapped bytes are made from the tree, which says where the multi-byte values lie;
        // plain reversal would spoil strings and single bytes.
        EXPECT_TRUE(ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                                                [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); }));
        EXPECT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
        if (view != nullptr)
        {
            // A second pass over the same bytes, since the copies show the values after the
            // material's own corrections and the view shows them before.
            EXPECT_TRUE(ReadTolerantWith(
                tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { TransferField(transfer, "Base", *view); }));
        }
        return {direct, swapped, tolerant};
    }
    ProceduralMaterial* ReadPartial(PartialMaterial stored, bool mipmapsBefore = false)
    {
        const ByteArray bytes = WriteValue(stored);
        TypeTree tree;
        BuildValueTree(stored, tree);
        ProceduralMaterial* material = Bare();
        // Set to the opposite of the expected result, so a test can tell a value that was read or
        // filled in from one left untouched.
        material->m_GenerateMipmaps = mipmapsBefore;
        EXPECT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { material->Transfer(transfer); }));
        return material;
    }
};

TEST_F(SubstanceSerializeTest, FlagBits0And17AreWrittenAsHeldAndDroppedOnReading)
{
    ProceduralMaterial* material = Bare();
    // 0x20001 is bit 17 plus bit 0; the readable flag is added to show that other bits survive.
    material->Data().flags = 0x20001u | kSubstanceReadable;
    material->Data().loadingBehavior = 4;
    StoredMaterialView view;
    const std::vector<ProceduralMaterial*> copies = ReadBack(material, &view);
    EXPECT_EQ(view.flags, 0x20001u | kSubstanceReadable);
    // The writer's object keeps bit 0 but not the stale-cache bit 17.
    EXPECT_EQ(material->Data().flags, 0x1u | kSubstanceReadable);
    for (ProceduralMaterial* copy : copies)
    {
        EXPECT_EQ(copy->Data().flags, kSubstanceReadable);
        EXPECT_EQ(copy->Data().loadingBehavior, 4);
    }
}

TEST_F(SubstanceSerializeTest, TolerantReadingOfOlderFormsFillsWhatIsMissing)
{
    PartialMaterial noBehavior;
    noBehavior.withLoadingBehavior = false;
    // Without a stored loading behavior, bit 0 of the flags decides: set gives 1, clear gives 0.
    // The bit itself is still dropped from the flags that are held.
    noBehavior.flags = 0x1 | kSubstanceReadable;
    EXPECT_EQ(ReadPartial(noBehavior)->Data().loadingBehavior, 1);
    EXPECT_EQ(ReadPartial(noBehavior)->Data().flags, kSubstanceReadable);
    noBehavior.flags = 0;
    EXPECT_EQ(ReadPartial(noBehavior)->Data().loadingBehavior, 0);

    PartialMaterial version2;
    version2.version = 2;
    // In version 2 the maximum size of 10 replaces both width and height. The same fields marked
    // version 3 keep the stored 3, so the change of meaning lies exactly between the two.
    version2.withMaximumSize = true;
    ProceduralMaterial* old = ReadPartial(version2);
    EXPECT_EQ(old->m_Width, 10);
    EXPECT_EQ(old->m_Height, 10);
    PartialMaterial version3 = version2;
    version3.version = 3;
    EXPECT_EQ(ReadPartial(version3)->m_Width, 3);

    PartialMaterial noMipmaps;
    noMipmaps.withMipmaps = false;
    // A missing field turns mipmaps on although the object held false; below, a stored false wins
    // over a held true.
    EXPECT_TRUE(ReadPartial(noMipmaps, false)->m_GenerateMipmaps);
    PartialMaterial mipmapsOff;
    EXPECT_FALSE(ReadPartial(mipmapsOff, true)->m_GenerateMipmaps);
}

TEST_F(SubstanceSerializeTest, AnEmptyPrototypeNameIsWrittenEmptyAndBecomesTheObjectsName)
{
    ProceduralMaterial* material = Bare();
    StoredMaterialView view;
    const std::vector<ProceduralMaterial*> copies = ReadBack(material, &view);
    // The name is stored before it is filled in: the data says "", yet afterwards the written
    // object and the copies all hold "Bare".
    EXPECT_EQ(view.prototypeName, "");
    EXPECT_EQ(material->Data().prototypeName, "Bare");
    for (ProceduralMaterial* copy : copies)
        EXPECT_EQ(copy->Data().prototypeName, "Bare");
}

TEST_F(SubstanceSerializeTest, ReadInputsAreDirtyAndNeverHints)
{
    ProceduralMaterial* material = Bare();
    // Reading clears 0x4 and sets 0x8: 0x4 becomes 0x8, and 0x3 becomes 0xB. The material that was
    // written keeps its 0x4.
    for (uint32_t flags : {0x4u, 0x3u})
    {
        SubstanceInput input = TestInput("in", 0, 0, 1, {});
        input.flags = flags;
        material->Data().inputs.push_back(input);
    }
    for (ProceduralMaterial* copy : ReadBack(material))
    {
        ASSERT_EQ(copy->Data().inputs.size(), 2u);
        EXPECT_EQ(copy->Data().inputs[0].flags, 0x8u);
        EXPECT_EQ(copy->Data().inputs[1].flags, 0xBu);
    }
    EXPECT_EQ(material->Data().inputs[0].flags, 0x4u);
}

TEST_F(SubstanceSerializeTest, AlteredUIDsAreWrittenAscendingAndReadWithoutRepeats)
{
    SubstanceUIDSetForm set;
    set.values = {1, 3, 5};
    SubstanceInput input;
    // Given out of order on purpose; the set iterates in ascending order, so the bytes must match
    // those of 1, 3, 5.
    input.alteredTexturesUID = {5, 1, 3};
    const ByteArray inputBytes = WriteValue(input);
    const ByteArray setBytes = WriteValue(set);
    // A 32-bit count of 3, then the three values in little-endian order, 16 bytes in all.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(ToVector(setBytes), expected);
    // The set sits in the input's stored form as those 16 bytes.
    const std::vector<uint8_t> all = ToVector(inputBytes);
    EXPECT_NE(std::search(all.begin(), all.end(), expected.begin(), expected.end()), all.end());

    // The bytes of an input whose set holds 4 twice: write one with {8, 9}
    // and patch both values to 4.
    SubstanceInput stored;
    // A set cannot hold 4 twice, so such data can be had only by editing bytes. Two different
    // values keep the stored count at 2.
    stored.alteredTexturesUID = {8, 9};
    ByteArray bytes = WriteValue(stored);
    const std::vector<uint8_t> pattern = {2, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0};
    std::vector<uint8_t> raw = ToVector(bytes);
    auto at = std::search(raw.begin(), raw.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, raw.end());
    // The match begins with the count, so offsets 4 and 8 are the low bytes of the two values; the
    // data now reads 2, 4, 4.
    at[4] = 4;
    at[8] = 4;
    ByteArray patched;
    for (uint8_t byte : raw)
        patched.PushBack(byte);
    SubstanceInput read;
    // An old member that must vanish: reading replaces the set and does not add to it.
    read.alteredTexturesUID = {77};
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(patched, read));
    EXPECT_EQ(read.alteredTexturesUID, (std::set<uint32_t>{4}));
}

TEST_F(SubstanceSerializeTest, ValuesAndStringsHaveTheirStoredSizes)
{
    SubstanceValue value;
    EXPECT_EQ(WriteValue(value).size(), 28u);
    core::string text = "abcde";
    // Four bytes of length, five characters and three of padding make 12.
    EXPECT_EQ(WriteValue(text).size(), 12u);
    // An empty texture list or input list is its count alone: one more
    // element adds exactly its own bytes.
    ProceduralMaterial* material = Bare();
    // Set so that both writes store the same name. An empty name would be filled with "Bare" by
    // the first write, and the second would grow by those 4 characters as well, giving 16 and not
    // 12.
    material->Data().prototypeName = "P";
    const size_t empty = WriteWith([&](DirectBinaryWrite& transfer) { material->Transfer(transfer); }).size();
    material->m_Textures.push_back(PPtr<ProceduralTexture>());
    const size_t one = WriteWith([&](DirectBinaryWrite& transfer) { material->Transfer(transfer); }).size();
    // The added element is a null reference, which still takes its full 12 bytes.
    EXPECT_EQ(one - empty, 12u);
}

// Records the IDs in the order they are visited and returns each one raised by 1000, so the test
// can check both the order and that the new ID was stored back.
class RecordingIDs final : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<InstanceID> seen;
};

TEST_F(SubstanceSerializeTest, TheRemapVisitsTexturesThenThePackageThenInputTextures)
{
    ProceduralMaterial* material = Bare();
    material->m_Textures = {PPtr<ProceduralTexture>(11), PPtr<ProceduralTexture>(12)};
    material->m_SubstancePackage = PPtr<SubstanceArchive>(13);
    SubstanceInput input;
    input.value.texture = PPtr<Texture2D>(14);
    material->Data().inputs.push_back(input);
    RecordingIDs ids;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&ids);
    material->Transfer(remap);
    // The base material's shader reference (0) comes first.
    ASSERT_GE(ids.seen.size(), 4u);
    // Compares the last four, so references visited earlier by the base material do not matter.
    EXPECT_EQ(std::vector<InstanceID>(ids.seen.end() - 4, ids.seen.end()), (std::vector<InstanceID>{11, 12, 13, 14}));
    EXPECT_EQ(material->m_Textures[1].GetInstanceID(), 1012);
    EXPECT_EQ(material->Data().inputs[0].value.texture.GetInstanceID(), 1014);
    // The remap goes through the same transfer code, so it fills the empty prototype name too.
    EXPECT_EQ(material->Data().prototypeName, "Bare");
}

struct StoredFormatCase
{
    int32_t stored;
    int32_t held;
};
// The base fixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ProceduralTextureFormatTest : public SubstanceSerializeTest, public testing::WithParamInterface<StoredFormatCase>
{
};
TEST_P(ProceduralTextureFormatTest, FormatsAbove3AreZeroAfterEveryTransfer)
{
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    texture->Output().format = GetParam().stored;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { texture->Transfer(transfer); });
    // The object being written is corrected as well, not just the one read from its bytes.
    EXPECT_EQ(texture->Output().format, GetParam().held);
    ProceduralTexture* read = Produce<ProceduralTexture>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { read->Transfer(transfer); }));
    EXPECT_EQ(read->Output().format, GetParam().held);
    ProceduralTexture* remapped = Produce<ProceduralTexture>();
    remapped->Output().format = GetParam().stored;
    IDRemapTransfer remap(kTransferNoOptions, false);
    // Neither writes nor reads stored data, which shows that the correction belongs to the
    // transfer itself.
    remapped->Transfer(remap);
    EXPECT_EQ(remapped->Output().format, GetParam().held);
}
// -1 also becomes 0, so the check covers negative values as well as those above 3; the values 0 to
// 3 pass unchanged.
INSTANTIATE_TEST_SUITE_P(Substance, ProceduralTextureFormatTest,
                         testing::Values(StoredFormatCase{7, 0}, StoredFormatCase{-1, 0}, StoredFormatCase{0, 0},
                                         StoredFormatCase{1, 1}, StoredFormatCase{2, 2}, StoredFormatCase{3, 3}));
} // namespace
