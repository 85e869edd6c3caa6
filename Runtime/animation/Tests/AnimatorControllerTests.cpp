/*
 * Checks an animator controller from writing and reading through load, cleanup and destruction,
 * and the animation set built from a list of clips. The controller tests mostly start from
 * WriteShapedController, which writes a small state machine by hand with one index optionally
 * changed, and then run Transfer followed by OnLoaded, since the constant has to be read before a
 * set can be built. The set tests skip the controller: MakeSetClip creates clips with chosen
 * bindings and values, and SetFixture passes them to BuildAnimationSetBindings and owns both clips
 * and arena. Expected offsets, indices and counts follow from those hand-built layouts, so
 * changing a helper changes the numbers in the tests that use it.
 */
#include "Runtime/animation/AnimatorController.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationSetBindings.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// Records the controller messages it receives.
class TestControllerUser : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(TestControllerUser, NamedObject)
public:
    TestControllerUser(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
        , m_Users(this)
    {
    }
    static void InitializeClass();

    UserList m_Users;
    // Counts the modification messages handled so far; it is never reset, so the tests compare
    // running totals.
    int m_Modified = 0;
};

namespace
{
void TestControllerUserModified(Object* receiver, int32_t, MessageData&)
{
    // The unchecked cast relies on this handler being registered only for TestControllerUser,
    // which InitializeClass does.
    ++static_cast<TestControllerUser*>(receiver)->m_Modified;
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestControllerUser, "TestControllerUser", "", 9471, kClassFlagsNone,
                                            &TestControllerUser::InitializeClass, nullptr, nullptr)

void TestControllerUser::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kDidModifyAnimatorController,
                                         &TestControllerUserModified, kDidModifyAnimatorController.GetParameterClass());
}

namespace
{
// A namespace-scope object, so its constructor runs during static initialisation, ahead of any
// test body that creates a TestControllerUser.
const TestClassRegistration s_RegisterTestControllerUser(&TestControllerUser::RegisterClass);

using namespace sorvik;

// Works on any object with a Transfer method, not just controllers; MakeSetClip also calls it on
// animation clips.
template <typename T>
ByteArray WriteControllerObject(T& object)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); });
}

