/*
 * Sends one object with a base class and varied fields through every transfer back end and checks
 * that they agree. The fixture fills a source object; the test writes it to bytes, builds its type
 * tree, and reads the bytes back with the direct, swapped and tolerant readers into fresh objects
 * compared with the source. The tree must exist before the last two reads, which depend on it. The
 * ID remap comes last because it changes the source itself.
 */
#include "Runtime/objects/serialize/ObjectTransfer.h"

#include <gtest/gtest.h>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// A base class with one field and a subclass with more, so that the slots show
// the base's fields first under one "Base" root.
class SerializedBase : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedBase, EditorExtension)
    VELTO_DECLARE_TRANSFERS()

    SerializedBase(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }

    int32_t m_Version = 0;
};

// Mixes a string, a bool, an object reference, an array and a nested structure, so that different
// kinds of field follow one another in one stream.
class SerializedThing : public SerializedBase
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedThing, SerializedBase)
    VELTO_DECLARE_TRANSFERS()

    SerializedThing(MemoryLabel label, ObjectCreationMode mode)
        : SerializedBase(label, mode)
    {
    }

    core::string m_Label;
    bool m_Enabled = false;
    PPtr<Object> m_Target;
    dynamic_array<Vector3f> m_Points;
    Gradient m_Colors;
};

template <typename TransferFunction>
void SerializedBase::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Version", m_Version);
}

template <typename TransferFunction>
void SerializedThing::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // This is the version of the class layout, recorded on the tree's root. It is separate from
    // the m_Version field, which is ordinary data of the base class and holds 4 in the test.
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_Label", m_Label);
    TransferField(transfer, "m_Enabled", m_Enabled);
    // Pads after the bool so that the reference starts aligned. As part of the stored layout it
    // must stay at this point for writing and reading alike.
    TransferAlign(transfer);
    // The flag travels with the field and is handed to the ID functor during a remap, where the
    // test checks it.
    TransferField(transfer, "m_Target", m_Target, kMetaFlagStrongReference);
    TransferField(transfer, "m_Points", m_Points);
    TransferField(transfer, "m_Colors", m_Colors);
}

VELTO_IMPLEMENT_TRANSFERS(SerializedBase)
VELTO_IMPLEMENT_TRANSFERS(SerializedThing)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(SerializedBase, "SerializedBase", "", 9301, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(SerializedThing, "SerializedThing", "", 9302, kClassFlagsNone)

namespace
{
class ObjectTransferTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        InitializeObjectModel(nullptr);
        static bool s_Registered = false;
        // Registration must happen once per process, even if the suite is set up again.
        if (!s_Registered)
        {
            EditorExtension::RegisterClass();
            SerializedBase::RegisterClass();
            SerializedThing::RegisterClass();
            s_Registered = true;
        }
    }

    void SetUp() override
    {
        // The values differ from the members' initial ones where those are shown, so a field that
        // is not read back is noticed.
        m_Source.m_Version = 4;
        m_Source.m_Label = "thing";
        m_Source.m_Enabled = true;
        m_Source.m_Target.SetInstanceID(-20);
        m_Source.m_Points.PushBack(Vector3f(1, 2, 3));
        m_Source.m_Colors.m_Mode = Gradient::kModeFixed;
    }

    static void ExpectSame(const SerializedThing& a, const SerializedThing& b)
    {
        EXPECT_EQ(a.m_Version, b.m_Version);
        EXPECT_STREQ(a.m_Label.c_str(), b.m_Label.c_str());
        EXPECT_EQ(a.m_Enabled, b.m_Enabled);
        EXPECT_EQ(a.m_Target, b.m_Target);
        // Stops this comparison on a size mismatch, since indexing an empty array below would be
        // out of bounds. The source always has one point.
        ASSERT_EQ(a.m_Points.size(), b.m_Points.size());
        EXPECT_EQ(a.m_Points[0], b.m_Points[0]);
        EXPECT_EQ(a.m_Colors.m_Mode, b.m_Colors.m_Mode);
    }

    SerializedThing m_Source{kMemBaseObject, kCreateObjectDefault};
};
} // namespace

TEST_F(ObjectTransferTest, RoundTripThroughEveryBackEnd)
{
    Object& source = m_Source;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source.Transfer(transfer); });

    TypeTree tree;
    // The object's address and size let the builder turn each field's address into an offset
    // within the object.
    TypeTreeBuilder builder(tree, kTransferNoOptions, &m_Source, sizeof(SerializedThing));
    source.Transfer(builder);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "SerializedThing");
    EXPECT_EQ(root.Entry().m_Version, 3);
    EXPECT_STREQ(root.FirstChild().FieldName(), "m_Version"); // the base class's field first
    // The offset is the member's place in memory, measured from the start of the object, not its
    // position in the written bytes.
    EXPECT_EQ(root.FindByPath("m_Label").ByteOffset(), int32_t(reinterpret_cast<const uint8_t*>(&m_Source.m_Label) -
                                                               reinterpret_cast<const uint8_t*>(&m_Source)));

    SerializedThing direct(kMemBaseObject, kCreateObjectDefault);
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer)
                                           { static_cast<Object&>(direct).Transfer(transfer); }));
    ExpectSame(direct, m_Source);

    SerializedThing swapped(kMemBaseObject, kCreateObjectDefault);
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& transfer) { static_cast<Object&>(swapped).Transfer(transfer); },
        kTransferSwapEndianess));
    ExpectSame(swapped, m_Source);

    SerializedThing tolerant(kMemBaseObject, kCreateObjectDefault);
    EXPECT_TRUE(ReadTolerantWith(
        root, bytes, [&](TolerantBinaryRead& transfer) { static_cast<Object&>(tolerant).Transfer(transfer); }));
    ExpectSame(tolerant, m_Source);

    struct Offset : GenerateIDFunctor
    {
        // Keeps the flags of the latest call, which the check below takes as those of m_Target.
        FieldMetaFlags flags = 0;
        InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override
        {
            flags = metaFlags;
            return instanceID - 2;
        }
    } offset;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&offset);
    // Remapping writes the new ID back into m_Source: -20 - 2 = -22. Run any earlier, it would
    // break the comparisons with the objects read from the bytes.
    source.Transfer(remap);
    EXPECT_EQ(m_Source.m_Target.GetInstanceID(), -22);
    EXPECT_EQ(offset.flags, FieldMetaFlags(kMetaFlagStrongReference));
}
