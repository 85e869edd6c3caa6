// Scene culling through the range jobs against the bare per-node tests over
// the same 10,000 boxes, planes and layer mask, for two cameras; and the
// renderer update pass over 10,000 moved renderers against a loop carrying the
// same boxes through the same matrices; and the cached refresh of 1,000
// skinned renderers split for every worker against one range; and the
// skinning of 100 visible renderers as jobs that write into buffers mapped
// once and ended at each renderer's fence, against the synchronous batch.
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshTracker.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Times culling, bounds updates, skeleton refreshes and skinning, each as a pair of cases over one
// set of objects that is built on first use and then kept. Every case fetches its objects before
// its loop, so building them is not timed. The moved and the skinned renderers live in the same
// global culling scene, and SkinningWorld calls TrackerWorld first because it needs the device and
// the tracker made there. The skinned cases compare their output with values worked out from the
// rigs and report a mismatch through SkipWithError.
constexpr int kRendererBenchNodes = 10000;

// Gives fixed answers and fills no render nodes. Culling only needs something for a node to point
// at, so a single instance serves all 10,000 nodes.
class RendererBenchStandIn : public BaseRenderer
{
public:
    RendererBenchStandIn()
        : BaseRenderer(1)
    {
    }
    int32_t FillRenderNode(RenderNodeQueue&, const RenderNodeFillItem&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialInstanceID(int32_t) const override { return 0; }
};

// Holds pointers into itself: the nodes point at the renderer member and the cameras at the
// storage of both vectors. It must therefore not be copied, and the vectors must not grow once the
// constructor is done.
struct RendererBenchScene
{
    RendererBenchStandIn renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters cameras[2];

    RendererBenchScene()
    {
        for (int i = 0; i < kRendererBenchNodes; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            // Layers cycle through 0 to 7, so a camera mask that lacks one bit drops one node in
            // eight.
            node.layer = static_cast<uint32_t>(i % 8);
            node.flags = 1u << kSceneNodeShadowCastingShift;
            nodes.push_back(node);
            // Lays the boxes out as a 100 x 100 grid on y = 0, with x from -50 to 49 and z from 0
            // to 99. Node 1234 gets layer 2 and stands at x = 34 - 50 = -16, z = 12.
            bounds.push_back(AABB(Vector3f(static_cast<float>(i % 100) - 50.0f, 0.0f, static_cast<float>(i / 100)),
                                  Vector3f(0.5f, 0.5f, 0.5f)));
        }
        for (int c = 0; c < 2; ++c)
        {
            SceneCullingParameters& p = cameras[c];
            const float half = c == 0 ? 20.0f : 35.0f;
            // The normals point inwards, so a point is inside where normal · point + d is not
            // negative. Camera 0 spans x from -20 to 20 and camera 1 from -35 to 35; both span y
            // from -10 to 10 and z from 0 to 60.
            p.planes[0] = Plane(1, 0, 0, half);
            p.planes[1] = Plane(-1, 0, 0, half);
            p.planes[2] = Plane(0, 1, 0, 10);
            p.planes[3] = Plane(0, -1, 0, 10);
            p.planes[4] = Plane(0, 0, 1, 0);
            p.planes[5] = Plane(0, 0, -1, 60);
            p.planeCount = 6;
            // Camera 0 accepts all eight layers. Camera 1 leaves out layer 7, so the mask test has
            // something to reject as well.
            p.layerMask = c == 0 ? 0xffu : 0x7fu;
            p.cullingType = 0;
            // Taken only now that both vectors are full, since a later push_back could move their
            // storage and leave these pointers dangling.
            p.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), kRendererBenchNodes};
        }
    }
};

RendererBenchScene& RendererBenchSceneInstance()
{
    static RendererBenchScene s_Scene;
    return s_Scene;
}