// Copies the word out with memcpy, so the offset need not be aligned. There is no bounds check:
// offset + 4 must not pass the end of the bytes.
uint32_t ControllerWordAt(const ByteArray& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Constructs the record in arena memory with placement new. Nothing here runs its destructor or
// frees it on its own, so the pointer is good only as long as the arena is.
template <typename T>
T* NewArenaRecord(memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

// A controller with one layer on one state machine of two states (the first
// with a two-node blend tree, the second with a transition back), a selector
// and a name table; shape lets a case damage one index before writing.
struct ControllerShape
{
    uint32_t layerMachine = 0;
    uint32_t defaultState = 0;
    uint32_t destination = 0;
    // The selector leads to the second state by default; with two states, 0 and 1 are the plain
    // state indices in range.
    uint32_t selectorDestination = 1;
    // Node 0 names node 1 as its child. A child has to come after its parent, so 0 is refused as
    // well as 2, which is past the two nodes.
    uint32_t child = 1;
    // Signed because -1 is an accepted value, meaning that the motion set has no blend tree in
    // this state.
    int32_t treeIndex = 0;
    uint32_t clipID = 0;
    uint32_t motionSets = 1;
};

ByteArray WriteShapedController(const ControllerShape& shape)
{
    // Declared before the constant, so it is destroyed after it. The layers, machines and states
    // set below all live in this arena and must last until WriteWith has returned the bytes.
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    ControllerConstant constant;
    constant.m_LayerArray.Resize(1, arena);
    LayerConstant* layer = NewArenaRecord<LayerConstant>(arena);
    layer->m_StateMachineIndex = shape.layerMachine;
    layer->m_DefaultWeight = 0.75f;
    constant.m_LayerArray[0].Set(layer);
    constant.m_StateMachineArray.Resize(1, arena);
    StateMachineConstant* machine = NewArenaRecord<StateMachineConstant>(arena);
    constant.m_StateMachineArray[0].Set(machine);
    machine->m_DefaultState = shape.defaultState;
    machine->m_MotionSetCount = shape.motionSets;
    machine->m_StateConstantArray.Resize(2, arena);
    // Resize gives the array its slots, and each slot still needs a record set into it before it
    // is dereferenced, as the first and second states are just below.
    for (auto& state : machine->m_StateConstantArray)
        state.Set(NewArenaRecord<StateConstant>(arena));
    StateConstant& first = *machine->m_StateConstantArray[0];
    first.m_BlendTreeConstantIndexArray.Resize(1, arena);
    first.m_BlendTreeConstantIndexArray[0] = shape.treeIndex;
    first.m_BlendTreeConstantArray.Resize(1, arena);
    BlendTreeConstant* tree = NewArenaRecord<BlendTreeConstant>(arena);
    first.m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Resize(2, arena);
    for (auto& node : tree->m_NodeArray)
        node.Set(NewArenaRecord<BlendTreeNodeConstant>(arena));
    tree->m_NodeArray[0]->m_ChildIndices.Resize(1, arena);
    tree->m_NodeArray[0]->m_ChildIndices[0] = shape.child;
    tree->m_NodeArray[1]->m_ClipID = shape.clipID;
    // Only the second state gets a transition, so shape.destination is the one state-to-state
    // index in the whole controller.
    StateConstant& second = *machine->m_StateConstantArray[1];
    second.m_TransitionConstantArray.Resize(1, arena);
    second.m_TransitionConstantArray[0].Set(NewArenaRecord<TransitionConstant>(arena));
    second.m_TransitionConstantArray[0]->m_DestinationState = shape.destination;
    machine->m_SelectorStateConstantArray.Resize(1, arena);
    SelectorStateConstant* selector = NewArenaRecord<SelectorStateConstant>(arena);
    machine->m_SelectorStateConstantArray[0].Set(selector);
    selector->m_TransitionConstantArray.Resize(1, arena);
    selector->m_TransitionConstantArray[0].Set(NewArenaRecord<SelectorTransitionConstant>(arena));
    selector->m_TransitionConstantArray[0]->m_Destination = shape.selectorDestination;

    // The controller is written field by field as the asset stores it.
    core::string name("Shaped");
    // Stored as the arena size to reserve when reading. It must stay large enough for the whole
    // constant, because ReadsThroughEveryBackEndIntoOneArena expects a single block afterwards.
    uint32_t size = 2048;
    return WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "m_Name", name);
            // "Shaped" has six characters, so after its four-byte length the name ends at byte 10,
            // and two bytes of padding bring the size field to byte 12.
            TransferAlign(t);
            TransferField(t, "m_ControllerSize", size);
            TransferField(t, "m_Controller", constant);
            // One zero count stands in for each empty container. The direct format is read back by
            // position, so these five words must keep the order in which the controller transfers
            // its fields.
            int32_t zero = 0;
            TransferField(t, "m_TOS", zero);
            TransferField(t, "m_AnimationClips", zero);
            TransferField(t, "ranges", zero);
            TransferField(t, "indices", zero);
            TransferField(t, "m_StateMachineBehaviours", zero);
            bool multi = true;
            TransferField(t, "m_MultiThreadedStateMachine", multi);
            TransferAlign(t);
        });
}

