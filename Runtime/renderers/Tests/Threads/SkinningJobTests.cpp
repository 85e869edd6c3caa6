// Skinning as jobs: the device's asynchronous buffer writes (mapped on the
// calling thread, written by a job, unmapped at the fence) and the skinned
// renderers that use them, checked against the synchronous batch on one and
// on four job workers; every path that draws, swaps, replaces or frees a
// skinned buffer ends its write first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// The classes are registered by the tracker tests of this program.

// ---- The device's asynchronous writes ----

struct WriteJob
{
    // The device receives this struct as an untyped task pointer and fills the target through it,
    // so target has to stay the first member.
    AsyncBufferWriteTarget target;
    uint8_t value = 0;
    // Counted even when nothing is mapped, so a test can tell a job without a destination from one
    // that did not run.
    int32_t runs = 0;
    bool hadPointer = false;
};

// Counts the run before it looks at the pointer, because a record that could not be mapped still
// gets here, with a null pointer. The pointer already includes the record's offset: with offset 8
// and size 24 the memset covers bytes 8 to 31 of the buffer.
void FillWithValue(void* data)
{
    auto* job = static_cast<WriteJob*>(data);
    ++job->runs;
    job->hadPointer = job->target.pointer != nullptr;
    if (job->target.pointer != nullptr)
        std::memset(job->target.pointer, job->value, size_t(job->target.size));
}

// The parameter is the number of job workers. Each test gets a fresh queue, and a failed ASSERT in
// SetUp keeps the test body from running without one.
class AsyncBufferWriteTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override { ASSERT_TRUE(CreateJobSystemQueue(GetParam())); }
    void TearDown() override { DestroyJobSystemQueue(); }

    // The buffer starts without initial data. The caller deletes it.
    static GfxBuffer* NewBuffer(GfxDevice& device, uint64_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.kind = kGfxBufferVertex;
        desc.usage = 1;
        return device.CreateBuffer(desc, nullptr, 0u);
    }
};

// Follows two writes through their whole life: one is ended by its fence, the other by the
// device's teardown.
TEST_P(AsyncBufferWriteTest, MapsHereWritesInTheJobAndUnmapsAtTheFence)
{
    RecordingGfxDevice device;
    GfxBuffer* a = NewBuffer(device, 32);
    GfxBuffer* b = NewBuffer(device, 16);
    WriteJob jobs[2];
    jobs[0].value = 7;
    jobs[1].value = 9;
    AsyncBufferWriteRecord records[2];
    records[0].fence = device.AllocateAsyncWriteFence();
    records[0].task = &jobs[0];
    records[0].buffer = a;
    // 8 + 24 reaches exactly the end of the 32-byte buffer and leaves bytes 0 to 7 as a check that
    // the offset is honoured.
    records[0].offset = 8;
    records[0].size = 24;
    records[1].fence = device.AllocateAsyncWriteFence();
    records[1].task = &jobs[1];
    records[1].buffer = b;
    records[1].size = 16;
    EXPECT_NE(records[0].fence, 0u);
    EXPECT_NE(records[0].fence, records[1].fence);

    device.RunAsyncBufferWrites(&FillWithValue, records, 2);
    // Both mapped on this thread before any job could run, and still open.
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 2u);
    // Holds even if a worker has already finished the job, because the unmap belongs to the wait
    // and not to the job.
    EXPECT_TRUE(static_cast<RecordingGfxBuffer*>(a)->m_Mapped);
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 0u);

    // The wait covers both halves, the end of the job and the unmap, so the job's fields and the
    // buffer's bytes can be read after it.
    device.WaitAsyncBufferWrite(records[0].fence);
    EXPECT_EQ(jobs[0].runs, 1);
    EXPECT_FALSE(static_cast<RecordingGfxBuffer*>(a)->m_Mapped);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(a)->m_LastBytesWritten, 24u) << "ended with the mapped size";
    const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(a)->m_Data;
    // Byte 7 lies just before the range, byte 8 is its first and byte 31 its last.
    EXPECT_EQ(bytes[7], 0u);
    EXPECT_EQ(bytes[8], 7u);
    EXPECT_EQ(bytes[31], 7u);
    // A stale id (waited already, or never handed out) does nothing.
    device.WaitAsyncBufferWrite(records[0].fence);
    device.WaitAsyncBufferWrite(12345u);
    // Still one: the repeated wait and the unknown id must not unmap again, and the write to b
    // stays open.
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 1u);

    // Teardown of the device's shared resources ends what is still open.
    EXPECT_TRUE(device.IsAsyncBufferWritePending(records[1].fence));
    // The second fence has not been waited for, so this call has to let its job finish and also
    // unmap b. Byte 15 shows the first, m_Mapped the second.
    device.ReleaseSharedDeviceResources();
    EXPECT_FALSE(device.IsAsyncBufferWritePending(records[1].fence));
    EXPECT_FALSE(static_cast<RecordingGfxBuffer*>(b)->m_Mapped);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(b)->m_Data[15], 9u);
    // Deleted last, because a buffer deleted while mapped would be counted in
    // m_MappedBufferDeletes.
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);
    EXPECT_EQ(device.m_MappedBufferDeletes, 0u);
}

