/*
 * Checks that BuildObjectTypeTree records the fields an object transfers, with their byte offsets.
 * TreeProbe transfers two fields of its own and, while s_Instance is set, a third that lives
 * outside the object. Whether that third field gets an offset depends on the class ID, the script
 * wrapper handle and the registered instance size function. These are partly global state, so the
 * fixture sets the class info before a test and clears the rest afterwards.
 */
#include "Runtime/serialize/TypeTree.h"

#include <gtest/gtest.h>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"

namespace
{
// A native object with two fields, and a script instance stand-in with one.
struct ScriptFields
{
    // Moves m_Speed to offset 4, so that a correct offset differs from zero.
    int32_t m_Padding = 0;
    float m_Speed = 0;
};
ScriptFields* s_Instance = nullptr;
} // namespace

class TreeProbe : public Object
{
    VELTO_DECLARE_OBJECT_CLASS(TreeProbe, Object)
    VELTO_DECLARE_TRANSFERS()

    explicit TreeProbe(MemoryLabel label)
        : Object(label)
    {
    }

    int32_t m_Count = 0;
    uint8_t m_Flag = 0;
};

RuntimeClassInfo TreeProbe::s_ClassInfo;

template <typename TransferFunction>
void TreeProbe::TransferFields(TransferFunction& transfer)
{
    TransferField(transfer, "m_Count", m_Count);
    TransferField(transfer, "m_Flag", m_Flag);
    TransferAlign(transfer);
    // This address is outside the probe, so an offset from the object's start would be
    // meaningless.
    if (s_Instance != nullptr)
        TransferField(transfer, "m_Speed", s_Instance->m_Speed);
}
VELTO_IMPLEMENT_TRANSFERS(TreeProbe)

namespace
{
int32_t ScriptFieldsSize(const void*)
{
    return sizeof(ScriptFields);
}

class BuildObjectTypeTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        // The class info is static and one test changes the ID, so it is filled in again before
        // each test.
        TreeProbe::s_ClassInfo.m_ClassName = "TreeProbe";
        TreeProbe::s_ClassInfo.m_ClassID = 9100;
        TreeProbe::s_ClassInfo.m_Size = sizeof(TreeProbe);
    }
    void TearDown() override
    {
        // The pointer refers to a local of the finished test and would dangle in the next one.
        s_Instance = nullptr;
        SetScriptInstanceSizeFunction(nullptr);
    }
};
} // namespace

TEST_F(BuildObjectTypeTreeTest, ResetsTheTreeAndRecordsOffsetsInsideTheObject)
{
    TreeProbe probe(kMemBaseObject);
    TypeTree tree;
    tree.AddChild(tree.Root()); // left over from an earlier use
    tree.SetByteOffset(TypeTreeIterator(&tree, 1), 99);
    BuildObjectTypeTree(probe, tree, kTransferNoOptions);

    // Root, m_Count and m_Flag; a surviving leftover child would make it four.
    ASSERT_EQ(tree.EntryCount(), 3u);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "TreeProbe");
    EXPECT_EQ(root.ByteOffset(), 0);
    const TypeTreeIterator count = root.FirstChild();
    // Offsets count from the Object base, the address the builder is given.
    EXPECT_EQ(count.ByteOffset(), static_cast<int32_t>(reinterpret_cast<char*>(&probe.m_Count) -
                                                       reinterpret_cast<char*>(static_cast<Object*>(&probe))));
    // TransferAlign marks the field transferred just before it, here m_Flag, and the parent notes
    // that a child aligns.
    EXPECT_NE(count.NextSibling().Entry().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
    EXPECT_NE(root.Entry().m_MetaFlag & kTypeTreeAnyChildAlignsFlag, 0u);
}

TEST_F(BuildObjectTypeTreeTest, ScriptComponentFieldsGetOffsetsInTheScriptInstance)
{
    ScriptFields instance;
    s_Instance = &instance;
    TreeProbe probe(kMemBaseObject);
    probe.GetScriptWrapperHandle().m_Mode = kManagedHandleStrongCached;
    probe.GetScriptWrapperHandle().m_Object = &instance;
    TypeTree tree;

    // Any class but the script component: the instance is out of range.
    BuildObjectTypeTree(probe, tree, kTransferNoOptions);
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").ByteOffset(), -1);

    TreeProbe::s_ClassInfo.m_ClassID = 114;
    BuildObjectTypeTree(probe, tree, kTransferNoOptions); // the bridge has not said how large instances are
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").ByteOffset(), -1);

    // The reported size is 8, so m_Speed, at bytes 4 to 7, now lies within the instance.
    SetScriptInstanceSizeFunction(&ScriptFieldsSize);
    BuildObjectTypeTree(probe, tree, kTransferNoOptions);
    // The top bit marks an offset into the script instance and the low bits hold 4. The result is
    // negative, but distinct from the -1 for no offset.
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").ByteOffset(), static_cast<int32_t>(0x80000000u | 4));
    // Empties the handle before the probe is destroyed, as it points at a local variable.
    probe.GetScriptWrapperHandle() = ManagedHandle();
}