TEST(RuntimeAnimatorControllerTest, ClipChangesReachTheControllersUsers)
{
    AnimationTestScene scene;
    auto* controller = NewTestObject<AnimatorController>();
    auto* user = NewTestObject<TestControllerUser>();
    // Links both lists at once, which is why destroying the controller at the end also leaves the
    // user's own list empty.
    controller->GetUserList().AddMutual(user->m_Users);
    auto* clip = NewTestObject<AnimationClip>();
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(clip));
    // No object has this ID, so the reference stays in the clip list but cannot be linked.
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(InstanceID(987654)));
    // The links are made from the list as it stands at this call, so it has to follow both
    // additions.
    controller->UpdateClipUsers();
    // Only the reference that resolves is linked.
    EXPECT_EQ(controller->GetClipUserList().GetCount(), 1u);

    clip->SetName("Renamed");
    // The rename travels from the clip through the controller to the user. Destroying the clip and
    // then the controller adds one message each, giving 1, 2 and 3.
    EXPECT_EQ(user->m_Modified, 1);
    DestroyObject(clip);
    EXPECT_EQ(user->m_Modified, 2);
    EXPECT_EQ(controller->GetClipUserList().GetCount(), 0u);

    DestroyObject(controller);
    EXPECT_EQ(user->m_Modified, 3);
    EXPECT_EQ(user->m_Users.GetCount(), 0u);
    DestroyObject(user);
}

TEST(AnimatorControllerTest, NameTableKeepsTheFirstOfEqualKeysAndWritesUnsignedOrder)
{
    AnimationTestScene scene;
    auto* controller = NewTestObject<AnimatorController>();
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    EXPECT_TRUE(controller->GetNameTable().empty());
    // Inserted first and with the top bit set: a signed comparison would put this key before 1,
    // while an unsigned one puts it after.
    controller->EditNameTable()[0x80000001u] = "top";
    controller->EditNameTable()[1] = "one";
    ByteArray bytes = WriteControllerObject(*controller);
    // Name (4), size (4), the empty constant (36), then the table's count.
    constexpr size_t kTable = 44;
    ASSERT_EQ(ControllerWordAt(bytes, kTable), 2u);
    // An entry is a key (4), a string length (4) and three characters padded to 4, so 12 bytes.
    // With the count taking the first 4, the keys lie at kTable + 4 and kTable + 16.
    EXPECT_EQ(ControllerWordAt(bytes, kTable + 4), 1u);
    EXPECT_EQ(ControllerWordAt(bytes, kTable + 16), 0x80000001u);
    EXPECT_EQ(bytes.size() % 4, 0u);

    // The second entry (both strings are 3 bytes + 1 padding) takes key 1 too.
    std::memcpy(bytes.data() + kTable + 16, "\x01\0\0\0", 4);
    // Reads the edited bytes, in which both entries carry key 1. The table ends with one entry
    // holding "one", so the later "top" did not replace it.
    auto* copy = NewTestObject<AnimatorController>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
    EXPECT_EQ(copy->GetNameTable().size(), 1u);
    EXPECT_EQ(copy->StringFromID(1), "one");
    EXPECT_EQ(copy->StringFromID(0x80000001u), "");
    DestroyObject(copy);
    DestroyObject(controller);
}

// Data of an older controller that stored only its name.
struct StoredControllerNameOnly
{
    core::string name{"Old"};
};
} // namespace

// Registered under the controller's own type name, so the tree built from this struct can be
// matched against an AnimatorController in the tolerant read.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StoredControllerNameOnly, "AnimatorController", 4)

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredControllerNameOnly& stored)
{
    // The only field transferred, so neither the tree nor the data mentions the flag or the name
    // table.
    TransferField(transfer, "m_Name", stored.name);
}

TEST(AnimatorControllerTest, TolerantReadOfDataWithoutTheFieldsKeepsFlagAndNameTable)
{
    AnimationTestScene scene;
    StoredControllerNameOnly stored;
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);
    auto* controller = NewTestObject<AnimatorController>();
    // Put in before the read, to tell a table left alone from one that was cleared because its
    // field is absent.
    controller->EditNameTable()[5] = "kept";
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { controller->Transfer(t); }));
    EXPECT_STREQ(controller->GetName(), "Old");
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    EXPECT_EQ(controller->StringFromID(5), "kept");
    DestroyObject(controller);
}

