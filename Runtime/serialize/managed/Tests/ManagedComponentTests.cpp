// Script components through their own transfers: the behaviour's fields, then
// the script instance's, with the tables the script manager registered.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/serialize/managed/Tests/ManagedTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
::MonoBehaviour* AddFieldsScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    // The component is attached to its game object before the script class is set, so the
    // behaviour already has its host when SetScriptClass runs.
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    gameObject.AttachComponentNoNotify(behaviour);
    behaviour->SetScriptClass(klass);
    return behaviour;
}

// Two components of one script class share a host. Only the source gets values by hand, so 42 can
// reach the target's script instance only through the written bytes.
TEST(ManagedComponentTest, ScriptComponentWritesAndReadsItsScriptsFields)
{
    EnsureManagedTestWorld();
    GameObject* host = NewTransformObject("host");
    ::MonoBehaviour* source = AddFieldsScript(*host, ambrel::ClassOf<FieldScripts::BoolInt>());
    ::MonoBehaviour* target = AddFieldsScript(*host, ambrel::ClassOf<FieldScripts::BoolInt>());
    ASSERT_NE(source->GetInstance(), nullptr);
    auto* fields = reinterpret_cast<FieldScripts::BoolInt*>(source->GetInstance());
    fields->flag = true;
    fields->number = 42;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        source->Transfer(write);
        // The cursor is finished before the bytes are measured, compared or read back.
        write.GetCursor().Finish();
    }
    // The behaviour's own fields, then flag (padded) and number.
    ASSERT_GE(bytes.size(), 8u);
    // Only the last eight bytes are compared, so the size of the behaviour's own fields doesn't
    // matter. The bool takes one byte and three of padding, then 42 follows as a little-endian
    // int32.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), (std::vector<uint8_t>{1, 0, 0, 0, 42, 0, 0, 0}));

    MemoryCacheReader reader(bytes);
    DirectBinaryRead read(kTransferNoOptions, kMemDefault);
    read.GetCursor().Init(reader, 0, bytes.size());
    target->Transfer(read);
    EXPECT_FALSE(read.HasFailed());
    auto* readFields = reinterpret_cast<FieldScripts::BoolInt*>(target->GetInstance());
    EXPECT_TRUE(readFields->flag);
    EXPECT_EQ(readFields->number, 42);

    // The same Transfer also describes the layout. The root must carry the script class's name,
    // not the behaviour's, and the script's last field must close the list of its children.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        source->Transfer(builder);
    }
    EXPECT_STREQ(tree.Root().TypeName(), "BoolInt");
    EXPECT_STREQ(tree.Root().FirstChild().LastSibling().FieldName(), "number");
}
} // namespace
