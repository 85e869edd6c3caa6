// The forward path over 1,000 mesh-renderer nodes on the recording device
// (calls not logged): the driver's object lists plus the forward loop's
// preparation, sort and draws through the batcher (RunRenderPath's work
// between culling and the device), against std::sort of 1,000 draw items of
// the same size by a two-word key. Items are nodes.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Benchmarks/BenchRenderNodes.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
// Times the engine's list building and forward loop on a world that is built once, and a standard
// sort on items of its own, so the two cases share only the node count. World() sets up the
// device, shaders, materials and nodes on first use, ahead of the timed loop, and later calls
// return the same world. Within an iteration the lists have to be built first, because the loop
// draws from the opaque list.
constexpr int kForwardBenchNodes = 1000;

const TestClassRegistration s_ForwardBenchClasses(
    []
    {
        Shader::RegisterClass();
        Material::RegisterClass();
    });

// Does nothing, so the nodes add no drawing cost of their own to the measured time.
void ForwardBenchDraw(RenderNodeQueue&, uint32_t, uint32_t, uint32_t) {}

// The context keeps a pointer to the queue in here, so the world has to stay at one address;
// World() allocates it on the heap and keeps it until the process ends.
struct ForwardBenchWorld
{
    ShaderTestDevice device;
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderLoopContext* context = nullptr;
    std::vector<Material*> materials;
};

ForwardBenchWorld& World()
{
    static ForwardBenchWorld* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    s_World = new ForwardBenchWorld();
    EnsureObjectModelForTests();
    ResetShaderRegistriesForTests();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.programKinds[0] = 4;
    caps.gles.programKindCount = 1;
    caps.maxTextureUnits = 16;
    caps.activeTier = 1;
    s_World->device.m_LogCalls = false;
    SetCurrentGfxDevice(&s_World->device);
    CreateGlobalPassApplyContext();
    for (int s = 0; s < 4; ++s)
    {
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // The form is filled before EnsureParsed, so that parsing finds the name and the single
        // pass.
        SerializedShader& form = *shader->GetParsedForm();
        form.m_Name = ("Bench/Shader" + std::to_string(s)).c_str();
        form.m_SubShaders = {MakeSubShader({MakePass("")})};
        shader->SetBaked(true);
        shader->ForgetDefaultRuntime();
        shader->EnsureParsed();
        // Four materials for each of four shaders give 16 materials for the 1,000 nodes.
        for (int m = 0; m < 4; ++m)
            s_World->materials.push_back(Material::CreateWithShader(shader, 0));
    }
    AddBenchGridNodes(s_World->queue, kForwardBenchNodes, s_World->materials, &ForwardBenchDraw);
    s_World->context = new RenderLoopContext();
    s_World->context->nodes = &s_World->queue;
    s_World->context->worldToCamera.MakeIdentity();
    s_World->context->sortMode = 1;
    return *s_World;
}

void BM_Forward_ListsAndLoop(benchmark::State& state)
{
    ForwardBenchWorld& world = World();
    for (auto _ : state)
    {
        BuildRenderObjectLists(*world.context);
        RenderForwardObjects(*world.context, world.context->opaqueList, 1, true, false, false);
        benchmark::DoNotOptimize(world.context->opaqueList.size());
    }
    state.SetItemsProcessed(state.iterations() * kForwardBenchNodes);
}
BENCHMARK(BM_Forward_ListsAndLoop)->Unit(benchmark::kMicrosecond);

struct ForwardBenchItem
{
    void* pass;
    uint32_t object;
    uint32_t flags;
};

// The fixed seed gives the same items and keys in each run. The high word of a key decides and the
// low word breaks ties, so (1, 9) sorts before (2, 0).
void BM_Forward_StdSortBaseline(benchmark::State& state)
{
    std::mt19937 random(7);
    std::vector<ForwardBenchItem> source(kForwardBenchNodes);
    std::vector<uint64_t> keys(kForwardBenchNodes);
    for (int i = 0; i < kForwardBenchNodes; ++i)
    {
        source[static_cast<size_t>(i)] = {nullptr, static_cast<uint32_t>(i), static_cast<uint32_t>(random())};
        keys[static_cast<size_t>(i)] = (static_cast<uint64_t>(random()) << 32) | random();
    }
    std::vector<ForwardBenchItem> items;
    for (auto _ : state)
    {
        // Restores the unsorted order; without it, iterations after the first would sort sorted
        // input. The copy is part of the measured time.
        items = source;
        // Keys stay in place while items move, so they are looked up through object, which holds
        // the item's original index.
        std::sort(items.begin(), items.end(),
                  [&](const ForwardBenchItem& a, const ForwardBenchItem& b)
                  { return keys[a.object] < keys[b.object]; });
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kForwardBenchNodes);
}
BENCHMARK(BM_Forward_StdSortBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