TEST(AnimatorControllerTest, ReadsThroughEveryBackEndIntoOneArena)
{
    AnimationTestScene scene;
    auto* source = NewTestObject<AnimatorController>();
    ASSERT_TRUE(
        ReadWith<DirectBinaryRead>(WriteShapedController({}), [&](DirectBinaryRead& t) { source->Transfer(t); }));
    ASSERT_NE(source->GetControllerConstant(), nullptr);
    source->SetName("Source");
    // The flag starts out true, so false can reach the copies only by being written and read.
    source->SetMultiThreadedStateMachine(false);
    const ByteArray bytes = WriteControllerObject(*source);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    source->Transfer(builder);
    // The tree gives the type and extent of each field, which is needed to swap the bytes value by
    // value; a blanket swap of words would scramble the characters of the name.
    const ByteArray swappedBytes = SwapByTree(tree, bytes);

    std::vector<AnimatorController*> copies;
    // Back end 0 reads the bytes directly, 1 reads the swapped bytes, and 2 reads the plain bytes
    // by matching them against the tree. All three must give the same controller.
    for (int backEnd = 0; backEnd < 3; ++backEnd)
    {
        auto* copy = NewTestObject<AnimatorController>();
        copies.push_back(copy);
        if (backEnd == 0)
            ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
        else if (backEnd == 1)
            ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
                swappedBytes, [&](SwappedBinaryRead& t) { copy->Transfer(t); }, kTransferSwapEndianess));
        else
            ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { copy->Transfer(t); }));
        const ControllerConstant* constant = copy->GetControllerConstant();
        ASSERT_NE(constant, nullptr) << backEnd;
        EXPECT_FALSE(copy->GetMultiThreadedStateMachine()) << backEnd;
        EXPECT_EQ(copy->GetControllerSize(), 2048u) << backEnd;
        // The stored size was reserved: the whole constant sits in one block.
        EXPECT_EQ(copy->GetArena().GetBlockCount(), 1u) << backEnd;
        ASSERT_EQ(constant->m_LayerArray.size(), 1u);
        // 0.75 is exact in binary, so plain equality is the right test here.
        EXPECT_EQ(constant->m_LayerArray[0]->m_DefaultWeight, 0.75f) << backEnd;
        const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
        ASSERT_EQ(machine.m_StateConstantArray.size(), 2u);
        EXPECT_EQ(machine.m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[0], 1u);
    }
    for (AnimatorController* copy : copies)
        DestroyObject(copy);
    DestroyObject(source);
}

TEST(AnimatorControllerTest, LoadBuildsTheSetOnceAndCleanUpEmptiesTheArena)
{
    AnimationTestScene scene;
    auto* controller = NewTestObject<AnimatorController>();
    // Loading ahead of any read must be harmless and must not stop the later OnLoaded, once a
    // constant is there, from building the set.
    controller->OnLoaded(0);
    // No constant yet: no set.
    EXPECT_EQ(controller->GetAnimationSet(), nullptr);
    ASSERT_TRUE(
        ReadWith<DirectBinaryRead>(WriteShapedController({}), [&](DirectBinaryRead& t) { controller->Transfer(t); }));
    controller->OnLoaded(0);
    const AnimationSetBindings* set = controller->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    // The arena's cursor moves when something is allocated, so an equal cursor after the second
    // OnLoaded shows that nothing was built again, not merely that the same pointer was returned.
    const uint8_t* cursor = controller->GetArena().GetCursor();
    controller->OnLoaded(0);
    EXPECT_EQ(controller->GetAnimationSet(), set);
    EXPECT_EQ(controller->GetArena().GetCursor(), cursor);

    // Called by hand so the emptied controller can be inspected. DestroyObject still follows, so
    // teardown has to work on a controller that has already been cleaned up.
    controller->CleanupBeforeDestroy();
    EXPECT_EQ(controller->GetAnimationSet(), nullptr);
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetArena().GetBlockCount(), 0u);
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    DestroyObject(controller);
}

