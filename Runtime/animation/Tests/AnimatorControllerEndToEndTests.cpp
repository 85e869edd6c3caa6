// The animator controller end to end, headless: a controller and the clip it
// plays written by the serialized-file writer, loaded through the persistent
// manager with the real reader; the controller re-registers with its clip and
// builds its animation set once, in its own arena.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationSetBindings.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// A namespace-scope constant is constructed during static initialisation, so
// RegisterAnimationClasses is handed over before a test body starts to look up animation classes.
const TestClassRegistration s_RegisterEndToEndAnimationClasses(&RegisterAnimationClasses);

// Placement new builds the record in memory that belongs to the arena. Nothing here runs a
// destructor or frees it, so a record lives exactly as long as its arena and must not be used
// after that.
template <typename T>
T* NewEndToEndRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

class AnimatorControllerEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateFileSystemRoot();
        EnsureTransformTestEnvironment();
        m_Manager = CreatePersistentManager();
        AsyncReadManager::Initialize();
        // The opener is installed on the manager that was just created. It is needed before the
        // first load, which in this test is the Resolve after WriteAndForget.
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
    }
    void TearDown() override
    {
        m_Manager->FinishPendingObjects();
        // Ids are kept instead of pointers because the object behind an id changes during the
        // test: the source is destroyed after writing and a loaded object takes its place. An id
        // that names nothing in memory is skipped.
        for (InstanceID id : m_Loaded)
            if (Object* object = FindInstanceIDInMemory(id))
                DestroyObject(object);
        // The manager goes last, since the pending objects above are finished through it.
        DestroyPersistentManager();
    }

    // Produces an empty object under the instance id that the manager assigns to this path and
    // path id. Loading that id after the source is destroyed therefore reads the written record.
    // The object stays in m_Sources until it is written, and its id stays in m_Loaded until
    // TearDown.
    Object* Source(const RuntimeClassInfo* classInfo, int64_t pathID)
    {
        const InstanceID id = m_Manager->InstanceIDForPath(m_Path.c_str(), pathID);
        Object* object = Object::Produce(classInfo, id, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Sources.emplace_back(object, pathID);
        m_Loaded.push_back(id);
        return object;
    }

    // Writes the sources to the file and forgets them.
    void WriteAndForget()
    {
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(m_Path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& each : m_Sources)
            EXPECT_TRUE(writer.AddObject(each.second, *each.first));
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        // The string is built with an explicit length because the serialized bytes can contain
        // zeros, which would otherwise end it early.
        WriteTextFile(m_Path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Destroyed after the bytes are produced, because the writer was given references to these
        // objects and not copies made here.
        for (const auto& each : m_Sources)
            DestroyObject(each.first);
        m_Sources.clear();
    }

    // Must stay declared before m_Path, whose initializer calls Join on it; members are
    // initialised in declaration order.
    TempFolder m_Temp;
    std::string m_Path = m_Temp.Join("controller.assets");
    PersistentManager* m_Manager = nullptr;
    std::vector<std::pair<Object*, int64_t>> m_Sources;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(AnimatorControllerEndToEndTest, LoadedControllerLinksItsClipAndBuildsOneSetInItsArena)
{
    // The clip: one animated position curve of its muscle clip.
    auto* clip = static_cast<AnimationClip*>(Source(AnimationClip::GetClassInfoStatic(), 2));
    clip->SetName("Walk");
    WriteWith([&](DirectBinaryWrite& t) { clip->Transfer(t); }); // gives it a default muscle clip
    clip->m_MuscleClipSize = 1024;
    // Three curves carry the three components of the single position bound below. They begin at
    // curve 0, which is the 0 expected in m_PositionMap at the end of the test.
    clip->GetMuscleClip()->m_Clip->m_StreamedClip.curveCount = 3;
    GenericBinding position;
    // An arbitrary path value that has to come back in the loaded set's transformCurves[0].
    position.path = 77;
    position.attribute = 1;
    position.typeID = 4;
    clip->m_ClipBindingConstant.genericBindings.PushBack(position);
    const InstanceID clipID = clip->GetInstanceID();

    // The controller: one layer on a machine of one state whose blend tree
    // plays clip 0. Its constant is read from what the blob writer stores.
    auto* controller = static_cast<AnimatorController*>(Source(AnimatorController::GetClassInfoStatic(), 1));
    {
        // The hand-built constant and its records live in this arena and end with the enclosing
        // block. The controller is filled from the serialized bytes alone.
        sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
        sorvik::ScopedBlobAllocator scope(arena);
        sorvik::ControllerConstant constant;
        constant.m_LayerArray.Resize(1, arena);
        constant.m_LayerArray[0].Set(NewEndToEndRecord<sorvik::LayerConstant>(arena));
        constant.m_StateMachineArray.Resize(1, arena);
        auto* machine = NewEndToEndRecord<sorvik::StateMachineConstant>(arena);
        constant.m_StateMachineArray[0].Set(machine);
        machine->m_MotionSetCount = 1;
        machine->m_StateConstantArray.Resize(1, arena);
        auto* state = NewEndToEndRecord<sorvik::StateConstant>(arena);
        machine->m_StateConstantArray[0].Set(state);
        state->m_BlendTreeConstantIndexArray.Resize(1, arena);
        state->m_BlendTreeConstantArray.Resize(1, arena);
        auto* tree = NewEndToEndRecord<sorvik::BlendTreeConstant>(arena);
        state->m_BlendTreeConstantArray[0].Set(tree);
        tree->m_NodeArray.Resize(1, arena);
        tree->m_NodeArray[0].Set(NewEndToEndRecord<sorvik::BlendTreeNodeConstant>(arena));
        tree->m_NodeArray[0]->m_ClipID = 0;
        core::string name("Walker");
        uint32_t size = 2048;
        // The lambda plays the writing half of the controller's Transfer, so its fields and aligns
        // have to come in the order in which that Transfer reads them.
        const ByteArray bytes = WriteWith(
            [&](DirectBinaryWrite& t)
            {
                TransferField(t, "m_Name", name);
                TransferAlign(t);
                TransferField(t, "m_ControllerSize", size);
                TransferField(t, "m_Controller", constant);
                // A 32-bit zero is the stored length of an empty container, so one loop writes
                // these fields as empty.
                int32_t none = 0;
                for (const char* field : {"m_TOS", "m_AnimationClips", "ranges", "indices", "m_StateMachineBehaviours"})
                    TransferField(t, field, none);
                bool multi = true;
                TransferField(t, "m_MultiThreadedStateMachine", multi);
                TransferAlign(t);
            });
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { controller->Transfer(t); }));
    }
    // The clip and the name are added after the read, which has just filled both containers from
    // zero lengths.
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(clip));
    controller->EditNameTable()[0x1234u] = "Base Layer";
    const InstanceID controllerID = controller->GetInstanceID();
    WriteAndForget();
    // With the source gone from memory, the Resolve below cannot find it there and has to go
    // through the file.
    ASSERT_EQ(FindInstanceIDInMemory(controllerID), nullptr);

    // Starts capturing before Resolve, so an error logged while loading fails the check below.
    ScopedLogCapture log;
    auto* loaded = PPtr<AnimatorController>(controllerID).Resolve();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_NE(loaded->GetControllerConstant(), nullptr);
    EXPECT_EQ(loaded->StringFromID(0x1234u), "Base Layer");
    EXPECT_EQ(loaded->GetControllerSize(), 2048u);
    const AnimationSetBindings* set = loaded->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    // The test never resolves the clip itself. Finding it in memory shows that loading the
    // controller brought it in through the reference.
    auto* loadedClip = static_cast<AnimationClip*>(FindInstanceIDInMemory(clipID));
    ASSERT_NE(loadedClip, nullptr);
    ASSERT_EQ(set->animationSet->m_ClipCount, 1u);
    EXPECT_EQ(set->animationSet->m_ClipConstArray[0].m_Clip, loadedClip);
    ASSERT_EQ(set->transformCurveCount, 1u);
    EXPECT_EQ(set->transformCurves[0].path, 77u);
    EXPECT_EQ(set->animationSet->m_ClipConstArray[0].m_PositionMap[0], 0);
    // Constant and set share the arena's one reserved block.
    EXPECT_EQ(loaded->GetArena().GetBlockCount(), 1u);
    EXPECT_EQ(loaded->GetClipUserList().GetCount(), 1u);
    // Running the load step a second time must give back the same set pointer and not a rebuilt
    // set.
    loaded->OnLoaded(0);
    EXPECT_EQ(loaded->GetAnimationSet(), set);
}
} // namespace
