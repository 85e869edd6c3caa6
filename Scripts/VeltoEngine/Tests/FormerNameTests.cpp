// Former serialized names: an event field stored by older data, with every
// field under its former name, read back through the tolerant reader into
// the current classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using namespace ApiTestScripts;
using VeltoEngine::Events::StoredListener;
using VeltoEngine::Events::StoredListenerState;
using Calls = std::vector<std::string>;

// Collects the transfer commands for the object's class, then runs them on the object. One
// function serves type tree, write and tolerant read: the key selects the kind of walk. Because
// transfer is an untyped pointer, the compiler cannot check that table, key and transfer belong
// together; the caller must match them.
void RunCommands(const ManagedTransferTable& table, uint16_t key, ScriptingObjectPtr object, void* transfer)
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

// Takes objects of the old classes through a full store and load. The three tables hold the
// commands for the steps of StoreAndRead: writing the data, describing it in a type tree, and
// reading it back.
class FormerNameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApiTestWorld();
        ReceiverCalls().clear();
        // Each table must be filled for the same transfer type that StoreAndRead later passes
        // along with it.
        FillManagedTransferTable<DirectBinaryWrite>(m_Write);
        FillManagedTransferTable<TypeTreeBuilder>(m_Tree);
        FillManagedTransferTable<TolerantBinaryRead>(m_Tolerant);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
    }

    Ref<EventReceiver> Receiver(int32_t label)
    {
        GameObject* gameObject = NewScriptTestObject("receiver");
        m_Objects.push_back(gameObject);
        Ref<EventReceiver> receiver =
            Ref<EventReceiver>::FromObject(ScriptWrapperOf(AddScript<EventReceiver>(*gameObject)));
        receiver->m_Label = label;
        return receiver;
    }

    // Builds a listener in the old layout, where mode and state are plain integers. The tests use
    // mode 0 for the event's own arguments, 1 for none, 3 for the stored int and 5 for the stored
    // string; state 0 is disabled and 2 is PlayerOnly.
    Ref<FormerListener> Listener(int32_t label, const char* method, int32_t mode, int32_t state)
    {
        Ref<FormerListener> listener = New<FormerListener>();
        listener->instance = Ref<VeltoEngine::Object>(Receiver(label));
        listener->methodName = System::String::New(method);
        listener->mode = mode;
        // Made for every listener, even one that passes no stored argument, so callers can set a
        // value without creating the record first.
        listener->arguments = New<FormerArguments>();
        listener->m_Enabled = state;
        return listener;
    }

    // Stores the old object with its type tree and reads it into the new one,
    // whose class name the reader is given, as a script component's reader is.
    bool StoreAndRead(ScriptingObjectPtr stored, ScriptingObjectPtr target, const char* targetClassName)
    {
        // Three steps follow: describe the stored object in a type tree, write its bytes, then
        // read those bytes with the tree as the guide to their layout. The tree carries the former
        // field names, which is what the reader has to match.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            // The root field is called "Base" here and in the read below, and the two must agree.
            // The type names may differ: this one stays the same even when a counter is stored.
            builder.BeginField("Base", "FormerTapHolder", nullptr, kMetaFlagNone);
            RunCommands(m_Tree, kManagedKeyTypeTree, stored, &builder);
            builder.EndField();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter writer(bytes);
            DirectBinaryWrite write;
            write.GetCursor().Init(writer);
            RunCommands(m_Write, kManagedKeyWrite, stored, &write);
            // The cursor is finished before the reader is created, since the reader and its range
            // are set up from the final size of the bytes.
            write.GetCursor().Finish();
        }
        MemoryCacheReader reader(bytes);
        TolerantBinaryRead read;
        read.Init(tree.Root(), 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        BasicTypeConverter converter = nullptr;
        // Zero means that the root could not be matched, so nothing is read into the target and
        // the caller gets false.
        if (read.BeginField("Base", targetClassName, &converter, kTolerantCompoundField) == 0)
            return false;
        RunCommands(m_Tolerant, kManagedKeyTolerantRead, target, &read);
        read.EndField();
        read.GetCursor().Finish();
        // A failure inside a nested field does not stop the commands, so it is asked for once at
        // the end.
        return !read.HasFailed();
    }

    ManagedTransferTable m_Write;
    ManagedTransferTable m_Tree;
    ManagedTransferTable m_Tolerant;
    std::vector<GameObject*> m_Objects;
};