class ControllerRemapRecorder final : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        visits.push_back(instanceID);
        // The fixed shift makes each remapped reference recognisable: 10 becomes 1010 and 20
        // becomes 1020.
        return instanceID + 1000;
    }
    std::vector<InstanceID> visits;
};

TEST(AnimatorControllerTest, RemapTouchesOnlyTheClipAndBehaviourReferences)
{
    AnimationTestScene scene;
    auto* controller = NewTestObject<AnimatorController>();
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(InstanceID(10)));
    controller->EditBehaviours().PushBack(PPtr<MonoBehaviour>(InstanceID(20)));
    // Key 30 is an ordinary integer that could pass for an instance ID. It must neither show up in
    // the visits nor be shifted.
    controller->EditNameTable()[30] = "name";
    WriteControllerObject(*controller);
    // Taken after the write and before the remap, so the last comparison covers just what the
    // remap does to the constant.
    const ControllerConstant* constant = controller->GetControllerConstant();
    ControllerRemapRecorder functor;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&functor);
    controller->Transfer(remap);
    // Compares order as well as content: the clips are visited before the behaviours.
    EXPECT_EQ(functor.visits, (std::vector<InstanceID>{10, 20}));
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), 1010);
    EXPECT_EQ(controller->GetBehaviours()[0].GetInstanceID(), 1020);
    EXPECT_EQ(controller->StringFromID(30), "name");
    EXPECT_EQ(controller->GetControllerConstant(), constant);
    DestroyObject(controller);
}

struct DamagedControllerCase
{
    const char* name;
    ControllerShape shape;
    bool damaged;
};

// Each entry changes at most one field and keeps the defaults of ControllerShape for the rest, so
// a refusal can be traced to that field. The shape has one layer, one machine, two states, one
// selector, one blend tree and two nodes, which sets the limits: kSelectorStateBase reaches
// selector 0, while kSelectorStateBase + 1 is already past the end. Clip index 40 is accepted
// although the stored clip list is empty.
const DamagedControllerCase kDamagedControllerCases[] = {
    {"Sound", {}, false},
    {"DestinationNone", {.destination = kNoState}, false},
    {"SelectorDestination", {.destination = kSelectorStateBase}, false},
    {"ClipPastTheClipList", {.clipID = 40}, false},
    {"NoBlendTreeForTheMotionSet", {.treeIndex = -1}, false},
    {"LayerMachine", {.layerMachine = 1}, true},
    {"DefaultState", {.defaultState = 2}, true},
    {"DefaultSelectorPastTheSelectors", {.defaultState = kSelectorStateBase + 1}, true},
    {"Destination", {.destination = 7}, true},
    {"SelectorDestinationPastTheStates", {.selectorDestination = 2}, true},
    {"BlendTreeIndex", {.treeIndex = 1}, true},
    {"ChildBeforeItsParent", {.child = 0}, true},
    {"ChildPastTheNodes", {.child = 2}, true},
    // Sizes per-motion-set records: bounded by the layers that play the machine.
    {"MotionSetsPastTheLayers", {.motionSets = 0x7FFFFFFF}, true},
};

class DamagedControllerTest : public testing::TestWithParam<DamagedControllerCase>
{
};

TEST_P(DamagedControllerTest, KeepsNoConstantAndBuildsNoSet)
{
    const DamagedControllerCase& c = GetParam();
    AnimationTestScene scene;
    auto* controller = NewTestObject<AnimatorController>();
    // Opened before the read, so an error counts whether it is logged by Transfer or by OnLoaded.
    ScopedLogCapture log;
    // The read succeeds for damaged shapes too, as the bytes are well formed. The damage shows
    // only in the logged error and the missing constant.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(WriteShapedController(c.shape),
                                           [&](DirectBinaryRead& t) { controller->Transfer(t); }));
    controller->OnLoaded(0);
    EXPECT_EQ(log.Errors().size(), c.damaged ? 1u : 0u);
    EXPECT_EQ(controller->GetControllerConstant() == nullptr, c.damaged);
    EXPECT_EQ(controller->GetAnimationSet() == nullptr, c.damaged);
    DestroyObject(controller);
}

