// Script components through their own transfers: the behaviour's fields, then
// the script instance's, with the tables the script manager registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
::MonoBehaviour* AddFieldsScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    // Callers use GetInstance() right after this returns, so they rely on SetScriptClass having
    // given the behaviour its script object. The behaviour is already attached to the game object
    // by then.
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    gameObject.AttachComponentNoNotify(behaviour);
    behaviour->SetScriptClass(klass);
    return behaviour;
}

// Writes one component to memory and reads the bytes into a second one of the same class, so the
// values found there come from the stream. The type tree is then built through the same Transfer
// call.
TEST(ManagedComponentTest, ScriptComponentWritesAndReadsItsScriptsFields)
{
    EnsureManagedTestWorld();
    GameObject* host = NewTransformObject("host");
    ::MonoBehaviour* source = AddFieldsScript(*host, ambrel::ClassOf<FieldScripts::BoolInt>());
    ::MonoBehaviour* target = AddFieldsScript(*host, ambrel::ClassOf<FieldScripts::BoolInt>());
    ASSERT_NE(source->GetInstance(), nullptr);
    // The cast is unchecked: the C++ type must be the class that was passed to AddFieldsScript.
    auto* fields = reinterpret_cast<FieldScripts::BoolInt*>(source->GetInstance());
    fields->flag = true;
    fields->number = 42;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        source->Transfer(write);
        // Finish comes before the writer leaves scope and before bytes is examined.
        write.GetCursor().Finish();
    }
    // The behaviour's own fields, then flag (padded) and number.
    ASSERT_GE(bytes.size(), 8u);
    // Compared from the end, so the test does not depend on how much the behaviour's own fields
    // take. The bool is one byte padded to four, then 42 follows as a little-endian 32-bit
    // integer. The size check above keeps end() - 8 inside the array.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), (std::vector<uint8_t>{1, 0, 0, 0, 42, 0, 0, 0}));

    MemoryCacheReader reader(bytes);
    DirectBinaryRead read(kTransferNoOptions, kMemDefault);
    read.GetCursor().Init(reader, 0, bytes.size());
    target->Transfer(read);
    // Checked apart from the values, so a failed read shows up as such and not just as wrong
    // fields.
    EXPECT_FALSE(read.HasFailed());
    auto* readFields = reinterpret_cast<FieldScripts::BoolInt*>(target->GetInstance());
    EXPECT_TRUE(readFields->flag);
    EXPECT_EQ(readFields->number, 42);

    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        source->Transfer(builder);
    }
    // The root carries the name of the script class, not that of the native component.
    EXPECT_STREQ(tree.Root().TypeName(), "BoolInt");
    // Script fields follow the behaviour's own, so the last field of BoolInt is also the last
    // child of the root.
    EXPECT_STREQ(tree.Root().FirstChild().LastSibling().FieldName(), "number");
}
} // namespace

namespace
{
// Gives each test a fresh host with a Transform and an empty callback log. The log is shared
// between tests, so entries left by an earlier one could otherwise satisfy or break a check.
class ManagedComponentOperationsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
        m_Host = NewTransformObject("host");
    }

    GameObject* m_Host = nullptr;
};

// Tries a copy between different script classes first, which must be refused, then one between two
// components of the same class.
TEST_F(ManagedComponentOperationsTest, CopyingFieldsNeedsTheSameScriptFieldsAndRunsBothCallbacks)
{
    ::MonoBehaviour* source = AddFieldsScript(*m_Host, ambrel::ClassOf<FieldScripts::References>());
    ::MonoBehaviour* other = AddFieldsScript(*m_Host, ambrel::ClassOf<FieldScripts::BoolInt>());
    auto* sourceFields = reinterpret_cast<FieldScripts::References*>(source->GetInstance());
    sourceFields->number = 31;
    {
        ScopedLogCapture capture;
        EXPECT_FALSE(CopyObjectFields(*source, *other));
        EXPECT_TRUE(capture.Contains("Source and Destination Types do not match"));
        // Both classes have a field called number, so 0 here, not 31, shows that the refused copy
        // wrote nothing, not even a field matching by name.
        EXPECT_EQ(reinterpret_cast<FieldScripts::BoolInt*>(other->GetInstance())->number, 0);
    }

    ::MonoBehaviour* destination = AddFieldsScript(*m_Host, ambrel::ClassOf<FieldScripts::References>());
    // Cleared once the destination exists, so the callbacks found below come from the copy and not
    // from setting up the components.
    FieldScripts::FieldLog().clear();
    ASSERT_TRUE(CopyObjectFields(*source, *destination));
    EXPECT_EQ(reinterpret_cast<FieldScripts::References*>(destination->GetInstance())->number, 31);
    const std::vector<std::string>& log = FieldScripts::FieldLog();
    // These searches prove only that each callback ran, not how often or in which order.
    EXPECT_NE(std::find(log.begin(), log.end(), "References.OnBeforeSerialize"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "References.OnAfterDeserialize"), log.end());
}

