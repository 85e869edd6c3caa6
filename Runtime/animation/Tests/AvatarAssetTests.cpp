// The Avatar asset: made from a skeleton hierarchy, stored and read back
// (damaged data refused), found below its Animator by name, evaluated as a
// humanoid, and posing skinned meshes of an optimised Animator.
#include "Runtime/animation/Avatar.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/animation/Tests/SorvikTestExpect.h"
#include "Runtime/animation/sorvik/AvatarConstantStorage.h"
#include "Runtime/animation/sorvik/ClipSampling.h"
#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Transform.h"

// A script-like component that takes "OnAnimatorIK" and notes each layer.
class AnimatorIKProbe : public Velto::Component
{
    // The two macros declare the class data and transfer functions that the matching IMPLEMENT
    // macros further down define. A declaration without its partner leaves the class without the
    // functions the object system calls.
    VELTO_DECLARE_OBJECT_CLASS(AnimatorIKProbe, Velto::Component)
    VELTO_DECLARE_TRANSFERS()
public:
    AnimatorIKProbe(MemoryLabel label, ObjectCreationMode mode)
        : Component(label, mode)
    {
    }
    static void InitializeClass();

    // Layer indices in the order the messages arrive. Nothing clears the list, so it accumulates
    // over frames: two frames of a two-layer controller leave 0, 1, 0, 1.
    std::vector<int32_t> layers;
};

// InitializeClass is passed here as a class callback. It is what installs the message handler, so
// without it the probe would exist but note no layers.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AnimatorIKProbe, "AnimatorIKProbe", "", 9484, kClassFlagsNone,
                                            &AnimatorIKProbe::InitializeClass, nullptr, nullptr)

template <typename TransferFunction>
void AnimatorIKProbe::TransferFields(TransferFunction& transfer)
{
    // Passes on the base class's fields alone. The noted layers are run-time state and are not
    // stored.
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(AnimatorIKProbe)

void AnimatorIKProbe::InitializeClass()
{
    // The handler is registered for this exact class, which is what makes the unchecked
    // static_cast of the receiver valid. The layer index travels as the message's integer payload;
    // the handler's second parameter is not needed.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnAnimatorIK,
        [](Object* receiver, int32_t, MessageData& data)
        { static_cast<AnimatorIKProbe*>(receiver)->layers.push_back(data.m_Int); },
        kOnAnimatorIK.GetParameterClass());
}

namespace
{
using namespace sorvik;

// A namespace-scope object, so the probe's class registration is handed over during static
// initialisation, before a test body can create a probe.
const TestClassRegistration s_RegisterAnimatorIKProbe([] { AnimatorIKProbe::RegisterClass(); });

// Sets the translation and leaves rotation and scale as xform's default constructor makes them, so
// the test skeletons differ from one another in offsets alone. The fourth component is padding for
// the vector type and stays 0.
xform At(float x, float y, float z)
{
    xform local;
    local.t = float3{x, y, z, 0.0f};
    return local;
}

// A generic skeleton: the root and (name, parent, position) below it.
AvatarSkeletonDescription Generic(const std::vector<AvatarSkeletonNode>& below)
{
    // The root takes index 0, so parent indices in the argument count it: the first entry passed
    // becomes node 1. In {"Hips", 0}, {"Spine", 1} the Spine therefore hangs below the Hips.
    // Parents are not checked here, which lets a test describe a cycle.
    AvatarSkeletonDescription description;
    description.nodes.push_back({"", -1, xform{}});
    for (const AvatarSkeletonNode& node : below)
        description.nodes.push_back(node);
    return description;
}

// A standing humanoid named after its bones, every required bone mapped.
AvatarSkeletonDescription Humanoid(float footSpacing)
{
    // The parent is given as a human bone number, not as a node index; -1 stands for the unnamed
    // root node. The position is relative to that parent.
    struct Spec
    {
        int32_t bone;
        int32_t parentBone;
        float x, y, z;
    };
    // A parent must stand above its children in this table, because the loop below looks up the
    // parent's node index as it goes. The 17 bones plus the root make 18 nodes, indices 0 to 17.
    // The offsets add up along a chain: the left foot ends at x -0.1, y 1.0 - 0.45 - 0.45 = 0.1, z
    // 0.
    static const Spec kSpecs[] = {
        {kHips, -1, 0.0f, 1.0f, 0.0f},
        {kLeftUpperLeg, kHips, -0.1f, 0.0f, 0.0f},
        {kLeftLowerLeg, kLeftUpperLeg, 0.0f, -0.45f, 0.02f},
        {kLeftFoot, kLeftLowerLeg, 0.0f, -0.45f, -0.02f},
        {kRightUpperLeg, kHips, 0.1f, 0.0f, 0.0f},
        {kRightLowerLeg, kRightUpperLeg, 0.0f, -0.45f, 0.02f},
        {kRightFoot, kRightLowerLeg, 0.0f, -0.45f, -0.02f},
        {kSpine, kHips, 0.0f, 0.1f, 0.0f},
        {kChest, kSpine, 0.0f, 0.15f, 0.0f},
        {kNeck, kChest, 0.0f, 0.25f, 0.0f},
        {kHead, kNeck, 0.0f, 0.1f, 0.0f},
        {kLeftUpperArm, kChest, -0.15f, 0.2f, 0.0f},
        {kLeftLowerArm, kLeftUpperArm, -0.3f, 0.0f, 0.0f},
        {kLeftHand, kLeftLowerArm, -0.25f, 0.0f, 0.0f},
        {kRightUpperArm, kChest, 0.15f, 0.2f, 0.0f},
        {kRightLowerArm, kRightUpperArm, 0.3f, 0.0f, 0.0f},
        {kRightHand, kRightLowerArm, 0.25f, 0.0f, 0.0f},
    };
    AvatarSkeletonDescription description;
    description.footSpacing = footSpacing;
    // Bones the table does not list, such as the jaw, stay at -1, which means unmapped.
    description.humanBones.assign(kHumanBoneCount, -1);
    description.nodes.push_back({"", -1, xform{}});
    for (const Spec& spec : kSpecs)
    {
        // Turns the bone number into a node index. For the left lower leg this reads the entry of
        // the left upper leg, node 2. A parent not yet added would give -1 and make a second root.
        const int32_t parent = spec.parentBone == -1 ? 0 : description.humanBones[spec.parentBone];
        // The size before the push is the index the new node is about to get, so this line has to
        // come before the push_back. The hips get 1, since the root is already there.
        description.humanBones[spec.bone] = static_cast<int32_t>(description.nodes.size());
        description.nodes.push_back({HumanBoneName(spec.bone), parent, At(spec.x, spec.y, spec.z)});
    }
    return description;
}

// Returns a built avatar that the caller must destroy, either directly or through the fixture's
// Own. A failed build is reported with EXPECT, as gtest's ASSERT macros cannot be used in a
// function that returns a value, so the avatar is still returned in that case.
Avatar* NewAvatar(const AvatarSkeletonDescription& description, const char* name = "Rig")
{
    auto* avatar = NewTestObject<Avatar>();
    avatar->SetName(name);
    std::string error;
    EXPECT_TRUE(avatar->BuildFromSkeleton(description, error)) << error;
    return avatar;
}

// Stores the avatar through the same Transfer method that the reading tests call, so writer and
// reader share one description of the layout.
ByteArray WriteAvatar(Avatar& avatar)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { avatar.Transfer(transfer); });
}