void BM_RendererScheduleSceneCulling(benchmark::State& state)
{
    RendererBenchScene& scene = RendererBenchSceneInstance();
    size_t visible = 0;
    for (auto _ : state)
    {
        for (SceneCullingParameters& camera : scene.cameras)
        {
            // The lists a camera's culling output holds.
            dynamic_array<int32_t> lists[kRendererSourceCount];
            // The label is set before the jobs are scheduled, so it is in place when they fill the
            // lists.
            for (dynamic_array<int32_t>& list : lists)
                list.SetLabel(kMemTempJobAlloc);
            JobSyncPoint sync;
            ScheduleSceneCulling(camera, lists, sync);
            // The jobs write into lists, which is local to this loop body, so they must be
            // finished before the sizes are read and before the lists are destroyed.
            WaitJobSyncPoint(sync);
            visible += lists[kSourceDynamicScene].size();
        }
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_RendererScheduleSceneCulling)->Unit(benchmark::kMicrosecond);

void BM_RendererBareCullingLoop(benchmark::State& state)
{
    RendererBenchScene& scene = RendererBenchSceneInstance();
    // Sized for the case where every node is visible, so the timed loop writes by index and never
    // allocates.
    std::vector<int32_t> list(kRendererBenchNodes);
    size_t visible = 0;
    for (auto _ : state)
    {
        for (const SceneCullingParameters& camera : scene.cameras)
        {
            int32_t count = 0;
            for (int32_t i = 0; i < kRendererBenchNodes; ++i)
            {
                // The cheap layer test comes first: for camera 1 a node of layer 7 gives 0x7f &
                // 0x80 = 0 and skips the planes.
                if ((camera.layerMask & (1u << scene.nodes[i].layer)) == 0)
                    continue;
                const AABB& b = scene.bounds[i];
                bool inside = true;
                // Stops at the first plane that has the whole box behind it. The loop runs to 6,
                // the planeCount both cameras are given.
                for (int p = 0; p < 6 && inside; ++p)
                {
                    const Plane& pl = camera.planes[p];
                    // Signed distance of the center plus the reach of the box along the normal, so
                    // a box that merely touches the inside is kept. Against camera 0's first
                    // plane, a center at x = -20 gives 20 - 20 + 0.5 = 0.5 and stays, while x =
                    // -21 gives -0.5 and is dropped. Camera 0 thus keeps 41 columns by 61 rows, or
                    // 2,501 boxes.
                    inside = pl.d + pl.normal.x * b.m_Center.x + pl.normal.y * b.m_Center.y +
                                 pl.normal.z * b.m_Center.z + std::fabs(pl.normal.x) * b.m_Extent.x +
                                 std::fabs(pl.normal.y) * b.m_Extent.y + std::fabs(pl.normal.z) * b.m_Extent.z >=
                             0.0f;
                }
                if (inside)
                    list[static_cast<size_t>(count++)] = i;
            }
            visible += static_cast<size_t>(count);
        }
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_RendererBareCullingLoop)->Unit(benchmark::kMicrosecond);
// 10,000 renderers, each on a game object of its own, registered in the
// culling scene; every iteration moves them all, then one update pass runs.
struct RendererUpdateBenchWorld
{
    // The four vectors run in parallel: entry i of each belongs to the same renderer.
    std::vector<GameObject*> objects;
    std::vector<TestMeshRenderer*> renderers;
    // Matrices and local boxes are copied when the objects are built. MoveAll does not refresh
    // them, so the bare loop keeps working from the first positions.
    std::vector<Matrix4x4f> matrices;
    std::vector<AABB> boxes;
};

RendererUpdateBenchWorld& UpdateWorld()
{
    static RendererUpdateBenchWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        s_World = new RendererUpdateBenchWorld();
        // The environment has to exist before the first game object is made.
        EnsureTransformTestEnvironment();
        for (int i = 0; i < kRendererBenchNodes; ++i)
        {
            GameObject* gameObject = NewTransformObject("moved");
            gameObject->GetTransform()->SetPosition(Vector3f(static_cast<float>(i % 100), 0.0f, float(i / 100)));
            auto* renderer = NewTestObject<TestMeshRenderer>();
            // The renderer is attached to its game object before OnLoaded runs, so it already has
            // an owner when it loads.
            gameObject->AddComponentInternal(renderer);
            renderer->OnLoaded(0);
            s_World->objects.push_back(gameObject);
            s_World->renderers.push_back(renderer);
            s_World->matrices.push_back(gameObject->GetTransform()->GetLocalToWorldMatrix());
            AABB local;
            renderer->GetLocalAABB(local);
            s_World->boxes.push_back(local);
        }
        // Works off what the creation of 10,000 renderers left to update, so the timed passes
        // start from a settled scene.
        GetRendererUpdateManager().UpdateAll(GetCullingScene());
    }
    return *s_World;
}

void MoveAll(RendererUpdateBenchWorld& world, int64_t step)
{
    const float offset = (step & 1) != 0 ? 0.25f : -0.25f;
    for (size_t i = 0; i < world.objects.size(); ++i)
        world.objects[i]->GetTransform()->SetPosition(
            Vector3f(static_cast<float>(i % 100) + offset, 0.0f, static_cast<float>(i / 100)));
}

void BM_RendererUpdateAllMoved(benchmark::State& state)
{
    RendererUpdateBenchWorld& world = UpdateWorld();
    int64_t step = 0;
    for (auto _ : state)
    {
        // Setting 10,000 positions is kept off the clock; only the update pass that follows is
        // measured.
        state.PauseTiming();
        MoveAll(world, ++step);
        state.ResumeTiming();
        GetRendererUpdateManager().UpdateAll(GetCullingScene());
    }
    benchmark::DoNotOptimize(world.renderers[0]->GetRendererData().worldBounds);
    state.SetItemsProcessed(state.iterations() * kRendererBenchNodes);
}
BENCHMARK(BM_RendererUpdateAllMoved)->Unit(benchmark::kMicrosecond);

void BM_RendererBareBoxTransformLoop(benchmark::State& state)
{
    RendererUpdateBenchWorld& world = UpdateWorld();
    // Sized in advance, so the loop times the box transforms without any allocation.
    std::vector<AABB> out(world.boxes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < world.boxes.size(); ++i)
            TransformAxisAlignedBox(world.boxes[i], world.matrices[i], out[i]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kRendererBenchNodes);
}
BENCHMARK(BM_RendererBareBoxTransformLoop)->Unit(benchmark::kMicrosecond);
// ---- 1,000 skinned renderers with cached skeletons (off-screen bounds) ----

constexpr int kSkinnedBenchRenderers = 1000;
// Registers the classes of the meshes and skinned renderers that TrackerWorld and SkinningWorld
// create.
const TestClassRegistration s_SkinnedBenchClasses(
    []
    {
        RegisterMeshClasses();
        SkinnedMeshRenderer::RegisterClass();
    });

// The device is a member and its address becomes the current device, so this object has to outlive
// every later use of that device. TrackerWorld allocates it once and does not delete it.
struct SkinnedTrackerBenchWorld
{
    RecordingGfxDevice device;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<int32_t> indices;
};

SkinnedTrackerBenchWorld& TrackerWorld()
{
    static SkinnedTrackerBenchWorld* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    s_World = new SkinnedTrackerBenchWorld();
    EnsureTransformTestEnvironment();
    // Device first, then the tracker and its update registration, and only then the mesh and the
    // renderers that depend on them.
    SetCurrentGfxDevice(&s_World->device);
    CreateSkinnedMeshTracker();
    RegisterSkinnedMeshTrackerUpdates();
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    Matrix4x4f poses[4];
    // Identity bind poses mean that a bone's own matrix acts directly on the mesh positions, which
    // keeps the expected bounds easy to work out.
    for (Matrix4x4f& pose : poses)
        pose.MakeIdentity();
    mesh->SetBindPoses(poses, 4);
    BoneInfluence influences[3];
    for (int v = 0; v < 3; ++v)
    {
        // Each of the three vertices follows a bone of its own at full weight: vertex 0 bone 0,
        // vertex 1 bone 1, vertex 2 bone 2.
        influences[v].weight[0] = 1.0f;
        influences[v].boneIndex[0] = v;
    }
    mesh->SetBoneWeights(influences, 3);
    for (int i = 0; i < kSkinnedBenchRenderers; ++i)
    {
        // A rig of four chained bones under the renderer's own object.
        GameObject* rig = NewTransformObject("rig");
        // Rigs stand 50 to a row, so renderer 999 is at x = 49, z = 19.
        rig->GetTransform()->SetPosition(Vector3f(float(i % 50), 0.0f, float(i / 50)));
        int32_t bones[4];
        Transform* parent = rig->GetTransform();
        for (int b = 0; b < 4; ++b)
        {
            GameObject* bone = NewTransformObject("bone");
            // Parented first, so the local position that follows is relative to the previous bone.
            // With 0.5 per link the bones stand 0.5, 1.0, 1.5 and 2.0 above the rig.
            bone->GetTransform()->SetParent(parent, 0);
            bone->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
            bones[b] = bone->GetTransform()->GetInstanceID();
            parent = bone->GetTransform();
        }
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        rig->AddComponentInternal(renderer);
        renderer->SetMesh(mesh->GetInstanceID());
        renderer->SetBones(bones, 4);
        // These renderers are not marked visible here, so their bounds have to follow the bones
        // while off screen.
        renderer->SetUpdateWhenOffscreen(true);
        renderer->SetLocalBoundsExplicit(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        s_World->renderers.push_back(renderer);
    }
    GetCullingScene().ApplyPendingChanges();
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
    // The tracker indices are read only after the pending scene changes are applied and a full
    // update pass has run. Entry i belongs to renderers[i].
    for (SkinnedMeshRenderer* renderer : s_World->renderers)
        s_World->indices.push_back(renderer->GetTrackerIndex());
    return *s_World;
}

// Renderer 999's bounds: its top bone two units above the rig.
void CheckTrackedBounds(benchmark::State& state, const SkinnedTrackerBenchWorld& world)
{
    const AABB& bounds = world.renderers.back()->GetRendererData().worldBounds;
    // Rig 999 stands at x = 49 and its bones are displaced only along y, so the triangle covers x
    // from 49 to 50 and the center should be 49.5. Taking away 49 and 0.5 leaves zero, give or
    // take the tolerance. Only x is compared.
    if (std::abs(bounds.m_Center.x - float((kSkinnedBenchRenderers - 1) % 50) - 0.5f) > 1e-3f)
        state.SkipWithError("wrong bounds");
}

// Shared body of the two refresh cases; workers goes straight to the tracker. The callers pass -1
// to split the work for every worker and 0 to keep it in one range.
void RunTrackedRefresh(benchmark::State& state, int32_t workers)
{
    SkinnedTrackerBenchWorld& world = TrackerWorld();
    SkinnedMeshTracker& tracker = *GetSkinnedMeshTracker();
    // Looks for the caches before timing, because this pair is meant to measure the refresh from
    // cached skeletons and nothing else.
    for (const int32_t index : world.indices)
        if (tracker.GetCache(index) == nullptr)
            state.SkipWithError("a renderer has no cache");
    RendererUpdateJob job;
    // The bounds pointer is fetched once and reused by every pass, so nothing may add renderers to
    // the culling scene or remove them during the loop.
    job.bounds = GetCullingScene().GetBounds();
    for (auto _ : state)
    {
        // Gives each pass a stamp that differs from the one before.
        ++job.stamp;
        benchmark::DoNotOptimize(tracker.UpdateTrackedRenderers(world.indices, job, workers));
    }
    CheckTrackedBounds(state, world);
    state.SetItemsProcessed(state.iterations() * kSkinnedBenchRenderers);
}

void BM_SkinnedTrackerRefreshAllWorkers(benchmark::State& state)
{
    RunTrackedRefresh(state, -1);
}
BENCHMARK(BM_SkinnedTrackerRefreshAllWorkers)->Unit(benchmark::kMicrosecond);

void BM_SkinnedTrackerRefreshOneRange(benchmark::State& state)
{
    RunTrackedRefresh(state, 0);
}
BENCHMARK(BM_SkinnedTrackerRefreshOneRange)->Unit(benchmark::kMicrosecond);

// ---- 100 visible skinned renderers, 2,000 vertices and four bones each ----

constexpr int kSkinningBenchRenderers = 100;
constexpr uint32_t kSkinningBenchVertices = 2000;

struct SkinningBenchWorld
{
    std::vector<SkinnedMeshRenderer*> renderers;
    // The unskinned mesh positions, kept so that ExpectedSkinnedPosition can work out results
    // without reading the mesh back.
    std::vector<Vector3f> positions;
};

// Bone b of renderer i stands at (i, b, 0) from the rig; vertex v leans on
// bones v % 4 and (v + 1) % 4 with weights 0.75 and 0.25.
Vector3f ExpectedSkinnedPosition(const SkinningBenchWorld& world, int rendererIndex, uint32_t v)
{
    // Both bones of a vertex share x = i and the weights add up to 1, so x moves by the whole
    // renderer index, while y moves by the weighted mean of the bone heights. Vertex 3 leans on
    // bones 3 and 0 and rises by 0.75 * 3 + 0.25 * 0 = 2.25.
    const float b0 = float(v % 4);
    const float b1 = float((v + 1) % 4);
    const Vector3f& p = world.positions[v];
    return Vector3f(p.x + float(rendererIndex), p.y + 0.75f * b0 + 0.25f * b1, p.z);
}

SkinningBenchWorld& SkinningWorld()
{
    static SkinningBenchWorld* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    TrackerWorld(); // the device, the tracker and the transform environment
    s_World = new SkinningBenchWorld();
    // The cast relies on TrackerWorld having just made sure that a RecordingGfxDevice is current.
    // Its log is turned off before any skinning is timed.
    static_cast<RecordingGfxDevice*>(CurrentGfxDevice())->m_LogCalls = false;
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> normals(kSkinningBenchVertices, Vector3f(0, 1, 0));
    std::vector<Vector4f> tangents(kSkinningBenchVertices, Vector4f(1, 0, 0, 1));
    std::vector<BoneInfluence> influences(kSkinningBenchVertices);
    s_World->positions.resize(kSkinningBenchVertices);
    for (uint32_t v = 0; v < kSkinningBenchVertices; ++v)
    {
        // Rows of 40 vertices, 0.1 apart, which makes 50 rows; vertex 1999 lies at (3.9, 4.9, 0).
        s_World->positions[v] = Vector3f(float(v % 40) * 0.1f, float(v / 40) * 0.1f, 0.0f);
        influences[v].weight[0] = 0.75f;
        influences[v].weight[1] = 0.25f;
        influences[v].boneIndex[0] = int32_t(v % 4);
        influences[v].boneIndex[1] = int32_t((v + 1) % 4);
    }
    mesh->SetVertices(s_World->positions.data(), kSkinningBenchVertices);
    mesh->SetNormals(normals.data(), kSkinningBenchVertices);
    mesh->SetTangents(tangents.data(), kSkinningBenchVertices);
    // Rounded down to whole triangles: 2000 - 2000 % 3 = 1998 indices, or 666 triangles. The last
    // two vertices belong to no triangle, yet vertex 1999 is still skinned and is one of those
    // checked.
    std::vector<uint16_t> indices(kSkinningBenchVertices - kSkinningBenchVertices % 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, kMeshIndices16Bit);
    Matrix4x4f poses[4];
    for (Matrix4x4f& pose : poses)
        pose.MakeIdentity();
    mesh->SetBindPoses(poses, 4);
    mesh->SetBoneWeights(influences.data(), kSkinningBenchVertices);
    for (int i = 0; i < kSkinningBenchRenderers; ++i)
    {
        GameObject* rig = NewTransformObject("skinned");
        int32_t bones[4];
        for (int b = 0; b < 4; ++b)
        {
            GameObject* bone = NewTransformObject("bone");
            // All four bones hang directly from the rig here, not in a chain as in TrackerWorld,
            // so each local position is the bone's offset from the rig.
            bone->GetTransform()->SetParent(rig->GetTransform(), 0);
            bone->GetTransform()->SetLocalPosition(Vector3f(float(i), float(b), 0.0f));
            bones[b] = bone->GetTransform()->GetInstanceID();
        }
        auto* renderer = NewTestObject<SkinnedMeshRenderer>();
        rig->AddComponentInternal(renderer);
        renderer->SetMesh(mesh->GetInstanceID());
        renderer->SetBones(bones, 4);
        renderer->SetQuality(2);
        renderer->SetSkinnedMotionVectors(false);
        renderer->SetLocalBoundsExplicit(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        s_World->renderers.push_back(renderer);
    }
    GetCullingScene().ApplyPendingChanges();
    // No camera culls these renderers, so they are told by hand that they are visible. The 1,000
    // renderers of TrackerWorld get no such call here, which keeps them apart from this batch of
    // 100.
    for (SkinnedMeshRenderer* renderer : s_World->renderers)
        renderer->BecameVisible();
    return *s_World;
}

// Every renderer's first and last vertex where its bones put them.
void CheckSkinnedVertices(benchmark::State& state, const SkinningBenchWorld& world)
{
    for (int i = 0; i < kSkinningBenchRenderers; ++i)
    {
        SharedGfxBuffer* shared = world.renderers[size_t(i)]->GetCurrentSkinnedBuffer();
        // A write that is still pending counts as a failure too, since the bytes would not be
        // final yet.
        if (shared == nullptr || shared->m_Buffer == nullptr || world.renderers[size_t(i)]->HasPendingSkinnedWrite())
        {
            state.SkipWithError("a renderer has no finished skinned buffer");
            return;
        }
        const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(shared->m_Buffer)->m_Data;
        // The vertex size is derived from the buffer and not assumed. With 40 bytes per vertex,
        // for instance, the buffer would hold 80,000 bytes and vertex 1999 would start at byte
        // 79,960.
        const size_t stride = bytes.size() / kSkinningBenchVertices;
        for (uint32_t v : {0u, kSkinningBenchVertices - 1})
        {
            float got[3];
            // The position is read as the first three floats of the vertex, so it has to stay at
            // offset 0. Copying avoids reading floats through a byte pointer.
            std::memcpy(got, bytes.data() + stride * v, sizeof(got));
            // For renderer 7 and vertex 1999 this is x = 3.9 + 7 = 10.9 and y = 4.9 + 2.25 = 7.15.
            const Vector3f want = ExpectedSkinnedPosition(world, i, v);
            if (std::abs(got[0] - want.x) > 1e-4f || std::abs(got[1] - want.y) > 1e-4f ||
                std::abs(got[2] - want.z) > 1e-4f)
            {
                state.SkipWithError("wrong skinned vertices");
                return;
            }
        }
    }
}

// Wipes what an earlier case or run left behind, so the check afterwards cannot pass on old
// results. Zeroed data does fail it: vertex 0 of renderer 0 is expected at y = 0.25. Renderers
// that have no skinned buffer yet are passed over.
void ClearSkinnedBuffers(const SkinningBenchWorld& world)
{
    for (SkinnedMeshRenderer* renderer : world.renderers)
    {
        if (SharedGfxBuffer* shared = renderer->GetCurrentSkinnedBuffer())
        {
            std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(shared->m_Buffer)->m_Data;
            std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        }
    }
}

// The frame's batch, then every renderer's fence as its node fill would.
void BM_SkinVisibleRenderersAsJobs(benchmark::State& state)
{
    SkinningBenchWorld& world = SkinningWorld();
    ClearSkinnedBuffers(world);
    for (auto _ : state)
    {
        // Starts the work for the whole batch. The waits below belong to the timed section,
        // because a renderer's buffer is finished only after its own fence, and
        // CheckSkinnedVertices rejects one with a write still pending.
        SkinVisibleSkinnedMeshes();
        for (SkinnedMeshRenderer* renderer : world.renderers)
            renderer->WaitForSkinnedVertexBuffer();
    }
    CheckSkinnedVertices(state, world);
    state.SetItemsProcessed(state.iterations() * kSkinningBenchRenderers);
}
BENCHMARK(BM_SkinVisibleRenderersAsJobs)->Unit(benchmark::kMicrosecond);

// Needs no fences: the buffers are checked straight after the loop, so the call has to return with
// all writes done.
void BM_SkinVisibleRenderersSynchronously(benchmark::State& state)
{
    SkinningBenchWorld& world = SkinningWorld();
    ClearSkinnedBuffers(world);
    for (auto _ : state)
        SkinVisibleSkinnedMeshesSynchronously();
    CheckSkinnedVertices(state, world);
    state.SetItemsProcessed(state.iterations() * kSkinningBenchRenderers);
}
BENCHMARK(BM_SkinVisibleRenderersSynchronously)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The job queue used by the culling, refresh and skinning cases is created in a callback
    // handed to the runner.
    return RunEngineBenchmarks(argc, argv, [] { CreateJobSystemQueue(3); });
}