// GoogleTest uses the case name as the suffix of the test name, so names in the table must be
// unique and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Animation, DamagedControllerTest, testing::ValuesIn(kDamagedControllerCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnimatorControllerTest, MachineWithoutStatesMayHoldAnyDefaultState)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ControllerConstant constant;
    constant.m_StateMachineArray.Resize(1, arena);
    constant.m_StateMachineArray[0].Set(NewArenaRecord<StateMachineConstant>(arena));
    // With no states there is no range to hold the index to, so 12 is accepted here, while index 2
    // is refused for the machine with two states.
    constant.m_StateMachineArray[0]->m_DefaultState = 12;
    EXPECT_EQ(ValidateControllerConstant(constant), "");
}

TEST(AnimatorControllerTest, TruncatedControllerStaysInsideItsDataAndArena)
{
    AnimationTestScene scene;
    const ByteArray bytes = WriteShapedController({});
    // Byte 10 falls right after the characters of the name, before its padding. Byte 60 is 44
    // bytes into the constant, which starts at 16. Dropping the last 8 bytes removes just the
    // behaviour count and the padded flag, so there the constant is complete and the read must
    // still fail.
    for (size_t cut : {size_t(10), size_t(60), bytes.size() / 2, bytes.size() - 8})
    {
        ByteArray shortened;
        for (size_t i = 0; i < cut; ++i)
            shortened.PushBack(bytes[i]);
        auto* controller = NewTestObject<AnimatorController>();
        ScopedLogCapture log;
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(shortened, [&](DirectBinaryRead& t) { controller->Transfer(t); }));
        // Loading is run even after the failed read, as a partly filled controller must get
        // through it and through destruction.
        controller->OnLoaded(0);
        EXPECT_LE(controller->GetArena().GetBlockCount(), 2u) << cut;
        DestroyObject(controller);
    }
}

// ---- Animation sets ------------------------------------------------------------

constexpr int32_t kTransformID = 4;

GenericBinding MakeBinding(uint32_t path, uint32_t attribute, int32_t typeID = kTransformID, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.typeID = typeID;
    binding.customType = customType;
    return binding;
}

// A clip with a muscle clip: animatedCount streamed curves, then the given
// constant values, and the bindings over them.
AnimationClip* MakeSetClip(const std::vector<GenericBinding>& bindings, uint32_t animatedCount,
                           const std::vector<float>& constants)
{
    auto* clip = NewTestObject<AnimationClip>();
    // The bytes are dropped; the call is made for its effect on the clip, whose muscle clip is
    // dereferenced without a check two lines below. Keep it ahead of that access.
    WriteControllerObject(*clip);
    clip->m_MuscleClipSize = 512;
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    // Only the count is set and no streamed curve data is made, so these clips suit building a set
    // but not sampling.
    muscle.m_Clip->m_StreamedClip.curveCount = animatedCount;
    // The storage comes from the clip's own allocator, so the values belong to the clip rather
    // than to the fixture's arena.
    muscle.m_Clip->m_ConstantClip.data.Resize(static_cast<uint32_t>(constants.size()), clip->GetMuscleClipAllocator());
    for (size_t i = 0; i < constants.size(); ++i)
        muscle.m_Clip->m_ConstantClip.data[i] = constants[i];
    for (const GenericBinding& binding : bindings)
        clip->m_ClipBindingConstant.genericBindings.PushBack(binding);
    return clip;
}

struct SetFixture
{
    std::vector<AnimationClip*> clips;
    memory::ChainedAllocator arena{4096, kMemAnimation};
    AnimationSetBindings* set = nullptr;