// Gives each test an empty scene, two arm clips and a controller playing them, on top of the
// director set-up. The tests add their own avatars, objects and Animators.
class AvatarAnimatorTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and the base tear-down last, so the director environment is
        // there for the whole life of the objects made here.
        DirectorTest::SetUp();
        scene = std::make_unique<AnimationTestScene>();
        idle = NewArmClip(0.0f, 0.0f);
        move = NewArmClip(0.0f, 1.0f);
        controller = NewAnimatorTestController(idle, move);
    }
    void TearDown() override
    {
        // The order follows who refers to whom. The scene goes first, because its Animators point
        // at the avatars and controllers; then the owned objects, among which may be a controller
        // built on the shared clips; then the fixture's controller, and the clips last.
        scene.reset();
        for (Object* object : owned)
            DestroyObject(object);
        DestroyObject(controller);
        DestroyObject(idle);
        DestroyObject(move);
        DirectorTest::TearDown();
    }

    // An Animator on root playing the Idle and Move controller with the avatar.
    Animator& AddAnimator(GameObject& root, Avatar* avatar, bool hierarchy = true)
    {
        // Controller, hierarchy flag and avatar are set before the component is added and OnLoaded
        // is called, so that the first binding already sees them. Callers must have built the
        // object hierarchy by then, too, since the avatar root is searched for in it.
        auto* animator = NewTestObject<Animator>();
        animator->m_Controller = controller;
        animator->m_HasTransformHierarchy = hierarchy;
        animator->SetAvatar(avatar);
        root.AddComponentInternal(animator);
        animator->OnLoaded(0);
        return *animator;
    }

    void Frame(float deltaTime)
    {
        // Steps the director by hand: the frame time is set first, then the phases run one after
        // another in the order listed, all under default play conditions. The Animator's
        // evaluation and its writes to the scene have happened when this returns.
        Manager().SetFrameTimeSource(PlayableTimeSource{deltaTime, deltaTime});
        const PlayableFrameConditions playing;
        for (int32_t slot : {31, 57, 60, 62, 74})
            Manager().RunPhase(slot, playing);
    }

    template <typename T>
    T* Own(T* object)
    {
        // Returns its argument, so a creation can be wrapped in place. The object is destroyed in
        // TearDown after the scene is gone, so a test must not destroy it as well unless it also
        // takes it off the list.
        owned.push_back(object);
        return object;
    }

    // Held by pointer so that TearDown can end the scene's life before that of the assets its
    // Animators use.
    std::unique_ptr<AnimationTestScene> scene;
    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Object*> owned;
};

// Gives a printable name even for a missing transform or object, so a wrong root shows up as a
// readable string mismatch.
const char* NameOf(Transform* transform)
{
    return transform != nullptr && transform->GetGameObject() != nullptr ? transform->GetGameObject()->GetName()
                                                                         : "(none)";
}
} // namespace

// ---- The avatar root ------------------------------------------------------------------

struct AvatarRootCase
{
    // Becomes the suffix of the generated test's name, so it has to be unique in the list and use
    // characters gtest allows there.
    const char* name;
    // (object, parent index) below the Animator's object "Walker" (index 0).
    std::vector<std::pair<const char*, int>> scene;
    // False makes the Animator an optimised one, without a transform hierarchy of its own.
    bool hierarchy;
    const char* expectedRoot;
};

// The fixture is not a parameterised one by itself, so the parameter interface is mixed in beside
// it.
class AvatarRootTest : public AvatarAnimatorTest, public testing::WithParamInterface<AvatarRootCase>
{
};

// The skeleton is Hips with Spine and a leg below it.
TEST_P(AvatarRootTest, RootIsTheBestMatchOfTheSkeletonNames)
{
    const AvatarRootCase& c = GetParam();
    Avatar* avatar = Own(
        NewAvatar(Generic({{"Hips", 0, At(0, 1, 0)}, {"Spine", 1, At(0, 0.2f, 0)}, {"Leg", 1, At(0.1f, -0.4f, 0)}})));
    // Index 0 is the Animator's object, and each case entry takes the next index, so a case may
    // refer to a parent listed before it but not to a later one. Parents go by index and not by
    // name because some cases hold two objects called "Hips".
    std::vector<GameObject*> objects{&scene->Object("Walker")};
    for (const auto& [name, parent] : c.scene)
        objects.push_back(&scene->Object(name, objects[static_cast<size_t>(parent)]));
    // Added after the whole hierarchy exists, since the search for the avatar root runs over the
    // objects present at that time.
    Animator& animator = AddAnimator(*objects[0], avatar, c.hierarchy);
    EXPECT_STREQ(NameOf(animator.GetAvatarRoot()), c.expectedRoot);
}

