// Graphics device benchmarks, on the recording device (host-memory buffers)
// with its call log off.
//
// ImmediateModeVertices: a 768-vertex immediate-mode primitive (one chunk of
// the GenericDynamicVBO: begin, 768 vertex calls, end with its draw); items are
// vertices, bytes the vertex bytes written. MemcpyImmediateBytes copies the same
// bytes with memcpy, the floor the immediate path is compared with.
//
// DynamicBatchAppends: a dynamic batch of 100 meshes of 9 vertices (float
// position, normal and one texture coordinate, 32 bytes) and 12 indices each,
// transformed into one chunk (begin, 100 appends, end); items are vertices.
// MemcpyBatchBytes copies the vertex and index bytes with memcpy.
//
// PublishedDeclarationHit: GetVertexDeclaration of a published layout among 16;
// UnlockedMapLookup: the same search in a plain std::map without any lock.
//
// TextureIdLookups: lookups of 1,024 registered texture IDs in the shared
// texture-ID map, from 1 thread and from 4 at once (items per thread).
#include <cstring>
#include <map>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
constexpr int32_t kGfxBenchImmediateVertices = 768;

void ImmediateModeVertices(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.m_LogCalls = false;
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles, -1);
        for (int32_t i = 0; i < kImmediateChunkVertices; ++i)
            device.ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
        device.ImmediateEnd();
        state.PauseTiming();
        device.ClearCalls();
        device.ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGfxBenchImmediateVertices);
    state.SetBytesProcessed(state.iterations() * kGfxBenchImmediateVertices * int64_t(sizeof(ImmediateVertexData)));
}
BENCHMARK(ImmediateModeVertices);

void MemcpyImmediateBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kGfxBenchImmediateVertices * sizeof(ImmediateVertexData), 1);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        // One vertex at a time, as the immediate path writes them.
        for (int32_t i = 0; i < kGfxBenchImmediateVertices; ++i)
            std::memcpy(destination.data() + i * sizeof(ImmediateVertexData),
                        source.data() + i * sizeof(ImmediateVertexData), sizeof(ImmediateVertexData));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGfxBenchImmediateVertices);
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(MemcpyImmediateBytes);

constexpr uint32_t kGfxBenchMeshes = 100;
constexpr uint32_t kGfxBenchMeshVertices = 9;
constexpr uint32_t kGfxBenchMeshIndices = 12;
constexpr uint32_t kGfxBenchStride = 32;

void DynamicBatchAppends(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.m_LogCalls = false;
    std::vector<uint8_t> vertices(kGfxBenchMeshVertices * kGfxBenchStride, 0);
    ChannelInfo channels[kChannelCount] = {};
    channels[kChannelPosition] = {0, 0, 0, 3};
    channels[kChannelNormal] = {0, 12, 0, 3};
    channels[kChannelTexCoord0] = {0, 24, 0, 2};
    BatchMeshSource mesh;
    mesh.vertices = vertices.data();
    mesh.stride = kGfxBenchStride;
    mesh.channelMask = 0xB;
    mesh.channels = channels;
    std::vector<uint16_t> indices(kGfxBenchMeshIndices);
    for (uint32_t i = 0; i < kGfxBenchMeshIndices; ++i)
        indices[i] = static_cast<uint16_t>(i % kGfxBenchMeshVertices);
    Matrix4x4f transform;
    transform.MakeTranslation(Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        device.BeginDynamicBatch(0xB, kGfxBenchStride, kGfxBenchStride, nullptr,
                                 kGfxBenchMeshes * kGfxBenchMeshVertices, kGfxBenchMeshes * kGfxBenchMeshIndices,
                                 kPrimitiveTriangles);
        for (uint32_t m = 0; m < kGfxBenchMeshes; ++m)
            device.AppendToDynamicBatch(mesh, transform, 0, kGfxBenchMeshVertices, indices.data(), kGfxBenchMeshIndices,
                                        0, 0);
        device.EndDynamicBatch(0);
        state.PauseTiming();
        device.ClearCalls();
        device.ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGfxBenchMeshes * kGfxBenchMeshVertices);
}
BENCHMARK(DynamicBatchAppends);

void MemcpyBatchBytes(benchmark::State& state)
{
    const size_t vertexBytes = kGfxBenchMeshVertices * kGfxBenchStride;
    const size_t indexBytes = kGfxBenchMeshIndices * 2;
    std::vector<uint8_t> source(vertexBytes + indexBytes, 1);
    std::vector<uint8_t> destination(kGfxBenchMeshes * source.size());
    for (auto _ : state)
    {
        for (uint32_t m = 0; m < kGfxBenchMeshes; ++m)
            std::memcpy(destination.data() + m * source.size(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGfxBenchMeshes * kGfxBenchMeshVertices);
}
BENCHMARK(MemcpyBatchBytes);

VertexChannelLayout GfxBenchLayout(uint8_t variant)
{
    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, 0, 3};
    layout.channels[kChannelTexCoord0] = {0, 12, 0, static_cast<uint8_t>(1 + variant % 4)};
    layout.channels[kChannelTangent] = {0, 20, static_cast<uint8_t>(variant / 4), 4};
    return layout;
}

void PublishedDeclarationHit(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.m_LogCalls = false;
    VertexDeclarationCache& cache = device.GetDeclarationCache();
    for (uint8_t v = 0; v < 16; ++v)
        cache.GetVertexDeclaration(GfxBenchLayout(v));
    cache.PublishPending();
    const VertexChannelLayout wanted = GfxBenchLayout(9);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.GetVertexDeclaration(wanted));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PublishedDeclarationHit);

void UnlockedMapLookup(benchmark::State& state)
{
    std::map<VertexChannelLayout, void*> map;
    for (uint8_t v = 0; v < 16; ++v)
        map.emplace(GfxBenchLayout(v), &map);
    const VertexChannelLayout wanted = GfxBenchLayout(9);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(wanted)->second);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UnlockedMapLookup);

int32_t g_GfxBenchTexture = 0;

void TextureIdLookups(benchmark::State& state)
{
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 97u;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextureIdMap::Query(static_cast<int32_t>(11 + (i & 1023))));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TextureIdLookups)->Threads(1)->Threads(4)->UseRealTime();

void GfxBenchPrepare()
{
    TextureIdMap::Create();
    for (int32_t id = 11; id < 11 + 1024; ++id)
        TextureIdMap::Register(id, &g_GfxBenchTexture);
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &GfxBenchPrepare);
}
