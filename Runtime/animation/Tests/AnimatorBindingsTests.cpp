/*
 * Checks how the curves of an animation set are bound to transforms, game objects and skeleton
 * nodes, and how a frame's values are then written through those bindings. A builder collects
 * curves and hands out a set; a bind call turns the set into bindings with a defaults array, which
 * the tests overwrite and pass to the write functions as the frame's values. Two scenes supply the
 * hierarchy, one with an avatar that has no skeleton and one with a four-node skeleton and a human
 * bone. Bindings come from the scene's allocator and are released to it before the scene ends.
 * Destroying a bound object must clear its entries while the bindings live on.
 */
#include "Runtime/animation/AnimatorBindings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/Tests/SorvikTestSkeleton.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

using sorvik::float3;
using sorvik::float4;

namespace
{
constexpr uint32_t kBindPosition = 1;
constexpr uint32_t kBindRotation = 2;
constexpr uint32_t kBindScale = 3;
// Euler curves share the quaternion values with rotation curves; Finish files both under the same
// kind.
constexpr uint32_t kBindEuler = 4;

// An animation set built by hand: transform curves (animated first, then
// constants with their stored values), activity curves, and the value layout
// the set builder makes (floats, then transforms by channel).
class TestBindingSet
{
public:
    void Animated(const char* path, uint32_t channel) { m_Curves.push_back({AnimationPathHash(path), channel}); }
    // Appends a curve with its stored floats, four for a rotation and three for a position or
    // scale, to one flat array in curve order. Every Animated call must come before the first
    // Constant, because a single index divides the two groups and a later animated curve would
    // count as constant.
    void Constant(const char* path, uint32_t channel, std::vector<float> values)
    {
        if (m_FirstConstant < 0)
            m_FirstConstant = static_cast<int32_t>(m_Curves.size());
        m_Curves.push_back({AnimationPathHash(path), channel});
        m_Constants.insert(m_Constants.end(), values.begin(), values.end());
    }
    // Adds a float curve on a game object's active flag. In the value layout these come ahead of
    // the transform curves, whatever the order of the calls.
    void Activity(const char* path)
    {
        m_Floats.push_back(AnimationBindingRegistry::Get()->MakeGenericBinding(path, GameObject::GetClassInfoStatic(),
                                                                               0, "m_IsActive", false));
    }

    // Lays out the values and fills the bindings with raw pointers into this builder's vectors.
    // The builder must therefore outlive each use of the result, and no curve may be added
    // afterwards, since a growing vector would leave the pointers dangling.
    const AnimationSetBindings& Finish()
    {
        const uint32_t count = static_cast<uint32_t>(m_Floats.size() + m_Curves.size());
        m_Set.m_DynamicFullValuesConstant =
            sorvik::CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Unset), count, m_Arena);
        // Runs on through both loops, so transform values follow directly after the floats.
        uint32_t v = 0;
        for (uint32_t i = 0; i < m_Floats.size(); ++i)
            m_Set.m_DynamicFullValuesConstant->m_ValueArray[v++] = {m_Floats[i].attribute, 1, i};
        // Each value is numbered within its own channel. Positions for A and B and a rotation for
        // C get the indices 0, 1 and 0.
        uint32_t counters[3] = {};
        for (const AnimationSetTransformCurve& curve : m_Curves)
        {
            // Whatever is neither position nor scale lands in kind 1, which covers both rotation
            // and Euler.
            const uint32_t kind = curve.attribute == kBindPosition ? 0 : curve.attribute == kBindScale ? 2 : 1;
            const uint32_t type = kind == 0 ? 6 : kind == 2 ? 8 : 7;
            m_Set.m_DynamicFullValuesConstant->m_ValueArray[v++] = {curve.path, type, counters[kind]++};
        }
        m_Bindings.floatBindingCount = m_Floats.size();
        m_Bindings.floatBindings = m_Floats.data();
        // Without constants the dividing index is the curve count, so the constant range is empty:
        // three animated curves give 3.
        m_Bindings.firstConstantTransformCurve =
            m_FirstConstant < 0 ? static_cast<int32_t>(m_Curves.size()) : m_FirstConstant;
        m_Bindings.transformCurveCount = m_Curves.size();
        m_Bindings.transformCurves = m_Curves.data();
        m_Bindings.constantValueCount = m_Constants.size();
        m_Bindings.constantValues = m_Constants.data();
        m_Bindings.animationSet = &m_Set;
        return m_Bindings;
    }