// In DeeperMatchWins the indices are Walker 0, Hips 1, Armature 2, Hips 3 and Spine 4. Below
// Walker the skeleton's names match once (Hips), below Armature twice (Hips and Hips/Spine), so
// Armature wins. In the tie case the Spine is absent and both score one. In Missing no name
// matches, and the Animator's own object is the fallback.
INSTANTIATE_TEST_SUITE_P(
    Animation, AvatarRootTest,
    testing::Values(
        AvatarRootCase{"AtTheTop", {{"Hips", 0}, {"Spine", 1}, {"Leg", 1}}, true, "Walker"},
        AvatarRootCase{"OneLevelDown", {{"Armature", 0}, {"Hips", 1}, {"Spine", 2}, {"Leg", 2}}, true, "Armature"},
        AvatarRootCase{"Missing", {{"Armature", 0}, {"Pelvis", 1}}, true, "Walker"},
        // Hips alone at the top scores as much as Hips alone one level down:
        // the earlier candidate stays.
        AvatarRootCase{"TieKeepsTheAnimator", {{"Hips", 0}, {"Armature", 0}, {"Hips", 2}}, true, "Walker"},
        AvatarRootCase{"DeeperMatchWins", {{"Hips", 0}, {"Armature", 0}, {"Hips", 2}, {"Spine", 3}}, true, "Armature"},
        // Optimised: only the candidates' direct children are compared.
        AvatarRootCase{"OptimisedByChildNames", {{"Rig", 0}, {"Hips", 1}, {"Spine", 1}}, false, "Rig"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The controller's clip animates "Arm": bound below the avatar root found one
// level down, it moves that child and not the Animator's own.
TEST_F(AvatarAnimatorTest, CurvesBindBelowTheAvatarRoot)
{
    Avatar* avatar = Own(NewAvatar(Generic({{"Arm", 0, At(0, 0, 0)}})));
    GameObject& walker = scene->Object("Walker");
    GameObject& armature = scene->Object("Armature", &walker);
    GameObject& arm = scene->Object("Arm", &armature);
    Animator& animator = AddAnimator(walker, avatar);
    ASSERT_TRUE(animator.IsBound());
    // The hash is unsigned while trigger identifiers are signed, hence the cast; the bits stay the
    // same.
    animator.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1f);
    // Six frames of 0.1 give 0.6 seconds for the trigger to take effect and the Move clip to shift
    // the arm. The bound is a loose minimum, so the exact blend at that moment does not matter.
    EXPECT_GT(arm.GetTransform()->GetLocalPosition().x, 0.2f);
}

// A rebuilt avatar tells its Animators, which bind again against it.
TEST_F(AvatarAnimatorTest, ModifiedAvatarClearsTheBindings)
{
    Avatar* avatar = Own(NewAvatar(Generic({{"Arm", 0, At(0, 0, 0)}})));
    GameObject& walker = scene->Object("Walker");
    scene->Object("Arm", &walker);
    Animator& animator = AddAnimator(walker, avatar);
    ASSERT_TRUE(animator.IsBound());
    // Compares addresses and not contents: the Animator borrows the avatar's constant, so a
    // pointer kept over a rebuild or the avatar's destruction would dangle.
    EXPECT_EQ(animator.GetAvatarDataSet().avatarConstant, avatar->GetConstant());
    std::string error;
    // Building again on the same avatar object replaces its constant. The added Hand, below node 1
    // (Arm), makes the new skeleton differ from the old one.
    ASSERT_TRUE(avatar->BuildFromSkeleton(Generic({{"Arm", 0, At(0, 0, 0)}, {"Hand", 1, At(0, 0, 0)}}), error));
    // The bindings are dropped during the rebuild itself, with no frame in between; Prepare then
    // binds against the new constant.
    EXPECT_FALSE(animator.IsBound());
    EXPECT_TRUE(animator.Prepare());
    EXPECT_EQ(animator.GetAvatarDataSet().avatarConstant, avatar->GetConstant());
    DestroyObject(avatar);
    // The avatar was the one object on the list and has just been destroyed here, so the list is
    // emptied to keep TearDown from destroying it a second time.
    owned.clear();
    EXPECT_FALSE(animator.IsBound()) << "the destroyed avatar's constant is no longer borrowed";
}

// ---- Building and storing -----------------------------------------------------------------

TEST(AvatarTest, HierarchyMakesGenericAndHumanoidAvatars)
{
    AnimationTestScene scene;
    Avatar* generic = NewAvatar(Generic({{"Hips", 0, At(0, 1, 0)}, {"Spine", 1, At(0, 0.2f, 0)}}));
    const AvatarConstant* constant = generic->GetConstant();
    ASSERT_NE(constant, nullptr);
    EXPECT_FALSE(generic->IsHuman());
    const Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();
    // Root, Hips and Spine. The check is an ASSERT because the lines after it index the arrays up
    // to element 2.
    ASSERT_EQ(skeleton.nodeCount, 3u);
    // Identifiers are paths below the root, the name table plain names.
    EXPECT_EQ(skeleton.ids.Get()[0], 0u);
    // The same node appears twice with different hashes: its identifier comes from the path
    // "Hips/Spine", its name table entry from "Spine" alone. Curve binding and bone mapping need
    // the path, the search for the avatar root the plain name.
    EXPECT_EQ(skeleton.ids.Get()[2], AnimatorTestHash("Hips/Spine"));
    ASSERT_EQ(constant->m_SkeletonNameIDCount, 3u);
    EXPECT_EQ(constant->m_SkeletonNameIDArray.Get()[2], AnimatorTestHash("Spine"));
    EXPECT_EQ(constant->m_AvatarSkeletonPose.Get()->m_X[1].t.y, 1.0f);

    Avatar* human = NewAvatar(Humanoid(0.1f));
    ASSERT_TRUE(human->IsHuman());
    const AvatarConstant& humanConstant = *human->GetConstant();
    const HumanConstant& description = *humanConstant.m_Human.Get();
    EXPECT_FLOAT_EQ(description.scale, 1.0f) << "the hips' height";
    // Every bone maps onto the avatar node of its name, both ways.
    const int32_t footNode = description.humanBoneIndex[kLeftFoot];
    // Three numberings meet here: the human bone number gives a node of the human skeleton, and
    // the index array turns that into a node of the avatar skeleton. The reverse array must lead
    // back to the same human node.
    const int32_t avatarFoot = humanConstant.m_HumanSkeletonIndexArray.Get()[footNode];
    EXPECT_EQ(humanConstant.m_AvatarSkeleton.Get()->ids.Get()[avatarFoot],
              AnimatorTestHash("Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot"));
    EXPECT_EQ(humanConstant.m_HumanSkeletonReverseIndexArray.Get()[avatarFoot], footNode);
    EXPECT_EQ(ValidateAvatarConstant(humanConstant), "");
    DestroyObject(generic);
    DestroyObject(human);
}

TEST(AvatarTest, DescriptionsThatMakeNoAvatarAreRefused)
{
    AnimationTestScene scene;
    auto* avatar = NewTestObject<Avatar>();
    avatar->SetName("Broken");
    // A is node 1 with parent 2 and B is node 2 with parent 1, so following parents from either
    // one never reaches the root.
    AvatarSkeletonDescription cycle = Generic({{"A", 2, xform{}}, {"B", 1, xform{}}});
    AvatarSkeletonDescription noHead = Humanoid(0.0f);
    // The head is a required bone, so leaving it unmapped must fail the build.
    noHead.humanBones[kHead] = -1;
    AvatarSkeletonDescription twice = Humanoid(0.0f);
    // Puts two human bones on one node. The jaw itself is not required, so the double use is the
    // sole fault in this description.
    twice.humanBones[kJaw] = twice.humanBones[kHead];
    for (const AvatarSkeletonDescription* description : {&cycle, &noHead, &twice})
    {
        // A new capture for each description, so that the count of exactly one error belongs to
        // this attempt and not to the ones before it.
        ScopedLogCapture log;
        std::string error;
        EXPECT_FALSE(avatar->BuildFromSkeleton(*description, error));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("'Broken'"), std::string::npos) << log.Errors()[0];
        EXPECT_EQ(avatar->GetConstant(), nullptr);
    }
    DestroyObject(avatar);
}

TEST(AvatarTest, StoredAvatarReadsBackThroughEveryBackEnd)
{
    AnimationTestScene scene;
    Avatar* source = NewAvatar(Humanoid(0.1f));
    const ByteArray bytes = WriteAvatar(*source);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    source->Transfer(builder);
    // The byte order can be reversed only if the size of each field is known, so a type tree is
    // first built from the source's own Transfer. The same tree also drives the tolerant reader
    // further down.
    const ByteArray swapped = SwapByTree(tree, bytes);
    // Back end 0 reads the bytes as written, 1 reads the byte-swapped copy, and 2 matches the
    // original bytes against the type tree. All three must produce the same avatar.
    for (int backEnd = 0; backEnd < 3; ++backEnd)
    {
        auto* copy = NewTestObject<Avatar>();
        ScopedLogCapture log;
        if (backEnd == 0)
            ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
        else if (backEnd == 1)
            ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
                swapped, [&](SwappedBinaryRead& t) { copy->Transfer(t); }, kTransferSwapEndianess));
        else
            ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { copy->Transfer(t); }));
        EXPECT_TRUE(log.Errors().empty()) << backEnd;
        // An ASSERT because the comparisons below dereference the human description.
        ASSERT_TRUE(copy->IsHuman()) << backEnd;
        const AvatarConstant& a = *source->GetConstant();
        const AvatarConstant& b = *copy->GetConstant();
        EXPECT_STREQ(copy->GetName(), "Rig");
        EXPECT_EQ(b.m_AvatarSkeleton.Get()->nodeCount, a.m_AvatarSkeleton.Get()->nodeCount) << backEnd;
        EXPECT_EQ(b.m_AvatarSkeleton.Get()->ids.Get()[5], a.m_AvatarSkeleton.Get()->ids.Get()[5]) << backEnd;
        // Floats are compared exactly: reading restores stored bits and computes nothing, so a
        // tolerance would just hide a misread field. Node 3 is the left lower leg, with a local y
        // of -0.45.
        EXPECT_EQ(b.m_AvatarSkeletonPose.Get()->m_X[3].t.y, a.m_AvatarSkeletonPose.Get()->m_X[3].t.y) << backEnd;
        EXPECT_EQ(b.m_Human.Get()->humanBoneIndex[kRightHand], a.m_Human.Get()->humanBoneIndex[kRightHand]);
        EXPECT_EQ(b.m_Human.Get()->footSpacing, 0.1f) << backEnd;
        EXPECT_EQ(b.m_HumanSkeletonIndexCount, a.m_HumanSkeletonIndexCount) << backEnd;
        EXPECT_EQ(b.m_HumanSkeletonReverseIndexArray.Get()[4], a.m_HumanSkeletonReverseIndexArray.Get()[4]);
        EXPECT_EQ(copy->GetAvatarSize(), source->GetAvatarSize());
        DestroyObject(copy);
    }
    DestroyObject(source);
}

