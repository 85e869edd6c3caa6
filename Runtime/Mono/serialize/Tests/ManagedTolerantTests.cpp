// The tolerant read kind: data stored before a script class changed is read
// field by field by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
// Stores a script object as a type tree and as bytes, then reads both back into another object,
// possibly of a different class. SetUp fills one command table per transfer kind, and Run builds
// an object's command list from such a table and carries it out. StoreAndRead chains three of
// these runs: describe, write, tolerant read. The tree and the bytes must come from the same
// stored object, because the reader finds its way through the bytes by the tree.
class ManagedTolerantTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FillManagedTransferTable<DirectBinaryWrite>(m_Write);
        FillManagedTransferTable<TypeTreeBuilder>(m_Tree);
        FillManagedTransferTable<TolerantBinaryRead>(m_Tolerant);
    }

    // The table, the key and the transfer must belong to one kind: the transfer is passed as an
    // untyped pointer, so a mismatch would still compile.
    static void Run(const ManagedTransferTable& table, uint16_t key, ScriptingObjectPtr object, void* transfer)
    {
        ManagedCommandList list;
        ManagedWalkState walk;
        // The class comes from the object itself, so the stored and the target object each get the
        // command list of their own fields.
        walk.klass = scripting::ClassOf(object);
        walk.key = key;
        walk.table = &table;
        BuildManagedCommandList(walk, list, nullptr);
        ManagedFieldContext context;
        context.base = object;
        context.klass = walk.klass;
        context.transfer = transfer;
        RunManagedCommands(list, context);
    }

    // Stores the old object (tree and bytes) and reads it into the new one.
    bool StoreAndRead(ScriptingObjectPtr stored, ScriptingObjectPtr target)
    {
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            // The commands cover only the script's fields, so the enclosing root is opened by
            // hand. Its type name is fixed text, used even when a BoolInt is stored; the read
            // below matches the root by "Base" although it asks for another type name.
            builder.BeginField("Base", "TolerantOld", nullptr, kMetaFlagNone);
            Run(m_Tree, kManagedKeyTypeTree, stored, &builder);
            builder.EndField();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter writer(bytes);
            DirectBinaryWrite write;
            write.GetCursor().Init(writer);
            Run(m_Write, kManagedKeyWrite, stored, &write);
            // The cursor is finished before the size of the bytes is taken for the read.
            write.GetCursor().Finish();
        }
        MemoryCacheReader reader(bytes);
        TolerantBinaryRead read;
        read.Init(tree.Root(), 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        BasicTypeConverter converter = nullptr;
        // A zero answer means the root did not match, so no field was opened and EndField must not
        // be called.
        if (read.BeginField("Base", "TolerantNew", &converter, kTolerantCompoundField) == 0)
            return false;
        Run(m_Tolerant, kManagedKeyTolerantRead, target, &read);
        read.EndField();
        read.GetCursor().Finish();
        return !read.HasFailed();
    }

    ManagedTransferTable m_Write;
    ManagedTransferTable m_Tree;
    ManagedTransferTable m_Tolerant;
};

TEST_F(ManagedTolerantTest, FieldsAreMatchedByNameAndConvertedOrKept)
{
    auto stored =
        Ref<FieldScripts::TolerantOld>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::TolerantOld>()));
    // 200 fits a uint8_t but not an int8_t: a signed conversion would give -56.
    stored->number = 200;
    stored->text = 5;
    stored->single = 123456789;
    stored->values = Array<int32_t>::New(3);
    stored->values->begin()[2] = 9;

    auto target =
        Ref<FieldScripts::TolerantNew>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::TolerantNew>()));
    // The target starts with values that differ from the stored ones, so a kept field can be told
    // from one that was read.
    target->added = 99;
    target->single = 1.5f;
    target->text = System::String::New("before");
    Ref<Array<int32_t>> three = Array<int32_t>::New(3);
    target->values = three;
    ASSERT_TRUE(StoreAndRead(stored.Get(), target.Get()));

    EXPECT_EQ(target->added, 99);                          // not stored: kept
    EXPECT_EQ(target->number, 200);                        // "UInt8" converted
    EXPECT_EQ(Utf8OfScriptString(target->text.Get()), ""); // "int" into a string
    EXPECT_EQ(target->single, 1.5f);                       // "SInt64" has no converter to float
    EXPECT_EQ(target->values.Get(), three.Get());          // three into three: kept
    EXPECT_EQ(three->begin()[2], 9);

    Ref<Array<int32_t>> five = Array<int32_t>::New(5);
    target->values = five;
    ASSERT_TRUE(StoreAndRead(stored.Get(), target.Get()));
    // Five elements cannot hold exactly the three stored, so the read puts a new array in the
    // field.
    ASSERT_NE(target->values.Get(), five.Get());
    EXPECT_EQ(target->values->Count(), 3);
}
// Any stored bool byte other than 0 reads as true (a script bool holds 0 or 1).
TEST_F(ManagedTolerantTest, AStoredBoolByteOtherThanZeroReadsAsTrue)
{
    for (uint8_t storedByte : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(0xff)})
    {
        SCOPED_TRACE(int(storedByte));
        auto stored = Ref<FieldScripts::BoolInt>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::BoolInt>()));
        // Copied as a raw byte, since assigning 2 to a bool would store 1.
        std::memcpy(&stored->flag, &storedByte, 1);
        auto target = Ref<FieldScripts::BoolInt>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::BoolInt>()));
        ASSERT_TRUE(StoreAndRead(stored.Get(), target.Get()));
        uint8_t byte = 0xAA;
        std::memcpy(&byte, &target->flag, 1);
        EXPECT_EQ(byte, storedByte != 0 ? 1 : 0);
    }
}
} // namespace
