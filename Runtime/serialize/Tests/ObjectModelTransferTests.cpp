// The serialized forms the object model defines for its abstract bases:
// NamedObject's "m_Name" and Behaviour's "m_Enabled", through every back end
// of a concrete subclass.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// A minimal concrete NamedObject. Its one extra field shows where the stored name and its padding
// end.
class NamedAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(NamedAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    NamedAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }

    int32_t m_Size = 0;
};

// One function serves writing, reading, tree building and remapping, so the order of calls here is
// the stored order for all of them.
template <typename TransferFunction>
void NamedAsset::TransferFields(TransferFunction& transfer)
{
    // The base goes first, which puts m_Name ahead of m_Size in the bytes and in the tree.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Size", m_Size);
}

// A minimal concrete Behaviour. The float after the base's fields makes the padding behind the
// one-byte m_Enabled visible.
class SwitchableThing : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(SwitchableThing, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    SwitchableThing(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
    {
    }

    float m_Speed = 0;

protected:
    // Both hooks are empty, so a test object joins no manager when the base calls them.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

template <typename TransferFunction>
void SwitchableThing::TransferFields(TransferFunction& transfer)
{
    // Brings in m_GameObject and m_Enabled before m_Speed; the byte offsets checked below depend
    // on this order.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Speed", m_Speed);
}

VELTO_IMPLEMENT_TRANSFERS(NamedAsset)
VELTO_IMPLEMENT_TRANSFERS(SwitchableThing)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(NamedAsset, "NamedAsset", "", 9311, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SwitchableThing, "SwitchableThing", "", 9312, kClassFlagsNone)

namespace
{
// Shared fixture: registers the two test classes and supplies RoundTrip, which leaves the tree and
// bytes with the caller for layout checks.
class ObjectModelTransferTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        InitializeObjectModel(nullptr);
        // GoogleTest runs this setup again when tests are repeated in one process; the static flag
        // keeps each class from being registered twice.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            NamedAsset::RegisterClass();
            SwitchableThing::RegisterClass();
            s_Registered = true;
        }
    }

    // Writes the object, builds its tree and reads it back with the direct,
    // swapped and tolerant readers into fresh objects, each checked by expect.
    template <typename T, typename TExpect>
    void RoundTrip(T& source, TypeTree& tree, ByteArray& bytes, TExpect expect, int references = 0)
    {
        // Transfers go through the Object base, as engine code holding just an Object would call
        // them, and still have to reach the concrete class's fields.
        Object& object = source;
        bytes = WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); });
        // The tree has to be complete before the swapped and tolerant reads: one uses it to find
        // which bytes to swap, the other to learn what was stored.
        TypeTreeBuilder builder(tree, kTransferNoOptions, &source, sizeof(T));
        object.Transfer(builder);

        // Each reader gets a fresh object, so a field that one of them skips cannot pass on a
        // value left by another.
        T direct(kMemBaseObject, kCreateObjectDefault);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer)
                                               { static_cast<Object&>(direct).Transfer(transfer); }));
        expect(direct, "direct");

        T swapped(kMemBaseObject, kCreateObjectDefault);
        // The bytes are swapped field by field according to the tree, then read with the swapping
        // reader; the two reversals must cancel out.
        EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
            SwapByTree(tree, bytes),
            [&](SwappedBinaryRead& transfer) { static_cast<Object&>(swapped).Transfer(transfer); },
            kTransferSwapEndianess));
        expect(swapped, "swapped");

        T tolerant(kMemBaseObject, kCreateObjectDefault);
        // Here the stored tree is the class's own, so this covers the plain match; differing trees
        // are tested at the end.
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes,
                                     [&](TolerantBinaryRead& transfer)
                                     { static_cast<Object&>(tolerant).Transfer(transfer); }));
        expect(tolerant, "tolerant");

        // Only a component's m_GameObject holds a reference.
        struct Counter : GenerateIDFunctor
        {
            int calls = 0;
            InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
            {
                ++calls;
                // Returning the ID unchanged means the remap pass counts references without
                // altering the source object.
                return instanceID;
            }
        } counter;
        IDRemapTransfer remap(kTransferNoOptions, true);
        remap.SetGenerateIDFunctor(&counter);
        object.Transfer(remap);
        // Callers pass how many references they expect: 0 for NamedAsset, 1 for SwitchableThing
        // because of m_GameObject.
        EXPECT_EQ(counter.calls, references);
    }
};
} // namespace

