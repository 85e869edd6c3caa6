// A canvas's full geometry rebuild against the floor of writing the same
// vertices and indices directly, at 1,000 and 10,000 images; the sort keeps
// comparisons local to grid cells, so the larger canvas should cost close to
// ten times the smaller.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/canvas/CanvasBatches.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// Times the batch build of a canvas of identical quads against a loop that transforms and writes
// the same quads by hand. CanvasBenchPrepare sets up the device and one shared quad mesh, which
// MakeEntries then places once per image on a grid. Both cases take their entries from
// MakeEntries, check their result after the timed loop and abort the process if it is wrong. They
// hand the mesh references back through ReleaseEntries. main pairs the case names so that their
// ratios can be reported.
RecordingGfxDevice* s_CanvasBenchDevice = nullptr;
SharedMeshData* s_CanvasBenchQuad = nullptr;

// Stands in for the material lookup: any nonzero ID counts as alive, which covers the ID 1 that
// MakeEntries assigns.
bool AnyMaterial(int32_t id)
{
    return id != 0;
}

void CanvasBenchPrepare()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    s_CanvasBenchDevice = new RecordingGfxDevice();
    s_CanvasBenchDevice->m_LogCalls = false;
    SetCurrentGfxDevice(s_CanvasBenchDevice);
    SharedMeshData* mesh = new SharedMeshData(kMemVertexData);
    mesh->m_VertexData.Resize(4, (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0), 0,
                              kDefaultStreamLayout, kDefaultChannelFormats);
    const float positions[4][3] = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
    const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        // The byte counts must match the channel layouts: three floats for position, two floats
        // for the texture coordinate and four colour bytes, all set to 0xFF.
        std::memcpy(mesh->m_VertexData.GetChannelIterator(kChannelPosition, v).pointer, positions[v], 12);
        std::memcpy(mesh->m_VertexData.GetChannelIterator(kChannelTexCoord0, v).pointer, uvs[v], 8);
        std::memset(mesh->m_VertexData.GetChannelIterator(kChannelColor, v).pointer, 0xFF, 4);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The size is in bytes: six 16-bit indices make 12.
    mesh->m_IndexBuffer.Resize(12);
    std::memcpy(mesh->m_IndexBuffer.data(), indices, 12);
    s_CanvasBenchQuad = mesh;
}

// n images of 8 x 8 on a grid with gaps: none overlaps another.
std::vector<CanvasElementEntry> MakeEntries(int32_t n)
{
    std::vector<CanvasElementEntry> entries(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        CanvasElementEntry& e = entries[i];
        e.meshData = s_CanvasBenchQuad;
        // Each entry holds its own reference to the shared quad, so every MakeEntries needs a
        // matching ReleaseEntries.
        s_CanvasBenchQuad->AddRef();
        e.subMeshCount = 1;
        e.subMeshes[0].indexCount = 6;
        e.subMeshes[0].vertexCount = 4;
        e.materials[0] = 1;
        e.texture = 5;
        e.entryIndex = i;
        // A pitch of 10 leaves a gap of 2 between the 8-unit quads, 100 to a row. Entry 137 goes
        // to (370, 10) and covers x 370 to 378 and y 10 to 18.
        e.matrix.MakeTranslation(Vector3f(float(i % 100) * 10.0f, float(i / 100) * 10.0f, 0.0f));
        e.localBounds = CanvasBounds::FromMinMax(0, 0, 0, 8, 8, 0);
        // Comes last, after the matrix and the local bounds are in place.
        UpdateEntryCanvasBounds(e);
    }
    return entries;
}

void ReleaseEntries(std::vector<CanvasElementEntry>& entries)
{
    for (CanvasElementEntry& e : entries)
        e.meshData->UnrefAndDelete();
}