private:
    sorvik::memory::ChainedAllocator m_Arena{4096, kMemAnimation};
    std::vector<AnimationSetTransformCurve> m_Curves;
    std::vector<float> m_Constants;
    std::vector<GenericBinding> m_Floats;
    // Minus one means that no constant has been added yet.
    int32_t m_FirstConstant = -1;
    sorvik::AnimationSet m_Set;
    AnimationSetBindings m_Bindings;
};

// A root with children A, A (same name), B and C.
struct BindingScene
{
    BindingScene()
        : root(scene.Object("Root"))
        , first(scene.Object("A", &root))
        , second(scene.Object("A", &root))
        , b(scene.Object("B", &root))
        , c(scene.Object("C", &root))
    {
        // The pruning test relies on this position: its stored constant for B is compared with it.
        b.GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        // The avatar has no skeleton, pose or human, so curves in this scene find their targets by
        // path in the hierarchy alone.
        avatar =
            sorvik::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, sorvik::xform{}, allocator);
    }
    // The destructor body runs before the members are destroyed, so the allocator is still there
    // to take the avatar back.
    ~BindingScene() { sorvik::DestroyAvatarConstant(avatar, allocator); }

    // Each call allocates new bindings, which the caller has to release with the same allocator.
    AnimatedValueBindings* Bind(const AnimationSetBindings& set, bool prune)
    {
        return BindAnimationSet(set, *root.GetTransform(), *avatar, prune, allocator);
    }

    AnimationTestScene scene;
    GameObject& root;
    GameObject& first;
    GameObject& second;
    GameObject& b;
    GameObject& c;
    sorvik::memory::SorvikAllocator allocator{kMemAnimation};
    sorvik::AvatarConstant* avatar;
};