// The script refers to the Transform of its own game object. After cloning, that reference must
// lead to the clone's Transform and not back to the one on m_Host.
TEST_F(ManagedComponentOperationsTest, ACloneKeepsTheScriptAndReferencesItsOwnSibling)
{
    ::MonoBehaviour* behaviour = AddFieldsScript(*m_Host, ambrel::ClassOf<FieldScripts::SiblingRef>());
    auto* fields = reinterpret_cast<FieldScripts::SiblingRef*>(behaviour->GetInstance());
    fields->value = 5;
    Transform* transform = static_cast<Transform*>(m_Host->FindComponentOfType(Transform::GetClassInfoStatic()));
    ASSERT_NE(transform, nullptr);
    // The field holds a script-side reference, so the native Transform has to be stored through
    // its wrapper.
    fields->sibling = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(transform));

    auto* clone = static_cast<GameObject*>(CloneObject(*m_Host));
    ASSERT_NE(clone, nullptr);
    ::MonoBehaviour* cloned =
        static_cast<::MonoBehaviour*>(clone->FindComponentOfType(::MonoBehaviour::GetClassInfoStatic()));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetScriptClass(), ambrel::ClassOf<FieldScripts::SiblingRef>());
    auto* clonedFields = reinterpret_cast<FieldScripts::SiblingRef*>(cloned->GetInstance());
    ASSERT_NE(clonedFields, nullptr);
    EXPECT_EQ(clonedFields->value, 5);
    // One side is a script wrapper and the other a native component, so they are compared by
    // instance ID. A reference still pointing at the source's Transform would carry a different ID
    // and fail here.
    EXPECT_EQ(InstanceIDOfScriptObject(clonedFields->sibling.Get()),
              clone->FindComponentOfType(Transform::GetClassInfoStatic())->GetInstanceID());
}

TEST_F(ManagedComponentOperationsTest, ScriptKindIsMinusOneWithoutAScriptCache)
{
    // Made by hand, not through AddFieldsScript, because SetScriptClass must not run for the -1
    // case.
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(GetScriptKind(*behaviour), -1);
    ::MonoBehaviour* scripted = AddFieldsScript(*m_Host, ambrel::ClassOf<FieldScripts::BoolInt>());
    EXPECT_EQ(GetScriptKind(*scripted), kScriptTypeMonoBehaviour);
}

TEST_F(ManagedComponentOperationsTest, RequiredTypesAreTheEngineHelpersAnswerForTheClassesTypeObject)
{
    ScriptingClassPtr klass = ambrel::ClassOf<FieldScripts::RequiresItself>();
    ScriptingArrayPtr types = GetRequiredTypesOfScriptClass(klass);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(ScriptArrayLength(types), 3);
    ScriptingObjectPtr first;
    // Copies the element's bytes out of the array storage; the element size passed is that of one
    // object pointer.
    std::memcpy(&first, ArrayElementAddress(types, 0, sizeof(first)), sizeof(first));
    // The class's own type object comes back as the first element, which ties the answer to the
    // class that was asked about.
    EXPECT_EQ(first, SystemTypeOfClass(klass));
    // A null class answers a null array, not an empty one, so callers have to test for it before
    // taking a length.
    EXPECT_EQ(GetRequiredTypesOfScriptClass(nullptr), nullptr);
}

TEST_F(ManagedComponentOperationsTest, ANewScriptObjectGetsItsLoadedNotificationOnlyWhenAsked)
{
    for (bool sendLoaded : {false, true})
    {
        SCOPED_TRACE(sendLoaded);
        auto* asset = static_cast<::MonoBehaviour*>(
            Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetScriptClass(ambrel::ClassOf<FieldScripts::LoadedAsset>());
        ASSERT_NE(asset->GetInstance(), nullptr);
        // Emptied after SetScriptClass, so whatever creating the instance logs is not counted as a
        // notification.
        FieldScripts::FieldLog().clear();
        InitializeNewScriptObject(*asset, sendLoaded);
        // Loading mode 4 wakes a scriptable object: Awake, then OnEnable.
        const std::vector<std::string> expected =
            sendLoaded ? std::vector<std::string>{"LoadedAsset.Awake", "LoadedAsset.OnEnable"}
                       : std::vector<std::string>{};
        // The whole log is compared, so the pass with false fails on any logged callback, and the
        // pass with true also checks order and number.
        EXPECT_EQ(FieldScripts::FieldLog(), expected);
        // The asset is not attached to m_Host and each pass makes its own, so it is destroyed here
        // before the next one.
        DestroyObject(asset);
    }
}
} // namespace
