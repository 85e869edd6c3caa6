// Tower buttons on the game's test world (real game objects, script
// components, quads with their meshes and renderers; no level, sound or
// effects):
// - TowerButtonsFrame6: six GUITowerButton updates with the money at half the
//   tower's cost; each button's shown fill is put back to full first, so
//   every frame eases twice, writes the quad's texture top and height and
//   hands the quad's coordinates and corners to its mesh;
// - PlainEasing6: the same arithmetic on six plain records.
// Items are buttons.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace
{
// Sizes the script array and the plain array alike and multiplies the iteration count in both
// benchmarks, so their rates compare per button. The 6 in the benchmark names does not follow a
// change here.
constexpr int32_t kGuiBenchButtons = 6;

const TestClassRegistration s_GuiBenchClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
    });

struct GuiBenchScripts
{
    Ref<tovanix::GUITowerButton> buttons[kGuiBenchButtons];
    Ref<tovanix::GameStatus> status;
};
GuiBenchScripts s_GuiBench;
RecordingGfxDevice* s_GuiBenchDevice = nullptr;

// Hands back an object that is still inactive, so the caller can add scripts and fill in their
// references before activating it.
GameObject* GuiBenchMeshObject(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    object->Deactivate(0);
    object->AddComponentInternal(NewTestObject<MeshFilter>());
    auto* renderer = NewTestObject<MeshRenderer>();
    object->AddComponentInternal(renderer);
    ::Material* material = ::Material::CreateWithShader(nullptr, 0);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    return object;
}

void PrepareGuiBench()
{
    GameTests::EnsureGameTestWorld();
    s_GuiBenchDevice = new RecordingGfxDevice();
    SetCurrentGfxDevice(s_GuiBenchDevice);
    GameObject* statusObject = NewScriptTestObject("Status");
    s_GuiBench.status = GameTests::ScriptOf<tovanix::GameStatus>(AddScript<tovanix::GameStatus>(*statusObject));
    // Half of the cost of 100 set below, so each button's target fill is 50 / 100 = 0.5.
    s_GuiBench.status->SetMoney(50.0f);
    // The prefab stays inactive: its tower only answers the cost.
    GameObject* prefab = NewScriptTestObject("Tower");
    prefab->Deactivate(0);
    Ref<tovanix::Tower> tower = GameTests::ScriptOf<tovanix::Tower>(AddScript<tovanix::Tower>(*prefab));
    // The four levels get the same cost, so the target does not depend on which entry a button
    // reads.
    tower->levelCosts = Array<int32_t>::New(4);
    for (int32_t& cost : *tower->levelCosts)
        cost = 100;
    for (Ref<tovanix::GUITowerButton>& button : s_GuiBench.buttons)
    {
        GameObject* object = GuiBenchMeshObject("Button");
        Ref<tovanix::FastGUITextureC> quad =
            GameTests::ScriptOf<tovanix::FastGUITextureC>(AddScript<tovanix::FastGUITextureC>(*object));
        quad->size = VeltoEngine::Vector2(2.0f, 1.0f);
        quad->uvMax = VeltoEngine::Vector2(1.0f, 1.0f);
        button = GameTests::ScriptOf<tovanix::GUITowerButton>(AddScript<tovanix::GUITowerButton>(*object));
        button->fillQuad = quad;
        button->tower = tower;
        // The script field takes a wrapper, so the native renderer is found by class and its
        // wrapper stored. This relies on the renderer that GuiBenchMeshObject added.
        button->waitingOverlay = Ref<VeltoEngine::Renderer>::FromObject(
            ScriptWrapperOf(object->FindComponentOfType(MeshRenderer::GetClassInfoStatic())));
        // Comes after the quad, tower and overlay are assigned, so whatever activation starts
        // finds the references set.
        object->Activate();
        // The overlay is up: the frames below never touch the highlight.
        button->waitingOverlay->set_enabled(true);
    }
}

void BM_TowerButtonsFrame6(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (Ref<tovanix::GUITowerButton>& button : s_GuiBench.buttons)
        {
            button->shownFill = 1.0f;
            button->Update();
        }
    }
    // The exact comparison holds because 0.5 has an exact float form. It stands after the loop, so
    // it adds nothing to the measured time, and it catches a wrong cost or money value.
    if (s_GuiBench.buttons[0]->GetTargetFill() != 0.5f)
        std::abort();
    state.SetItemsProcessed(state.iterations() * kGuiBenchButtons);
}
BENCHMARK(BM_TowerButtonsFrame6);

struct PlainGauge
{
    float shown = 1.0f;
    float target = 1.0f;
    float restBottom = 1.0f;
    float span = 1.0f;
    float fullHeight = 1.0f;
    float top = 0.0f;
    float height = 1.0f;
};

void BM_PlainEasing6(benchmark::State& state)
{
    PlainGauge gauges[kGuiBenchButtons];
    float money = 50.0f;
    int32_t cost = 100;
    for (auto _ : state)
    {
        // Makes the compiler treat money and cost as unknown in each iteration; otherwise it could
        // work out the division ahead of time.
        benchmark::DoNotOptimize(money);
        benchmark::DoNotOptimize(cost);
        for (PlainGauge& gauge : gauges)
        {
            gauge.shown = 1.0f;
            gauge.target = std::clamp(money / static_cast<float>(cost), 0.0f, 1.0f);
            if (gauge.shown == gauge.target)
                continue;
            // Moves a tenth of the remaining way. With a target of 0.5 the shown fill goes from
            // 1.0 to 0.95 here and to 0.905 in the second step below, so neither early exit is
            // taken.
            gauge.shown = gauge.shown + (gauge.target - gauge.shown) * 0.1f;
            if (gauge.shown >= 0.99f && gauge.target == 1.0f)
                continue;
            // Snaps the last hundredth, since steps of a tenth keep leaving a remainder. The gap
            // here is 0.45, so the test is measured but does not fire.
            if (std::fabs(gauge.shown - gauge.target) < 0.01f)
                gauge.shown = gauge.target;
            gauge.shown = gauge.shown + (gauge.target - gauge.shown) * 0.1f;
            // A fill of 0.905 gives a top of 1 - 0.905 * 0.9 = 0.1855 and a height of 0.8145. Top
            // plus height stays at restBottom as long as span and fullHeight are equal.
            gauge.top = gauge.restBottom - gauge.shown * 0.9f * gauge.span;
            gauge.height = gauge.fullHeight * gauge.shown * 0.9f;
        }
        // Counts as a use of the whole array, so the stores to top and height are not dropped.
        benchmark::DoNotOptimize(gauges);
    }
    state.SetItemsProcessed(state.iterations() * kGuiBenchButtons);
}
BENCHMARK(BM_PlainEasing6);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareGuiBench);
}