// Two ways to fail the mapping: a range larger than the buffer, and a fence that was not handed
// out. Neither may drop the job or give it a pointer.
TEST_P(AsyncBufferWriteTest, RecordsThatCannotMapStillRunTheirJobWithoutADestination)
{
    RecordingGfxDevice device;
    GfxBuffer* buffer = NewBuffer(device, 8);
    WriteJob tooLarge;
    WriteJob noFence;
    AsyncBufferWriteRecord records[2];
    records[0].fence = device.AllocateAsyncWriteFence();
    records[0].task = &tooLarge;
    records[0].buffer = buffer;
    records[0].size = 64;
    // Buffer and size are valid here, so the fence alone is what rules this record out.
    records[1].fence = 999u;
    records[1].task = &noFence;
    records[1].buffer = buffer;
    records[1].size = 8;
    device.RunAsyncBufferWrites(&FillWithValue, records, 2);
    device.WaitAsyncBufferWrite(records[0].fence);
    // The job owns its record's release, so it runs either way.
    EXPECT_EQ(tooLarge.runs, 1);
    EXPECT_FALSE(tooLarge.hadPointer);
    EXPECT_EQ(noFence.runs, 1);
    EXPECT_FALSE(noFence.hadPointer);
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 0u) << "nothing mapped, nothing to end";
    EXPECT_FALSE(static_cast<RecordingGfxBuffer*>(buffer)->m_Mapped);
    device.DeleteBuffer(buffer);
}

INSTANTIATE_TEST_SUITE_P(Workers, AsyncBufferWriteTest, ::testing::Values(1, 4));

// ---- Skinned renderers ----

constexpr uint32_t kVertices = 96;
constexpr int kRenderers = 6;