TEST_F(FormerNameTest, AnEventStoredUnderFormerNamesLoadsIntoTheScriptsOwnEventTypeAndFires)
{
    Ref<FormerTapHolder> stored = New<FormerTapHolder>();
    stored->m_Tapped = New<FormerEvent>();
    stored->m_Tapped->m_PersistentListeners = New<FormerListenerGroup>();
    auto& listeners = stored->m_Tapped->m_PersistentListeners->m_Listeners;
    listeners = New<System::Collections::Generic::List<FormerListener>>();
    // Mode 3 selects the stored int, so this listener must log 7 whatever value the event is
    // raised with.
    Ref<FormerListener> seven = Listener(1, "OnInt", 3, 2);
    seven->arguments->intArgument = 7;
    listeners->Add(seven);
    Ref<FormerListener> text = Listener(2, "OnString", 5, 1);
    text->arguments->stringArgument = System::String::New("old");
    listeners->Add(text);
    listeners->Add(Listener(3, "OnNothing", 1, 0)); // disabled: its state must be read too
    listeners->Add(Listener(4, "OnInt", 0, 2));

    auto target = Ref<TapHolder>::FromObject(NewScriptObject(ambrel::ClassOf<TapHolder>()));
    ASSERT_TRUE(StoreAndRead(stored.GetObject(), target.GetObject(), "TapHolder"));
    ASSERT_NE(target->m_Tapped.Get(), nullptr);
    ASSERT_EQ(target->m_Tapped->m_StoredListeners->m_Entries->Count(), 4);
    Ref<StoredListener> last = (*target->m_Tapped->m_StoredListeners->m_Entries)[3];
    // The state of the fourth entry is right only if the three before it were read in full. State
    // 2 in the old data arrives as PlayerOnly.
    EXPECT_EQ(last->m_State, StoredListenerState::PlayerOnly);

    target->m_Tapped->Raise(5);
    // Listener 3 is missing because its state was 0. Listener 4 uses mode 0 and so gets the 5 from
    // the raise, while 1 and 2 get their stored values.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 7", "2:string old", "4:int 5"}));
}

// Every (class, field, former name) entry of the engine's table.
std::vector<std::string> RenameEntries()
{
    // Entries are copied into strings of the form
    // "TapEvent.m_StoredListeners<m_PersistentListeners", so a list taken earlier does not change
    // with the table. Without a table the list is empty.
    std::vector<std::string> entries;
    if (const FieldRenameTable* table = GetFieldRenameTable())
        for (const auto& [key, names] : *table)
            for (const char* name : names)
                entries.push_back(std::string(key.first) + "." + key.second + "<" + name);
    return entries;
}