struct DamagedAvatarCase
{
    const char* name;
    // Edits the constant in place. A plain function pointer is enough because the lambdas capture
    // nothing. The sound humanoid has 18 nodes, so 18 is the first index past the end in the cases
    // below, and parent 5 for node 2 breaks the rule that a parent comes before its child.
    void (*damage)(AvatarConstant& avatar);
};

// Each damages a sound humanoid's constant before it is written.
const DamagedAvatarCase kDamagedAvatarCases[] = {
    {"ParentAfterItsChild", [](AvatarConstant& a) { a.m_AvatarSkeleton->nodes.Get()[2].parentIndex = 5; }},
    {"ParentPastTheNodes", [](AvatarConstant& a) { a.m_AvatarSkeleton->nodes.Get()[1].parentIndex = 4000; }},
    {"AxesPastTheTable", [](AvatarConstant& a) { a.m_Human->skeleton->nodes.Get()[3].axesIndex = 99; }},
    {"PoseShorterThanTheSkeleton", [](AvatarConstant& a) { a.m_AvatarSkeletonPose->m_X.m_Count -= 1; }},
    {"IdentifiersShorterThanTheNodes", [](AvatarConstant& a) { a.m_AvatarSkeleton->nodeCount -= 1; }},
    {"NameTableLongerThanTheNodes", [](AvatarConstant& a) { a.m_SkeletonNameIDCount = 3; }},
    {"HumanBonePastItsSkeleton", [](AvatarConstant& a) { a.m_Human->humanBoneIndex[kLeftHand] = 300; }},
    {"RequiredBoneMissing", [](AvatarConstant& a) { a.m_Human->humanBoneIndex[kSpine] = -1; }},
    {"BoneToNodePastTheAvatar", [](AvatarConstant& a) { a.m_HumanSkeletonIndexArray.Get()[2] = 18; }},
    {"NodeToBoneTableShort", [](AvatarConstant& a) { a.m_HumanSkeletonReverseIndexCount = 4; }},
    {"RootMotionNodePastTheNodes", [](AvatarConstant& a) { a.m_RootMotionBoneIndex = 18; }},
};