// Provides what a skinned renderer needs: a current device, the tracker with its updates, a job
// queue and a mesh. Objects and meshes made through the helpers are remembered in the two vectors
// and destroyed in TearDown.
class SkinningJobTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        SetCurrentGfxDevice(&m_Device);
        CreateSkinnedMeshTracker();
        RegisterSkinnedMeshTrackerUpdates();
        ASSERT_TRUE(CreateJobSystemQueue(GetParam()));
        m_Mesh = MakeMesh(kVertices);
    }
    // The order matters. Renderers go first, since one destroyed with an open write has to end it,
    // which needs both the job queue and the device. The meshes follow once the scene has applied
    // the removals, then the queue, and the device is cleared last.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        GetCullingScene().ApplyPendingChanges();
        for (Mesh* mesh : m_Meshes)
            DestroyObject(mesh);
        DestroyJobSystemQueue();
        SetCurrentGfxDevice(nullptr);
    }

    // Positions, normals and tangents, each vertex split over two of three
    // bones with uneven weights.
    Mesh* MakeMesh(uint32_t count)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions(count);
        std::vector<Vector3f> normals(count);
        std::vector<Vector4f> tangents(count);
        std::vector<BoneInfluence> influences(count);
        for (uint32_t v = 0; v < count; ++v)
        {
            const float t = float(v);
            // Neighbouring vertices differ irregularly, so one written to the wrong place shows up
            // in a byte comparison.
            positions[v] = Vector3f(std::sin(t), float(v % 7) * 0.25f, std::cos(t * 0.5f));
            normals[v] = Vector3f(0, 1, 0);
            tangents[v] = Vector4f(1, 0, 0, v % 2 == 0 ? 1.0f : -1.0f);
            influences[v].weight[0] = 0.75f;
            influences[v].weight[1] = 0.25f;
            // The weights add up to 1. Vertex 5, for example, takes 0.75 from bone 2 and 0.25 from
            // bone 0, so moving one bone affects two thirds of the vertices.
            influences[v].boneIndex[0] = int32_t(v % 3);
            influences[v].boneIndex[1] = int32_t((v + 1) % 3);
        }
        mesh->SetVertices(positions.data(), count);
        mesh->SetNormals(normals.data(), count);
        mesh->SetTangents(tangents.data(), count);
        // Cut down to whole triangles: 96 stays 96, while a count of 100 would give 99.
        std::vector<uint16_t> indices(count - count % 3);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i);
        EXPECT_TRUE(
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, kMeshIndices16Bit));
        // Identity bind poses add nothing to the bones' own transforms.
        Matrix4x4f poses[3];
        for (Matrix4x4f& pose : poses)
            pose.MakeIdentity();
        mesh->SetBindPoses(poses, 3);
        mesh->SetBoneWeights(influences.data(), count);
        return mesh;
    }

    // A visible renderer whose three bones are posed by its index.
    SkinnedMeshRenderer& AddRenderer(int index, Mesh* mesh)
    {
        GameObject* object = NewTransformObject("skinned");
        // Inserted at the front, so TearDown destroys the newest object first.
        m_Objects.insert(m_Objects.begin(), object);
        int32_t bones[3];
        for (int b = 0; b < 3; ++b)
        {
            // Destroyed with their parent.
            GameObject* bone = NewTransformObject("bone");
            bone->GetTransform()->SetParent(object->GetTransform(), 0);
            // Renderer 2, for example, has its bone 2 at (2, 1, 4). The index enters the position,
            // so renderers with different indices have different poses and a result in the wrong
            // buffer is noticed.
            bone->GetTransform()->SetLocalPosition(Vector3f(float(index), float(b) * 0.5f, float(index * b)));
            bone->GetTransform()->SetLocalScale(Vector3f(1.0f + 0.1f * float(b), 1, 1));
            bones[b] = bone->GetTransform()->GetInstanceID();
            m_LastBones[b] = bone->GetTransform();
        }
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        object->AddComponentInternal(renderer);
        renderer->SetMesh(mesh->GetInstanceID());
        renderer->SetBones(bones, 3);
        renderer->SetQuality(4);
        // Off, so a renderer keeps writing to one buffer. The test that needs the swap between two
        // buffers turns it on itself.
        renderer->SetSkinnedMotionVectors(false);
        renderer->SetLocalBoundsExplicit(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        // The scene takes the new renderer in before it is reported visible. The batch functions
        // work on visible renderers, so both steps come before any skinning.
        GetCullingScene().ApplyPendingChanges();
        renderer->BecameVisible();
        return *renderer;
    }

    // Needs a renderer that has been skinned at least once, because it dereferences the current
    // buffer.
    static RecordingGfxBuffer& Current(const SkinnedMeshRenderer& renderer)
    {
        return *static_cast<RecordingGfxBuffer*>(renderer.GetCurrentSkinnedBuffer()->m_Buffer);
    }

    // Adds one node and fills it on the calling thread through the queue's main-thread buffer. The
    // tests take a result of 0 or more as success.
    int32_t Fill(RenderNodeQueue& queue, SkinnedMeshRenderer& renderer)
    {
        RenderNodeFillItem item;
        item.renderer = &renderer;
        item.buffer = &queue.MainThreadBuffer();
        item.nodeIndex = queue.AddNode();
        return renderer.FillRenderNode(queue, item);
    }

    RecordingGfxDevice m_Device;
    Mesh* m_Mesh = nullptr;
    std::vector<Mesh*> m_Meshes;
    std::vector<GameObject*> m_Objects;
    // The bones of the renderer added last.
    Transform* m_LastBones[3] = {};
};

