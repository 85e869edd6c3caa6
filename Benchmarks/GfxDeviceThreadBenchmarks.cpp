// The device client's render thread, onto the recording device with its call
// log off (a device that does almost nothing, so the cost of the stream shows).
//
// ThreadedMixedCommands: 1,000,000 mixed state and draw commands (viewport,
// scissor, world matrix, blend state, texture binding, wireframe, colour, a
// buffer draw, ...) through a threaded client, up to the render thread having
// executed the last; DirectMixedCommands makes the same calls on the device
// itself. Both check the device's draw count.
//
// ThreadedLargeUpload: a 20 MiB texture upload through the client's 8 MiB ring,
// up to the render thread having received it; MemcpyLargeUpload copies the
// same bytes with memcpy. Both check sampled bytes of what arrived.
#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
constexpr int32_t kThreadBenchCommands = 1000000;
constexpr int32_t kThreadBenchGroup = 10; // commands per round, one of them a draw
constexpr size_t kThreadBenchUploadBytes = 20u << 20;

// Keeps sampled bytes of the uploads it receives.
class ThreadBenchDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(int32_t, int32_t, const void* data, size_t size, int32_t, int32_t, int32_t, int32_t,
                         uint32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Sample = data != nullptr && size == kThreadBenchUploadBytes
                       ? uint32_t(bytes[0]) | uint32_t(bytes[size / 2]) << 8 | uint32_t(bytes[size - 1]) << 16
                       : 0;
    }
    uint32_t m_Sample = 0;
};

ThreadBenchDevice* g_ThreadBenchDevice = nullptr;
GfxDevice* ThreadBenchCreator(int32_t, uint32_t)
{
    g_ThreadBenchDevice = new ThreadBenchDevice();
    g_ThreadBenchDevice->m_LogCalls = false;
    return g_ThreadBenchDevice;
}

GfxDeviceClient* MakeThreadedClient()
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &ThreadBenchCreator);
    auto* client = static_cast<GfxDeviceClient*>(CreateClientDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
    return client;
}

void MixedCommands(GfxDevice& device, GfxBuffer* buffer, const DeviceBlendState* blend)
{
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    const TextureBinding binding{3, 0, 0};
    const VertexStream stream{buffer, 12};
    DrawRange range;
    range.vertexCount = 3;
    for (int32_t i = 0; i < kThreadBenchCommands / kThreadBenchGroup; ++i)
    {
        device.SetViewport(GfxRect{0, 0, 64 + (i & 7), 64});
        device.SetScissorRect(GfxRect{1, 1, 32, 32});
        matrix.m_Data[12] = static_cast<float>(i);
        device.StoreWorldTransform(matrix);
        device.SetBlendState(blend);
        device.SetTextures(kShaderStageFragment, 1, &binding);
        device.SetWireframe((i & 1) != 0);
        device.ImmediateColor(1.0f, 0.5f, 0.25f, 1.0f);
        device.DisableScissor();
        device.SetTransformWinding((i & 2) != 0);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 1);
    }
}

void ThreadedMixedCommands(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{96, kGfxBufferVertex, 0, 0}, nullptr, 0);
    const DeviceBlendState* blend = client->CreateBlendState(BlendStateDesc());
    client->FinishCommands();
    GfxDeviceStats::Counters& counters = g_ThreadBenchDevice->GetFrameStats().GetCounters();
    for (auto _ : state)
    {
        MixedCommands(*client, buffer, blend);
        client->FinishCommands();
    }
    // Read after the last waited-for command: the render thread is idle.
    if (counters.drawCalls != state.iterations() * (kThreadBenchCommands / kThreadBenchGroup))
        state.SkipWithError("the render thread did not draw every call");
    state.SetItemsProcessed(state.iterations() * kThreadBenchCommands);
    client->DeleteBuffer(buffer);
    delete client;
}
BENCHMARK(ThreadedMixedCommands)->UseRealTime()->Unit(benchmark::kMillisecond);

void DirectMixedCommands(benchmark::State& state)
{
    ThreadBenchDevice device;
    device.m_LogCalls = false;
    GfxBuffer* buffer = device.CreateBuffer(GfxBufferDesc{96, kGfxBufferVertex, 0, 0}, nullptr, 0);
    const DeviceBlendState* blend = device.CreateBlendState(BlendStateDesc());
    for (auto _ : state)
        MixedCommands(device, buffer, blend);
    if (device.GetFrameStats().GetCounters().drawCalls !=
        state.iterations() * (kThreadBenchCommands / kThreadBenchGroup))
        state.SkipWithError("the device did not draw every call");
    state.SetItemsProcessed(state.iterations() * kThreadBenchCommands);
    device.DeleteBuffer(buffer);
}
BENCHMARK(DirectMixedCommands)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<uint8_t> ThreadBenchPixels()
{
    std::vector<uint8_t> pixels(kThreadBenchUploadBytes);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 131 + 7);
    return pixels;
}
uint32_t ThreadBenchSample(const std::vector<uint8_t>& bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[bytes.size() / 2]) << 8 | uint32_t(bytes[bytes.size() - 1]) << 16;
}

void ThreadedLargeUpload(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = ThreadBenchPixels();
    GfxDeviceClient* client = MakeThreadedClient();
    for (auto _ : state)
    {
        client->UploadTexture2D(5, 2, pixels.data(), pixels.size(), 2560, 2048, 4, 1, 0);
        client->FinishCommands();
        if (g_ThreadBenchDevice->m_Sample != ThreadBenchSample(pixels))
            state.SkipWithError("the upload arrived changed");
        g_ThreadBenchDevice->m_Sample = 0;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kThreadBenchUploadBytes));
    delete client;
}
BENCHMARK(ThreadedLargeUpload)->UseRealTime()->Unit(benchmark::kMillisecond);

void MemcpyLargeUpload(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = ThreadBenchPixels();
    std::vector<uint8_t> destination(pixels.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(destination.data());
        if (ThreadBenchSample(destination) != ThreadBenchSample(pixels))
            state.SkipWithError("the copy arrived changed");
        destination[0] ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kThreadBenchUploadBytes));
}
BENCHMARK(MemcpyLargeUpload)->UseRealTime()->Unit(benchmark::kMillisecond);

void ThreadBenchPrepare()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
}
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"ThreadedMixedCommands/real_time", "DirectMixedCommands/real_time"},
                                    {"ThreadedLargeUpload/real_time", "MemcpyLargeUpload/real_time"}},
                                   &ThreadBenchPrepare);
}
