// MeshFilter and MeshRenderer: the mesh handed from filter to renderer, the
// renderer's cache and bounds, its node fills on the main thread and in jobs.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Runs the registrations for the classes these tests create: the mesh classes, shader and
// material, then the filter and the renderer.
const TestClassRegistration s_MeshRendererTestClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
    });

// Holds the device, game objects and meshes of one test. The helpers add what they create to the
// two lists, and TearDown destroys whatever is still listed. A test that destroys a mesh itself
// has to take it off the list first.
class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        // Made current before any mesh exists, so that uploads and draws end up in m_Device, where
        // the tests can inspect them.
        SetCurrentGfxDevice(&m_Device);
        // Registers the same two fill functions that Prepare calls directly: one for the main
        // thread, one for jobs.
        RegisterRenderNodeCallbacks(kRendererMesh, &MeshRenderer::PrepareRenderNodes,
                                    &MeshRenderer::PrepareRenderNodesJob, nullptr, nullptr);
    }
    void TearDown() override
    {
        // Objects go before meshes, so the filters and renderers are gone when the meshes they
        // show are destroyed. Meshes go in reverse order of creation, which destroys an
        // instantiated copy before its source. The device is detached last, since it must stay
        // current while the culling scene applies the removals.
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        for (auto it = m_Meshes.rbegin(); it != m_Meshes.rend(); ++it)
            DestroyObject(*it);
        GetCullingScene().ApplyPendingChanges();
        SetCurrentGfxDevice(nullptr);
    }

    // Four submeshes, submesh i one triangle around x = 10 i.
    Mesh* MakeMesh(const char* name = "quad")
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        // Hands the mesh to the fixture for destruction in TearDown.
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        for (int i = 0; i < 4; ++i)
        {
            // Submesh i spans x from 10i to 10i + 1, y from 0 to 2 and z from 0 to 1. The whole
            // mesh therefore covers (0, 0, 0) to (31, 2, 1), and the gaps between triangles let
            // the bounds reveal which submeshes were counted.
            positions.emplace_back(10.0f * i, 0.0f, 0.0f);
            positions.emplace_back(10.0f * i + 1.0f, 1.0f, 0.0f);
            positions.emplace_back(10.0f * i, 2.0f, 1.0f);
        }
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetSubMeshCount(4, false);
        for (uint16_t i = 0; i < 4; ++i)
        {
            // Each submesh uses its own three vertices, for example 6, 7 and 8 for submesh 2. With
            // 16-bit indices that is 6 bytes per submesh, the figure behind the byte offsets in
            // the static batch test.
            const uint16_t triangle[3] = {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)};
            EXPECT_TRUE(mesh->SetIndices(triangle, 3, i, kPrimitiveTriangles, kMeshIndices16Bit));
        }
        return mesh;
    }

    // The returned object belongs to the fixture and must not be destroyed by the test.
    GameObject& NewObject(const char* name)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }
    // Assigns the mesh directly and sends no message. A renderer added afterwards learns of the
    // mesh through the message that AddRenderer dispatches, so the tests add the filter first.
    MeshFilter& AddFilter(GameObject& gameObject, Mesh* mesh)
    {
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = mesh;
        gameObject.AddComponentInternal(filter);
        return *filter;
    }
    // Added the way the engine adds a component: the others hear of it.
    MeshRenderer& AddRenderer(GameObject& gameObject)
    {
        auto* renderer = NewTestObject<MeshRenderer>();
        gameObject.AddComponentInternal(renderer);
        MessageData data;
        // The message carries the new component as a raw pointer together with its class, and goes
        // out only after the component has been attached.
        data.m_ParameterClass = Velto::Component::GetClassInfoStatic();
        data.m_Pointer = renderer;
        gameObject.DispatchMessage(kOnDidAddComponent, data);
        return *renderer;
    }
    // Runs one fill through the main-thread or the job callback and returns its result: a node
    // index when it is zero or more, otherwise a negative code. The tests see -2 when a job meets
    // a mesh that still has changes to upload.
    int32_t Prepare(RenderNodeQueue& queue, MeshRenderer& renderer, bool inJob)
    {
        RenderNodeFillItem item;
        item.renderer = &renderer;
        item.buffer = &queue.MainThreadBuffer();
        item.inJob = inJob;
        // Every call takes a new node, so earlier results in the same queue stay available for
        // comparison.
        item.nodeIndex = queue.AddNode();
        return inJob ? MeshRenderer::PrepareRenderNodesJob(queue, item, nullptr)
                     : MeshRenderer::PrepareRenderNodes(queue, item, nullptr);
    }

    RecordingGfxDevice m_Device;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Meshes;
};

