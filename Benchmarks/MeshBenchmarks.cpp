// Mesh geometry paths against their floors.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchGridMesh.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/CompressedMesh.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
constexpr uint32_t kMeshBenchVertices = 65535;
const TestClassRegistration s_MeshBenchRegister(&RegisterMeshClasses);

// Each iteration moves the vertices from one stream into two and back: two
// layout conversions of 65,535 vertices, against two memcpy of the same bytes.
void MeshBenchResize(benchmark::State& state)
{
    const uint32_t channels = (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelTexCoord0);
    VertexData data;
    data.Resize(kMeshBenchVertices, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    std::memset(data.GetData(), 1, static_cast<size_t>(data.GetDataSize()));
    for (auto _ : state)
    {
        data.Resize(kMeshBenchVertices, 0, 0, kSkinnedStreamLayout, kDefaultChannelFormats);
        data.Resize(kMeshBenchVertices, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        benchmark::DoNotOptimize(data.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kMeshBenchVertices * 32);
}
BENCHMARK(MeshBenchResize);

void MeshBenchMemcpyResize(benchmark::State& state)
{
    const size_t bytes = size_t(kMeshBenchVertices) * 32;
    std::vector<uint8_t> source(bytes, 1);
    for (auto _ : state)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            auto* block = static_cast<uint8_t*>(::operator new(bytes + 16));
            std::memcpy(block, source.data(), bytes);
            benchmark::DoNotOptimize(block);
            ::operator delete(block);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(bytes));
}
BENCHMARK(MeshBenchMemcpyResize);

void MeshBenchDecompress(benchmark::State& state)
{
    EnsureObjectModelForTests();
    Mesh* source = MakeBenchGridMesh(kMeshBenchVertices);
    CompressedMesh packed;
    packed.Compress(*source, GetCompressionBitSizes(1));
    Mesh* target = MakeBenchGridMesh(3);
    for (auto _ : state)
    {
        packed.Decompress(*target);
        benchmark::DoNotOptimize(target->GetVertexData().GetData());
    }
    DestroyObject(target);
    DestroyObject(source);
}
BENCHMARK(MeshBenchDecompress);

void MeshBenchRawRead(benchmark::State& state)
{
    EnsureObjectModelForTests();
    Mesh* source = MakeBenchGridMesh(kMeshBenchVertices);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    Mesh* target = MakeBenchGridMesh(3);
    for (auto _ : state)
    {
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { target->Transfer(transfer); });
        benchmark::DoNotOptimize(target->GetVertexData().GetData());
    }
    DestroyObject(target);
    DestroyObject(source);
}
BENCHMARK(MeshBenchRawRead);

void MeshBenchUpdateDeviceBuffers(benchmark::State& state)
{
    EnsureObjectModelForTests();
    RecordingGfxDevice device;
    device.m_LogCalls = false;
    SetCurrentGfxDevice(&device);
    Mesh* mesh = MakeBenchGridMesh(kMeshBenchVertices);
    for (auto _ : state)
    {
        mesh->SetChangeFlag(kMeshVerticesChanged | kMeshIndicesChanged, true);
        mesh->UpdateDeviceBuffers();
        benchmark::DoNotOptimize(mesh->GetRenderingData().m_IndexBuffer);
    }
    DestroyObject(mesh);
    SetCurrentGfxDevice(nullptr);
}
BENCHMARK(MeshBenchUpdateDeviceBuffers);

void MeshBenchMemcpyUpload(benchmark::State& state)
{
    // The floor: the recording device copies each buffer's bytes once.
    const size_t vertexBytes = size_t(kMeshBenchVertices) * 32;
    const size_t indexBytes = size_t(kMeshBenchVertices) * 2;
    std::vector<uint8_t> source(vertexBytes + indexBytes, 1);
    for (auto _ : state)
    {
        auto* vertices = static_cast<uint8_t*>(::operator new(vertexBytes));
        auto* indices = static_cast<uint8_t*>(::operator new(indexBytes));
        std::memcpy(vertices, source.data(), vertexBytes);
        std::memcpy(indices, source.data() + vertexBytes, indexBytes);
        benchmark::DoNotOptimize(vertices);
        benchmark::DoNotOptimize(indices);
        ::operator delete(vertices);
        ::operator delete(indices);
    }
}
BENCHMARK(MeshBenchMemcpyUpload);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
