// Render targets on the recording device (its call log off):
// - a 256 x 256 temporary lent by the pool and given back, against creating
//   and destroying a render texture of the same description;
// - RenderTexture::SetActive of a created texture (resolve check, binding,
//   viewport and flip) against SetRenderTargets of the same two surfaces.
// Each case checks what it produced. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/RenderTargets.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// Compares taking and binding render textures with the plainer work underneath. main hands
// RenderTextureBenchPrepare to the runner, and that function builds the device, the surface map
// and the pool that the cases fetch through globals. The two binding cases share the one texture
// from BenchTarget, so both bind the same color and depth surfaces. Results are checked through
// Require, which ends the process at the first failure.
const TestClassRegistration s_RegisterRenderTextureBenchClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Set by RenderTextureBenchPrepare and dereferenced without a null test, so no case can run before
// it.
RecordingGfxDevice* s_Device = nullptr;

void RenderTextureBenchPrepare()
{
    // The order matters: the device is made current before the surface map and the pool are
    // created, and the caps are filled before any texture is.
    EnsureObjectModelForTests();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.renderTextureFormatSupported[0] = true;
    caps.maxRenderTextureSize = 4096;
    s_Device = new RecordingGfxDevice();
    s_Device->m_LogCalls = false;
    SetCurrentGfxDevice(s_Device);
    CreateRenderTextureSurfaceMap();
    CreateTempRenderTexturePool();
}

// Sets only the size and the depth format; the other fields keep their defaults. The pool case and
// the creation case both use it, so they compare equal textures.
RenderTextureSpec BenchSpec()
{
    RenderTextureSpec spec;
    spec.width = 256;
    spec.height = 256;
    spec.depthFormat = 2;
    return spec;
}

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "RenderTextureBenchmarks: %s\n", what);
        std::abort();
    }
}

void BM_PoolTemporaryReuse(benchmark::State& state)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTextureSpec first = BenchSpec();
    // Takes and returns one temporary before timing starts, so the loop finds a texture waiting
    // and its first pass pays for no creation.
    pool.ReleaseTemporary(pool.GetTemporary(first));
    for (auto _ : state)
    {
        RenderTextureSpec spec = BenchSpec();
        RenderTexture* texture = pool.GetTemporary(spec);
        Require(texture != nullptr && texture->IsCreated(), "no created temporary");
        pool.ReleaseTemporary(texture);
    }
    // The one texture is that of the priming call; a miss in any iteration would have raised the
    // count to 2.
    Require(pool.GetCreatedCount() == 1, "the pool made more than one texture");
}
BENCHMARK(BM_PoolTemporaryReuse);

void BM_CreateRenderTexture(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // The description has to be in place before Create, which builds the surfaces from it.
        texture->SetSpec(BenchSpec());
        texture->OnLoaded(0);
        Require(texture->Create(), "no created texture");
        // Destruction is timed too, and keeps textures from piling up over the iterations.
        DestroyObject(texture);
    }
}
BENCHMARK(BM_CreateRenderTexture);

// Creates the texture on the first call and keeps it for the life of the process. A failed Create
// aborts, so callers get a created texture.
RenderTexture* BenchTarget()
{
    static RenderTexture* s_Target = nullptr;
    if (s_Target == nullptr)
    {
        s_Target = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        s_Target->Reset();
        s_Target->SetSpec(BenchSpec());
        Require(s_Target->Create(), "no bench target");
    }
    return s_Target;
}

void BM_SetActiveRenderTexture(benchmark::State& state)
{
    RenderTexture* target = BenchTarget();
    for (auto _ : state)
        Require(RenderTexture::SetActive(target), "SetActive refused");
    Require(s_Device->m_ActiveTargets.color[0] == target->GetColorSurface(), "the texture is not bound");
}
BENCHMARK(BM_SetActiveRenderTexture);

void BM_SetRenderTargetsDirect(benchmark::State& state)
{
    RenderTexture* target = BenchTarget();
    // Filled once ahead of the loop, so only the SetRenderTargets call is timed.
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = target->GetColorSurface();
    setup.depth = target->GetDepthSurface();
    for (auto _ : state)
        Require(SetRenderTargets(*s_Device, setup), "the device refused the setup");
    Require(s_Device->m_ActiveTargets.color[0] == target->GetColorSurface(), "the surfaces are not bound");
}
BENCHMARK(BM_SetRenderTargetsDirect);
} // namespace

int main(int argc, char** argv)
{
    // The names must match the functions given to BENCHMARK, so renaming a case means changing its
    // entry here.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_PoolTemporaryReuse", "BM_CreateRenderTexture"},
                                    {"BM_SetActiveRenderTexture", "BM_SetRenderTargetsDirect"}},
                                   &RenderTextureBenchPrepare);
}
