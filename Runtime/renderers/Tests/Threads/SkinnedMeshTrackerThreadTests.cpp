// SkinnedMeshTracker: which renderers are refreshed each frame, skeleton
// caches and their hierarchy interest, and the cached refresh on job workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_TrackerTestClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        SkinnedMeshRenderer::RegisterClass();
    });

// Gives the tests a tracker, two job workers and one mesh: a triangle skinned to a single bone.
// NewObject, AddRenderer and Frame build a rig and run update passes over it.
class SkinnedMeshTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        SetCurrentGfxDevice(&m_Device);
        CreateSkinnedMeshTracker();
        RegisterSkinnedMeshTrackerUpdates();
        ASSERT_TRUE(CreateJobSystemQueue(2));
        m_Mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // The triangle's box has its centre at (0.5, 0.5, 0). Expected bounds further down are
        // that centre plus the place of the bone.
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        m_Mesh->SetVertices(positions, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        // With an identity bind pose the mesh's space is the bone's space, so the bone's world
        // matrix alone places the mesh.
        Matrix4x4f pose;
        pose.MakeIdentity();
        m_Mesh->SetBindPoses(&pose, 1);
        BoneInfluence influence;
        // The whole weight lies on the first influence, so all three vertices follow one bone.
        influence.weight[0] = 1.0f;
        const BoneInfluence influences[3] = {influence, influence, influence};
        m_Mesh->SetBoneWeights(influences, 3);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        // Lets the scene work off the changes left by the destroyed renderers before their mesh
        // goes.
        GetCullingScene().ApplyPendingChanges();
        DestroyObject(m_Mesh);
        DestroyJobSystemQueue();
        SetCurrentGfxDevice(nullptr);
    }

    GameObject& NewObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewTransformObject(name);
        // Newest first: a parent has to exist before its child is made, so TearDown, walking from
        // the front, destroys children ahead of their parents.
        m_Objects.insert(m_Objects.begin(), gameObject);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        return *gameObject;
    }

    // A registered renderer on its own object with bone as its one bone, its
    // bounds known (so its cache can be built).
    SkinnedMeshRenderer& AddRenderer(GameObject& gameObject, Transform& bone)
    {
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        gameObject.AddComponentInternal(renderer);
        renderer->SetMesh(m_Mesh->GetInstanceID());
        // Bones, like the mesh and the root bone, are given as instance IDs and not as pointers,
        // which is what lets a later test name a bone that does not exist.
        const int32_t bones[1] = {bone.GetInstanceID()};
        renderer->SetBones(bones, 1);
        renderer->SetLocalBoundsExplicit(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        // Registration waits among the scene's pending changes. Applying them here gives the
        // renderer its tracker index, the key to the tracker's queries in these tests.
        GetCullingScene().ApplyPendingChanges();
        EXPECT_GE(renderer->GetTrackerIndex(), 0);
        return *renderer;
    }

    // One update pass in a new motion-vector frame: a renderer refreshed in it
    // carries the new stamp.
    int32_t Frame()
    {
        // The stamp has to advance before the update; otherwise a renderer refreshed in the
        // previous pass could not be told from one refreshed in this pass.
        GetRendererUpdateManager().AdvanceMotionVectorFrame();
        GetRendererUpdateManager().UpdateAll(GetCullingScene());
        return GetRendererUpdateManager().GetCurrentStamp();
    }

    SkinnedMeshTracker& Tracker() { return *GetSkinnedMeshTracker(); }

    RecordingGfxDevice m_Device;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(SkinnedMeshTrackerTest, RootBoneKeepsAnInvisibleRendererRefreshedEveryFrame)
{
    GameObject& rig = NewObject("rig");
    GameObject& hips = NewObject("hips", &rig);
    GameObject& skin = NewObject("skin", &rig);
    SkinnedMeshRenderer& withRoot = AddRenderer(skin, *hips.GetTransform());
    withRoot.SetRootBone(hips.GetTransform()->GetInstanceID());
    GameObject& plainObject = NewObject("plain", &rig);
    SkinnedMeshRenderer& plain = AddRenderer(plainObject, *hips.GetTransform());
    // Works off the changes made while setting up, so that the later passes show what each step
    // causes.
    Frame();
    EXPECT_TRUE(Tracker().IsTracked(withRoot.GetTrackerIndex()));
    EXPECT_FALSE(Tracker().IsTracked(plain.GetTrackerIndex()));

    // Only the root moves: the rooted renderer follows it, the other is left
    // alone until its own transform changes.
    hips.GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    const int32_t moved = Frame();
    EXPECT_EQ(withRoot.GetUpdateStamp(), moved);
    // Element (0, 3) is the x translation. The skin's own object is still at 0, so the 3 can come
    // from the root bone alone.
    EXPECT_FLOAT_EQ(withRoot.GetRendererData().worldMatrix.Get(0, 3), 3.0f);
    EXPECT_NE(plain.GetUpdateStamp(), moved);
    // Nothing moved since the last pass, and the rooted renderer still carries the new stamp: it
    // is tracked, not merely woken by a change.
    const int32_t next = Frame();
    EXPECT_EQ(withRoot.GetUpdateStamp(), next);

    plainObject.GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
    const int32_t own = Frame();
    EXPECT_EQ(plain.GetUpdateStamp(), own);
    EXPECT_FLOAT_EQ(plain.GetRendererData().worldMatrix.Get(1, 3), 2.0f);
}

TEST_F(SkinnedMeshTrackerTest, RenderersSharingAHierarchyRootKeepItsInterestUntilTheLastGoes)
{
    GameObject& rig = NewObject("rig");
    GameObject& bone = NewObject("bone", &rig);
    GameObject& a = NewObject("a", &rig);
    GameObject& b = NewObject("b", &rig);
    SkinnedMeshRenderer& first = AddRenderer(a, *bone.GetTransform());
    SkinnedMeshRenderer& second = AddRenderer(b, *bone.GetTransform());
    Frame();
    ASSERT_NE(Tracker().GetCache(first.GetTrackerIndex()), nullptr);
    ASSERT_NE(Tracker().GetCache(second.GetTrackerIndex()), nullptr);
    const TransformTreeRef root = rig.GetTransform()->GetTransformTreeRef();
    // The cache names the topmost ancestor, not the bone or the renderer's own object; that is why
    // both renderers share one root.
    EXPECT_EQ(Tracker().GetCache(first.GetTrackerIndex())->hierarchyRoot, rig.GetTransform()->GetInstanceID());
    EXPECT_TRUE(Tracker().HasHierarchyRootInterest(root));
    EXPECT_TRUE(Tracker().HasRendererTransformInterest(a.GetTransform()->GetTransformTreeRef()));

    // Interest in its own transform ends with the first renderer, while interest in the shared
    // root lasts as long as the second still needs it.
    Tracker().Remove(first);
    EXPECT_TRUE(Tracker().HasHierarchyRootInterest(root));
    EXPECT_FALSE(Tracker().HasRendererTransformInterest(a.GetTransform()->GetTransformTreeRef()));
    Tracker().Remove(second);
    EXPECT_FALSE(Tracker().HasHierarchyRootInterest(root));
}

TEST_F(SkinnedMeshTrackerTest, ABoneInAnotherTreeLeavesTheRendererOnTheMainThread)
{
    // No parent, so this object and the skin below are roots of two separate transform trees; the
    // ASSERT makes sure of it, as the test means nothing in a common tree.
    GameObject& elsewhere = NewObject("elsewhere");
    elsewhere.GetTransform()->SetLocalPosition(Vector3f(0, 0, 9));
    GameObject& skin = NewObject("skin");
    ASSERT_NE(elsewhere.GetTransform()->GetTransformTree(), skin.GetTransform()->GetTransformTree());
    SkinnedMeshRenderer& renderer = AddRenderer(skin, *elsewhere.GetTransform());
    // Makes an unseen renderer take part in the pass and take its bounds from the bones.
    renderer.SetUpdateWhenOffscreen(true);
    const int32_t stamp = Frame();
    EXPECT_EQ(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
    EXPECT_TRUE(Tracker().IsDirty(renderer.GetTrackerIndex()));
    // Refreshed all the same, from the bones themselves.
    EXPECT_EQ(renderer.GetUpdateStamp(), stamp);
    // The mesh's box has z 0 at its centre and the bone stands at z 9.
    EXPECT_FLOAT_EQ(renderer.GetRendererData().worldBounds.m_Center.z, 9.0f);
}

TEST_F(SkinnedMeshTrackerTest, CachedRefreshSplitsIntoAtMostSixteenRangesAndReadsOnlyTheTree)
{
    GameObject& rig = NewObject("rig");
    GameObject& bone = NewObject("bone", &rig);
    bone.GetTransform()->SetLocalPosition(Vector3f(0, 4, 0));
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 40; ++i)
    {
        GameObject& object = NewObject("skin", &rig);
        // A different x for each renderer, so a result written to the wrong one would show.
        object.GetTransform()->SetLocalPosition(Vector3f(float(i), 0, 0));
        renderers.push_back(&AddRenderer(object, *bone.GetTransform()));
        renderers.back()->SetUpdateWhenOffscreen(true);
    }
    Frame();
    std::vector<int32_t> indices;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        ASSERT_NE(Tracker().GetCache(renderer->GetTrackerIndex()), nullptr);
        indices.push_back(renderer->GetTrackerIndex());
    }
    // With the Transform objects unreachable through the tree, the cached
    // refresh still gets every renderer right: it reads the tree's arrays only.
    TransformTree& tree = *rig.GetTransform()->GetTransformTree();
    // A refresh that went through a Transform would meet a null pointer from here on. The copy
    // covers the full capacity, because the fill clears unused slots as well.
    std::vector<Transform*> saved(tree.m_Transforms, tree.m_Transforms + tree.m_Capacity);
    std::fill(tree.m_Transforms, tree.m_Transforms + tree.m_Capacity, nullptr);
    // Wipes what Frame() computed, so that the matrices checked below must come from the call
    // under test.
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->GetRendererData().worldMatrix.MakeIdentity();
    RendererUpdateJob job;
    // A stamp chosen by the test itself, which shows that the workers write the job's stamp and do
    // not ask the update manager.
    job.stamp = 1000;
    const uint32_t ranges = Tracker().UpdateTrackedRenderers(indices, job, 64);
    // Put back before anything else touches the tree, above all before TearDown destroys its
    // objects.
    std::copy(saved.begin(), saved.end(), tree.m_Transforms);
    // At least two proves that the work was split at all; the 40 renderers would allow more than
    // 16 ranges.
    EXPECT_GE(ranges, 2u);
    EXPECT_LE(ranges, 16u);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_FLOAT_EQ(renderers[i]->GetRendererData().worldMatrix.Get(0, 3), float(i)) << i;
        // Off-screen bounds from the bone: the mesh's box at the bone's place.
        EXPECT_FLOAT_EQ(renderers[i]->GetRendererData().worldBounds.m_Center.y, 4.5f) << i;
        EXPECT_EQ(renderers[i]->GetUpdateStamp(), 1000);
    }
    // With 0 as the last argument the same 40 renderers go through as a single range.
    EXPECT_EQ(Tracker().UpdateTrackedRenderers(indices, job, 0), 1u);
}