// Compares two boxes corner by corner, with the axis number in the failure text. The float
// comparison allows for rounding in the centre and extent arithmetic.
void ExpectBox(const AABB& box, Vector3f min, Vector3f max)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FLOAT_EQ(box.GetMin()[axis], min[axis]) << axis;
        EXPECT_FLOAT_EQ(box.GetMax()[axis], max[axis]) << axis;
    }
}

TEST_F(MeshRendererTest, RendererAddedAfterFilterShowsItsMeshAndNoneClearsIt)
{
    Mesh* mesh = MakeMesh();
    GameObject& object = NewObject("shown");
    MeshFilter& filter = AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    EXPECT_EQ(renderer.GetCachedMesh(), mesh);
    ExpectBox(renderer.GetRendererData().localBounds, Vector3f(0, 0, 0), Vector3f(31, 2, 1));

    // Instance ID 0 means no mesh. The renderer has to drop its cached pointer at once, without a
    // separate update call.
    filter.SetSharedMesh(0);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    // Without a mesh the bounds collapse to an empty box at the origin instead of keeping the old
    // extent.
    ExpectBox(renderer.GetRendererData().localBounds, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodeFillItem item;
    item.renderer = &renderer;
    item.buffer = &queue.MainThreadBuffer();
    item.nodeIndex = queue.AddNode();
    // With no mesh to draw, the fill reports -1 even though a node was already reserved for it.
    EXPECT_EQ(renderer.FillRenderNode(queue, item), -1);
}

TEST_F(MeshRendererTest, StaticBatchBoundsCoverTheirSubMeshesClampedToTheMesh)
{
    Mesh* mesh = MakeMesh();
    GameObject& object = NewObject("batched");
    AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    renderer.SetMaterialCount(4);
    struct Case
    {
        uint16_t first, count;
        Vector3f min, max;
    };
    // Each row holds the first submesh, the count and the expected box. {2, 2} covers submeshes 2
    // and 3, so x runs from 20 to 31. {3, 4} asks for 3 to 6 but only 3 exists, giving 30 to 31.
    // {9, 2} starts past the four submeshes, so the whole mesh counts.
    const Case cases[] = {
        {2, 2, Vector3f(20, 0, 0), Vector3f(31, 2, 1)},
        {1, 1, Vector3f(10, 0, 0), Vector3f(11, 2, 1)},
        // Stored ranges past the mesh keep to its submeshes, or fall back to
        // the whole mesh when nothing is left.
        {3, 4, Vector3f(30, 0, 0), Vector3f(31, 2, 1)},
        {9, 2, Vector3f(0, 0, 0), Vector3f(31, 2, 1)},
    };
    for (const Case& c : cases)
    {
        renderer.SetStaticBatchInfo(c.first, c.count);
        // Recomputes the bounds explicitly, so each row is checked against the range that was just
        // set.
        renderer.UpdateLocalAABB();
        ExpectBox(renderer.GetRendererData().localBounds, c.min, c.max);
    }
    // A batch range narrows the bounds but leaves the reference to the mesh as it was.
    EXPECT_EQ(renderer.GetMeshInstanceID(), mesh->GetInstanceID());
}

TEST_F(MeshRendererTest, DestroyedMeshLeavesTheCacheEmpty)
{
    Mesh* mesh = MakeMesh();
    GameObject& object = NewObject("loses mesh");
    AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    ASSERT_EQ(renderer.GetCachedMesh(), mesh);
    // The list holds only this mesh. Clearing it keeps TearDown from destroying the mesh a second
    // time.
    m_Meshes.clear();
    DestroyObject(mesh);
    // The renderer must not keep a pointer to the destroyed mesh, and its bounds collapse just as
    // when the filter is set to none.
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    ExpectBox(renderer.GetRendererData().localBounds, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST_F(MeshRendererTest, InstantiatedMeshIsMadeOnceAndBecomesTheFiltersMesh)
{
    Mesh* mesh = MakeMesh("rock");
    GameObject& object = NewObject("holder");
    MeshFilter& filter = AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    // The first call copies the shared mesh and makes the copy the filter's own. The renderer
    // follows without being told by the test, and a second call returns the same copy.
    Mesh* instance = filter.GetInstantiatedMesh();
    // The copy is a separate object, so it needs its own entry for TearDown.
    m_Meshes.push_back(instance);
    ASSERT_NE(instance, mesh);
    EXPECT_STREQ(instance->GetName(), "rock Instance");
    EXPECT_EQ(filter.m_Mesh.GetInstanceID(), instance->GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), instance);
    EXPECT_EQ(filter.GetInstantiatedMesh(), instance);

    GameObject& empty = NewObject("Empty Holder");
    // A filter with no mesh gets a new empty one, named after its game object because there is no
    // source mesh to take a name from.
    MeshFilter& bare = AddFilter(empty, nullptr);
    Mesh* made = bare.GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    m_Meshes.push_back(made);
    EXPECT_STREQ(made->GetName(), "Empty Holder");
    EXPECT_EQ(made->GetVertexCount(), 0u);
    EXPECT_EQ(bare.m_Mesh.GetInstanceID(), made->GetInstanceID());
}

TEST_F(MeshRendererTest, NodeFillsSetBatchFlagsAndLeaveChangedMeshesToTheMainThread)
{
    Mesh* mesh = MakeMesh();
    GameObject& object = NewObject("prepared");
    AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    RenderNodeQueue queue(kMemTempJobAlloc);

    // The order of the next steps matters. A newly built mesh has pending changes, so the job
    // declines it; the main-thread fill uploads it and clears the flags; only then can a job fill
    // a node for the same mesh.
    ASSERT_NE(mesh->GetChangeFlags(), 0);
    EXPECT_EQ(Prepare(queue, renderer, true), -2) << "a job never uploads";
    const int32_t main = Prepare(queue, renderer, false);
    ASSERT_GE(main, 0);
    EXPECT_EQ(mesh->GetChangeFlags(), 0) << "the main thread uploaded";
    const RenderNode& node = queue.GetNode(static_cast<uint32_t>(main));
    EXPECT_EQ(node.batchingKey[0], 3);
    // Renderers that draw the same mesh get the same key, which is what lets their nodes be
    // recognised as one static batch.
    EXPECT_EQ(node.staticBatchKey, static_cast<int32_t>(mesh->GetMeshID()));
    EXPECT_NE(node.customRender, nullptr);

    const int32_t job = Prepare(queue, renderer, true);
    ASSERT_GE(job, 0) << "an unchanged mesh fills in a job";
    renderer.SetMaterialCount(2);
    // Submeshes 0 and 1 are now a static batch range. The first batching key goes from 3 to 1, so
    // the bit of value 2 is dropped.
    renderer.SetStaticBatchInfo(0, 2);
    EXPECT_EQ(queue.GetNode(static_cast<uint32_t>(Prepare(queue, renderer, false))).batchingKey[0], 1);

    RenderNodeFillItem item;
    item.renderer = &renderer;
    item.buffer = &queue.MainThreadBuffer();
    item.nodeIndex = queue.AddNode();
    // Calls the plain fill directly instead of one of the prepare callbacks. It yields a usable
    // node too, but leaves the batching key at 0.
    const int32_t plain = renderer.FillRenderNode(queue, item);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(queue.GetNode(static_cast<uint32_t>(plain)).batchingKey[0], 0) << "never merged into a run";
}

// The additional-streams mesh is drawn with the mesh: its buffers follow the
// mesh's streams and its format is the declaration's second format, on both
// fill paths; such a node never joins a dynamic batch, which copies only the
// mesh's own vertices.
TEST_F(MeshRendererTest, AdditionalStreamsMeshIsDrawnAfterTheMeshsOwnStreams)
{
    Mesh* mesh = MakeMesh();
    Mesh* colours = MakeMesh("colours");
    // One colour for each of the 12 vertices. The main mesh has positions only, so any colour in a
    // draw has to come from this second mesh.
    const std::vector<ColorRGBA32> tint(colours->GetVertexCount(), ColorRGBA32(10, 20, 30, 255));
    colours->SetColors32(tint.data(), static_cast<uint32_t>(tint.size()));
    GameObject& object = NewObject("streams");
    AddFilter(object, mesh);
    MeshRenderer& renderer = AddRenderer(object);
    renderer.SetMaterialCount(1);
    renderer.SetAdditionalVertexStreams(colours->GetInstanceID());
    // The setter takes an instance ID. This call brings the cached mesh pointers up to date before
    // the nodes are filled.
    renderer.UpdateCachedMeshes();
    RenderNodeQueue queue(kMemTempJobAlloc);
    // Asks for position and colour, so that the declaration has to draw on both meshes.
    const uint32_t channels = (1u << kChannelPosition) | (1u << kChannelColor);

    const int32_t prepared = Prepare(queue, renderer, false);
    ASSERT_GE(prepared, 0);
    RenderNodeFillItem item;
    item.renderer = &renderer;
    item.buffer = &queue.MainThreadBuffer();
    item.nodeIndex = queue.AddNode();
    // The second fill path. Both nodes then go through the same checks in the loop below.
    const int32_t filled = renderer.FillRenderNode(queue, item);
    ASSERT_GE(filled, 0);
    ASSERT_EQ(colours->GetChangeFlags(), 0) << "the additional mesh was uploaded";
    // The formats are read after the fills, once the uploads have taken place.
    MeshVertexFormat* own = mesh->GetRenderingData().m_VertexFormat;
    MeshVertexFormat* second = colours->GetRenderingData().m_VertexFormat;
    ASSERT_NE(own, nullptr);
    ASSERT_NE(second, nullptr);
    VertexDeclaration* expected = own->GetVertexDeclaration(m_Device, channels, second, false);
    // Makes sure the second format changes the declaration. If both were equal, the comparison in
    // the loop would prove nothing.
    ASSERT_NE(expected, own->GetVertexDeclaration(m_Device, channels, nullptr, false));

    for (const int32_t index : {prepared, filled})
    {
        // Drops the draws of the previous pass, so index 0 is the draw of this node.
        m_Device.m_Draws.clear();
        const RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
        node.customRender(queue, static_cast<uint32_t>(index), channels, 0);
        ASSERT_EQ(m_Device.m_Draws.size(), 1u) << index;
        const RecordedDraw& draw = m_Device.m_Draws[0];
        ASSERT_EQ(draw.streams.size(), 2u) << index;
        // The order of the streams counts: the mesh's own buffer comes first and the additional
        // one after it, matching the order of the formats in the declaration.
        EXPECT_EQ(draw.streams[0].buffer, mesh->GetRenderingData().m_Streams[0].buffer);
        EXPECT_EQ(draw.streams[1].buffer, colours->GetRenderingData().m_Streams[0].buffer);
        EXPECT_EQ(draw.declaration, expected) << index;
    }

    // Two such nodes side by side are drawn one by one, each with its streams.
    GameObject& twin = NewObject("twin");
    AddFilter(twin, mesh);
    MeshRenderer& other = AddRenderer(twin);
    other.SetMaterialCount(1);
    other.SetAdditionalVertexStreams(colours->GetInstanceID());
    other.UpdateCachedMeshes();
    const int32_t secondNode = Prepare(queue, other, false);
    ASSERT_GE(secondNode, 0);
    // Both nodes show the same mesh with the same additional streams, which makes them as alike as
    // two nodes can be here. Each entry pairs a node index with submesh 0.
    std::vector<RenderNodeRunEntry> entries = {{static_cast<uint32_t>(prepared), 0},
                                               {static_cast<uint32_t>(secondNode), 0}};
    m_Device.m_Draws.clear();
    // The run is started through the first node's callback and covers both entries. Two recorded
    // draws with two streams each show that neither node lost its additional mesh.
    queue.GetNode(entries[0].node).runDraw(queue, entries.data(), 2, channels, true, nullptr);
    ASSERT_EQ(m_Device.m_Draws.size(), 2u) << "not merged into a dynamic batch";
    for (const RecordedDraw& draw : m_Device.m_Draws)
        EXPECT_EQ(draw.streams.size(), 2u);
}

// Nodes of one static batch draw their submeshes of the combined mesh in one
// DrawBuffers call, back-to-back submeshes as one range; a node of another
// mesh, or one alone, is drawn by itself.
TEST_F(MeshRendererTest, StaticBatchRunDrawsItsSubmeshesMergedInOneCall)
{
    Mesh* combined = MakeMesh("combined");
    Mesh* other = MakeMesh("other");
    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<RenderNodeRunEntry> entries;
    // Adds one object with its own filter and renderer, fills a node for it and appends that node
    // to the run. A failed assertion leaves only this lambda, not the test.
    auto add = [&](Mesh* mesh, uint32_t subMesh, bool staticBatched)
    {
        GameObject& object = NewObject("batched");
        AddFilter(object, mesh);
        MeshRenderer& renderer = AddRenderer(object);
        renderer.SetMaterialCount(1);
        if (staticBatched)
            renderer.SetStaticBatchInfo(static_cast<uint16_t>(subMesh), 1);
        const int32_t node = Prepare(queue, renderer, false);
        ASSERT_GE(node, 0);
        entries.push_back({static_cast<uint32_t>(node), subMesh});
    };
    // The run holds submeshes 0, 1 and 3 of the combined mesh as one batch, then a batched node of
    // another mesh, then an unbatched node of the combined mesh. That makes three draws: the first
    // three entries together and the last two separately.
    add(combined, 0, true);
    add(combined, 1, true);
    add(combined, 3, true);
    add(other, 2, true);
    add(combined, 2, false);
    const RenderNode& first = queue.GetNode(entries[0].node);
    ASSERT_NE(first.runDraw, nullptr);
    first.runDraw(queue, entries.data(), static_cast<uint32_t>(entries.size()), 1, false, nullptr);
    ASSERT_EQ(m_Device.m_Draws.size(), 3u);
    const std::vector<DrawRange>& merged = m_Device.m_Draws[0].ranges;
    ASSERT_EQ(merged.size(), 2u) << "submeshes 0 and 1 lie back to back, 3 does not";
    // At 6 bytes per submesh, submeshes 0 and 1 form one range from byte 0 with 3 + 3 = 6 indices.
    // Submesh 3 starts at 3 * 6 = 18 and keeps its own range, because the 6 bytes of submesh 2 lie
    // between them.
    EXPECT_EQ(merged[0].firstIndexByte, 0u);
    EXPECT_EQ(merged[0].indexCount, 6u);
    EXPECT_EQ(merged[1].firstIndexByte, 18u);
    EXPECT_EQ(merged[1].indexCount, 3u);
    EXPECT_EQ(m_Device.m_Draws[1].ranges.size(), 1u) << "another mesh's batch";
    EXPECT_EQ(m_Device.m_Draws[2].ranges.size(), 1u) << "not statically batched";
}

TEST_F(MeshRendererTest, StoredLodMeshReadsAsTheFiltersMesh)
{
    // No mesh with this ID is created. Only the stored ID is compared, so the reference never has
    // to be resolved.
    PPtr<Mesh> stored(1234);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    // Describes by hand a filter whose single field has the older name. The outer field only gives
    // the tree its root; the bytes written below hold just the reference.
    builder.BeginField("Base", "MeshFilter", nullptr, 0);
    TransferField(builder, "m_LodMesh", stored);
    builder.EndField();
    const ByteArray bytes =
        WriteWith([&](DirectBinaryWrite& transfer) { TransferField(transfer, "m_LodMesh", stored); });
    auto* filter = NewTestObject<MeshFilter>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { filter->Transfer(t); }));
    EXPECT_EQ(filter->m_Mesh.GetInstanceID(), 1234);
    // This filter was never attached to a game object, so TearDown does not reach it.
    DestroyObject(filter);
}

TEST_F(MeshRendererTest, FirstTransformChangeGivesEqualCurrentAndPreviousMatrices)
{
    GameObject& object = NewObject("moved");
    AddFilter(object, MakeMesh());
    MeshRenderer& renderer = AddRenderer(object);
    // Lets the culling scene take in the new renderer before the object moves. The assertion that
    // follows confirms that it is registered.
    GetCullingScene().ApplyPendingChanges();
    ASSERT_TRUE(renderer.IsRegistered());
    object.GetTransform()->SetPosition(Vector3f(4, 5, 6));
    // Carries the changed transform over to the renderer data, which is where both matrices are
    // read from.
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
    const RendererData& data = renderer.GetRendererData();
    // Row 0, column 3 is the x translation, which shows that the move has arrived.
    EXPECT_FLOAT_EQ(data.worldMatrix.Get(0, 3), 4.0f);
    // Exact equality, because the previous matrix should be the same as the current one. If it
    // still held an older pose, the first frame would show motion from there to (4, 5, 6).
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(data.worldMatrix.m_Data[i], data.previousWorldMatrix.m_Data[i]) << i;
}
} // namespace
