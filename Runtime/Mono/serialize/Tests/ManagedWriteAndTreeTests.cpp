// The write and type-tree kinds: the bytes a script object is written as and
// the nodes that describe them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using Nodes = std::vector<std::string>;

class ManagedWriteAndTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
        FillManagedTransferTable<DirectBinaryWrite>(m_Write);
        FillManagedTransferTable<TypeTreeBuilder>(m_Tree);
    }

    static void Run(const ManagedTransferTable& table, uint16_t key, ScriptingObjectPtr object, void* transfer)
    {
        ManagedCommandList list;
        ManagedWalkState walk;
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

    Bytes Write(ScriptingObjectPtr object, TransferOptions options = kTransferNoOptions)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite transfer(options);
        transfer.GetCursor().Init(writer);
        Run(m_Write, kManagedKeyWrite, object, &transfer);
        transfer.GetCursor().Finish();
        return Bytes(bytes.begin(), bytes.end());
    }

    // "level name:type size flags(hex) [vN]" per entry, depth first.
    Nodes Describe(ScriptingObjectPtr object)
    {
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            builder.BeginField("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
            Run(m_Tree, kManagedKeyTypeTree, object, &builder);
            builder.EndField();
        }
        Nodes nodes;
        Flatten(tree.Root(), nodes);
        return nodes;
    }

    static void Flatten(const TypeTreeIterator& node, Nodes& out)
    {
        if (node.IsNull())
            return;
        const TypeTreeEntry& entry = node.Entry();
        char text[256];
        std::snprintf(text, sizeof(text), "%d %s:%s %d %x%s", entry.m_Level, node.FieldName(), node.TypeName(),
                      entry.m_ByteSize, entry.m_MetaFlag,
                      entry.m_Version != 1 ? (" v" + std::to_string(entry.m_Version)).c_str() : "");
        out.push_back(text);
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            Flatten(child, out);
    }

    template <typename T>
    static Ref<T> NewScript()
    {
        return Ref<T>::FromObject(NewScriptObject(ambrel::ClassOf<T>()));
    }

    ManagedTransferTable m_Write;
    ManagedTransferTable m_Tree;
};

