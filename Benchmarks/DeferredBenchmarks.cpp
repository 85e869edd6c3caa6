// A deferred shading frame over 1,000 mesh-renderer nodes with 8 directional
// lights on the recording device (calls not logged, render textures the
// tests' fake): the driver's object lists, the G-buffer pass through the
// batcher, the light quads and the final pass; against the forward frame of
// the same nodes (lists and forward loop; the forward lights come from the
// lights module, absent here, so it draws the base pass only). Both check
// that every node drew once. Items are nodes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BenchRenderNodes.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/camera/Tests/DeferredTestLights.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Both benchmarks check their draw total against this number times the frames run, so 3 frames
// must end at exactly 3000 draws.
constexpr int kDeferredBenchNodes = 1000;
constexpr int kDeferredBenchLights = 8;

// A running total over all frames of a run, shared by both benchmarks, so each one sets it to zero
// before its loop.
int s_DeferredBenchDraws = 0;
// The callback handed to the bench nodes. It only counts, so the timings hold the loops' own work
// and no mesh submission.
void DeferredBenchDraw(RenderNodeQueue&, uint32_t, uint32_t, uint32_t)
{
    ++s_DeferredBenchDraws;
}

// The world lives until the process ends: World() allocates it once and nothing deletes it. The
// context, the current device slot and the lights service hold raw pointers into it, which stay
// valid for that reason.
struct DeferredBenchWorld
{
    ShaderTestDevice device;
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderLoopContext* context = nullptr;
    std::vector<Material*> materials;
    DeferredTestLights lights;
    Camera* camera = nullptr;
};

// Makes a shader without an asset: the parsed form is filled by hand with one subshader holding
// the given passes. The name and passes have to be in place before EnsureParsed, which works from
// that form.
Shader* DeferredBenchShader(const char* name, const std::vector<SerializedPass>& passes)
{
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = name;
    form.m_SubShaders = {MakeSubShader(passes)};
    shader->SetBaked(true);
    shader->ForgetDefaultRuntime();
    shader->EnsureParsed();
    return shader;
}

