// The tower menu on the game's test world (real game objects, transforms and
// script components; camera and screen natives are stand-ins that map a world
// point (x, y, z) to the screen point (100 x, 100 z) and back):
// - ShowFor: TowerMenu::ShowFor on a tower near the top-right corner, with
//   both buttons (no tweens, renderers or labels), then TowerMenu::Close;
// - Arithmetic: the same two point conversions and TowerMenu::ComputeLayout
//   as plain arithmetic.
// Items are placements.
#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace
{
using VeltoEngine::Vector3;

// The GUI controller of the benchmark: its camera is the main camera.
class TowerMenuBenchGui : public tovanix::GUICamera
{
public:
    Ref<VeltoEngine::Camera> GetCamera() override { return VeltoEngine::Camera::get_main(); }
};

const bool s_TowerMenuBenchClasses = GameTests::AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<TowerMenuBenchGui>("GameTests", "TowerMenuBenchGui",
                                     [](ambrel::ClassBuilder<TowerMenuBenchGui>& c)
                                     { c.Parent<tovanix::GUICamera>(); });
    });

Ref<VeltoEngine::Camera> s_TowerMenuBenchCamera;
Ref<tovanix::TowerMenu> s_TowerMenuBenchMenu;
Ref<tovanix::Tower> s_TowerMenuBenchTower;

VeltoEngine::Camera* TowerMenuBenchMain()
{
    return s_TowerMenuBenchCamera.Get();
}
void TowerMenuBenchWorldToScreen(VeltoEngine::Camera*, Vector3f* world, Vector3f* screen)
{
    *screen = Vector3f(world->x * 100.0f, world->z * 100.0f, 0.0f);
}
void TowerMenuBenchScreenToWorld(VeltoEngine::Camera*, Vector3f* screen, Vector3f* world)
{
    *world = Vector3f(screen->x / 100.0f, 0.0f, screen->y / 100.0f);
}
int32_t TowerMenuBenchWidth()
{
    return 1000;
}
int32_t TowerMenuBenchHeight()
{
    return 500;
}

template <typename T>
Ref<T> TowerMenuBenchAdd(GameObject* object)
{
    return GameTests::ScriptOf<T>(AddScript<T>(*object));
}

void PrepareTowerMenuBench()
{
    GameTests::EnsureGameTestWorld();
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &TowerMenuBenchMain);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", &TowerMenuBenchWorldToScreen);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &TowerMenuBenchScreenToWorld);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_width", &TowerMenuBenchWidth);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_height", &TowerMenuBenchHeight);
    GameObject* guiObject = NewScriptTestObject("GUI");
    TowerMenuBenchAdd<TowerMenuBenchGui>(guiObject);
    s_TowerMenuBenchCamera = New<VeltoEngine::Camera>();
    s_TowerMenuBenchCamera->m_CachedPtr = guiObject;

    GameObject* menuObject = NewScriptTestObject("TowerMenu");
    GameObject* upgradeObject = NewScriptTestObject("Upgrade");
    GameObject* sellObject = NewScriptTestObject("Sell");
    upgradeObject->GetTransform()->SetParent(menuObject->GetTransform(), kTransformLocalPositionStays);
    sellObject->GetTransform()->SetParent(menuObject->GetTransform(), kTransformLocalPositionStays);
    s_TowerMenuBenchMenu = TowerMenuBenchAdd<tovanix::TowerMenu>(menuObject);
    s_TowerMenuBenchMenu->upgradeButton = TowerMenuBenchAdd<tovanix::GUIButtonUpgrade>(upgradeObject);
    s_TowerMenuBenchMenu->sellButton = TowerMenuBenchAdd<tovanix::GuiButtonSell>(sellObject);
    s_TowerMenuBenchMenu->buttonOffset = VeltoEngine::Vector2(40.0f, 30.0f);
    s_TowerMenuBenchMenu->edgeMargin = VeltoEngine::Vector2(4.0f, 6.0f);
    s_TowerMenuBenchMenu->Register();

    GameObject* towerObject = NewScriptTestObject("Tower");
    towerObject->GetTransform()->SetPosition(Vector3f(9.9f, 0.0f, 4.9f));
    s_TowerMenuBenchTower = TowerMenuBenchAdd<tovanix::Tower>(towerObject);
    s_TowerMenuBenchTower->SetState(tovanix::TowerActive);
    // The upgrade button's offer reads the next level's cost.
    s_TowerMenuBenchTower->levelCosts = Array<int32_t>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*s_TowerMenuBenchTower->levelCosts)[i] = 100 + 50 * i;
    // The case measures the whole placement: the top-right layout must come out.
    s_TowerMenuBenchMenu->ShowFor(s_TowerMenuBenchTower);
    const Vector3 upgrade = s_TowerMenuBenchMenu->upgradeButton->get_transform()->get_localPosition();
    if (upgrade.x != 0.0f || upgrade.y != -21.0f)
        std::abort();
    s_TowerMenuBenchMenu->Close();
}

void BM_TowerMenuShowFor(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_TowerMenuBenchMenu->ShowFor(s_TowerMenuBenchTower);
        s_TowerMenuBenchMenu->Close();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TowerMenuShowFor);

void BM_TowerMenuArithmetic(benchmark::State& state)
{
    Vector3 towerPosition(9.9f, 0.0f, 4.9f);
    const VeltoEngine::Vector2 offset(40.0f, 30.0f), half(20.0f, 15.0f), margin(4.0f, 6.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(towerPosition);
        const Vector3 s(towerPosition.x * 100.0f, towerPosition.z * 100.0f, 0.0f);
        Vector3 menuPosition(s.x / 100.0f, 0.0f, s.y / 100.0f + 50.0f);
        tovanix::TowerMenuLayout layout =
            tovanix::TowerMenu::ComputeLayout(s, 1000.0f, 500.0f, offset, half, margin, 1.0f);
        benchmark::DoNotOptimize(menuPosition);
        benchmark::DoNotOptimize(layout);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TowerMenuArithmetic);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareTowerMenuBench);
}