// A script's own event type first made and loaded on a loading thread finds
// its inherited former names already in the table, which that thread never
// writes: the image registered them on the main thread when it loaded.
TEST_F(FormerNameTest, AnEventSubclassLoadedOnALoadingThreadLeavesTheTableAlone)
{
    // The lookup uses the name of the script's own event class, although the field is inherited:
    // the table is keyed by class name and field name, so the derived class needs an entry of its
    // own.
    const FieldRenameSet* inherited = FindFieldRenames(GetFieldRenameTable(), "TapEvent", "m_StoredListeners");
    ASSERT_NE(inherited, nullptr) << "registered when the image loaded";
    EXPECT_EQ(inherited->count("m_PersistentListeners"), 1u);

    Ref<FormerTapHolder> stored = New<FormerTapHolder>();
    stored->m_Tapped = New<FormerEvent>();
    stored->m_Tapped->m_PersistentListeners = New<FormerListenerGroup>();
    stored->m_Tapped->m_PersistentListeners->m_Listeners = New<System::Collections::Generic::List<FormerListener>>();
    Ref<FormerListener> seven = Listener(1, "OnInt", 3, 2);
    seven->arguments->intArgument = 7;
    stored->m_Tapped->m_PersistentListeners->m_Listeners->Add(seven);

    // Taken before the load, so that any entry added by the loading thread would show as a
    // difference.
    const std::vector<std::string> before = RenameEntries();
    ScopedLogCapture log;
    // The holder comes from the main thread; the reader makes its event (the
    // type's first instance when this case runs alone) on the loading thread.
    auto target = Ref<TapHolder>::FromObject(NewScriptObject(ambrel::ClassOf<TapHolder>()));
    ScriptingObjectPtr storedObject = stored.GetObject();
    ScriptingObjectPtr targetObject = target.GetObject();
    bool read = false;
    std::thread loader(
        [&]
        {
            // The thread has to be attached to the runtime before it makes managed objects, which
            // the load does, and it is detached again before it ends.
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            read = StoreAndRead(storedObject, targetObject, "TapHolder");
            RuntimeApiThreadDetach(attached);
        });
    // The join makes the thread's write to read visible here and guarantees that the load is over
    // before the target is looked at.
    loader.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(RenameEntries(), before);
    // An attempt to register a name from the loading thread would be refused with an error, as the
    // next test shows. The unchanged table alone would not reveal such an attempt.
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_NE(target->m_Tapped.Get(), nullptr);
    ASSERT_EQ(target->m_Tapped->m_StoredListeners->m_Entries->Count(), 1);
    target->m_Tapped->Raise(5);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 7"}));
}

// The guard behind it: a rename offered from another thread is refused and
// logged, the table unchanged.
TEST_F(FormerNameTest, RenamesFromAnotherThreadAreRefused)
{
    const std::vector<std::string> before = RenameEntries();
    ScopedLogCapture log;
    std::thread worker([] { RegisterFieldRename("TapHolder", "m_Taps", "m_Tapped"); });
    worker.join();
    EXPECT_EQ(RenameEntries(), before);
    // One offer gives exactly one error, so the refusal is reported and not repeated.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("main thread only"), std::string::npos);
}

// A class that is no event inherits a renamed field without registering it:
// its data stored under the former name load.
TEST_F(FormerNameTest, ADerivedClassReadsItsInheritedFieldUnderTheFormerName)
{
    // The old class calls the field count and the new base class calls it m_Count. The reader is
    // given only the name DerivedCounter, so it has to find the rename through the inherited field
    // for 41 to arrive.
    Ref<FormerCounter> stored = New<FormerCounter>();
    stored->count = 41;
    auto target = Ref<DerivedCounter>::FromObject(NewScriptObject(ambrel::ClassOf<DerivedCounter>()));
    ASSERT_TRUE(StoreAndRead(stored.GetObject(), target.GetObject(), "DerivedCounter"));
    EXPECT_EQ(target->m_Count, 41);
}

TEST_F(FormerNameTest, TheAttributeCarriesTheFormerNameAndTheFieldListsIt)
{
    using VeltoEngine::Serialization::FormerlySerializedAsAttribute;
    // The engine's core cache finds the attribute class.
    RunScriptClassCacheClearers();
    // The clearers have just run, so this checks that the cache can be had again afterwards, with
    // the attribute class in it.
    ASSERT_NE(ScriptingClassCacheInstance(), nullptr);
    EXPECT_EQ(ScriptingClassCacheInstance()->formerlySerializedAsAttribute,
              ambrel::ClassOf<FormerlySerializedAsAttribute>());
    ambrel::Class* group = ambrel::ClassOf<VeltoEngine::Events::StoredListenerGroup>();
    ASSERT_NE(group, nullptr);
    // The field is taken by position, not by name, so this relies on the renamed list being the
    // first field of the class.
    const ambrel::Field* entries = group->m_Fields.front();
    const std::vector<const char*> names = VeltoEngine::Serialization::FormerFieldNames(entries);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0], "m_Listeners");
    // The attribute is recorded in two ways: its name is found through FormerFieldNames, and its
    // class is listed among the field's attributes. Both are checked, since one could be present
    // without the other.
    EXPECT_NE(std::find(entries->m_Attributes.begin(), entries->m_Attributes.end(),
                        ambrel::ClassOf<FormerlySerializedAsAttribute>()),
              entries->m_Attributes.end());
}
} // namespace