TEST_F(SkinnedMeshTrackerTest, OwnTransformAndMeshChangesDropTheCache)
{
    GameObject& rig = NewObject("rig");
    GameObject& bone = NewObject("bone", &rig);
    GameObject& skin = NewObject("skin", &rig);
    SkinnedMeshRenderer& renderer = AddRenderer(skin, *bone.GetTransform());
    Frame();
    ASSERT_NE(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
    // The new parent changes the chain of ancestors the cache was built from. The cache is gone at
    // once, not at the next pass, and the next pass builds a new one.
    skin.GetTransform()->SetParent(bone.GetTransform(), 0);
    EXPECT_EQ(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
    Frame();
    ASSERT_NE(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
    m_Mesh->RecalculateBounds();
    // The mask names the position channel as changed. The mesh passes the change on to the
    // renderer using it, whose cache has to go although no transform moved.
    m_Mesh->MarkChanged(1u << kChannelPosition, false);
    EXPECT_EQ(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
}

TEST_F(SkinnedMeshTrackerTest, CachedRefreshComposesEveryAncestorOfADeepRoot)
{
    // 300 levels, each one unit along x: the cached refresh must walk past any
    // fixed chain length to place the renderer.
    GameObject* parent = nullptr;
    for (int i = 0; i < 300; ++i)
    {
        GameObject& level = NewObject("level", parent);
        level.GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        parent = &level;
    }
    GameObject& skin = NewObject("skin", parent);
    SkinnedMeshRenderer& renderer = AddRenderer(skin, *parent->GetTransform());
    // The skin is its own root bone, so its matrix is the sum of the whole chain: 300 steps of 1
    // and its own 0.
    renderer.SetRootBone(skin.GetTransform()->GetInstanceID());
    Frame();
    ASSERT_NE(Tracker().GetCache(renderer.GetTrackerIndex()), nullptr);
    // Removes the result of Frame(), so that the 300 below can come from the cached refresh alone.
    renderer.GetRendererData().worldMatrix.MakeIdentity();
    RendererUpdateJob job;
    job.stamp = 1000;
    const std::vector<int32_t> indices = {renderer.GetTrackerIndex()};
    Tracker().UpdateTrackedRenderers(indices, job, 0);
    EXPECT_FLOAT_EQ(renderer.GetRendererData().worldMatrix.Get(0, 3), 300.0f);
}

// A bone that does not resolve still gives a cache, and stands at the start
// frame: its box is the mesh's bind-space box, not moved by the rig. An
// Animator-driven renderer (no bone list) keeps its stored box even when it
// asks for off-screen bounds.
TEST_F(SkinnedMeshTrackerTest, UnresolvedBonesAndAnimatorSkeletonsKeepTheirCaches)
{
    // One renderer set-up with the flags its cache must carry and the centre its world bounds must
    // get.
    struct CacheCase
    {
        const char* name;
        bool bones;
        uint8_t animatorSkeleton;
        uint8_t offscreenBounds;
        Vector3f centre;
    };
    // In the first case the mesh's box stays at (0.5, 0.5, 0) even though the rig stands at x 5.
    // In the second the stored box at (0, 2, 0) moves with the rig to (5, 2, 0).
    const CacheCase cases[] = {{"unresolved bone", true, 0, 1, Vector3f(0.5f, 0.5f, 0.0f)},
                               {"Animator-driven", false, 1, 0, Vector3f(5.0f, 2.0f, 0.0f)}};
    for (const CacheCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& rig = NewObject("rig");
        rig.GetTransform()->SetLocalPosition(Vector3f(5, 0, 0));
        GameObject& skin = NewObject("skin", &rig);
        GameObject& bone = NewObject("bone", &rig);
        SkinnedMeshRenderer& renderer = AddRenderer(skin, *bone.GetTransform());
        // An ID far beyond the few objects made here, so it resolves to nothing. The second case
        // passes the same array with a count of 0, which makes an empty bone list.
        const int32_t missing[1] = {bone.GetTransform()->GetInstanceID() + 100000};
        renderer.SetBones(missing, c.bones ? 1 : 0);
        // Asked for in both cases, but the cache grants it just to the one with a bone list; the
        // expected offscreenBounds differ for that reason.
        renderer.SetUpdateWhenOffscreen(true);
        // Replaces the box from AddRenderer by one whose centre differs from the mesh's, so the
        // result tells which of the two boxes was used.
        renderer.SetLocalBoundsExplicit(AABB(Vector3f(0, 2, 0), Vector3f(1, 1, 1)));
        Frame();
        const SkeletonCache* cache = Tracker().GetCache(renderer.GetTrackerIndex());
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->animatorSkeleton, c.animatorSkeleton);
        EXPECT_EQ(cache->offscreenBounds, c.offscreenBounds);
        // 0 in both cases, for different reasons: one bone that is not found, or no bones to look
        // for.
        EXPECT_EQ(cache->anyBoneResolved, 0);
        if (c.bones)
        {
            ASSERT_EQ(cache->boneEntries.size(), 1u);
            EXPECT_EQ(cache->boneEntries[0], 0) << "the start frame";
        }
        RendererUpdateJob job;
        job.stamp = 1000;
        const std::vector<int32_t> indices = {renderer.GetTrackerIndex()};
        Tracker().UpdateTrackedRenderers(indices, job, 0);
        EXPECT_FLOAT_EQ(renderer.GetRendererData().worldBounds.m_Center.x, c.centre.x);
        EXPECT_FLOAT_EQ(renderer.GetRendererData().worldBounds.m_Center.y, c.centre.y);
    }
}
} // namespace