// The synchronous batch supplies the expected bytes, and the job batch has to reproduce them
// exactly from the same poses.
TEST_P(SkinningJobTest, JobsWriteWhatTheSynchronousBatchWrites)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < kRenderers; ++i)
        renderers.push_back(&AddRenderer(i, m_Mesh));

    SkinVisibleSkinnedMeshesSynchronously();
    std::vector<std::vector<uint8_t>> oracle;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        ASSERT_FALSE(renderer->HasPendingSkinnedWrite());
        oracle.push_back(Current(*renderer).m_Data);
        // Cleared, since the jobs may write to the same buffers and leftovers of the first batch
        // would pass as their result.
        std::fill(Current(*renderer).m_Data.begin(), Current(*renderer).m_Data.end(), uint8_t(0));
    }
    // Two guards against an empty proof: equal poses would hide mixed-up buffers, and an all-zero
    // expectation would match a buffer that was not written.
    ASSERT_NE(oracle[1], oracle[2]) << "the renderers' poses differ";
    ASSERT_NE(oracle[1], std::vector<uint8_t>(oracle[1].size(), 0));

    // The synchronous batch recorded calls of its own, which must not enter the counts below.
    m_Device.ClearCalls();
    SkinVisibleSkinnedMeshes();
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), size_t(kRenderers));
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 0u) << "left open for the jobs";
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (int i = 0; i < kRenderers; ++i)
    {
        EXPECT_TRUE(renderers[size_t(i)]->HasPendingSkinnedWrite());
        // Filling the node is what waits: the vertices are there and the
        // buffer is unmapped before anything can draw it.
        ASSERT_GE(Fill(queue, *renderers[size_t(i)]), 0);
        // Filling one node ends one write. The later renderers still have theirs open when their
        // turn comes, as the check at the top of the loop expects.
        EXPECT_FALSE(renderers[size_t(i)]->HasPendingSkinnedWrite());
        EXPECT_FALSE(Current(*renderers[size_t(i)]).m_Mapped);
        EXPECT_EQ(Current(*renderers[size_t(i)]).m_Data, oracle[size_t(i)]) << "renderer " << i;
    }
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), size_t(kRenderers));
}

// Without a wait inside SkinNow two jobs could write the same memory at once, and the older pose
// could land last.
TEST_P(SkinningJobTest, ASecondSkinOfTheSameBufferWaitsForTheFirst)
{
    SkinnedMeshRenderer& renderer = AddRenderer(1, m_Mesh);
    ASSERT_TRUE(renderer.SkinNow());
    ASSERT_TRUE(renderer.HasPendingSkinnedWrite());
    GfxBuffer* buffer = renderer.GetCurrentSkinnedBuffer()->m_Buffer;
    // A large move of one bone, so the two poses cannot give the same bytes.
    m_LastBones[0]->SetLocalPosition(Vector3f(40, 0, 0));
    ASSERT_TRUE(renderer.SkinNow());
    EXPECT_EQ(renderer.GetCurrentSkinnedBuffer()->m_Buffer, buffer) << "the same buffer is written again";
    // The first write was ended before the second was mapped.
    std::vector<int32_t> order;
    // The End in the middle comes from within the second SkinNow, and the second write is still
    // open at this point.
    for (const RecordedGfxCall& call :
         m_Device.CallsOf({RecordingGfxDevice::kSlot_BeginBufferWrite, RecordingGfxDevice::kSlot_EndBufferWrite}))
        order.push_back(call.slot);
    EXPECT_EQ(order, (std::vector<int32_t>{RecordingGfxDevice::kSlot_BeginBufferWrite,
                                           RecordingGfxDevice::kSlot_EndBufferWrite,
                                           RecordingGfxDevice::kSlot_BeginBufferWrite}));
    renderer.WaitForSkinnedVertexBuffer();
    // Copied, because the synchronous batch then writes the expected bytes for the unchanged pose
    // over it.
    const std::vector<uint8_t> async = Current(renderer).m_Data;
    SkinVisibleSkinnedMeshesSynchronously();
    EXPECT_EQ(Current(renderer).m_Data, async) << "the second pose is what stays";
}

