// The reference remap kind: only references reach the functor, write-back
// replaces them, and the callbacks follow the transfer's switches.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Notes each ID it is asked about and exchanges just one of them. While from and to are both 0,
// every ID comes back unchanged, since 0 maps to 0.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        // Noted before the exchange, so seen lists the IDs the object held, not their
        // replacements.
        seen.push_back(instanceID);
        return instanceID == from ? to : instanceID;
    }
    std::vector<InstanceID> seen;
    InstanceID from = 0;
    InstanceID to = 0;
};

class ManagedRemapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
        FillManagedTransferTable<IDRemapTransfer>(m_Table);
    }

    // Builds the list anew for the object's class and runs it once. writeBack goes to the
    // transfer, not to the commands, so the same list serves both modes.
    void Remap(ScriptingObjectPtr object, TransferOptions options, bool writeBack)
    {
        IDRemapTransfer transfer(options, writeBack);
        // The functor belongs to the fixture, so what it noted is still there after the transfer
        // is gone.
        transfer.SetGenerateIDFunctor(&m_Functor);
        ManagedCommandList list;
        ManagedWalkState walk;
        walk.klass = scripting::ClassOf(object);
        walk.key = kManagedKeyRemap;
        walk.table = &m_Table;
        BuildManagedCommandList(walk, list, nullptr);
        ManagedFieldContext context;
        context.base = object;
        context.klass = walk.klass;
        context.transfer = &transfer;
        RunManagedCommands(list, context);
    }

    ManagedTransferTable m_Table;
    RecordingIDFunctor m_Functor;
};

TEST_F(ManagedRemapTest, OnlyReferencesReachTheFunctorAndWriteBackReplacesThem)
{
    GameObject* first = NewTransformObject("first");
    GameObject* second = NewTransformObject("second");
    auto object =
        Ref<FieldScripts::References>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::References>()));
    object->number = 77;
    object->target = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(first));
    ASSERT_NE(object->target.Get(), nullptr);

    // Without write-back: the number never reaches the functor; the null
    // reference array stays null.
    Remap(object.Get(), kTransferNoOptions, false);
    // Exactly one entry: had the number taken part, 77 would be in the list as well.
    EXPECT_EQ(m_Functor.seen, (std::vector<InstanceID>{first->GetInstanceID()}));
    EXPECT_EQ(object->targets.Get(), nullptr);
    EXPECT_EQ(object->numbers.Get(), nullptr);

    // With write-back the reference is replaced and the array made empty.
    m_Functor.seen.clear();
    // From here on the first object's ID is exchanged for the second's, and other IDs still pass
    // through unchanged.
    m_Functor.from = first->GetInstanceID();
    m_Functor.to = second->GetInstanceID();
    Remap(object.Get(), kTransferNoOptions, true);
    EXPECT_EQ(InstanceIDOfScriptObject(object->target.Get()), second->GetInstanceID());
    ASSERT_NE(object->targets.Get(), nullptr);
    EXPECT_EQ(object->targets->Count(), 0);
    EXPECT_EQ(object->number, 77);
}

TEST_F(ManagedRemapTest, CallbacksFollowWriteBackAndTheNoCallbackOption)
{
    auto object =
        Ref<FieldScripts::References>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::References>()));
    Remap(object.Get(), kTransferNoOptions, false);
    // Without write-back the object counts as a source: the callbacks are those before writing,
    // the owner first and its nested object after it.
    EXPECT_EQ(FieldScripts::FieldLog(),
              (std::vector<std::string>{"References.OnBeforeSerialize", "ReceiverNested.OnBeforeSerialize"}));
    // The log only grows, so it is emptied to keep the first pass out of the next comparison.
    FieldScripts::FieldLog().clear();
    Remap(object.Get(), kTransferNoSerializationCallbacks, true);
    // With write-back the callbacks are those after reading, in the reverse order, nested first.
    // They are expected although the option is set; the ones before writing are absent.
    EXPECT_EQ(FieldScripts::FieldLog(),
              (std::vector<std::string>{"ReceiverNested.OnAfterDeserialize", "References.OnAfterDeserialize"}));
}
} // namespace
