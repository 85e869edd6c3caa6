// The Metal back end's per-draw costs on the Metal stand-in:
// - MetalScratchBuffer::Allocate of 4096 pieces of 64 bytes (alignment 16) per
//   frame against a bare bump pointer doing the same over one block;
// - a constant-ring block per draw (bind, then copy the 192-byte block
//   forward) against a memcpy of 192 bytes to a moving position.
// - a render-pipeline cache hit (an ordered map of 64 byte-compared keys)
//   against hashing the key's bytes.
// Each case writes into what it got and checks the bytes, so none measures
// nothing. Compare each case with its baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

#include <functional>
#include <string_view>

namespace
{
// Times piece allocation, the moving of a constant block and pipeline lookup in the Metal back
// end, each next to a plain loop to compare it with. InstallDevice puts a device into the shared
// Metal globals, and the cases that need one reach it themselves, so they can run in any
// selection. The two pipeline cases also share the world built by Pipelines. Each case keeps a
// sum, a count or a byte pattern and reports an error if it is wrong at the end.
constexpr int kPiecesPerFrame = 4096;
constexpr uint32_t kPieceSize = 64;
constexpr int kDrawsPerRound = 1000;
constexpr int32_t kBlockSize = 192;

void InstallDevice()
{
    // Later callers return here, so the device and the looked-up classes are set up once per
    // process.
    if (GetMetalGlobals().device)
        return;
    GetMetalGlobals().device = metal::Ref<metal::Device>::Adopt(metal::Device::Create({}));
    metal::InstallSystemDefaultDevice(GetMetalGlobals().device.Get());
    metal::Ref<metal::Bundle> bundle =
        metal::Ref<metal::Bundle>::Adopt(metal::LoadFrameworkBundle("/System/Library/Frameworks/Metal.framework"));
    LookUpMetalClasses(bundle.Get());
}

constexpr int kPipelineKeys = 64;
const char kBenchSource[] = "vertex float4 vs(uint id [[vertex_id]]) { return float4(0); }\n"
                            "fragment half4 fs() { return half4(1); }\n";

// The keys hold the addresses of the two programs and the declaration beside them, so the object
// must stay where it is; Pipelines keeps it on the heap and never deletes it.
struct PipelineWorld
{
    GpuProgramMetal vertex, fragment;
    VertexDeclarationMetal declaration{};
    MetalStateCaches caches;
    std::vector<RenderPipelineKey> keys;
};

PipelineWorld& Pipelines()
{
    static PipelineWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        InstallDevice();
        s_World = new PipelineWorld();
        s_World->vertex.CreateFromSource(1, kBenchSource, sizeof(kBenchSource) - 1, "vs");
        s_World->fragment.CreateFromSource(2, kBenchSource, sizeof(kBenchSource) - 1, "fs");
        s_World->declaration.layout.channels[0] = {0, 0, 0, 3};
        for (int i = 0; i < kPipelineKeys; ++i)
        {
            RenderPipelineKey key;
            key.vertexProgram = &s_World->vertex;
            key.fragmentProgram = &s_World->fragment;
            key.declaration = &s_World->declaration;
            key.channelMask = 1;
            key.streamStrides[0] = static_cast<uint8_t>(12 + 4 * (i % 16));
            key.colorCount = 1;
            key.colorFormats[0] = i < 32 ? metal::kPixelFormatBGRA8Unorm : metal::kPixelFormatRGBA8Unorm;
            key.sampleCount = 1;
            key.firstStreamIndex = 1;
            // Fills the cache ahead of the timing, so that the lookups in
            // BM_RenderPipelineCacheHit find their pipelines.
            s_World->caches.GetRenderPipelineState(key, nullptr);
            s_World->keys.push_back(key);
        }
    }
    return *s_World;
}

void BM_RenderPipelineCacheHit(benchmark::State& state)
{
    PipelineWorld& world = Pipelines();
    int64_t found = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        metal::RenderPipelineState* pipeline = world.caches.FindRenderPipelineState(world.keys[i]);
        benchmark::DoNotOptimize(pipeline);
        found += pipeline != nullptr ? 1 : 0;
        // A step of 7 shares no factor with 64, so the walk touches all 64 positions before it
        // repeats: 0, 7 and so on to 56, 63, then 6. Successive lookups therefore don't use
        // neighbouring entries.
        i = (i + 7) % world.keys.size();
    }
    if (found != state.iterations())
        state.SkipWithError("a cached pipeline was not found");
}
BENCHMARK(BM_RenderPipelineCacheHit);

void BM_RenderPipelineCacheHit_HashKeyBaseline(benchmark::State& state)
{
    PipelineWorld& world = Pipelines();
    std::hash<std::string_view> hash;
    size_t combined = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        const RenderPipelineKey& key = world.keys[i];
        const size_t h = hash(std::string_view(reinterpret_cast<const char*>(&key), sizeof(key)));
        benchmark::DoNotOptimize(h);
        // Setting the low bit makes every addend non-zero, so even a hash of 0 leaves its mark in
        // the sum tested below.
        combined += h | 1;
        i = (i + 7) % world.keys.size();
    }
    if (state.iterations() > 0 && combined == 0)
        state.SkipWithError("no key was hashed");
}
BENCHMARK(BM_RenderPipelineCacheHit_HashKeyBaseline);