TEST(AnimatorBindingsTest, SameNamedSiblingsBindTheFirstAndWritesMarkOnce)
{
    BindingScene s;
    TestBindingSet builder;
    builder.Animated("A", kBindPosition);
    builder.Animated("A", kBindRotation);
    builder.Animated("", kBindRotation);
    AnimatedValueBindings* bindings = s.Bind(builder.Finish(), false);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->transformCurves[0].target, s.first.GetTransform());
    // The index counts quaternion values, not curves: A's rotation is 0 and the root's is 1,
    // although the root's curve is third in the list. The root has no position curve, hence -1
    // below.
    EXPECT_EQ(bindings->rootRotationIndex, 1);
    EXPECT_EQ(bindings->rootPositionIndex, -1);
    EXPECT_FALSE(HasRootTransformCurves(*bindings, true));
    EXPECT_TRUE(HasRootTransformCurves(*bindings, false));

    // The defaults array doubles as the frame's values, so the tests change it in place.
    sorvik::ValueArray& values = *bindings->values->defaults;
    values.m_PositionValues[0] = {4.0f, 0.0f, 0.0f, 0.0f};
    values.m_QuaternionValues[0] = {0.0f, 2.0f, 0.0f, 0.0f};
    values.m_QuaternionValues[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    AddTransformListener(s.first);
    AddTransformListener(s.second);
    // Cleared after the listeners are added, so that only messages caused by the writes are
    // compared.
    TransformMessageLog().clear();
    WriteTransformCurves(*bindings, values, s.root.GetTransform());
    // Writing the curves sends no message yet. The notification for A shows up only after the root
    // step that follows.
    EXPECT_TRUE(TransformMessageLog().empty());
    // With root motion applied the root's own curves are not written.
    WriteRootTransform(*bindings, values, *s.root.GetTransform(), true, false);
    EXPECT_EQ(s.first.GetTransform()->GetLocalPosition().x, 4.0f);
    // The value written was (0, 2, 0, 0), which is not of unit length. Reading back 1 shows that
    // the write normalises it.
    EXPECT_NEAR(s.first.GetTransform()->GetLocalRotation().y, 1.0f, 1e-6f);
    // The second A keeps its position, because a path shared by siblings binds the first of them.
    EXPECT_EQ(s.second.GetTransform()->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(s.root.GetTransform()->GetLocalRotation().z, 0.0f);
    // Position and rotation of the first A: one notification.
    EXPECT_EQ(TransformMessageLog(), (std::vector<std::string>{"A:Changed 03"}));
    ReleaseAnimatedValueBindings(bindings, s.allocator);
}

TEST(AnimatorBindingsTest, ChangeMaskFollowsTheBoundChannels)
{
    struct Case
    {
        uint32_t channel;
        int32_t mask;
    };
    // A scale curve adds 8 to the 3 that the other channels give, which makes 11.
    const Case cases[] = {{kBindPosition, 3}, {kBindRotation, 3}, {kBindEuler, 3}, {kBindScale, 11}};
    for (const Case& c : cases)
    {
        BindingScene s;
        TestBindingSet builder;
        builder.Animated("B", c.channel);
        // This path finds no transform, so its scale must not add the 8: with a position on B the
        // mask stays 3.
        builder.Animated("Missing", kBindScale);
        AnimatedValueBindings* bindings = s.Bind(builder.Finish(), false);
        ASSERT_NE(bindings, nullptr);
        EXPECT_EQ(bindings->changeMask, c.mask) << c.channel;
        ReleaseAnimatedValueBindings(bindings, s.allocator);
    }
}

// Constant curves after the animated one: B's position holds its stored value,
// C's rotation does not, the root's scale holds it. Pruning drops only the
// trailing match; B's position stays with everything before C.
TEST(AnimatorBindingsTest, TrailingConstantsAtTheirSceneValueArePruned)
{
    struct Case
    {
        const char* name;
        bool prune;
        float rotationY;
        uint32_t keptCurves;
        bool allAtDefault;
    };
    // The curves are A, B, C and the root's scale, and pruning works from the end. With rotationY
    // 1 the scale goes and C stops the search, leaving 3. With 0 all three constants go and A
    // alone remains. Without pruning all 4 stay, and allAtDefault is false although each constant
    // matches.
    const Case cases[] = {
        {"MismatchInTheMiddle", true, 1.0f, 3, false},
        {"AllMatch", true, 0.0f, 1, true},
        {"NoPruning", false, 0.0f, 4, false},
    };
    for (const Case& c : cases)
    {
        BindingScene s;
        TestBindingSet builder;
        builder.Activity("C");
        builder.Animated("A", kBindPosition);
        // The z value is off from the scene's 3.0 by 0.000005 and still counts as a match, so the
        // comparison has a tolerance.
        builder.Constant("B", kBindPosition, {1.0f, 2.0f, 3.000005f});
        builder.Constant("C", kBindRotation, {0.0f, c.rotationY, 0.0f, 1.0f});
        builder.Constant("", kBindScale, {1.0f, 1.0f, 1.0f});
        AnimatedValueBindings* bindings = s.Bind(builder.Finish(), c.prune);
        ASSERT_NE(bindings, nullptr) << c.name;
        EXPECT_EQ(bindings->transformCurveCount, c.keptCurves) << c.name;
        // One activity value plus the kept curves: dropped curves lose their place in the value
        // layout too.
        EXPECT_EQ(bindings->values->constant->m_ValueArray.size(), 1 + c.keptCurves) << c.name;
        EXPECT_EQ(bindings->allConstantsAtDefault, c.allAtDefault) << c.name;
        // Defaults come from the scene.
        const sorvik::ValueArray& defaults = *bindings->values->defaults;
        // Position 1 belongs to B and exists only while B's curve is kept; in AllMatch just A's
        // position is left.
        if (c.keptCurves > 1)
        {
            // Exactly 3.0, the scene's value, and not the stored 3.000005.
            EXPECT_EQ(defaults.m_PositionValues[1].z, 3.0f) << c.name;
        }
        // C is active in the scene, so its activity value starts at 1.
        EXPECT_EQ(defaults.m_FloatValues[0], 1.0f) << c.name;
        ReleaseAnimatedValueBindings(bindings, s.allocator);
    }
}

TEST(AnimatorBindingsTest, DestroyedTargetsTurnIntoNoOps)
{
    BindingScene s;
    TestBindingSet builder;
    builder.Activity("C");
    builder.Animated("C", kBindPosition);
    builder.Animated("B", kBindPosition);
    AnimatedValueBindings* bindings = s.Bind(builder.Finish(), false);
    ASSERT_NE(bindings, nullptr);
    // A bound activity curve has kind 7 here. Once its object is destroyed the kind becomes 0 and
    // the write passes it over.
    ASSERT_EQ(bindings->floatCurves[0].kind, 7);
    sorvik::ValueArray& values = *bindings->values->defaults;
    // C's curve was added first and holds position 0, so index 1 is B's.
    values.m_PositionValues[1] = {9.0f, 0.0f, 0.0f, 0.0f};
    values.m_FloatValues[0] = 0.0f;

    // The bindings stay alive across this call, which has to clear both the activity target and
    // the transform target.
    DestroyTransformObject(&s.c);
    EXPECT_EQ(bindings->floatCurves[0].kind, 0);
    EXPECT_EQ(bindings->transformCurves[0].target, nullptr);
    // The destroyed curve is skipped but keeps its value index. Otherwise B would take C's value
    // instead of 9.
    WriteTransformCurves(*bindings, values, nullptr);
    WriteFloatCurves(*bindings, values);
    // B, after the destroyed curve, still takes its own value.
    EXPECT_EQ(s.b.GetTransform()->GetLocalPosition().x, 9.0f);
    ReleaseAnimatedValueBindings(bindings, s.allocator);
}

// The writes of a frame keep their targets' slots in the root's tree between
// frames. Each edit between two frames changes what those slots hold or which
// tree the targets are in; the second frame must still write exactly the
// bound transforms, as it would through the transforms themselves.
TEST(AnimatorBindingsTest, KeptSlotsFollowEditsBetweenFrames)
{
    enum class Edit
    {
        None,
        DestroyAndRefillTheSlot,
        MoveTargetToAnotherTree,
        MoveRootToAnotherTree,
        ReorderSiblings,
    };
    struct Case
    {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        {"NoEdit", Edit::None},
        {"DestroyAndRefillTheSlot", Edit::DestroyAndRefillTheSlot},
        {"MoveTargetToAnotherTree", Edit::MoveTargetToAnotherTree},
        {"MoveRootToAnotherTree", Edit::MoveRootToAnotherTree},
        {"ReorderSiblings", Edit::ReorderSiblings},
    };
    for (const Case& c : cases)
    {
        BindingScene s;
        GameObject& other = s.scene.Object("Other");
        TestBindingSet builder;
        // C takes position 0, B scale 0 and the root position 1; the values below are set by these
        // indices.
        builder.Animated("C", kBindPosition);
        builder.Animated("B", kBindScale);
        builder.Animated("", kBindPosition);
        AnimatedValueBindings* bindings = s.Bind(builder.Finish(), false);
        ASSERT_NE(bindings, nullptr) << c.name;
        sorvik::ValueArray& values = *bindings->values->defaults;
        Transform& root = *s.root.GetTransform();
        values.m_PositionValues[0] = {5.0f, 0.0f, 0.0f, 0.0f};
        values.m_ScaleValues[0] = {2.0f, 2.0f, 2.0f, 0.0f};
        // This first frame lets the writes remember their slots. The asserts that follow make sure
        // it took effect before the edit.
        WriteTransformCurves(*bindings, values, &root);
        ASSERT_EQ(s.c.GetTransform()->GetLocalPosition().x, 5.0f) << c.name;
        ASSERT_EQ(s.b.GetTransform()->GetLocalScale().x, 2.0f) << c.name;

        GameObject* refill = nullptr;
        switch (c.edit)
        {
        case Edit::None:
            break;
        case Edit::DestroyAndRefillTheSlot:
        {
            // Tree and slot are noted first, because C can no longer be asked once it is
            // destroyed.
            const TransformTree* tree = s.c.GetTransform()->GetTransformTree();
            const int32_t slot = s.c.GetTransform()->GetTransformIndex();
            DestroyTransformObject(&s.c);
            refill = &s.scene.Object("D", &s.root);
            // The new child took the freed slot of the same tree.
            ASSERT_EQ(refill->GetTransform()->GetTransformTree(), tree) << c.name;
            // If D had landed in another slot, the case would pass without testing anything, so
            // this is an assert.
            ASSERT_EQ(refill->GetTransform()->GetTransformIndex(), slot) << c.name;
            break;
        }
        case Edit::MoveTargetToAnotherTree:
            // The local position stays as it was through the move, so the later checks see just
            // what the write changed.
            ASSERT_TRUE(s.c.GetTransform()->SetParent(other.GetTransform(), kTransformLocalPositionStays));
            break;
        case Edit::MoveRootToAnotherTree:
            ASSERT_TRUE(root.SetParent(other.GetTransform(), kTransformLocalPositionStays));
            break;
        case Edit::ReorderSiblings:
            // Puts C ahead of both A siblings while it stays under the same root.
            s.c.GetTransform()->SetSiblingIndex(0, true);
            break;
        }
        // The second frame's values differ from the first (7 after 5, 3 after 2), so a write that
        // is skipped or misdirected shows up.
        values.m_PositionValues[0] = {7.0f, 0.0f, 0.0f, 0.0f};
        values.m_ScaleValues[0] = {3.0f, 3.0f, 3.0f, 0.0f};
        values.m_PositionValues[1] = {9.0f, 0.0f, 0.0f, 0.0f};
        WriteTransformCurves(*bindings, values, &root);
        EXPECT_EQ(s.b.GetTransform()->GetLocalScale().x, 3.0f) << c.name;
        if (refill != nullptr)
        {
            // D sits in the slot C used to have, but no curve is bound to it. A stale slot would
            // have given it 7.
            EXPECT_EQ(refill->GetTransform()->GetLocalPosition().x, 0.0f) << c.name;
        }
        else
        {
            EXPECT_EQ(s.c.GetTransform()->GetLocalPosition().x, 7.0f) << c.name;
        }
        // The root's own curve is the root-motion step's.
        EXPECT_EQ(root.GetLocalPosition().x, 0.0f) << c.name;
        // Root was created as a top-level object of the scene, so it is taken out of Other again
        // before the scene cleans up.
        if (c.edit == Edit::MoveRootToAnotherTree)
        {
            ASSERT_TRUE(root.SetParent(nullptr, kTransformLocalPositionStays));
        }
        ReleaseAnimatedValueBindings(bindings, s.allocator);
    }
}

// The avatar of a small optimised hierarchy: skeleton nodes root, Hips,
// Hips/Spine and Hips/Spine/Hand, Hips being the one human bone; below the
// root only Hand is exposed (a Prop that is no node may sit beside it).
struct SkeletonScene
{
    // The list gives each node's parent, so the four nodes form one chain: root, Hips, Spine,
    // Hand.
    SkeletonScene()
        : skeleton({-1, 0, 1, 2})
        , humanSkeleton({-1})
        , pose(skeleton.skeleton)
        , root(scene.Object("Root"))
    {
        // The skeleton's ids hash the full path of a node, while the name ids hash its last part.
        // The latter let an exposed transform be found without its parents.
        const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/Spine/Hand"};
        const char* names[] = {"", "Hips", "Spine", "Hand"};
        for (uint32_t i = 0; i < 4; ++i)
        {
            skeleton.ids[i] = AnimationPathHash(paths[i]);
            nameIDs[i] = AnimationPathHash(names[i]);
        }
        skeleton.Link();
        humanSkeleton.ids[0] = AnimationPathHash("Hips");
        humanSkeleton.Link();
        human.skeleton.Set(&humanSkeleton.skeleton);
        // Gives Hand a position of its own in the avatar's pose, so a default taken from there can
        // be told from one taken from the scene.
        pose[3].t = {0.5f, 0.0f, 0.0f, 0.0f};
        avatar = sorvik::CreateAvatarConstant(&skeleton.skeleton, &*pose, &*pose, &human, nullptr, -1, sorvik::xform{},
                                              allocator);
        avatar->m_SkeletonNameIDArray.Set(nameIDs);
        avatar->m_SkeletonNameIDCount = 4;
    }
    // Runs before the members go, so the skeletons, the pose and the allocator are still alive
    // when the avatar is destroyed.
    ~SkeletonScene() { sorvik::DestroyAvatarConstant(avatar, allocator); }

    sorvik_test::TestSkeleton skeleton;
    sorvik_test::TestSkeleton humanSkeleton;
    sorvik_test::TestPose pose;
    uint32_t nameIDs[4] = {};
    sorvik::HumanConstant human;
    sorvik::memory::SorvikAllocator allocator{kMemAnimation};
    sorvik::AvatarConstant* avatar = nullptr;
    AnimationTestScene scene;
    GameObject& root;
};

TEST(AnimatorBindingsTest, SkeletonModeBindsThroughExposedTransforms)
{
    SkeletonScene s;
    // Hand hangs directly below the root, although its node path is Hips/Spine/Hand. It is matched
    // by name, while Prop matches no node and leaves the count at 1.
    GameObject& hand = s.scene.Object("Hand", &s.root);
    s.scene.Object("Prop", &s.root);
    SkeletonTransformBindings* exposed = BindExposedTransforms(*s.root.GetTransform(), *s.avatar, s.allocator);
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->exposedCount, 1u);
    // Node 3 is the last of the chain.
    EXPECT_EQ(exposed->exposed[0].node, 3);

    TestBindingSet builder;
    builder.Activity("Hips/Spine/Hand");
    builder.Activity("Hips/Spine");
    builder.Activity("Prop");
    builder.Animated("Hips/Spine/Hand", kBindPosition);
    builder.Animated("Hips", kBindScale);
    AnimatedValueBindings* bindings =
        BindAnimationSetToSkeleton(builder.Finish(), *s.root.GetTransform(), *s.avatar, *exposed, false, s.allocator);
    ASSERT_NE(bindings, nullptr);
    // In this mode the position and scale curves drive skeleton values, so none of them is bound
    // directly to a transform.
    EXPECT_EQ(bindings->transformCurveCount, 0u);
    // The full node path leads to the exposed object, wherever that sits in the scene.
    EXPECT_EQ(bindings->floatCurves[0].target, &hand);
    // Spine is a node of the avatar but has no object below the root, so there is nothing to
    // switch on or off.
    EXPECT_EQ(bindings->floatCurves[1].kind, 0);
    // A path that names no skeleton node finds no transform either (Prop is
    // below the root but no node of the avatar).
    EXPECT_EQ(bindings->floatCurves[2].kind, 0);
    // Hips is a human bone: its scale does not reach the hand.
    EXPECT_EQ(bindings->scaleAffected[0], 0);
    // Defaults of skeleton-driven values come from the avatar's pose.
    EXPECT_EQ(bindings->values->skeletonMap.entries[3].position, 0);
    // The value set in the avatar's pose.
    EXPECT_EQ(bindings->values->defaults->m_PositionValues[0].x, 0.5f);

    DestroyTransformObject(&hand);
    EXPECT_EQ(exposed->exposed[0].transform, nullptr);
    ReleaseAnimatedValueBindings(bindings, s.allocator);
    ReleaseSkeletonTransformBindings(exposed, s.allocator);
}