class DamagedAvatarTest : public testing::TestWithParam<DamagedAvatarCase>
{
};

TEST_P(DamagedAvatarTest, IsRefusedWithAnErrorNamingIt)
{
    AnimationTestScene scene;
    Avatar* source = NewAvatar(Humanoid(0.0f), "Knight");
    // GetConstant gives a const view, but the memory belongs to the source avatar made just above,
    // so the cast lets the case alter it. The damage is done before writing, so the stream itself
    // is complete and its contents alone are wrong.
    GetParam().damage(*const_cast<AvatarConstant*>(source->GetConstant()));
    const ByteArray bytes = WriteAvatar(*source);
    auto* copy = NewTestObject<Avatar>();
    ScopedLogCapture log;
    // The result of the read is not checked: what counts is that the avatar logs one error and
    // keeps no constant.
    ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); });
    ASSERT_EQ(log.Errors().size(), 1u);
    // The copy was never given a name by the test. "Knight" comes from the stream, where the name
    // precedes the constant, so it is already known when the constant is refused.
    EXPECT_NE(log.Errors()[0].find("Avatar 'Knight' is damaged"), std::string::npos) << log.Errors()[0];
    EXPECT_EQ(copy->GetConstant(), nullptr);
    EXPECT_FALSE(copy->IsHuman());
    DestroyObject(copy);
    DestroyObject(source);
}

