// Sprite drawing: DrawSpriteRenderNodes over 500 four-vertex sprites merged
// into dynamic batches on the recording device, against the same 500 sprites
// drawn one by one; sliced generation of 1,000 sprites against copying the
// same output bytes. Each case checks what it wrote.
#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Draws and generates sprites from one world that is built once and shared by the four cases. The
// world holds a queue of nodes pointing at per-sprite records, which in turn point at a single
// quad mesh, plus the meshes and byte buffers for the slicing pair. The two drawing cases differ
// in one flag and share a loop that resets the device's counts between iterations. Preparation
// builds the world after the thread and allocator setup, so its cost stays out of the timings.
constexpr uint32_t kSpriteBenchNodes = 500;
constexpr uint32_t kSpriteBenchSliced = 1000;
constexpr uint32_t kSpriteBenchChannels = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);

// Makes a unit square centred on the origin from two triangles, 0-1-3 and 1-2-3, which share the
// edge between corners 1 and 3.
void FillQuad(SharedMeshData& mesh)
{
    ResizeSpriteVertexData(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    const float corners[4][3] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    // Positions are written one vertex at a time because the channel's stride may be wider than
    // the three floats copied.
    const StridedPointer p = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (uint32_t v = 0; v < 4; ++v)
        std::memcpy(p.pointer + v * p.stride, corners[v], sizeof(corners[v]));
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh.m_SubMeshes.PushBack(subMesh);
}

struct SpriteBenchWorld
{
    RecordingGfxDevice device;
    RenderNodeQueue queue{kMemTempJobAlloc};
    SharedMeshData* mesh = nullptr;
    std::vector<SpriteRenderNodeData> records;
    std::vector<DrawBatchEntry> entries;
    Sprite* sliced = nullptr;
    std::vector<SharedMeshData*> slicedMeshes;
    std::vector<uint8_t> copySource;
    std::vector<uint8_t> copyTarget;

    SpriteBenchWorld()
    {
        // The test environment and the Sprite class come first, since the sprite produced further
        // down needs its class registered.
        EnsureTransformTestEnvironment();
        Sprite::RegisterClass();
        device.m_LogCalls = false;
        SetCurrentGfxDevice(&device);
        mesh = new SharedMeshData(kMemVertexData);
        FillQuad(*mesh);
        // Sized in full before the loop: each node keeps a raw pointer to its record, and growing
        // the vector later would leave those pointers dangling.
        records.resize(kSpriteBenchNodes);
        for (uint32_t i = 0; i < kSpriteBenchNodes; ++i)
        {
            const uint32_t index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.worldMatrix.MakeIdentity();
            // Lays the sprites out in 25 columns and 20 rows; sprite 260 lands at x = 10, y = 10.
            node.worldMatrix.Get(0, 3) = float(i % 25);
            node.worldMatrix.Get(1, 3) = float(i / 25);
            SpriteRenderNodeData& record = records[i];
            record.mesh = mesh;
            record.color = ColorRGBAf(1, 1, 1, 1);
            // Every odd sprite is flipped, so the batch mixes both orientations.
            record.flipX = static_cast<uint8_t>(i & 1);
            node.customData = &record;
            node.customRender = &DrawSpriteRenderNode;
            node.runDraw = &DrawSpriteRenderNodes;
            entries.push_back({index, 0});
        }
        sliced = static_cast<Sprite*>(
            Object::Produce(Sprite::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Borders of 100 on each side of a 300 by 300 rect cut it into 3 by 3 cells. Nine quads of
        // 4 vertices and 6 indices give the 36 vertices and 54 indices checked after generation.
        sliced->m_Rect = Rectf(0, 0, 300, 300);
        sliced->m_Border = Vector4f(100, 100, 100, 100);
        sliced->m_Pivot = Vector2f(0.5f, 0.5f);
        for (uint32_t i = 0; i < kSpriteBenchSliced; ++i)
            slicedMeshes.push_back(new SharedMeshData(kMemVertexData));
        // The bytes one sliced sprite writes: 36 vertices of 20 bytes and 54
        // indices.
        copySource.assign(size_t(kSpriteBenchSliced) * (36 * 20 + 54 * 2), 1);
        // One sprite takes 36 * 20 + 54 * 2 = 828 bytes, so the buffers hold 828,000. The target
        // starts as zeros and the source as ones, which lets the copy case prove its work from the
        // last byte.
        copyTarget.resize(copySource.size());
    }
};

// The world is built on the first call, and later calls return the same one.
SpriteBenchWorld& SpriteBench()
{
    static SpriteBenchWorld world;
    return world;
}

void SpriteBenchDraw(benchmark::State& state, bool merged)
{
    SpriteBenchWorld& w = SpriteBench();
    bool wrongDraws = false;
    for (auto _ : state)
    {
        DrawSpriteRenderNodes(w.queue, w.entries.data(), kSpriteBenchNodes, kSpriteBenchChannels, merged, nullptr);
        // Checking and resetting are kept off the clock.
        state.PauseTiming();
        const GfxDeviceStats::Counters counters = w.device.GetFrameStats().GetCounters();
        // Merged, the 500 quads must become one draw call with 2,000 batched vertices; otherwise
        // 500 calls with none batched. A mismatch in any iteration sticks until the loop ends.
        wrongDraws |= counters.drawCalls != int32_t(merged ? 1 : kSpriteBenchNodes) ||
                      counters.batchedVertices != int32_t(merged ? kSpriteBenchNodes * 4 : 0);
        // The expected numbers are for a single iteration, so counts, recorded calls and dynamic
        // buffers are cleared before the next one.
        w.device.GetFrameStats().ResetFrameStats();
        w.device.ClearCalls();
        w.device.ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
        state.ResumeTiming();
    }
    if (wrongDraws)
        state.SkipWithError("unexpected draws");
    state.SetItemsProcessed(state.iterations() * kSpriteBenchNodes);
}

void BM_DrawSpriteRenderNodesMerged(benchmark::State& state)
{
    SpriteBenchDraw(state, true);
}
BENCHMARK(BM_DrawSpriteRenderNodesMerged)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteRenderNodesOneByOne(benchmark::State& state)
{
    SpriteBenchDraw(state, false);
}
BENCHMARK(BM_DrawSpriteRenderNodesOneByOne)->Unit(benchmark::kMicrosecond);

void BM_GenerateSlicedSprites(benchmark::State& state)
{
    SpriteBenchWorld& w = SpriteBench();
    for (auto _ : state)
    {
        // The same 1,000 meshes are regenerated in each iteration, so the check after the loop
        // sees the geometry left by the last pass.
        for (SharedMeshData* mesh : w.slicedMeshes)
        {
            mesh->AddRef();
            JobSyncPoint sync;
            GenerateSlicedSpriteMesh(sync, mesh, Vector2f(3, 3), kSpriteDrawSliced, false, *w.sliced, 0.5f);
        }
        // Makes the compiler treat the written mesh data as observed, so the writes are not
        // optimised away.
        benchmark::ClobberMemory();
    }
    for (SharedMeshData* mesh : w.slicedMeshes)
        if (mesh->GetVertexCount() != 36 || mesh->GetIndexCount() != 54)
            state.SkipWithError("a sliced sprite has the wrong geometry");
    state.SetItemsProcessed(state.iterations() * kSpriteBenchSliced);
}
BENCHMARK(BM_GenerateSlicedSprites)->Unit(benchmark::kMicrosecond);

void BM_CopySlicedSpriteBytes(benchmark::State& state)
{
    SpriteBenchWorld& w = SpriteBench();
    for (auto _ : state)
    {
        std::memcpy(w.copyTarget.data(), w.copySource.data(), w.copySource.size());
        benchmark::DoNotOptimize(w.copyTarget.data());
        benchmark::ClobberMemory();
    }
    if (w.copyTarget.back() != 1)
        state.SkipWithError("nothing was copied");
    // Counts sprites and not bytes, which keeps the rate comparable with the generating case.
    state.SetItemsProcessed(state.iterations() * kSpriteBenchSliced);
}
BENCHMARK(BM_CopySlicedSpriteBytes)->Unit(benchmark::kMicrosecond);

void PrepareSpriteBench()
{
    // Has to precede the world, whose constructor already allocates meshes and engine objects.
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    SpriteBench();
}
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_DrawSpriteRenderNodesMerged", "BM_DrawSpriteRenderNodesOneByOne"},
                                    {"BM_GenerateSlicedSprites", "BM_CopySlicedSpriteBytes"}},
                                   &PrepareSpriteBench);
}