// Builds the scene on the first call and returns the same one afterwards. The benchmark library
// may call a benchmark function several times while it settles on an iteration count, and both
// benchmarks must see the same nodes, so the setup must not run twice.
DeferredBenchWorld& World()
{
    static DeferredBenchWorld* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    s_World = new DeferredBenchWorld();
    EnsureObjectModelForTests();
    ResetShaderRegistriesForTests();
    InstallCameraTestHooks();
    CreateCameraRegistry();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.programKinds[0] = 4;
    caps.gles.programKindCount = 1;
    caps.maxTextureUnits = 16;
    caps.activeTier = 1;
    caps.deferredShadingSupported = true;
    s_World->device.m_LogCalls = false;
    // The recording device becomes the current one before the pass context, the shaders and the
    // materials are created.
    SetCurrentGfxDevice(&s_World->device);
    CreateGlobalPassApplyContext();

    auto* settings = NewTestObject<GraphicsSettings>();
    SetManagerInTable(kGraphicsSettingsSlot, settings);
    settings->m_Deferred.m_Shader = DeferredBenchShader("Bench/DeferredShading", {MakePass(""), MakePass("")});
    // Four shaders with four materials each give 16 materials for the 1,000 nodes. Each shader
    // carries a DEFERRED and a FORWARDBASE pass, so the same nodes can be drawn by either
    // benchmark.
    for (int s = 0; s < 4; ++s)
    {
        Shader* shader = DeferredBenchShader(("Bench/Shader" + std::to_string(s)).c_str(),
                                             {MakePass("DEFERRED"), MakePass("FORWARDBASE")});
        for (int m = 0; m < 4; ++m)
            s_World->materials.push_back(Material::CreateWithShader(shader, 0));
    }
    AddBenchGridNodes(s_World->queue, kDeferredBenchNodes, s_World->materials, &DeferredBenchDraw);
    for (int l = 0; l < kDeferredBenchLights; ++l)
    {
        DeferredLightEntry light;
        light.type = kDeferredLightDirectional;
        // The directions differ only in x: light 0 points along (0, -1, 0.5) and light 7 along
        // (0.7, -1, 0.5). They are not normalised here.
        light.direction = Vector3f(0.1f * static_cast<float>(l), -1.0f, 0.5f);
        s_World->lights.lights.push_back(light);
    }
    LightsServiceSlot().Register(&s_World->lights);

    GameObject* holder = NewTransformObject("camera");
    s_World->camera =
        static_cast<Camera*>(Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_World->camera->Reset();
    holder->AddComponentInternal(s_World->camera);
    s_World->camera->OnLoaded(0);
    s_World->camera->SetHDR(false);
    RenderTextureInfo target;
    target.width = 1280;
    target.height = 720;
    target.depthFormat = 2;
    // The number 900 is only a key. The fake's table gets its 1280 x 720 entry under it before the
    // camera is given the same key as its target.
    CameraTestTextures().textures[900] = target;
    s_World->camera->SetCurrentTarget(900);

    s_World->context = new RenderLoopContext();
    s_World->context->nodes = &s_World->queue;
    s_World->context->camera = s_World->camera;
    // With an identity matrix, view space equals world space, so the nodes' grid positions are
    // also their positions relative to the camera.
    s_World->context->worldToCamera.MakeIdentity();
    s_World->context->sortMode = 1;
    return *s_World;
}

// Compares totals once after the loop, so the check costs no measured time. A mismatch marks the
// run as failed and reports the count that was seen.
void ExpectEveryNodeDrew(benchmark::State& state, int draws, int frames)
{
    if (draws != kDeferredBenchNodes * frames)
        state.SkipWithError(("expected every node to draw once a frame, drew " + std::to_string(draws)).c_str());
}

void BM_Deferred_Path3Frame(benchmark::State& state)
{
    DeferredBenchWorld& world = World();
    int frames = 0;
    size_t forwardObjects = 0;
    s_DeferredBenchDraws = 0;
    for (auto _ : state)
    {
        BuildRenderObjectLists(*world.context);
        // The leftover list and the output are new in each frame, so the sum below adds only what
        // this frame left over.
        dynamic_array<RenderObjectRecord> leftovers(kMemTempJobAlloc);
        DeferredPathOutput out;
        RunDeferredShadingPath(*world.context, world.context->opaqueList, leftovers, out);
        forwardObjects += leftovers.size();
        // Runs even though the list is expected to be empty, so the measured frame includes the
        // cost of the forward step that follows the deferred path.
        RenderForwardLeftovers(*world.context, leftovers, 3);
        // Emptied in each frame so that the fake's record of target bindings does not carry over
        // into the next one.
        CameraTestTextures().targetBindings.clear();
        benchmark::DoNotOptimize(out.depthSource);
        ++frames;
    }
    // Every node drew in the G-buffer, none fell back to the forward loop.
    if (forwardObjects != 0)
        state.SkipWithError("objects went to the forward loop");
    // This goes with the leftover check above: the total shows that the nodes drew, the empty
    // leftovers show that it was the deferred path that drew them.
    ExpectEveryNodeDrew(state, s_DeferredBenchDraws, frames);
    state.SetItemsProcessed(state.iterations() * kDeferredBenchNodes);
}
BENCHMARK(BM_Deferred_Path3Frame)->Unit(benchmark::kMicrosecond);

void BM_Deferred_ForwardFrameBaseline(benchmark::State& state)
{
    DeferredBenchWorld& world = World();
    int frames = 0;
    s_DeferredBenchDraws = 0;
    for (auto _ : state)
    {
        // The lists are rebuilt in each frame here too, as in the deferred benchmark, so the
        // difference between the two lies in the drawing and not in the list building.
        BuildRenderObjectLists(*world.context);
        RenderForwardObjects(*world.context, world.context->opaqueList, 1, true, false, true);
        ++frames;
    }
    ExpectEveryNodeDrew(state, s_DeferredBenchDraws, frames);
    state.SetItemsProcessed(state.iterations() * kDeferredBenchNodes);
}
BENCHMARK(BM_Deferred_ForwardFrameBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