// The GPU keeps up: every earlier frame is complete when the next begins.
void NextFrame()
{
    // fetch_add returns the old number, so 4 becomes 5 and 5 is then stored as completed. It has
    // to run before BeginFrame, so that no earlier frame still counts as pending there.
    const int32_t frame = GetMetalGlobals().currentFrameIndex.fetch_add(1) + 1;
    GetMetalGlobals().completedFrameIndex.store(frame);
}

void BM_ScratchBufferAllocate(benchmark::State& state)
{
    InstallDevice();
    MetalScratchBuffer scratch(0, 0x400000, 16, 4);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        NextFrame();
        scratch.BeginFrame();
        for (int i = 0; i < kPiecesPerFrame; ++i)
        {
            auto* piece = static_cast<uint8_t*>(scratch.Allocate(kPieceSize, nullptr, 16));
            piece[0] = static_cast<uint8_t>(i);
            sum += piece[0];
        }
    }
    // The byte written is i modulo 256, so the 4,096 pieces of a frame go 16 times through 0 to
    // 255: 16 × 32,640 = 522,240 per iteration.
    if (sum != static_cast<uint64_t>(state.iterations()) * (kPiecesPerFrame / 256) * (255 * 256 / 2))
        state.SkipWithError("scratch pieces lost their bytes");
    state.SetItemsProcessed(state.iterations() * kPiecesPerFrame);
}
BENCHMARK(BM_ScratchBufferAllocate);

void BM_ScratchBufferAllocate_BumpPointerBaseline(benchmark::State& state)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[0x400000]);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        uint32_t used = 0;
        for (int i = 0; i < kPiecesPerFrame; ++i)
        {
            // Rounds up to a multiple of 16, the alignment also asked of the scratch buffer.
            // Pieces of 64 bytes keep used aligned, so 64 stays 64 (79 / 16 * 16), while 65 would
            // become 80. A frame takes 262,144 of the block's 4,194,304 bytes, so no bounds test
            // is needed.
            const uint32_t position = (used + 15) / 16 * 16;
            used = position + kPieceSize;
            uint8_t* piece = block.get() + position;
            benchmark::DoNotOptimize(piece);
            piece[0] = static_cast<uint8_t>(i);
            sum += piece[0];
        }
    }
    if (sum != static_cast<uint64_t>(state.iterations()) * (kPiecesPerFrame / 256) * (255 * 256 / 2))
        state.SkipWithError("pieces lost their bytes");
    state.SetItemsProcessed(state.iterations() * kPiecesPerFrame);
}
BENCHMARK(BM_ScratchBufferAllocate_BumpPointerBaseline);

void BM_ConstantRingBlockPerDraw(benchmark::State& state)
{
    InstallDevice();
    MetalScratchBuffer scratch(0, 0x400000, 16, 4);
    ConstantRing ring;
    ring.SetScratchBuffer(&scratch);
    ring.Reset();
    ring.BeginLayout();
    ring.AddBuffer(1, 128, 0);
    ring.AddBuffer(2, 64, 1);
    ring.EndLayout();
    // Fills both buffers through the pointer to the first, which relies on the second one's 64
    // bytes following the first one's 128 directly: 128 + 64 = kBlockSize.
    std::memset(ring.BufferData(1, 0), 0x3C, kBlockSize);
    uint64_t bound = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerRound; ++i)
        {
            ring.Bind(1, 0, [&](int32_t, metal::Buffer*, uint32_t offset, int32_t) { bound += offset; });
            ring.AdvanceBlock();
        }
    }
    benchmark::DoNotOptimize(bound);
    // The address is asked for again because the block has moved since it was filled. Byte 191
    // lies in the second buffer's part and still holds 0x3C only if the advances carried the
    // contents along.
    if (ring.BufferData(1, 0)[kBlockSize - 1] != 0x3C)
        state.SkipWithError("the block lost its bytes");
    state.SetItemsProcessed(state.iterations() * kDrawsPerRound);
}
BENCHMARK(BM_ConstantRingBlockPerDraw);

void BM_ConstantRingBlockPerDraw_MemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8_t> area(ConstantRing::kAllocationGranule);
    std::memset(area.data(), 0x3C, kBlockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerRound; ++i)
        {
            size_t next = position + kBlockSize;
            // Wraps to the start when a whole block no longer fits, so position + kBlockSize stays
            // within the area. In an area of 1,024 bytes the positions would be 0, 192, 384, 576,
            // 768 and 0 again, since 960 + 192 is 1,152.
            if (next + kBlockSize > area.size())
                next = 0;
            if (next != position)
                std::memmove(area.data() + next, area.data() + position, kBlockSize);
            position = next;
            benchmark::DoNotOptimize(area.data() + position);
        }
    }
    if (area[position + kBlockSize - 1] != 0x3C)
        state.SkipWithError("the block lost its bytes");
    state.SetItemsProcessed(state.iterations() * kDrawsPerRound);
}
BENCHMARK(BM_ConstantRingBlockPerDraw_MemcpyBaseline);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