    // The position in clips is also the index into m_ClipConstArray, which the tests use to find a
    // clip's maps.
    void Build() { set = BuildAnimationSetBindings(clips.data(), clips.size(), arena); }
    // The body runs before the members are destroyed, so the arena still exists while the clips
    // go. Null entries are allowed in the list and skipped.
    ~SetFixture()
    {
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                DestroyObject(clip);
    }
};

float BitsAbove(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    ++bits;
    std::memcpy(&value, &bits, 4);
    return value;
}

TEST(AnimationSetBindingsTest, EqualConstantTransformsStayConstantAndSortLast)
{
    for (const bool differ : {false, true})
    {
        AnimationTestScene scene;
        SetFixture f;
        // Clip values: one animated position (path 5), then the constant
        // position of path 1.
        const std::vector<GenericBinding> bindings = {MakeBinding(5, 1), MakeBinding(1, 1)};
        // Three animated values cover the position of path 5, and the three constants that follow
        // belong to path 1.
        f.clips.push_back(MakeSetClip(bindings, 3, {1.0f, 2.0f, 3.0f}));
        f.clips.push_back(MakeSetClip(bindings, 3, {1.0f, 2.0f, differ ? BitsAbove(3.0f) : 3.0f}));
        f.Build();
        ASSERT_NE(f.set, nullptr);
        ASSERT_EQ(f.set->transformCurveCount, 2u);
        if (!differ)
        {
            // Path 1 would sort first by path, but being constant in both clips it goes after the
            // animated path 5. Index 1 is where the constant part begins.
            EXPECT_EQ(f.set->firstConstantTransformCurve, 1);
            EXPECT_EQ(f.set->transformCurves[0].path, 5u);
            EXPECT_EQ(f.set->transformCurves[1].path, 1u);
            ASSERT_EQ(f.set->constantValueCount, 3u);
            EXPECT_EQ(f.set->constantValues[2], 3.0f);
        }
        else
        {
            // Both animated: by path.
            EXPECT_EQ(f.set->firstConstantTransformCurve, 2);
            EXPECT_EQ(f.set->transformCurves[0].path, 1u);
            EXPECT_EQ(f.set->constantValueCount, 0u);
        }
        DestroyAnimationSetBindings(f.set, f.arena);
    }
}

TEST(AnimationSetBindingsTest, QuaternionAndEulerCurvesShareOneRotationSlot)
{
    AnimationTestScene scene;
    SetFixture f;
    // A quaternion takes four values, which matches the four animated curves.
    f.clips.push_back(MakeSetClip({MakeBinding(7, 2)}, 4, {}));
    // Euler order 3 (custom type 13) after a float curve of another class.
    f.clips.push_back(MakeSetClip({MakeBinding(0, 0xABCDu, 114), MakeBinding(7, 4, kTransformID, 13)}, 4, {}));
    // An Animator curve: no slot.
    f.clips.push_back(MakeSetClip({MakeBinding(0, 0x1234u, 95, 8)}, 1, {}));
    f.Build();
    ASSERT_NE(f.set, nullptr);
    const AnimationSet& set = *f.set->animationSet;
    EXPECT_EQ(f.set->transformCurveCount, 1u);
    // The Animator curve of the third clip adds to neither count; the one float is the 0xABCD
    // curve.
    EXPECT_EQ(f.set->floatBindingCount, 1u);
    EXPECT_EQ(f.set->floatBindings[0].attribute, 0xABCDu);
    const AnimationSetClip& quaternionClip = set.m_ClipConstArray[0];
    const AnimationSetClip& eulerClip = set.m_ClipConstArray[1];
    // Both maps are indexed by the shared rotation slot and hold the first value of the curve in
    // that clip, or -1 if the clip has no curve of that kind.
    EXPECT_EQ(quaternionClip.m_RotationMap[0], 0);
    EXPECT_EQ(quaternionClip.m_EulerMap[0], -1);
    EXPECT_EQ(eulerClip.m_RotationMap[0], -1);
    // The float curve takes value 0, so the three Euler angles start at 1; together they make the
    // four curves checked below.
    EXPECT_EQ(eulerClip.m_EulerMap[0], 1);
    EXPECT_EQ(eulerClip.m_EulerOrderMap[0], 3);
    EXPECT_EQ(eulerClip.m_FloatMap[0], 0);
    EXPECT_EQ(eulerClip.m_CurveCount, 4);
    // Floats first, then the rotation.
    ASSERT_EQ(set.m_DynamicFullValuesConstant->m_ValueArray.size(), 2u);
    EXPECT_EQ(set.m_DynamicFullValuesConstant->m_ValueArray[1].m_Type, uint32_t(ValueType::Quaternion));
    EXPECT_EQ(set.m_BuilderValue, 4);
    EXPECT_EQ(set.m_GravityWeightIndex, -1);
}