void CanvasRebuild(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<CanvasElementEntry> entries = MakeEntries(n);
    // The set lives across iterations, so every rebuild but the first starts from the set the
    // previous one left.
    CanvasBatchSet set;
    CanvasBuildOptions options;
    options.isMaterialAlive = AnyMaterial;
    for (auto _ : state)
    {
        ScheduleBatchBuild(*s_CanvasBenchDevice, set, entries.data(), n, uint32_t(n) * 4, uint32_t(n) * 6, options,
                           1.0f);
        // The wait belongs in the timed part: without it the loop would measure little more than
        // scheduling, and the sheets read below might not be finished.
        WaitGeometry(*s_CanvasBenchDevice, set);
    }
    // One material and texture, no overlap: one group of sheets of at most
    // 65535 vertices, holding every vertex.
    int32_t vertices = 0;
    // Only the last rebuild is checked. For 1,000 images the sheets must add up to 4,000 vertices.
    for (int32_t s = 0; s < set.sheetCount; ++s)
        vertices += set.sheets[s].vertexCount;
    if (set.groups.size() != 1 || vertices != n * 4)
    {
        std::fprintf(stderr, "canvas rebuild drew %d of %d vertices\n", vertices, n * 4);
        std::abort();
    }
    ReleaseBatchSet(*s_CanvasBenchDevice, set);
    ReleaseEntries(entries);
}
BENCHMARK(CanvasRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void PlainVertexFill(benchmark::State& state)
{
    // The floor: the same vertices transformed and written, and the same
    // indices, with no gathering, sorting or batching.
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<CanvasElementEntry> entries = MakeEntries(n);
    // The offsets used below are 0 for position, 12 for colour and 16 for the texture coordinate,
    // so the stride must be at least 24 bytes.
    const int32_t stride = CanvasVertexStride(CanvasChannelMask(0));
    std::vector<uint8_t> vertices(size_t(n) * 4 * stride);
    std::vector<uint16_t> indices(size_t(n) * 6);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        uint16_t* index = indices.data();
        for (int32_t i = 0; i < n; ++i)
        {
            const CanvasElementEntry& e = entries[i];
            const VertexData& data = e.meshData->m_VertexData;
            for (uint32_t v = 0; v < 4; ++v, out += stride)
            {
                Vector3f p;
                std::memcpy(&p, data.GetChannelIterator(kChannelPosition, v).pointer, 12);
                const Vector3f q = e.matrix.MultiplyPoint3(p);
                std::memcpy(out, &q, 12);
                std::memcpy(out + 12, data.GetChannelIterator(kChannelColor, v).pointer, 4);
                std::memcpy(out + 16, data.GetChannelIterator(kChannelTexCoord0, v).pointer, 8);
            }
            // 65532 is a multiple of 4, so a wrap never splits a quad: the highest base is 65528
            // and its last index 65531, which fits 16 bits. With 10,000 images the base only
            // reaches 39996, so it does not wrap here.
            const uint32_t base = uint32_t(i) * 4 % 65532;
            for (int k = 0; k < 6; ++k)
                *index++ = static_cast<uint16_t>(base + quad[k]);
        }
        // Together these two calls make the compiler treat the buffers as observed, so the writes
        // cannot be dropped as dead.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    // The last vertex is the quad's (8, 0) corner moved by its image's column. Both sizes end in
    // column 99, giving 99 * 10 + 8 = 998, and such small whole numbers compare exactly as floats.
    float lastX = 0.0f;
    std::memcpy(&lastX, vertices.data() + (size_t(n) * 4 - 1) * stride, 4);
    if (lastX != float((n - 1) % 100) * 10.0f + 8.0f)
    {
        std::fprintf(stderr, "plain fill wrote x %g\n", lastX);
        std::abort();
    }
    ReleaseEntries(entries);
}
BENCHMARK(PlainVertexFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The strings must equal the registered names, function and argument joined by a slash. The
    // first two pairs set the rebuild against the floor, and the third shows how it grows with ten
    // times the images.
    std::vector<BaselineRatio> ratios = {
        {"CanvasRebuild/1000", "PlainVertexFill/1000"},
        {"CanvasRebuild/10000", "PlainVertexFill/10000"},
        {"CanvasRebuild/10000", "CanvasRebuild/1000"},
    };
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &CanvasBenchPrepare);
}