TEST_F(ManagedWriteAndTreeTest, BooleanThenIntIsPaddedAndDescribedAsUInt8ThenInt)
{
    Ref<FieldScripts::BoolInt> object = NewScript<FieldScripts::BoolInt>();
    object->flag = true;
    object->number = 0x04030201;
    EXPECT_EQ(Write(object.Get()), (Bytes{1, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Describe(object.Get()),
              (Nodes{"0 Base:MonoBehaviour 5 8000", "1 flag:UInt8 1 4100", "1 number:int 4 0"}));
}

TEST_F(ManagedWriteAndTreeTest, StringsAreLengthBytesAndPaddingAndNullIsEmpty)
{
    Ref<FieldScripts::Texts> object = NewScript<FieldScripts::Texts>();
    object->text = System::String::New("abc");
    EXPECT_EQ(Write(object.Get()), (Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0}));
    EXPECT_EQ(object->none.Get(), nullptr);
}

TEST_F(ManagedWriteAndTreeTest, ArraysWriteCountElementsAndPadOnlyNarrowTypes)
{
    Ref<FieldScripts::Arrays> object = NewScript<FieldScripts::Arrays>();
    object->shorts = Array<int16_t>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        object->shorts->begin()[i] = static_cast<int16_t>(i + 1);
    object->bytes = Array<uint8_t>::New(1);
    object->bytes->begin()[0] = 7;
    // shorts: 3, six bytes, two zero bytes; ints: null gives count 0; bytes:
    // 1, the byte, padding; strings: null gives count 0.
    EXPECT_EQ(Write(object.Get()),
              (Bytes{3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(object->ints.Get(), nullptr);
    EXPECT_EQ(object->strings.Get(), nullptr);

    EXPECT_EQ(Describe(object.Get()),
              (Nodes{"0 Base:MonoBehaviour -1 8000",
                     // Int16[]: only "vector" is padded after.
                     "1 shorts:vector -1 4000", "2 Array:Array -1 0", "3 size:int 4 0", "3 data:SInt16 2 0",
                     "1 ints:vector -1 0", "2 Array:Array -1 0", "3 size:int 4 0", "3 data:int 4 0",
                     // Byte[]: "Array" and "vector" both.
                     "1 bytes:vector -1 c000", "2 Array:Array -1 4000", "3 size:int 4 0", "3 data:UInt8 1 0",
                     // String[]: the element string carries its own padded array.
                     "1 strings:vector -1 8000", "2 Array:Array -1 8000", "3 size:int 4 0", "3 data:string -1 8000",
                     "4 Array:Array -1 4001", "5 size:int 4 1", "5 data:char 1 1"}));
}

TEST_F(ManagedWriteAndTreeTest, EngineValuesListsOfNestedClassesAndReferences)
{
    Ref<FieldScripts::Values> object = NewScript<FieldScripts::Values>();
    Nodes nodes = Describe(object.Get());
    ASSERT_GE(nodes.size(), 25u);
    EXPECT_EQ(nodes[1], "1 mask:BitField 4 0 v2");
    EXPECT_EQ(nodes[2], "2 m_Bits:unsigned int 4 400001");
    EXPECT_EQ(nodes[3], "1 matrix:Matrix4x4f 64 0");
    EXPECT_EQ(nodes[4], "2 e00:float 4 0");
    EXPECT_EQ(nodes[5], "2 e01:float 4 0");
    EXPECT_EQ(nodes[8], "2 e10:float 4 0");
    EXPECT_EQ(nodes[19], "2 e33:float 4 0");
    // A list of a serializable class: a node typed after the class, one
    // element described whatever the length.
    EXPECT_EQ(Nodes(nodes.begin() + 20, nodes.end()),
              (Nodes{"1 plains:PlainNested -1 0", "2 Array:Array -1 0", "3 size:int 4 0", "3 data:PlainNested 4 0",
                     "4 a:int 4 0", "1 plain:PlainNested 4 0", "2 a:int 4 0", "1 target:PPtr<$Object> 12 0",
                     "2 m_FileID:int 4 1", "2 m_PathID:SInt64 8 1"}));
    // Describing gave the null nested field a default instance.
    EXPECT_NE(object->plain.Get(), nullptr);

    // The matrix is written row by row from column-major storage; a null
    // nested object is written as a default instance and kept; a null list
    // writes count 0; a null reference writes 0 and 0.
    object = NewScript<FieldScripts::Values>();
    object->mask.m_Mask = 5;
    object->matrix.m01 = 1.0f; // row 0, column 1: the second float written
    Bytes bytes = Write(object.Get());
    ASSERT_EQ(bytes.size(), 4u + 64u + 4u + 4u + 12u);
    EXPECT_EQ(bytes[0], 5);
    float second;
    std::memcpy(&second, &bytes[8], 4);
    EXPECT_EQ(second, 1.0f);
    EXPECT_NE(object->plain.Get(), nullptr);
    EXPECT_EQ(object->plains.Get(), nullptr);
    EXPECT_EQ(Bytes(bytes.end() - 12, bytes.end()), Bytes(12, 0));
}

TEST_F(ManagedWriteAndTreeTest, SkippingTheTreeOverTheWrittenBytesConsumesExactlyThem)
{
    Ref<FieldScripts::Arrays> arrays = NewScript<FieldScripts::Arrays>();
    arrays->shorts = Array<int16_t>::New(3);
    arrays->bytes = Array<uint8_t>::New(5);
    arrays->strings = Array<System::String>::New(2);
    arrays->strings->begin()[0] = System::String::New("ab");
    Ref<FieldScripts::Values> values = NewScript<FieldScripts::Values>();
    values->plains = New<System::Collections::Generic::List<FieldScripts::PlainNested>>();
    values->plains->Add(New<FieldScripts::PlainNested>());
    values->plains->Add(New<FieldScripts::PlainNested>());
    Ref<FieldScripts::BoolInt> boolInt = NewScript<FieldScripts::BoolInt>();

    for (ScriptingObjectPtr object :
         {static_cast<ScriptingObjectPtr>(arrays.Get()), static_cast<ScriptingObjectPtr>(values.Get()),
          static_cast<ScriptingObjectPtr>(boolInt.Get())})
    {
        SCOPED_TRACE(ClassName(scripting::ClassOf(object)));
        const Bytes bytes = Write(object);
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            builder.BeginField("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
            Run(m_Tree, kManagedKeyTypeTree, object, &builder);
            builder.EndField();
        }
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        for (uint8_t byte : bytes)
            stored.PushBack(byte);
        MemoryCacheReader reader(stored);
        TolerantBinaryRead read;
        read.Init(tree.Root(), 0, static_cast<int64_t>(stored.size()), kTransferNoOptions, kMemDefault)
            .Init(reader, 0, stored.size());
        int64_t position = 0;
        read.SkipStoredEntry(tree.Root(), position);
        EXPECT_FALSE(read.HasFailed());
        EXPECT_EQ(position, static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(ManagedWriteAndTreeTest, BeforeSerializeRunsUnlessCallbacksAreOff)
{
    Ref<FieldScripts::References> object = NewScript<FieldScripts::References>();
    Write(object.Get(), kTransferNoSerializationCallbacks);
    EXPECT_TRUE(FieldScripts::FieldLog().empty());
    Write(object.Get());
    EXPECT_EQ(FieldScripts::FieldLog(),
              (std::vector<std::string>{"References.OnBeforeSerialize", "ReceiverNested.OnBeforeSerialize"}));
}

TEST_F(ManagedWriteAndTreeTest, ReferencesAreTheManagersLocalReferenceUnderOptionBitZero)
{
    ASSERT_FALSE(HasPersistentManager());
    GameObject* gameObject = NewTransformObject("written target");
    static InstanceID s_Target;
    s_Target = gameObject->GetInstanceID();
    PersistentManagerHooks hooks;
    hooks.instanceIDToLocalRef = [](InstanceID instanceID, LocalObjectRef& out)
    {
        out = LocalObjectRef();
        if (instanceID == s_Target)
        {
            out.m_FileID = 2;
            out.m_PathID = 0x1122334455;
        }
    };
    SetPersistentManagerHooks(&hooks);

    Ref<FieldScripts::Refs> object = NewScript<FieldScripts::Refs>();
    object->anything = Ref<VeltoEngine::Object>::FromObject(ScriptObjectForInstanceID(s_Target, false));
    const Bytes local = Write(object.Get(), kTransferLocalReferences);
    const Bytes plain = Write(object.Get());
    SetPersistentManagerHooks(nullptr);

    // The target, then the null Transform.
    EXPECT_EQ(local, (Bytes{2, 0, 0, 0, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, //
                            0, 0, 0, 0, 0,    0,    0,    0,    0,    0, 0, 0}));
    Bytes idThenZeros(24, 0);
    std::memcpy(idThenZeros.data(), &s_Target, 4);
    EXPECT_EQ(plain, idThenZeros);
    DestroyObject(gameObject);
}
} // namespace