INSTANTIATE_TEST_SUITE_P(Animation, DamagedAvatarTest, testing::ValuesIn(kDamagedAvatarCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A count claiming more elements than the data holds, and data cut short,
// read nothing past the stored bytes and keep no damaged constant.
TEST(AvatarTest, CountsPastTheDataAndTruncatedDataStayInside)
{
    AnimationTestScene scene;
    Avatar* source = NewAvatar(Humanoid(0.0f), "Knight");
    const ByteArray bytes = WriteAvatar(*source);
    // Name "Knight" (4 + 8), the size field (4), then the skeleton's node count.
    constexpr size_t kNodeCountAt = 16;
    // The length of the name takes 4 bytes and its 6 letters are padded to 8, which with the size
    // field makes offset 16. The ASSERT below compares the value found there with the real node
    // count, so a change of layout stops the test instead of letting it patch some other field.
    uint32_t nodes = 0;
    std::memcpy(&nodes, bytes.data() + kNodeCountAt, 4);
    ASSERT_EQ(nodes, source->GetConstant()->m_AvatarSkeleton->nodeCount);
    // One count far beyond any data, and one that looks plausible: 18 + 1000 = 1018 nodes, more
    // than the stream holds.
    for (uint32_t claimed : {0x7FFFFFFFu, nodes + 1000u})
    {
        ByteArray patched = bytes;
        std::memcpy(patched.data() + kNodeCountAt, &claimed, 4);
        auto* copy = NewTestObject<Avatar>();
        ScopedLogCapture log;
        ReadWith<DirectBinaryRead>(patched, [&](DirectBinaryRead& t) { copy->Transfer(t); });
        EXPECT_FALSE(log.Errors().empty()) << claimed;
        EXPECT_EQ(copy->GetConstant(), nullptr) << claimed;
        DestroyObject(copy);
    }
    // A cut at 20 ends the data right behind the node count (16 + 4), so the count is readable but
    // none of its nodes are. The second cut falls in the middle of the stream.
    for (size_t cut : {size_t(20), bytes.size() / 2})
    {
        ByteArray shortened;
        for (size_t i = 0; i < cut; ++i)
            shortened.PushBack(bytes[i]);
        auto* copy = NewTestObject<Avatar>();
        ScopedLogCapture log;
        // Here the read itself must report failure, because the stream ends early; the patched
        // counts above are judged by the log and the constant instead.
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(shortened, [&](DirectBinaryRead& t) { copy->Transfer(t); })) << cut;
        EXPECT_EQ(copy->GetConstant(), nullptr) << cut;
        DestroyObject(copy);
    }
    DestroyObject(source);
}

// ---- Humanoid evaluation ---------------------------------------------------------------

namespace
{
// The evaluation blocks of one humanoid avatar, and its skeleton's globals.
struct HumanoidRun
{
    // Keeps a reference to the avatar's constant, which must therefore outlive the evaluations.
    // Input, output and workspace are made for this avatar's sizes; the memory block needs the
    // allocator alone.
    explicit HumanoidRun(const AvatarConstant& a)
        : avatar(a)
    {
        memory = CreateAvatarMemory(allocator);
        input = CreateAvatarEvalInput(avatar, allocator);
        output = CreateAvatarEvalOutput(avatar, allocator);
        workspace = CreateAvatarEvalWorkspace(avatar, true, allocator);
    }
    ~HumanoidRun()
    {
        // Freed in the reverse order of creation and through the allocator that made the blocks,
        // which as a member still exists while this body runs.
        DestroyAvatarEvalWorkspace(workspace, allocator);
        DestroyAvatarEvalOutput(output, allocator);
        DestroyAvatarEvalInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
    }

    // One frame of a human clip through the evaluate pass's steps; the
    // avatar skeleton's global pose afterwards.
    std::vector<xform> Evaluate(bool footIK, const HumanPose& frame)
    {
        // The frame is copied into the workspace pose that the evaluation starts from, so the
        // caller's pose stays as it was and can be used again.
        HumanPose& pose = *workspace->m_SecondHumanPose;
        pose = frame;
        input->m_FootIK = footIK ? 1 : 0;
        EvaluateHumanoid(avatar, *input, *workspace, *memory, *output, true);
        // Copied between evaluation and solving, so a test sees the left foot's goal as the solver
        // receives it.
        goal = workspace->m_SecondHumanPose->m_GoalArray[0].m_X;
        SolveHumanoidIK(avatar, *input, *workspace, *memory, *output, true);
        WriteHumanoidSkeleton(avatar, *input, *workspace, *memory, *output);
        const Skeleton& skeleton = *avatar.m_AvatarSkeleton.Get();
        std::vector<xform> globals(skeleton.nodeCount);
        // One pass is enough because a parent always precedes its children in a valid skeleton, so
        // its global is ready when a child needs it. The root, with a negative parent, has its
        // local transform as its global one.
        for (uint32_t i = 0; i < skeleton.nodeCount; ++i)
        {
            const int32_t parent = skeleton.nodes.Get()[i].parentIndex;
            const xform& local = workspace->m_SkeletonPose->m_X[i];
            globals[i] = parent < 0 ? local : XformMul(globals[static_cast<size_t>(parent)], local);
        }
        return globals;
    }

    const AvatarConstant& avatar;
    memory::SorvikAllocator allocator{kMemAnimation};
    AvatarMemory* memory = nullptr;
    AvatarEvalInput* input = nullptr;
    AvatarEvalOutput* output = nullptr;
    AvatarEvalWorkspace* workspace = nullptr;
    // The left foot's goal from the latest Evaluate call; before the first call it holds nothing
    // of use.
    xform goal;
};

float3 Offset(const std::vector<xform>& globals, int32_t from, int32_t to)
{
    // The difference in the skeleton's global axes, from the first node to the second; it is not
    // turned into the first node's own frame.
    return globals[static_cast<size_t>(to)].t - globals[static_cast<size_t>(from)].t;
}
} // namespace

// The stored humanoid at rest muscles takes its rest pose (feet where the
// hierarchy put them below the hips); with foot IK each foot goes to its goal
// of the frame, moved sideways by the avatar's foot spacing, and only the
// legs move.
TEST(AvatarTest, HumanoidPoseWithAndWithoutFootIK)
{
    AnimationTestScene scene;
    Avatar* source = NewAvatar(Humanoid(0.1f));
    auto* avatar = NewTestObject<Avatar>();
    // The avatar evaluated is the one read back, so the test also covers what storing keeps of the
    // human data.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(WriteAvatar(*source), [&](DirectBinaryRead& t) { avatar->Transfer(t); }));
    ASSERT_TRUE(avatar->IsHuman());
    // Built again just for its bone-to-node table. The avatar keeps the description's node order,
    // so these numbers index its global pose directly.
    const AvatarSkeletonDescription description = Humanoid(0.1f);
    const int32_t hips = description.humanBones[kHips];
    const int32_t leftFoot = description.humanBones[kLeftFoot];
    const int32_t rightFoot = description.humanBones[kRightFoot];

    HumanoidRun run(*avatar->GetConstant());
    // A frame of a clip without curves: every muscle at rest.
    ClipMuscleConstant clip;
    HumanPose still;
    // With no values and a count of 0 no slot of the clip finds a value, and the pose is left with
    // its rest muscles.
    HumanPoseFromClipValues(clip, nullptr, 0, still);
    const std::vector<xform> rest = run.Evaluate(false, still);
    // Rest offsets of the hierarchy: the left foot 0.9 below and 0.1 left.
    sorvik_test::ExpectNear3(Offset(rest, hips, leftFoot), float3{-0.1f, -0.9f, 0.0f, 0.0f}, 1e-4f);
    sorvik_test::ExpectNear3(Offset(rest, hips, rightFoot), float3{0.1f, -0.9f, 0.0f, 0.0f}, 1e-4f);
    for (int32_t bone : {kLeftUpperLeg, kLeftLowerLeg, kSpine, kRightLowerArm})
        EXPECT_LT(sorvik_test::QuatAngleBetween(run.workspace->m_SkeletonPose->m_X[description.humanBones[bone]].q,
                                                QuatIdentity()),
                  1e-3f)
            << HumanBoneName(bone);

    const xform restLeft = rest[static_cast<size_t>(leftFoot)];
    const xform restRight = rest[static_cast<size_t>(rightFoot)];
    // The clip's frame lifts both feet by 0.1. A foot goal lies one foot
    // length ahead of the ankle (along the foot's x), in human scale units
    // (1 here).
    const float footLength = Length3(float3{0.0f, -0.45f, -0.02f, 0.0f});
    // The foot length is that of the foot's offset from the lower leg, about 0.4504. The goals
    // start from the rest pose, so the lift and the spacing are the sole differences to look for
    // afterwards.
    xform leftGoal = restLeft;
    xform rightGoal = restRight;
    leftGoal.t.x += footLength;
    rightGoal.t.x += footLength;
    leftGoal.t.y += 0.1f;
    rightGoal.t.y += 0.1f;
    // The clip's frame holds the two feet goals (slots 14 and 21: position,
    // then rotation), its muscles still at rest.
    for (int32_t k = 0; k < 14; ++k)
        clip.m_IndexArray[static_cast<size_t>(14 + k)] = k;
    // Two goals of 7 floats make 14 values. Value k feeds slot 14 + k, so 0 to 6 fill the left
    // goal (slots 14 to 20) and 7 to 13 the right one (21 to 27). The order of position, then
    // rotation x, y, z, w, has to agree with those slots.
    std::vector<float> values;
    for (const xform* goal : {&leftGoal, &rightGoal})
        for (float v : {goal->t.x, goal->t.y, goal->t.z, goal->q.x, goal->q.y, goal->q.z, goal->q.w})
            values.push_back(v);
    HumanPose frame;
    HumanPoseFromClipValues(clip, values.data(), static_cast<uint32_t>(values.size()), frame);
    // After this the goal is back at the ankle: the expected difference from the rest foot has no
    // x part, so the foot length added above has been taken off again, leaving the 0.1 lift and
    // the 0.1 spacing.
    const std::vector<xform> solved = run.Evaluate(true, frame);
    // Each goal is its lifted foot moved sideways by the spacing (scale 1),
    // the left one to -z; the solver bends the legs for it and the avatar
    // remembers where the feet were sent.
    sorvik_test::ExpectNear3(run.goal.t - restLeft.t, float3{0.0f, 0.1f, -0.1f, 0.0f}, 1e-4f);
    sorvik_test::ExpectNear3(run.memory->m_LeftFootX.t, run.goal.t, 1e-5f);
    // The goal lies about 0.14 away (0.1 up and 0.1 sideways). The bound asks for a clear movement
    // of each foot, not for an exact hit by the solver.
    EXPECT_GT(Length3(solved[static_cast<size_t>(leftFoot)].t - restLeft.t), 0.05f);
    EXPECT_GT(Length3(solved[static_cast<size_t>(rightFoot)].t - restRight.t), 0.05f);
    const int32_t hand = description.humanBones[kLeftHand];
    // The hand's global position depends on the hips, the spine and the arm together, so if it has
    // not moved, none of those took part in reaching the foot goals.
    sorvik_test::ExpectNear3(solved[static_cast<size_t>(hand)].t, rest[static_cast<size_t>(hand)].t, 1e-4f);
    // The hips stay.
    sorvik_test::ExpectNear3(solved[static_cast<size_t>(hips)].t, rest[static_cast<size_t>(hips)].t, 1e-4f);
    DestroyObject(avatar);
    DestroyObject(source);
}

// The humanoid Animator poses its bones through the evaluate pass: the idle
// clip animates no muscle, so the arms take their rest pose again.
TEST_F(AvatarAnimatorTest, HumanoidAnimatorWritesItsBones)
{
    const AvatarSkeletonDescription description = Humanoid(0.0f);
    Avatar* avatar = Own(NewAvatar(description));
    std::vector<GameObject*> objects{&scene->Object("Knight")};
    // Starts at 1 because node 0, the skeleton's root, is the Animator's own object. Parents
    // precede children in the description, so the parent's object already exists.
    for (size_t i = 1; i < description.nodes.size(); ++i)
    {
        const AvatarSkeletonNode& node = description.nodes[i];
        objects.push_back(&scene->Object(node.name.c_str(), objects[static_cast<size_t>(node.parent)]));
    }
    Transform& lowerArm = *objects[static_cast<size_t>(description.humanBones[kLeftLowerArm])]->GetTransform();
    // A quarter turn about y, together with a zeroed position, takes the bone well away from its
    // rest pose. Without this the checks below would pass even if the Animator wrote nothing.
    lowerArm.SetLocalRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    lowerArm.SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Animator& animator = AddAnimator(*objects[0], avatar);
    ASSERT_TRUE(animator.IsBound());
    EXPECT_TRUE(animator.GetEvaluationInfo().isHumanoid);
    Frame(0.1f);
    const Quaternionf q = lowerArm.GetLocalRotation();
    // The absolute value is taken because q and -q are the same rotation; the identity may come
    // back with w as 1 or as -1.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-4f) << "the muscles at rest undo the scene's rotation";
    EXPECT_NEAR(lowerArm.GetLocalPosition().x, -0.3f, 1e-4f) << "the bone's rest offset";
}

// Each layer whose IK pass is on sends "OnAnimatorIK" once a frame with its
// index; a controller without IK layers sends none.
TEST_F(AvatarAnimatorTest, IKLayersCallTheScriptsOncePerLayer)
{
    AnimatorTestControllerOptions options;
    options.layerCount = 2;
    options.ikPass = true;
    // Owned by the fixture and so destroyed before the idle and move clips it refers to.
    AnimatorController* ikController = Own(NewAnimatorTestController(idle, move, options));
    const AvatarSkeletonDescription description = Humanoid(0.0f);
    Avatar* avatar = Own(NewAvatar(description));
    // Each pass has its own object and probe, so what the first Animator still does during the
    // second pass is noted in a list no longer looked at.
    for (bool ik : {true, false})
    {
        GameObject& knight = scene->Object(ik ? "IK" : "NoIK");
        auto* probe = NewTestObject<AnimatorIKProbe>();
        knight.AddComponentInternal(probe);
        // Set up by hand, as AddAnimator would assign the fixture's controller, which has no IK
        // layers. The probe sits on the same object as the Animator to receive its messages.
        auto* animator = NewTestObject<Animator>();
        animator->m_Controller = ik ? ikController : controller;
        animator->SetAvatar(avatar);
        knight.AddComponentInternal(animator);
        animator->OnLoaded(0);
        ASSERT_TRUE(animator->IsBound());
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(probe->layers, ik ? (std::vector<int32_t>{0, 1, 0, 1}) : std::vector<int32_t>{});
        // The flag marks a running IK pass and must be off again once the frame is over, with or
        // without IK layers.
        EXPECT_EQ(animator->GetStateFlags() & Animator::kIKRunning, 0u);
    }
}

// ---- Skinning ------------------------------------------------------------------------

namespace
{
AnimatorBoneMatrixJob* NewBoneJob(Animator& animator, const int16_t* nodes, int32_t count, Matrix4x4f* out,
                                  int32_t space, int16_t rootNode = 0)
{
    // The job lives in temporary job memory, as the hook expects its argument. The tests hand it
    // straight to the hook and do not touch or free it afterwards.
    auto* job = static_cast<AnimatorBoneMatrixJob*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorBoneMatrixJob), alignof(AnimatorBoneMatrixJob)));
    // Placement new runs the default initialisers first, so fields not assigned below do not hold
    // raw memory.
    new (job) AnimatorBoneMatrixJob();
    job->animator = &animator;
    // The index and output arrays are borrowed, so they must stay alive until the job has run. The
    // tests call the hook directly, which finishes before their local arrays go out of scope.
    job->skeletonIndices = nodes;
    job->boneCount = count;
    job->rootSkeletonIndex = rootNode;
    // In the tests below, 1 gives world space, including the Animator's position, and 0 gives
    // matrices relative to the root node.
    job->space = space;
    job->output = out;
    return job;
}
} // namespace

