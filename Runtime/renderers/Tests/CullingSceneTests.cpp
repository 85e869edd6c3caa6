/*
 * Exercises the culling scene and the renderer update manager through renderer objects added to a
 * fixture's scene. An enabled renderer owns a node whose index is its handle; disabling it removes
 * the node and the last node fills the gap, so a handle must be read again after a removal. While
 * the scene is iterating, such changes wait until they are applied afterwards. Visibility messages
 * come from marking nodes and then finishing the frame. The update manager's pass carries moved
 * transforms into renderer data and scene bounds, and its stamps decide when previous matrices are
 * stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"

namespace
{
// Compares exactly, without a tolerance: the motion tests ask whether one matrix is a copy of the
// other, not whether they are close.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m_Data[i] != b.m_Data[i])
            return false;
    return true;
}

class CullingSceneTest : public RenderersFixture
{
protected:
    // In an empty scene the renderer at list index i also gets handle i, which the tests below use
    // until the first removal.
    std::vector<TestMeshRenderer*> AddMany(int count)
    {
        std::vector<TestMeshRenderer*> list;
        for (int i = 0; i < count; ++i)
            list.push_back(&AddRendererObject(("R" + std::to_string(i)).c_str()));
        return list;
    }
    // Stands for one camera's culling result. The numbers are node indices at the time of the
    // call, not the numbers in the renderers' names.
    void See(std::initializer_list<int32_t> handles)
    {
        std::vector<int32_t> list(handles);
        Scene().MarkVisibleNodes(nullptr, 0, list.data(), static_cast<int32_t>(list.size()));
    }
};

// The end-of-frame queue: each run takes what was queued before it, in order.
TEST_F(CullingSceneTest, QueuedCallbacksRunOnceInOrderAndWorkQueuedMeanwhileWaits)
{
    struct Probe
    {
        std::vector<std::string>* runs;
        const char* tag;
        Probe* requeue;
    };
    std::vector<std::string> runs;
    Probe later{&runs, "later", nullptr};
    Probe first{&runs, "first", &later};
    Probe second{&runs, "second", nullptr};
    // The lambda captures nothing so that it converts to a plain function pointer. Its state
    // travels through the data pointer, and it reaches the scene through the global accessor
    // because it has no fixture to ask.
    const auto record = [](void* data)
    {
        Probe& probe = *static_cast<Probe*>(data);
        probe.runs->push_back(probe.tag);
        // Queues work from inside a running callback. It must wait for the next run; otherwise a
        // callback that queues itself again would keep one run going for ever.
        if (probe.requeue != nullptr)
            GetCullingScene().QueueCallback(
                +[](void* next) { static_cast<Probe*>(next)->runs->push_back("later"); }, probe.requeue);
    };
    Scene().QueueCallback(record, &first);
    Scene().QueueCallback(record, &second);
    Scene().QueueCallback(nullptr, &second); // refused: nothing to run
    // Two, not three or four: the null callback was never queued, and the one added during the run
    // is left for the next.
    EXPECT_EQ(Scene().RunQueuedCallbacks(), 2u);
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Scene().GetQueuedCallbackCount(), 1u);
    EXPECT_EQ(Scene().RunQueuedCallbacks(), 1u);
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second", "later"}));
    EXPECT_EQ(Scene().RunQueuedCallbacks(), 0u);
}

TEST_F(CullingSceneTest, RemovalMovesTheLastNodeIntoTheGap)
{
    struct Case
    {
        int removeIndex;
        int movedIndex; // -1: nothing moves
    };
    // Three positions among handles 0 to 4: a middle one, the last, which leaves no gap to fill,
    // and the first. Removing 3 puts node 4 at index 3; removing 0 puts it at index 0.
    for (const Case& c : {Case{3, 4}, Case{4, -1}, Case{0, 4}})
    {
        SCOPED_TRACE(c.removeIndex);
        std::vector<TestMeshRenderer*> renderers = AddMany(5);
        // Read before the removal, because index 4 no longer exists afterwards.
        BaseRenderer* last = Scene().GetNodes()[4].renderer;
        renderers[static_cast<size_t>(c.removeIndex)]->SetEnabled(false);
        EXPECT_EQ(4, Scene().GetNodeCount());
        if (c.movedIndex >= 0)
        {
            EXPECT_EQ(c.removeIndex, renderers[static_cast<size_t>(c.movedIndex)]->GetSceneHandle());
            EXPECT_EQ(last, Scene().GetNodes()[c.removeIndex].renderer);
        }
        // The rule every move must keep: a registered renderer's handle leads to the node that
        // points back at that renderer.
        for (TestMeshRenderer* r : renderers)
        {
            if (r->IsRegistered())
            {
                EXPECT_EQ(static_cast<BaseRenderer*>(r), Scene().GetNodes()[r->GetSceneHandle()].renderer);
            }
        }
        // Empties the scene, including the disabled renderer's object, so that the next case
        // starts again with handles 0 to 4.
        for (TestMeshRenderer* r : renderers)
            DestroyRendererObject(*r);
    }
}

TEST_F(CullingSceneTest, QueuedRemovalsRunFromTheHighestHandle)
{
    std::vector<TestMeshRenderer*> renderers = AddMany(8);
    Scene().SetIterating(true);
    renderers[2]->SetEnabled(false);
    renderers[7]->SetEnabled(false);
    EXPECT_EQ(8, Scene().GetNodeCount()) << "nothing moves while iterating";
    // The node stays in place and is only flagged, so indices held by the running iteration remain
    // valid.
    EXPECT_NE(0u, Scene().GetNodes()[2].flags & kSceneNodeRemovalPending);
    Scene().SetIterating(false);
    // Going down from the highest handle keeps the queued handles valid. Were 2 removed first,
    // node 7 would move into its place and the queued handle 7 would point past the end.
    Scene().ApplyPendingChanges();
    EXPECT_EQ(6, Scene().GetNodeCount());
    // 7 went first (it was last), then 6 moved into 2.
    EXPECT_EQ(2, renderers[6]->GetSceneHandle());
    for (TestMeshRenderer* r : renderers)
    {
        if (r->IsRegistered())
        {
            EXPECT_EQ(static_cast<BaseRenderer*>(r), Scene().GetNodes()[r->GetSceneHandle()].renderer);
        }
    }
}

TEST_F(CullingSceneTest, DisableAndEnableInOneIterationReRegistersAfterTheRemoval)
{
    std::vector<TestMeshRenderer*> renderers = AddMany(3);
    Scene().SetIterating(true);
    renderers[0]->SetEnabled(false);
    renderers[0]->SetEnabled(true);
    // The removal is kept as a flag on the node, so the list holds just the new registration. With
    // beforeRemovals at 0 it is applied once the old node has gone.
    ASSERT_EQ(1u, Scene().GetPendingChanges().size());
    EXPECT_EQ(0, Scene().GetPendingChanges()[0].beforeRemovals);
    Scene().SetIterating(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(3, Scene().GetNodeCount());
    for (TestMeshRenderer* r : renderers)
        EXPECT_EQ(static_cast<BaseRenderer*>(r), Scene().GetNodes()[r->GetSceneHandle()].renderer);
    // Removing R0 moves R2 from 2 to 0 and leaves two nodes; R0 is then appended at index 2.
    EXPECT_EQ(2, renderers[0]->GetSceneHandle());
}

TEST_F(CullingSceneTest, InvalidHandlesAreReported)
{
    AddMany(2);
    // With two nodes the valid handles are 0 and 1, so these are the nearest wrong values on
    // either side. Each gets its own log capture, and the nodes must stay untouched.
    for (int32_t handle : {-1, 2})
    {
        ScopedLogCapture capture;
        EXPECT_EQ(nullptr, Scene().RemoveRenderer(handle));
        EXPECT_EQ(1u, capture.Count("Invalid SceneHandle"));
    }
    EXPECT_EQ(2, Scene().GetNodeCount());
}

TEST_F(CullingSceneTest, EachVisiblePeriodSendsOneVisibleAndOneInvisible)
{
    std::vector<TestMeshRenderer*> renderers = AddMany(2);
    // Frame n: two cameras see R0.
    See({0});
    // The second camera finds R0 already visible, so no second message is sent.
    See({0});
    EXPECT_EQ(std::vector<std::string>{"R0:OnBecameVisible"}, VisibilityRecorder::Log());
    Scene().FinishVisibilityFrame(); // opens n+1: R0 was seen in n
    EXPECT_EQ(1u, VisibilityRecorder::Log().size());
    // Frame n+1: nobody sees it; the frame closing it opens n+2.
    Scene().FinishVisibilityFrame();
    EXPECT_EQ((std::vector<std::string>{"R0:OnBecameVisible", "R0:OnBecameInvisible"}), VisibilityRecorder::Log());
    EXPECT_FALSE(renderers[0]->IsVisibleInScene());
}

TEST_F(CullingSceneTest, RendererDestroyedInAVisibilityCallbackIsNeverCalledAgain)
{
    std::vector<TestMeshRenderer*> renderers = AddMany(3);
    // R0's handler destroys R1, whose node stays (removal pending) until the
    // iteration closes. R1 must not be notified.
    GameObject* r0 = renderers[0]->GetGameObject();
    TestMeshRenderer* victim = renderers[1];
    // The cast is unchecked and relies on the recorder being the component at index 1 of the
    // fixture's objects.
    auto* recorder = static_cast<VisibilityRecorder*>(r0->GetComponentAtIndex(1));
    recorder->m_Action = [&](VisibilityRecorder&, const std::string& message)
    {
        // Clearing the pointer after the destruction keeps a later message from destroying the
        // same object twice.
        if (message == "OnBecameVisible" && victim != nullptr)
        {
            DestroyRendererObject(*victim);
            victim = nullptr;
        }
    };
    See({0, 1, 2});
    EXPECT_EQ((std::vector<std::string>{"R0:OnBecameVisible", "R2:OnBecameVisible"}), VisibilityRecorder::Log());
    // R1's node is still counted here although its renderer is gone, so the marking loop could go
    // on to R2 at its old index.
    EXPECT_EQ(3, Scene().GetNodeCount());
    // The same for the invisible pass: R0's handler destroys R2 (now at 1).
    TestMeshRenderer* second = renderers[2];
    recorder->m_Action = [&](VisibilityRecorder&, const std::string& message)
    {
        // The pointer is cleared before the object is destroyed, so a message arriving during the
        // destruction would find nothing left to destroy.
        if (message == "OnBecameInvisible" && second != nullptr)
        {
            TestMeshRenderer* r = second;
            second = nullptr;
            DestroyRendererObject(*r);
        }
    };
    // Closes the frame in which R0 and R2 were seen, so neither becomes invisible yet. R1's node
    // is dropped and R2 moves from 2 to 1.
    Scene().FinishVisibilityFrame();
    EXPECT_EQ(2, Scene().GetNodeCount());
    VisibilityRecorder::Log().clear();
    // Nobody was seen since the last call. R0 is told first and destroys R2, which must then get
    // no message of its own.
    Scene().FinishVisibilityFrame();
    EXPECT_EQ(std::vector<std::string>{"R0:OnBecameInvisible"}, VisibilityRecorder::Log());
    EXPECT_EQ(1, Scene().GetNodeCount());
}

// ---- Update manager ----

TEST_F(CullingSceneTest, EnabledRendererIsUpdatedByTheNextPassThoughUnmoved)
{
    TestMeshRenderer& renderer = AddRendererObject("A", false);
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    // This pass runs while the renderer is disabled and uses up the position change, so the update
    // checked below can only come from enabling it.
    GetRendererUpdateManager().UpdateAll(Scene());
    renderer.SetEnabled(true);
    EXPECT_FALSE(GetRendererUpdateManager().IsTransformUnchanged(renderer));
    GetRendererUpdateManager().UpdateAll(Scene());
    EXPECT_TRUE(GetRendererUpdateManager().IsTransformUnchanged(renderer));
    const RendererData& data = renderer.GetRendererData();
    EXPECT_EQ(Vector3f(1, 2, 3), data.worldBounds.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 3), Scene().GetBounds()[renderer.GetSceneHandle()].m_Center);
    EXPECT_TRUE(SameMatrix(data.worldMatrix, data.previousWorldMatrix)) << "a new renderer shows no motion";
    EXPECT_EQ(GetRendererUpdateManager().GetCurrentStamp(), renderer.m_UpdateStamp);

    // A move reaches the bounds with the next pass; a second pass finds nothing.
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(4, 0, 0));
    GetRendererUpdateManager().UpdateAll(Scene());
    EXPECT_EQ(Vector3f(4, 0, 0), Scene().GetBounds()[renderer.GetSceneHandle()].m_Center);
}

TEST_F(CullingSceneTest, UnregisteredRendererBoundsGoToAScratchSlot)
{
    TestMeshRenderer& registered = AddRendererObject("A");
    GetRendererUpdateManager().UpdateAll(Scene());
    const AABB before = Scene().GetBounds()[0];
    TestMeshRenderer& renderer = AddRendererObject("B", false);
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(5, 5, 5));
    AABB box;
    // The box is computed on request for a renderer without a node. A's bounds at index 0 must not
    // be overwritten by it.
    renderer.GetWorldAABB(box);
    EXPECT_EQ(Vector3f(5, 5, 5), box.m_Center);
    EXPECT_EQ(1, Scene().GetNodeCount());
    EXPECT_EQ(before.m_Center, Scene().GetBounds()[0].m_Center);
    EXPECT_EQ(0, registered.GetSceneHandle());
}

TEST_F(CullingSceneTest, PreviousMatricesAreStoredOnlyWhenTheStampAdvances)
{
    TestMeshRenderer& renderer = AddRendererObject("A");
    RendererUpdateManager& manager = GetRendererUpdateManager();
    manager.UpdateAll(Scene());
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    manager.UpdateAll(Scene());
    // Same stamp: the previous matrix is kept from the first update.
    const RendererData& data = renderer.GetRendererData();
    // The first pass left both matrices at the origin. The second moved only the current one to x
    // = 1, so they differ.
    EXPECT_FALSE(SameMatrix(data.worldMatrix, data.previousWorldMatrix));
    const int32_t lastStore = manager.GetLastStoreStamp();
    manager.UpdateAll(Scene());
    EXPECT_EQ(lastStore, manager.GetLastStoreStamp()) << "no motion-vector camera: nothing stored";
    EXPECT_FALSE(SameMatrix(data.worldMatrix, data.previousWorldMatrix));

    // A motion-vector frame in which the renderer did not move: zero motion.
    manager.AdvanceMotionVectorFrame();
    manager.UpdateAll(Scene());
    EXPECT_EQ(manager.GetCurrentStamp(), manager.GetLastStoreStamp());
    EXPECT_TRUE(SameMatrix(data.worldMatrix, data.previousWorldMatrix));
}

// Class set-up may register a type again (a subclass after its base, a
// clean-up restoring the default): a type that shared the first registration's
// system must still be updated by the pass, and no system is spent anew.
int32_t s_CountedUpdates = 0;
// Adds up the transforms handed over, so the total is right even if a pass splits them over
// several calls.
void CountingUpdate(RendererUpdateJob&, uint32_t, const TransformTreeRef*, uint32_t count)
{
    s_CountedUpdates += static_cast<int32_t>(count);
}
void OtherUpdate(RendererUpdateJob&, uint32_t, const TransformTreeRef*, uint32_t) {}

TEST_F(CullingSceneTest, RegisteringATypeAgainKeepsItsSharersUpdated)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(nullptr, dispatch);
    // The first round registers type 1 again with the same callback, the second with a different
    // one. Type 6 must keep the shared system in both.
    for (RendererUpdateCallback again : {&CountingUpdate, &OtherUpdate})
    {
        RendererUpdateManager manager;
        manager.RegisterRendererType(1, &CountingUpdate);
        manager.RegisterRendererType(6, &CountingUpdate);
        const int32_t shared = manager.GetSystemIndex(6);
        ASSERT_NE(-1, shared);
        EXPECT_EQ(shared, manager.GetSystemIndex(1));
        manager.RegisterRendererType(1, again);
        if (again == &CountingUpdate)
        {
            EXPECT_EQ(shared, manager.GetSystemIndex(1)) << "the same callback keeps its system";
        }
        EXPECT_EQ(shared, manager.GetSystemIndex(6));

        TestMeshRenderer& renderer = AddRendererObject(again == &CountingUpdate ? "same" : "other", false);
        Transform* transform = renderer.GetGameObject()->GetTransform();
        const TransformTreeRef ref = transform->GetTransformTreeRef();
        // The renderer is added disabled, so the test itself asks for this transform's changes to
        // reach the shared system. This has to precede the move, which would otherwise go
        // unrecorded for it.
        dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, shared, true);
        transform->SetPosition(Vector3f(2, 0, 0));
        s_CountedUpdates = 0;
        manager.UpdateAll(Scene());
        // One moved transform gives a count of 1. If the second registration had replaced the
        // shared system's callback with the empty one, the count would be 0.
        EXPECT_EQ(1, s_CountedUpdates) << (again == &CountingUpdate ? "same callback" : "other callback");
        dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, shared, false);
    }
}

TEST_F(CullingSceneTest, FullDispatchLeavesTheTypeWithoutASystem)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(nullptr, dispatch);
    RendererUpdateManager manager;
    {
        ScopedLogCapture capture;
        // Takes every remaining system until registration returns -1, so the manager's own request
        // must fail too. The capture keeps the resulting log messages out of the test output.
        while (dispatch->RegisterSystem(1) != -1)
        {
        }
        manager.RegisterRendererType(7, &DefaultRendererUpdate);
    }
    EXPECT_EQ(-1, manager.GetSystemIndex(7));
    // The same callback registered twice shares the system (here: none).
    manager.RegisterRendererType(8, &DefaultRendererUpdate);
    EXPECT_EQ(-1, manager.GetSystemIndex(8));
    TestMeshRenderer& renderer = AddRendererObject("A");
    // Without a system there is no record of changes, so the transform cannot be reported as
    // unchanged, even though the test never moved it.
    EXPECT_FALSE(manager.IsTransformUnchanged(renderer));
}
} // namespace