TEST_F(ObjectModelTransferTest, NamedObjectNameIsAnEngineStringThroughEveryBackEnd)
{
    // The three names cover a length that needs padding, an empty string that needs none, and a
    // plain type name.
    for (const char* name : {"Tower (Clone)", "", "Transform"})
    {
        SCOPED_TRACE(name);
        NamedAsset source(kMemBaseObject, kCreateObjectDefault);
        source.SetName(name);
        source.m_Size = 77;
        TypeTree tree;
        ByteArray bytes;
        RoundTrip(source, tree, bytes,
                  [&](const NamedAsset& read, const char* backEnd)
                  {
                      EXPECT_STREQ(read.GetName(), name) << backEnd;
                      EXPECT_EQ(read.m_Size, 77) << backEnd;
                  });

        // int32 length, the characters, padding to 4, then m_Size.
        const size_t length = std::string(name).size();
        // Rounds up to a multiple of 4. The 13 characters of "Tower (Clone)" take 16 bytes, giving
        // 4 + 16 + 4 = 24 in all; the empty name gives 8.
        const size_t padded = (length + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 4 + padded + 4);
        // Checks only the lowest byte of the length, which comes first in little-endian order and
        // is enough for names this short.
        EXPECT_EQ(bytes[0], length);
        for (size_t i = length; i < padded; ++i)
            EXPECT_EQ(bytes[4 + i], 0) << "padding byte " << i;

        const TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.TypeName(), "NamedAsset");
        const TypeTreeIterator field = root.FirstChild();
        EXPECT_STREQ(field.FieldName(), "m_Name");
        EXPECT_STREQ(field.TypeName(), "string");
        // A string has no fixed size, so its node carries -1 instead of a byte count.
        EXPECT_EQ(field.Entry().m_ByteSize, -1);
        const TypeTreeIterator array = root.FindByPath("m_Name.Array");
        ASSERT_FALSE(array.IsNull());
        EXPECT_EQ(array.Entry().m_IsArray, 1);
        // The alignment flag sits on the Array node, not on m_Name; this is what accounts for the
        // padding after the characters.
        EXPECT_EQ(array.Entry().m_MetaFlag, FieldMetaFlags(kMetaFlagMember | kMetaFlagAlignAfter));
        EXPECT_STREQ(root.FindByPath("m_Name.Array.data").TypeName(), "char");
        EXPECT_STREQ(root.FindByPath("m_Name.Array.size").TypeName(), "int");
        EXPECT_STREQ(field.NextSibling().FieldName(), "m_Size");
    }
}

TEST_F(ObjectModelTransferTest, CommonNameReadBackCostsNoAllocation)
{
    NamedAsset source(kMemBaseObject, kCreateObjectDefault);
    source.SetName("GameObject");
    const ByteArray bytes =
        WriteWith([&](DirectBinaryWrite& transfer) { static_cast<Object&>(source).Transfer(transfer); });
    NamedAsset read(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer)
                                           { static_cast<Object&>(read).Transfer(transfer); }));
    // Compares addresses, not text: the name must point into the shared table of common strings,
    // which shows that reading it made no copy.
    EXPECT_EQ(read.GetName(), CommonTypeStrings + 172);
}