TEST(AnimatorBindingsTest, HumanBonesAreLeftToTheHumanPose)
{
    SkeletonScene s;
    GameObject& hips = s.scene.Object("Hips", &s.root);
    GameObject& spine = s.scene.Object("Spine", &hips);
    TestBindingSet builder;
    // Hips is the human bone and Spine is not. They take the rotation values 0 and 1, in this
    // order.
    builder.Animated("Hips", kBindRotation);
    builder.Animated("Hips/Spine", kBindRotation);
    AnimatedValueBindings* bindings =
        BindAnimationSet(builder.Finish(), *s.root.GetTransform(), *s.avatar, false, s.allocator);
    ASSERT_NE(bindings, nullptr);
    // The curve stays in the list without a target, so the index of the curve after it does not
    // shift.
    EXPECT_EQ(bindings->transformCurves[0].target, nullptr);
    EXPECT_EQ(bindings->transformCurves[1].target, spine.GetTransform());
    // Node 2 is Spine, whose rotation is the second quaternion value.
    EXPECT_EQ(bindings->values->skeletonMap.entries[2].rotation, 1);

    // The skeleton side binds the human bone and the chain above it only.
    SkeletonTransformBindings* nodes = BindSkeletonToHierarchy(*s.root.GetTransform(), *s.avatar, s.allocator);
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(nodes->nodeTransforms[0], s.root.GetTransform());
    EXPECT_EQ(nodes->nodeTransforms[1], hips.GetTransform());
    // Spine lies below the human bone and is left out here; the curve bindings above drive it
    // instead.
    EXPECT_EQ(nodes->nodeTransforms[2], nullptr);
    EXPECT_EQ(nodes->changeMask, 3);
    // Destroying Hips takes its child Spine along, so an entry is cleared in both sets of
    // bindings.
    DestroyTransformObject(&hips);
    EXPECT_EQ(nodes->nodeTransforms[1], nullptr);
    EXPECT_EQ(bindings->transformCurves[1].target, nullptr);
    ReleaseSkeletonTransformBindings(nodes, s.allocator);
    ReleaseAnimatedValueBindings(bindings, s.allocator);
}
} // namespace