// An optimised Animator maps bones by their path hashes onto its avatar's
// skeleton; a bone the skeleton lacks is an error naming the avatar.
TEST_F(AvatarAnimatorTest, BonesMapOntoTheAvatarsSkeleton)
{
    IAnimation* animation = ModuleRegistry::Animation();
    ASSERT_NE(animation, nullptr);
    Avatar* avatar = Own(NewAvatar(Generic({{"Hips", 0, At(0, 1, 0)}, {"Spine", 1, At(0, 0.5f, 0)}}), "Rig"));
    GameObject& walker = scene->Object("Walker");
    Animator& animator = AddAnimator(walker, avatar, false);
    // Starts at -1, which is no node, so an entry the mapping failed to write would not pass for a
    // result.
    int16_t nodes[2] = {-1, -1};
    // Listed child first, the reverse of the skeleton's order, to show that the results follow the
    // order of the input: node 2, then node 1.
    const int32_t bones[2] = {static_cast<int32_t>(AnimatorTestHash("Hips/Spine")),
                              static_cast<int32_t>(AnimatorTestHash("Hips"))};
    EXPECT_TRUE(animation->MapBonesToSkeleton(animator, bones, 2, nodes));
    EXPECT_EQ(nodes[0], 2);
    EXPECT_EQ(nodes[1], 1);
    ScopedLogCapture log;
    const int32_t missing[1] = {static_cast<int32_t>(AnimatorTestHash("Tail"))};
    EXPECT_FALSE(animation->MapBonesToSkeleton(animator, missing, 1, nodes));
    ASSERT_EQ(log.Errors().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(log.Errors()[0].rfind("The input bones do not match the skeleton of the Avatar(Rig).", 0), 0u)
        << log.Errors()[0];
}

// Without any pose the job says so and writes identities; an optimised
// Animator with an avatar gives its bones, also before it was evaluated.
TEST_F(AvatarAnimatorTest, SkinningJobPosesBonesOrWritesIdentities)
{
    IAnimation* animation = ModuleRegistry::Animation();
    ASSERT_NE(animation, nullptr);
    JobFunction hook = animation->GetAnimatorBoneMatrixHook();
    ASSERT_NE(hook, nullptr);
    // Hips and Spine in the avatar built below; node 0 would be the root.
    const int16_t nodes[2] = {1, 2};
    Matrix4x4f out[2];
    // Filled with 7, a value found in no expected matrix, so that entries the job leaves unwritten
    // fail the identity check.
    for (Matrix4x4f& m : out)
        for (float& value : m.m_Data)
            value = 7.0f;

    GameObject& bare = scene->Object("Bare");
    Animator& unbound = AddAnimator(bare, nullptr, false);
    ASSERT_FALSE(unbound.IsBound());
    {
        ScopedLogCapture log;
        hook(NewBoneJob(unbound, nodes, 2, out, 0));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "no animated pose. thread failure.");
        // In 16 values the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
        for (const Matrix4x4f& m : out)
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(m.m_Data[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }

    Avatar* avatar = Own(NewAvatar(Generic({{"Hips", 0, At(0, 1, 0)}, {"Spine", 1, At(0, 0.5f, 0)}})));
    GameObject& walker = scene->Object("Walker");
    // Moved away from the origin so that the world-space and root-relative results below can be
    // told apart.
    walker.GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    scene->Object("Hips", &walker);
    Animator& optimised = AddAnimator(walker, avatar, false);
    ASSERT_TRUE(optimised.IsBound());
    {
        ScopedLogCapture log;
        // No frame has run since this Animator was added, so the matrices come from the avatar's
        // rest pose.
        hook(NewBoneJob(optimised, nodes, 2, out, 1));
        EXPECT_TRUE(log.Errors().empty());
        // World space: the Animator's position, then the rest offsets.
        EXPECT_FLOAT_EQ(out[0].GetPosition().x, 3.0f);
        // The Hips lie 1 above the Animator; the Spine adds its own 0.5, which gives 1.5.
        EXPECT_FLOAT_EQ(out[0].GetPosition().y, 1.0f);
        EXPECT_FLOAT_EQ(out[1].GetPosition().y, 1.5f);
    }
    Frame(0.1f);
    // The frame has stored an evaluated skeleton pose, so the next job is tested with that state
    // instead of the one before evaluation.
    ASSERT_TRUE(optimised.GetAvatarDataSet().memory->m_SkeletonPoseOutputReady);
    {
        // Relative to the root bone (Hips): Spine half a metre above it.
        hook(NewBoneJob(optimised, nodes, 2, out, 0, 1));
        // The Hips are the root bone here, so relative to themselves they sit at the origin.
        EXPECT_NEAR(out[0].GetPosition().y, 0.0f, 1e-5f);
        // The Animator's x of 3 must not appear, since it cancels out in a result relative to the
        // root bone.
        EXPECT_NEAR(out[1].GetPosition().x, 0.0f, 1e-5f);
        EXPECT_NEAR(out[1].GetPosition().y, 0.5f, 1e-5f);
    }
}
