/*
 * Checks how visible renderers become render nodes: the split into job ranges, the fill of each
 * node, the compaction of what the jobs wrote, and the release of what the nodes hold. Most tests
 * list fake renderers as visible in a culling output, run PrepareRenderNodeQueue and inspect the
 * queue; others fill single nodes by hand. A fill returns the node's index, -1 for no node, or -2
 * from a job to leave the renderer to the main thread. Fill callbacks and the worker count are
 * shared by the whole process, so the fixture resets them after each test.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/shaders/Material.h"

#include <memory>
#include <set>

namespace
{
// For this many items and workers, the expected number of ranges.
struct SplitCase
{
    uint32_t items;
    int32_t workers;
    uint32_t ranges;
};

// The range count depends on both numbers. 129 items make only 2 ranges although 4 workers are
// there, and 100 items without workers still make 1. 5000 items for 8 workers make 16, more ranges
// than workers.
TEST(RenderNodeSplitTest, RangeCountsFollowItemsAndWorkers)
{
    const SplitCase nodeCases[] = {{300, 3, 3}, {5000, 8, 16}, {100, 0, 1}, {129, 4, 2}};
    for (const SplitCase& test : nodeCases)
        EXPECT_EQ(RenderNodeJobRangeCount(test.items, test.workers), test.ranges) << test.items;
    JobRange ranges[kMaxJobRanges];
    ASSERT_EQ(SplitIntoRanges(ranges, 300, RenderNodeJobRangeCount(300, 3)), 3u);
    for (const JobRange& range : {ranges[0], ranges[1], ranges[2]})
        EXPECT_EQ(range.itemCount, 100u);

    // Visible-renderer callbacks follow a split of their own: 10000 items for 3 workers make 8
    // ranges of 1250.
    const SplitCase callbackCases[] = {{1200, 3, 3}, {10000, 3, 8}};
    for (const SplitCase& test : callbackCases)
        EXPECT_EQ(VisibleCallbackRangeCount(test.items, test.workers), test.ranges) << test.items;
    ASSERT_EQ(SplitIntoRanges(ranges, 10000, 8), 8u);
    EXPECT_EQ(ranges[7].itemCount, 1250u);
}

class RenderNodeQueueTest : public CameraFixture
{
protected:
    void TearDown() override
    {
        // The fixed worker count and the registered callbacks are static and would otherwise carry
        // over into the next test.
        RenderNodeQueue::SetWorkerCountForSplit(-1);
        ClearRenderNodeCallbacks();
        CameraFixture::TearDown();
    }
    // Every renderer of the scene visible, as the dynamic source.
    void MakeVisible(CameraCullingOutput& output)
    {
        // The source points into the scene's vectors, so renderers have to be added before this
        // call; a later one could move the storage.
        output.parameters.sources[kSourceDynamicScene] = {m_Scene.nodes.data(), m_Scene.bounds.data(),
                                                          static_cast<int32_t>(m_Scene.nodes.size())};
        for (size_t i = 0; i < m_Scene.nodes.size(); ++i)
            output.visible[kSourceDynamicScene].PushBack(static_cast<int32_t>(i));
    }
    // Owns the renderers, nodes and bounds of a test, matched by index.
    CullingSceneFake m_Scene;
};

// Nothing is drawn in these tests. The function's address only marks nodes that the test fill has
// written.
void SkippedNodeDraw(RenderNodeQueue&, uint32_t, uint32_t, uint32_t) {}

// Renderers on layer 7 write no node; the others record themselves.
int32_t LayerSevenSkippingFill(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
{
    // The index reserved for this renderer stays unwritten and leaves a gap that the queue has to
    // close.
    if (item.renderer->GetLayer() == 7)
        return -1;
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*item.renderer, node, item.lodFade);
    node.materials = nullptr;
    node.materialCount = 0;
    // The renderer is stored a second time here, so a node that was moved only in part shows up as
    // a mismatch with node.renderer.
    node.customData = item.renderer;
    node.customRender = &SkippedNodeDraw;
    return static_cast<int32_t>(item.nodeIndex);
}

// Two of every five of the first 100 renderers are on layer 7, so 40 write no node and 260 remain.
// With three ranges of 100 the gaps all lie in the first range, and nodes of the later ranges have
// to move into them.
TEST_F(RenderNodeQueueTest, NodesOfJobsThatWriteLessAreCompactedWithTheirData)
{
    for (int i = 0; i < 300; ++i)
        m_Scene.Add(Vector3f(0, 0, 5), i < 100 && i % 5 < 2 ? 7 : 0);
    RegisterRenderNodeCallbacks(kRendererMesh, &LayerSevenSkippingFill, &LayerSevenSkippingFill, nullptr, nullptr);
    RenderNodeQueue::SetWorkerCountForSplit(3);
    // Real workers, so the ranges run in parallel and the combine after them.
    const bool ownQueue = !JobSystemExists() && CreateJobSystemQueue(3);
    CameraCullingOutput output;
    MakeVisible(output);
    RenderNodeQueue queue(kMemTempJobAlloc);
    PrepareRenderNodeQueue(output, 0, queue);
    // Only a job system that this test created is shut down; one that was already running is left
    // alone.
    if (ownQueue)
        DestroyJobSystemQueue();

    ASSERT_EQ(queue.GetNodeCount(), 260u);
    std::set<const void*> seen;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_NE(node.customData, nullptr) << i;
        EXPECT_EQ(node.customData, node.renderer) << i;
        EXPECT_EQ(node.customRender, &SkippedNodeDraw) << i;
        EXPECT_NE(node.layer, 7);
        seen.insert(node.customData);
    }
    // 260 different renderers in 260 nodes means that compaction neither duplicated nor lost one.
    EXPECT_EQ(seen.size(), 260u);
}

// A type's context per job and one for the main thread: each fill gets its
// own slot's context, and every context made is destroyed once at the end.
struct RenderNodeTestContext
{
    std::vector<const BaseRenderer*> renderers;
};
// Both point at locals of the running test, because the callbacks are plain functions. The test
// sets them before the fills and clears them afterwards.
std::vector<RenderNodeTestContext*>* g_RenderNodeMadeContexts = nullptr;
std::vector<std::vector<const BaseRenderer*>>* g_RenderNodeDestroyedContexts = nullptr;

void* MakeRenderNodeTestContext(void* userData)
{
    // The user data given at registration must arrive unchanged; the address of the global serves
    // as a recognisable value.
    EXPECT_EQ(userData, &g_RenderNodeMadeContexts);
    g_RenderNodeMadeContexts->push_back(new RenderNodeTestContext());
    return g_RenderNodeMadeContexts->back();
}
void DestroyRenderNodeTestContext(void* context)
{
    auto* own = static_cast<RenderNodeTestContext*>(context);
    // The list is copied out before the context is deleted, as the test looks at it only after all
    // contexts are gone.
    g_RenderNodeDestroyedContexts->push_back(own->renderers);
    delete own;
}
// Layer 7 is left to the main thread.
int32_t ContextRecordingFill(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* context)
{
    // This comes before the renderer is recorded, so a deferred renderer never appears in a job's
    // context. The main thread then calls again with inJob false, records it, and gets -1 from the
    // layer-7 rule.
    if (item.inJob && item.renderer->GetLayer() == 7)
        return -2;
    static_cast<RenderNodeTestContext*>(context)->renderers.push_back(item.renderer);
    return LayerSevenSkippingFill(queue, item, nullptr);
}

// Every tenth renderer is on layer 7, which makes 10 in each range of 100. Each job therefore
// records 90, the main thread records the 30 deferred ones, and these write no node, so 270 nodes
// remain.
TEST_F(RenderNodeQueueTest, FillsOfEachJobShareOnlyTheirOwnContext)
{
    for (int i = 0; i < 300; ++i)
        m_Scene.Add(Vector3f(0, 0, 5), i % 10 == 3 ? 7 : 0);
    std::vector<RenderNodeTestContext*> made;
    std::vector<std::vector<const BaseRenderer*>> destroyed;
    g_RenderNodeMadeContexts = &made;
    g_RenderNodeDestroyedContexts = &destroyed;
    RegisterRenderNodeCallbacks(kRendererMesh, &ContextRecordingFill, &ContextRecordingFill, &MakeRenderNodeTestContext,
                                &g_RenderNodeMadeContexts, &DestroyRenderNodeTestContext);
    RenderNodeQueue::SetWorkerCountForSplit(3);
    const bool ownQueue = !JobSystemExists() && CreateJobSystemQueue(3);
    CameraCullingOutput output;
    MakeVisible(output);
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PrepareRenderNodeQueue(output, 0, queue);
        EXPECT_EQ(queue.GetNodeCount(), 270u);
    }
    if (ownQueue)
        DestroyJobSystemQueue();
    g_RenderNodeMadeContexts = nullptr;
    g_RenderNodeDestroyedContexts = nullptr;

    // Three ranges of 100 nodes and the main thread, destroyed in that
    // order; each job saw only the 90 renderers of its own range it filled.
    ASSERT_EQ(made.size(), 4u);
    ASSERT_EQ(destroyed.size(), 4u);
    for (size_t job = 0; job < 3; ++job)
    {
        EXPECT_EQ(destroyed[job].size(), 90u) << job;
        // The renderers of this job's range, by their position in the scene: job 1 covers 100 to
        // 199. One found outside would mean that two jobs had shared a context.
        std::set<const BaseRenderer*> own(m_Scene.renderers.begin() + static_cast<std::ptrdiff_t>(job * 100),
                                          m_Scene.renderers.begin() + static_cast<std::ptrdiff_t>(job * 100 + 100));
        for (const BaseRenderer* renderer : destroyed[job])
            EXPECT_EQ(own.count(renderer), 1u) << job;
    }
    // The deferred layer-7 renderers went to the main thread's context only.
    EXPECT_EQ(destroyed[3].size(), 30u);
    for (const BaseRenderer* renderer : destroyed[3])
        EXPECT_EQ(renderer->GetLayer(), 7);
}

// A renderer of a LOD group gets the fade of its group's active levels, in the
// jobs and on the main thread alike.
TEST_F(RenderNodeQueueTest, NodesTakeTheLODFadeOfTheirGroup)
{
    // One renderer's LOD group and level mask, the scene node flags that decide whether a job may
    // fill it, and the fade its node should get.
    struct LODFadeCase
    {
        int32_t lodGroup;
        uint8_t lodMask;
        uint32_t flags;
        float expected;
    };
    const LODFadeCase cases[] = {
        {0, 1, kSceneNodeJobFillable, 0.0f},  // in no LOD group
        {1, 1, kSceneNodeJobFillable, 0.3f},  // finer of two active levels
        {1, 2, 0, 0.7f},                      // coarser of the two, filled on the main thread
        {2, 1, kSceneNodeJobFillable, -0.4f}, // the only active level fades across the range
        {2, 1, 0, -0.4f},
        {4, 1, kSceneNodeJobFillable, 0.0f}, // group past the LOD table
    };
    // The group and mask are set on the node just added, before MakeVisible takes pointers to the
    // nodes.
    for (const LODFadeCase& c : cases)
    {
        m_Scene.Add(Vector3f(0, 0, 5), 0, c.flags);
        m_Scene.nodes.back().lodGroup = c.lodGroup;
        m_Scene.nodes.back().lodMask = c.lodMask;
    }
    // Both arrays are indexed by LOD group. Group 1 has mask 3, two active levels, and fade 0.3:
    // the finer level gets 0.3 and the coarser 1 - 0.3 = 0.7. Group 2 has a single active level
    // with fade 0.4, which its node gets negated.
    const uint8_t masks[3] = {0, 3, 1};
    const float fades[3] = {0.0f, 0.3f, 0.4f};
    CameraCullingOutput output;
    MakeVisible(output);
    output.parameters.lodMasks[0] = masks;
    output.parameters.lodFades[0] = fades;
    // Groups 0 to 2 are covered, so group 4 in the last case lies past the end and must get 0
    // without the arrays being read.
    output.parameters.lodMaskCounts[0] = 3;
    RenderNodeQueue queue(kMemTempJobAlloc);
    PrepareRenderNodeQueue(output, 0, queue);
    ASSERT_EQ(queue.GetNodeCount(), std::size(cases));
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        size_t r = 0;
        // Nodes filled on the main thread need not keep their place in the scene, so the case is
        // found through the renderer and not through the node's index.
        while (r < m_Scene.renderers.size() && m_Scene.renderers[r] != node.renderer)
            ++r;
        ASSERT_LT(r, std::size(cases));
        EXPECT_NEAR(node.lodFade, cases[r].expected, 1e-6f) << r;
    }
}

// The ranges wrote 60, 100 and 30 nodes, 190 in all. Slots 60 to 99 are the gap. The 30 nodes from
// slot 200 on and the 10 in slots 190 to 199 lie past the new end, and these 40 fill it exactly.
TEST(RenderNodeCompactionTest, TailNodesFillEarlierGaps)
{
    std::vector<RenderNode> nodes(300);
    RenderNodeJobRange ranges[3] = {{0, 60}, {100, 100}, {200, 30}};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < ranges[r].written; ++i)
            nodes[ranges[r].start + i].staticBatchKey = static_cast<int32_t>(ranges[r].start + i + 1);
    ASSERT_EQ(CompactRenderNodeRanges(nodes.data(), ranges, 3), 190u);
    std::set<int32_t> keys;
    for (uint32_t i = 0; i < 190; ++i)
    {
        EXPECT_NE(nodes[i].staticBatchKey, 0) << i;
        keys.insert(nodes[i].staticBatchKey);
    }
    // A node copied into two slots would leave fewer than 190 different keys.
    EXPECT_EQ(keys.size(), 190u);
}

// One renderer has an empty slot (ID 0) before a real material, the other has no slots at all. The
// empty slot must still be counted, or the real material would move to the wrong submesh.
TEST_F(RenderNodeQueueTest, MaterialSlotsTakeTheDefaultMaterialForAnEmptySlot)
{
    Material* material = NewTestObject<Material>();
    material->m_CustomRenderQueue = 2100;
    TestRenderer renderer(kRendererMesh, 0, {0, material->GetInstanceID()});
    TestRenderer bare(kRendererMesh, 0, {});
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (TestRenderer* each : {&renderer, &bare})
    {
        RenderNodeFillItem item;
        item.renderer = each;
        // The test fills on its own thread, so slot arrays come from the queue's main-thread
        // buffer.
        item.buffer = &queue.MainThreadBuffer();
        item.nodeIndex = queue.AddNode();
        ASSERT_GE(FillRenderNodeDefault(queue, item), 0);
    }
    const RenderNode& node = queue.GetNode(0);
    ASSERT_EQ(node.materialCount, 2);
    // -1 means that there is no custom queue, which keeps the empty slot from taking over the 2100
    // of its neighbour.
    EXPECT_EQ(node.materials[0].customRenderQueue, -1);
    EXPECT_EQ(node.materials[0].shared, Material::GetDefaultMaterial()->PeekSharedData());
    EXPECT_EQ(node.materials[1].customRenderQueue, 2100);
    // Without slots there is no array, so the count has to be checked before materials is used.
    EXPECT_EQ(queue.GetNode(1).materials, nullptr);
    EXPECT_EQ(queue.GetNode(1).materialCount, 0);
    DestroyObject(material);
}

TEST_F(RenderNodeQueueTest, NodesCarryTheKeysOfTheirPropertyBlock)
{
    auto* block = new ShaderPropertySheet();
    const float tint[4] = {1, 0, 0, 1};
    block->SetVector(FastPropertyName("_Tint"), tint, 0);
    // The keys are copied from the block's stored hashes, so these have to be computed before a
    // node is filled.
    block->ComputeHashes();
    // A node without a block has keys of 0, so a hash of 0 would make the two nodes look alike.
    ASSERT_NE(block->ContentHash(), 0u);
    TestRenderer withBlock(kRendererMesh, 0, {});
    withBlock.GetRendererData().settings.propertyBlock = block;
    TestRenderer without(kRendererMesh, 0, {});
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        for (TestRenderer* each : {&withBlock, &without})
        {
            RenderNodeFillItem item;
            item.renderer = each;
            item.buffer = &queue.MainThreadBuffer();
            item.nodeIndex = queue.AddNode();
            ASSERT_GE(FillRenderNodeDefault(queue, item), 0);
        }
        EXPECT_EQ(queue.GetNode(0).propertyKeys[0], static_cast<int32_t>(block->ContentHash()));
        EXPECT_EQ(queue.GetNode(0).propertyKeys[1], static_cast<int32_t>(block->LayoutHash()));
        // One reference is the test's own, the other belongs to the filled node.
        EXPECT_EQ(block->GetRefCount(), 2);
        EXPECT_EQ(queue.GetNode(1).propertyKeys[0], 0);
        EXPECT_EQ(queue.GetNode(1).propertyKeys[1], 0);
    }
    EXPECT_EQ(block->GetRefCount(), 1) << "the queue gives its reference back";
    // The renderer outlives the block in this scope, so its pointer is cleared before the last
    // reference goes.
    withBlock.GetRendererData().settings.propertyBlock = nullptr;
    block->UnrefAndDelete();
}

// The second renderer's material ID resolves to nothing, yet it is flagged as fillable in a job.
// It must still end up with a node, filled by the main thread after the job has passed it on.
TEST_F(RenderNodeQueueTest, JobsLeaveUnloadedMaterialsToTheMainThread)
{
    Material* material = NewTestObject<Material>();
    TestRenderer& loaded = m_Scene.Add(Vector3f(0, 0, 5));
    (void)loaded;
    // A material ID that does not resolve in a job (nothing is loaded there).
    auto* unloaded = new TestRenderer(kRendererMesh, 0, {material->GetInstanceID() + 1000});
    // The renderer, its node and its bounds are added by hand, and the three lists must stay
    // equally long because they are matched by index.
    m_Scene.renderers.push_back(unloaded);
    SceneNode node;
    node.renderer = unloaded;
    node.flags = kSceneNodeJobFillable;
    m_Scene.nodes.push_back(node);
    m_Scene.bounds.push_back(AABB());
    CameraCullingOutput output;
    MakeVisible(output);
    RenderNodeQueue queue(kMemTempJobAlloc);
    PrepareRenderNodeQueue(output, 0, queue);
    ASSERT_EQ(queue.GetNodeCount(), 2u);
    EXPECT_EQ(queue.GetNode(1).renderer, unloaded);
    DestroyObject(material);
}

// Layer 40 is out of range and becomes 0. The batch's bounds are given around the origin, and the
// matrix moves their centre to z = 5.
TEST_F(RenderNodeQueueTest, IntermediateRenderersClampLayersAndEmptyBatchesWriteNoNode)
{
    Matrix4x4f matrix;
    matrix.MakeTranslation(Vector3f(0, 0, 5));
    auto* batch =
        CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, nullptr, 16, nullptr, matrix, 0,
                                                AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 40, 0, 7, 0, nullptr);
    EXPECT_EQ(batch->GetLayer(), 0);
    EXPECT_EQ(batch->GetRendererData().worldBounds.m_Center.z, 5.0f);
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodeFillItem item;
    item.renderer = batch;
    item.buffer = &queue.MainThreadBuffer();
    item.nodeIndex = queue.AddNode();
    // A batch without draw ranges writes no node. The reserved index 0 stays free, and the same
    // item fills it once a range has been added.
    EXPECT_EQ(batch->FillRenderNode(queue, item), -1);

    DrawRange range;
    range.indexCount = 6;
    batch->AddDrawRange(range, nullptr);
    EXPECT_EQ(batch->FillRenderNode(queue, item), 0);
    EXPECT_EQ(queue.GetNode(0).settings.sortingValue, 7);
    EXPECT_NE(queue.GetNode(0).cleanup, nullptr);

    IntermediateRenderers& global = GetGlobalIntermediateRenderers();
    // Create has already entered the batch in the global list; no separate call adds it.
    ASSERT_EQ(global.GetCount(), 1u);
    for (int i = 0; i < 4; ++i)
        CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, nullptr, 16, nullptr, matrix, 0, AABB(), i, 0, 0, 0,
                                                nullptr);
    // Five batches are in the list by now. Clear(3) keeps the first three and releases the rest,
    // so the oldest batch is still at index 0.
    global.Clear(3);
    EXPECT_EQ(global.GetCount(), 3u);
    EXPECT_EQ(global.GetRenderer(0), batch);
    global.Clear(0);
    EXPECT_EQ(CanvasBatchRendererPoolBlocksInUse(), 0u);
}

// The canvas's 64-bit sorting value stays whole on the renderer, its node gets
// the low 32 bits and the emission counter as canvas order; the canvas's
// cleanup leaves a batch that still sits in a list with nothing to draw.
TEST_F(RenderNodeQueueTest, CanvasBatchesKeepTheirOrderAndFollowTheirCanvas)
{
    // The canvas's list of the batches linked to it, through which it can reach them all at once.
    UserList canvasUsers;
    auto* indices = new SharedGfxBuffer(nullptr);
    Matrix4x4f identity;
    identity.MakeIdentity();
    constexpr uint64_t kSorting = 0xFFFFF00080008000ull;
    auto* batch = CanvasBatchIntermediateRenderer::Create(&canvasUsers, nullptr, nullptr, 60, indices, identity, 0,
                                                          AABB(), 0, 0, kSorting, 3, nullptr);
    auto* other = CanvasBatchIntermediateRenderer::Create(&canvasUsers, nullptr, nullptr, 60, indices, identity, 0,
                                                          AABB(), 0, 0, kSorting, 4, nullptr);
    EXPECT_EQ(CanvasBatchRendererPoolBlocksInUse(), 2u);
    EXPECT_EQ(canvasUsers.GetCount(), 2u);
    // One reference from the test and one from each of the two batches.
    EXPECT_EQ(indices->GetRefCount(), 3);
    EXPECT_EQ(batch->GetSortingValue64(), kSorting);
    DrawRange range;
    range.indexCount = 6;
    batch->AddDrawRange(range, nullptr);
    other->AddDrawRange(range, nullptr);

    // Held by pointer so that the queue, and with it the node's reference to the indices, can be
    // released in the middle of the test.
    auto queue = std::make_unique<RenderNodeQueue>(kMemTempJobAlloc);
    RenderNodeFillItem item;
    item.renderer = batch;
    item.buffer = &queue->MainThreadBuffer();
    item.nodeIndex = queue->AddNode();
    ASSERT_EQ(batch->FillRenderNode(*queue, item), 0);
    // The low half of the 64-bit value has its top bit set, so the signed field is cast back
    // before the comparison.
    EXPECT_EQ(static_cast<uint32_t>(queue->GetNode(0).settings.sortingValue), 0x80008000u);
    EXPECT_EQ(queue->GetNode(0).canvasOrder, 3);

    // The index buffer had four references here: the test, two batches and the filled node.
    // Detaching drops those of the batches, which leaves 2.
    CanvasBatchIntermediateRenderer::DetachAllFromCanvas(canvasUsers);
    EXPECT_EQ(canvasUsers.GetCount(), 0u);
    EXPECT_FALSE(batch->IsLinkedToCanvas());
    EXPECT_EQ(batch->GetRangeCount(), 0u);
    // The node filled before holds its own reference.
    EXPECT_EQ(indices->GetRefCount(), 2);
    item.nodeIndex = queue->AddNode();
    // The detached batch lost its draw ranges and therefore writes no node, although it had one
    // before and is still in the global list.
    EXPECT_EQ(other->FillRenderNode(*queue, item), -1);
    // Destroying the queue gives back the node's reference, so only the test's own one is left
    // below.
    queue.reset();
    GetGlobalIntermediateRenderers().Clear(0);
    EXPECT_EQ(CanvasBatchRendererPoolBlocksInUse(), 0u);
    EXPECT_EQ(indices->GetRefCount(), 1);
    indices->UnrefAndDelete();
}

// The same three renderers are listed twice. First no callback is registered for a type, so only
// the will-render list gets an entry; then a sprite callback is registered, and just the sprite
// list fills.
TEST_F(RenderNodeQueueTest, WillRenderAndTypeListsCollectOnlyListeners)
{
    m_Scene.Add(Vector3f(0, 0, 5), 0, kSceneNodeWillRenderListeners);
    m_Scene.Add(Vector3f(0, 0, 5), 0, 0, kRendererSprite);
    m_Scene.Add(Vector3f(0, 0, 5), 0, 0, kRendererMesh);
    CameraCullingOutput quiet;
    MakeVisible(quiet);
    ScheduleVisibleRendererCallbacks(quiet);
    // The lists are filled by jobs, so they may be read only after this wait.
    quiet.WaitForJobs();
    EXPECT_EQ(quiet.willRender.size(), 1u);
    for (const dynamic_array<BaseRenderer*>& list : quiet.visibleByType)
        EXPECT_TRUE(list.empty());

    // The callback does nothing; being registered is what makes the sprite type worth collecting.
    RegisterVisibleRendererCallback(
        kRendererSprite, [](BaseRenderer* const*, size_t, Camera&, const Matrix4x4f&, void*) {}, nullptr);
    CameraCullingOutput output;
    MakeVisible(output);
    ScheduleVisibleRendererCallbacks(output);
    output.WaitForJobs();
    ASSERT_EQ(output.visibleByType[kRendererSprite].size(), 1u);
    EXPECT_EQ(output.visibleByType[kRendererSprite][0], m_Scene.renderers[1]);
    EXPECT_TRUE(output.visibleByType[kRendererMesh].empty());
}
} // namespace