TEST_F(ObjectModelTransferTest, BehaviourEnabledIsAnAlignedByteThroughEveryBackEnd)
{
    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        SwitchableThing source(kMemBaseObject, kCreateObjectDefault);
        source.SetEnabled(enabled);
        source.m_Speed = 2.5f;
        TypeTree tree;
        ByteArray bytes;
        // The final argument is the one reference RoundTrip must see, the component's
        // m_GameObject.
        RoundTrip(
            source, tree, bytes,
            [&](SwitchableThing& read, const char* backEnd)
            {
                EXPECT_EQ(read.GetEnabled(), enabled) << backEnd;
                EXPECT_EQ(read.m_Speed, 2.5f) << backEnd;
            },
            1);

        // The component's m_GameObject (12 bytes), one byte, three bytes of
        // padding, then the float.
        ASSERT_EQ(bytes.size(), 20u);
        // m_GameObject fills bytes 0 to 11, so the flag is byte 12 and the float starts at 16, for
        // 20 bytes in all.
        EXPECT_EQ(bytes[12], enabled ? 1 : 0);
        EXPECT_EQ(bytes[13] | bytes[14] | bytes[15], 0);

        EXPECT_STREQ(tree.Root().FirstChild().FieldName(), "m_GameObject");
        EXPECT_STREQ(tree.Root().FirstChild().TypeName(), "PPtr<GameObject>");
        EXPECT_EQ(tree.Root().FirstChild().Entry().m_MetaFlag, 0x41u);
        const TypeTreeIterator field = tree.Root().FirstChild().NextSibling();
        EXPECT_STREQ(field.FieldName(), "m_Enabled");
        EXPECT_STREQ(field.TypeName(), "UInt8");
        EXPECT_EQ(field.Entry().m_ByteSize, 1);
        EXPECT_EQ(field.Entry().m_MetaFlag, FieldMetaFlags(257 | kMetaFlagAlignAfter));
        // An aligned field also marks its ancestors, so a look at the root tells that something
        // below it is padded.
        EXPECT_NE(tree.Root().Entry().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);
    }
}

// The tolerant reader matches stored fields by name. A field the data lacks keeps the value the
// object had before the read.
TEST_F(ObjectModelTransferTest, StoredDataWithoutEnabledOrNameKeepsTheValues)
{
    // Stored: only m_Speed.
    TypeTree stored;
    // The tree is built by hand to describe an object that was stored with a single float.
    stored.SetFieldName(stored.Root(), "Base");
    stored.SetTypeName(stored.Root(), "SwitchableThing");
    const TypeTreeIterator speed = stored.AddChild(stored.Root());
    stored.SetFieldName(speed, "m_Speed");
    stored.SetTypeName(speed, "float");
    stored.GetEntry(speed).m_ByteSize = 4;
    const float value = 4.0f;
    ByteArray bytes;
    for (size_t i = 0; i < 4; ++i)
        bytes.PushBack(reinterpret_cast<const uint8_t*>(&value)[i]);

    SwitchableThing read(kMemBaseObject, kCreateObjectDefault);
    // Set before the read, so a reader that wrote some value of its own for the missing m_Enabled
    // could show up.
    read.SetEnabled(false);
    EXPECT_TRUE(ReadTolerantWith(stored.Root(), bytes,
                                 [&](TolerantBinaryRead& transfer) { static_cast<Object&>(read).Transfer(transfer); }));
    EXPECT_FALSE(read.GetEnabled());
    EXPECT_EQ(read.m_Speed, 4.0f);

    // The same four bytes are now described as an int m_Size, which spares a second tree. Only the
    // name is checked, so the odd integer they yield does not matter.
    stored.SetTypeName(stored.Root(), "NamedAsset");
    stored.SetFieldName(speed, "m_Size");
    stored.SetTypeName(speed, "int");
    NamedAsset named(kMemBaseObject, kCreateObjectDefault);
    named.SetName("kept");
    EXPECT_TRUE(ReadTolerantWith(
        stored.Root(), bytes, [&](TolerantBinaryRead& transfer) { static_cast<Object&>(named).Transfer(transfer); }));
    EXPECT_STREQ(named.GetName(), "kept");
}
