// Mesh geometry paths against their floors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchGridMesh.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/CompressedMesh.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SkinningTask.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Times mesh work on a 65,535-vertex grid (stream conversion, decompression, reading serialized
// bytes, buffer updates) and the skinning of 20,000 vertices, with plain memory copies of the same
// size as the yardstick for some of them. Each benchmark prepares its input before the timed loop
// and releases it afterwards, so only the loop body counts. The skinning cases each build a
// SkinBenchData, whose Check runs after the loop and turns a wrong result into a benchmark error.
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
    // One conversion covers 65,535 × 32 = 2,097,120 bytes (12 position, 12 normal, 8 UV) and an
    // iteration does two. Casting the iteration count first keeps the whole product in 64 bits.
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
            // Allocating and freeing inside the loop makes the floor pay for a fresh block per
            // pass as well as for the copy. The extra 16 bytes are never written.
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
    // Starts with 3 vertices, so the first Decompress must bring in the full geometry; later
    // iterations find a target that already has it.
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
        // Both flags are raised again each time; otherwise iterations after the first would have
        // no change to upload.
        mesh->SetChangeFlag(kMeshVerticesChanged | kMeshIndicesChanged, true);
        mesh->UpdateDeviceBuffers();
        benchmark::DoNotOptimize(mesh->GetRenderingData().m_IndexBuffer);
    }
    // The mesh goes first, while the device its buffers came from is still current. The pointer is
    // then cleared because device is a local and dies with this function.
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
// ---- Skinning: 20,000 vertices (position, normal, tangent), 4 bones each ----

constexpr int32_t kSkinBenchVertices = 20000;
// Ten floats: position at byte 0, normal at 12, four-component tangent at 24, ending at 40. The
// task's offsets and the factor 10 in the vector sizes must change together with it.
constexpr int32_t kSkinBenchStride = 40;

// Input, output and task of one skinning run. The task keeps raw pointers into the vectors and the
// bones array of the same object, so a copy's task would still point at the original. Build it in
// place, as the benchmarks do, and don't resize the vectors.
struct SkinBenchData
{
    std::vector<float> source = std::vector<float>(size_t(kSkinBenchVertices) * 10);
    std::vector<float> output = std::vector<float>(size_t(kSkinBenchVertices) * 10);
    std::vector<BoneInfluence> influences = std::vector<BoneInfluence>(size_t(kSkinBenchVertices));
    Matrix4x4f bones[8];
    SkinningTask task;

    SkinBenchData()
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 17) * 0.125f - 1.0f;
        for (int32_t b = 0; b < 8; ++b)
            bones[b].MakeTranslation(Vector3f(float(b), 0.5f * float(b), -float(b)));
        for (int32_t v = 0; v < kSkinBenchVertices; ++v)
            for (int32_t k = 0; k < 4; ++k)
            {
                // Four weights of 0.25 add up to 1, and the modulo keeps the index below
                // boneCount: vertex 6 uses bones 6, 7, 0 and 1.
                influences[size_t(v)].weight[k] = 0.25f;
                influences[size_t(v)].boneIndex[k] = (v + k) % 8;
            }
        task.bonesPerVertex = 4;
        task.boneInfluences = influences.data();
        task.boneCount = 8;
        task.boneMatrices = bones;
        task.source = reinterpret_cast<const uint8_t*>(source.data());
        task.destination = reinterpret_cast<uint8_t*>(output.data());
        task.sourceStride = task.destinationStride = kSkinBenchStride;
        task.hasNormals = task.hasTangents = 1;
        task.normalOffset = 12;
        task.tangentOffset = 24;
        task.vertexCount = kSkinBenchVertices;
    }

    // Vertex v's position: the source moved by the mean of bones v..v+3.
    void Check(benchmark::State& state, bool skinned) const
    {
        // The last vertex shows whether the kernel reached the end. For v = 19,999 the bones are
        // 7, 0, 1 and 2, so x shifts by 0.25 × 10 = 2.5; the source x is 2 × 0.125 - 1 = -0.75,
        // and 1.75 is expected. The output starts as zeros, so a kernel that wrote nothing fails
        // too. Only x is compared.
        const int32_t v = kSkinBenchVertices - 1;
        const float expected =
            source[size_t(v) * 10] + (skinned ? 0.25f * float(v % 8 + (v + 1) % 8 + (v + 2) % 8 + (v + 3) % 8) : 0.0f);
        if (std::abs(output[size_t(v) * 10] - expected) > 1e-3f)
            state.SkipWithError("wrong last vertex");
    }
};

void MeshBenchSkinVector(benchmark::State& state)
{
    SkinBenchData data;
    for (auto _ : state)
    {
        // The kernel may decline a task by returning false; that becomes an error, so the time of
        // a refusal doesn't pass for a result.
        if (!TrySkinVerticesNeon(data.task))
            state.SkipWithError("vector kernel refused the packed layout");
        benchmark::DoNotOptimize(data.output.data());
    }
    data.Check(state, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSkinBenchVertices * kSkinBenchStride);
}
BENCHMARK(MeshBenchSkinVector);

void MeshBenchSkinScalar(benchmark::State& state)
{
    SkinBenchData data;
    for (auto _ : state)
    {
        SkinVerticesScalar(data.task);
        benchmark::DoNotOptimize(data.output.data());
    }
    data.Check(state, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSkinBenchVertices * kSkinBenchStride);
}
BENCHMARK(MeshBenchSkinScalar);

void MeshBenchSkinMemcpy(benchmark::State& state)
{
    SkinBenchData data;
    for (auto _ : state)
    {
        // Moves the same 800,000 bytes as a skinning pass. Nothing is transformed, hence the Check
        // with skinned set to false, which expects the unmoved -0.75.
        std::memcpy(data.output.data(), data.source.data(), size_t(kSkinBenchVertices) * kSkinBenchStride);
        benchmark::DoNotOptimize(data.output.data());
    }
    data.Check(state, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSkinBenchVertices * kSkinBenchStride);
}
BENCHMARK(MeshBenchSkinMemcpy);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