// Four ways for a buffer to leave its renderer or its role after a write was started: replaced
// while held, resized, swapped and destroyed. The device counts deletes of mapped buffers, and
// that count is checked once at the end for all four.
TEST_P(SkinningJobTest, ReplacedSwappedAndDestroyedBuffersAreUnmappedFirst)
{
    // A queued node holds the buffer, so the next skin replaces it: the old
    // one must not stay mapped under the node that draws it.
    SkinnedMeshRenderer& held = AddRenderer(0, m_Mesh);
    ASSERT_TRUE(held.SkinNow());
    SharedGfxBuffer* old = held.GetCurrentSkinnedBuffer();
    // Stands for the reference of a queued node. It also keeps the old buffer alive for the check
    // of m_Mapped after the replacement.
    old->AddRef();
    ASSERT_TRUE(held.SkinNow());
    EXPECT_NE(held.GetCurrentSkinnedBuffer(), old);
    EXPECT_FALSE(static_cast<RecordingGfxBuffer*>(old->m_Buffer)->m_Mapped);
    old->UnrefAndDelete();
    held.WaitForSkinnedVertexBuffer();

    // A mesh of another size replaces the buffer and frees the old one.
    SkinnedMeshRenderer& resized = AddRenderer(1, m_Mesh);
    ASSERT_TRUE(resized.SkinNow());
    // 192 vertices instead of 96, so the buffer has the wrong size while its write is still open.
    resized.SetMesh(MakeMesh(kVertices * 2)->GetInstanceID());
    ASSERT_TRUE(resized.SkinNow());
    resized.WaitForSkinnedVertexBuffer();
    const Mesh& larger = *resized.GetCachedMesh();
    EXPECT_EQ(Current(resized).m_Data.size(), size_t(larger.GetVertexData().GetStream(0).stride) * kVertices * 2);

    // Motion vectors: a write still open when the buffers swap (the tracker
    // swaps on job workers) lands in the previous-frame buffer, which the
    // node's fill ends before the motion-vector pass can draw it.
    SkinnedMeshRenderer& moving = AddRenderer(2, m_Mesh);
    moving.SetSkinnedMotionVectors(true);
    ASSERT_TRUE(moving.SkinNow());
    moving.WaitForSkinnedVertexBuffer();
    // This swap makes the finished write the previous frame. The next SkinNow writes to the other
    // buffer, and the second swap moves that one, with its write still open, into the previous
    // role.
    moving.StorePreviousFrameMatrix();
    ASSERT_TRUE(moving.SkinNow());
    moving.StorePreviousFrameMatrix();
    ASSERT_NE(moving.GetPreviousSkinnedBuffer(), nullptr);
    ASSERT_NE(moving.GetPreviousSkinnedBuffer(), moving.GetCurrentSkinnedBuffer());
    RenderNodeQueue queue(kMemTempJobAlloc);
    ASSERT_GE(Fill(queue, moving), 0);
    EXPECT_FALSE(static_cast<RecordingGfxBuffer*>(moving.GetPreviousSkinnedBuffer()->m_Buffer)->m_Mapped);
    EXPECT_FALSE(moving.HasPendingSkinnedWrite());

    // A renderer destroyed with its write open ends it before its buffer goes.
    SkinnedMeshRenderer& doomed = AddRenderer(3, m_Mesh);
    ASSERT_TRUE(doomed.SkinNow());
    ASSERT_TRUE(doomed.HasPendingSkinnedWrite());
    GameObject* owner = doomed.GetGameObject();
    // Taken out of the list first, or TearDown would destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), owner));
    DestroyTransformObject(owner);
    GetCullingScene().ApplyPendingChanges();

    EXPECT_EQ(m_Device.m_MappedBufferDeletes, 0u);
    // The recorded calls are not cleared in this test, so the two counts cover all the writes
    // above.
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite),
              m_Device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite))
        << "every write was ended";
}

INSTANTIATE_TEST_SUITE_P(Workers, SkinningJobTest, ::testing::Values(1, 4));
} // namespace