TEST(AnimationSetBindingsTest, GravityWeightIsFoundAndClipsWithoutMuscleClipGetNoMaps)
{
    AnimationTestScene scene;
    const char kName[] = "GravityWeight";
    // The size minus one leaves the terminating zero out of the hash.
    const uint32_t gravity = Crc32End(Crc32Update(Crc32Begin(), kName, sizeof(kName) - 1));
    ASSERT_EQ(gravity, 0x7D7FBE84u);
    ASSERT_EQ(GetValueNameHash(43), gravity);
    SetFixture f;
    f.clips.push_back(MakeSetClip({MakeBinding(0, 0x55u, 114), MakeBinding(0, gravity, 114)}, 2, {}));
    f.clips.push_back(NewTestObject<AnimationClip>());
    // A null clip still takes up its place in the set, so the indices of the other clips do not
    // shift.
    f.clips.push_back(nullptr);
    f.Build();
    ASSERT_NE(f.set, nullptr);
    const AnimationSet& set = *f.set->animationSet;
    ASSERT_EQ(set.m_ClipCount, 3u);
    // The gravity curve is the second float, after 0x55, hence index 1. With no such curve the
    // index is -1, as in the previous test.
    EXPECT_EQ(set.m_GravityWeightIndex, 1);
    for (uint32_t i : {1u, 2u})
    {
        EXPECT_EQ(set.m_ClipConstArray[i].m_Clip, f.clips[i]);
        EXPECT_EQ(set.m_ClipConstArray[i].m_FloatMap, nullptr);
        EXPECT_EQ(set.m_ClipConstArray[i].m_ObjectCurveMapping, nullptr);
        EXPECT_EQ(set.m_ClipConstArray[i].m_CurveCount, 0);
    }
    // Passing a null set must be accepted.
    DestroyAnimationSetBindings(nullptr, f.arena);
}

TEST(AnimationSetBindingsTest, ClipWhoseBindingsPassItsValuesIsLeftOut)
{
    AnimationTestScene scene;
    SetFixture f;
    // Two values, but a position (3) after a float (1) needs four.
    f.clips.push_back(MakeSetClip({MakeBinding(0, 0x55u, 114), MakeBinding(2, 1)}, 0, {0.5f, 1.0f}));
    f.clips.push_back(MakeSetClip({MakeBinding(0, 0x66u, 114)}, 1, {}));
    ScopedLogCapture log;
    f.Build();
    ASSERT_NE(f.set, nullptr);
    // One error for the clip that does not fit; the set is still built from the other one.
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(f.set->transformCurveCount, 0u);
    // Only 0x66 is counted. The 0x55 float would have fitted by itself, but the clip is left out
    // as a whole rather than binding by binding.
    EXPECT_EQ(f.set->floatBindingCount, 1u);
    EXPECT_EQ(f.set->animationSet->m_ClipConstArray[0].m_FloatMap, nullptr);
    EXPECT_EQ(f.set->animationSet->m_ClipConstArray[0].m_CurveCount, 0);
    EXPECT_EQ(f.set->animationSet->m_ClipConstArray[1].m_FloatMap[0], 0);
}
} // namespace
