// The menus, on the game's test world (real game objects, transforms and
// script components; the natives below are stand-ins):
// - AlphaTweenFrame: one frame of 100 AlphaTweens in their show, each with one
//   material whose colour goes through the colour natives (a plain store
//   here), against AlphaFramePlain: the same interpolation and stores as a
//   plain C++ loop over an array of records.
// - StackPress: ScreenStack::OnPointerDown with 10 open screens, the press on
//   the top one's button (the stack's ray picks the nearest of the 10 screen
//   colliders, then the screen tests its button), against ScreenPress: the
//   same press given to that screen directly (SuperGUI::OnPointerDown).
//   Items are presses.
#include <bit>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace MenuBench
{
namespace
{
constexpr int32_t kMenuBenchTweens = 100;
constexpr float kMenuBenchDelta = 1.0f / 60.0f;

// The colour native's work: one store per material.
VeltoEngine::Color s_MenuBenchColors[kMenuBenchTweens + 1];

float MenuBenchDeltaTime()
{
    return kMenuBenchDelta;
}

int32_t MenuBenchPropertyToId(System::String*)
{
    return 7;
}

void MenuBenchSetColor(VeltoEngine::Material*, int32_t, ColorRGBAf* color)
{
    // The materials have no engine object: every store lands in one slot.
    s_MenuBenchColors[kMenuBenchTweens] = std::bit_cast<VeltoEngine::Color>(*color);
}

void EnsureMenuBenchRuntime()
{
    static bool started = []
    {
        GameTests::EnsureGameTestWorld();
        ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &MenuBenchDeltaTime);
        ambrel::AddInternalCall("VeltoEngine.Shader::PropertyToID", &MenuBenchPropertyToId);
        ambrel::AddInternalCall("VeltoEngine.Material::INTERNAL_CALL_SetColorImpl", &MenuBenchSetColor);
        return true;
    }();
    (void)started;
}

Ref<Array<tovanix::AlphaTween>> s_MenuBenchTweens;

void BM_AlphaTweenFrame(benchmark::State& state)
{
    EnsureMenuBenchRuntime();
    s_MenuBenchTweens = Array<tovanix::AlphaTween>::New(kMenuBenchTweens);
    for (int32_t i = 0; i < kMenuBenchTweens; ++i)
    {
        Ref<tovanix::AlphaTween> tween = New<tovanix::AlphaTween>();
        tween->duration = 1.0e9f; // showing for the whole run
        tween->colorId = 7;
        tween->materials = Array<VeltoEngine::Material>::New(1);
        tween->baseColors = Array<VeltoEngine::Color>::New(1);
        (*tween->materials)[0] = New<VeltoEngine::Material>();
        (*tween->baseColors)[0] = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 0.0f);
        tween->state = tovanix::TweenState::Showing;
        (*s_MenuBenchTweens)[i] = tween;
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kMenuBenchTweens; ++i)
            (*s_MenuBenchTweens)[i]->Update();
        benchmark::ClobberMemory();
    }
    s_MenuBenchTweens = nullptr;
}
BENCHMARK(BM_AlphaTweenFrame);

struct MenuBenchPlainTween
{
    float timer = 0.0f;
    float duration = 1.0e9f;
    float maxAlpha = 1.0f;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 0.0f};
    VeltoEngine::Color* target = nullptr;
};

void BM_AlphaFramePlain(benchmark::State& state)
{
    std::vector<MenuBenchPlainTween> tweens(kMenuBenchTweens);
    for (int32_t i = 0; i < kMenuBenchTweens; ++i)
        tweens[i].target = &s_MenuBenchColors[i];
    for (auto _ : state)
    {
        const float delta = MenuBenchDeltaTime();
        for (MenuBenchPlainTween& tween : tweens)
        {
            tween.timer += delta;
            tween.color.a = tween.maxAlpha * (tween.timer / tween.duration);
            *tween.target = tween.color;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AlphaFramePlain);

// ---- presses through the screen stack ----

constexpr int32_t kMenuBenchScreens = 10;
constexpr float kMenuBenchPressX = 50.0f;
constexpr float kMenuBenchPressY = 50.0f;

// A screen whose button only counts its presses (the base logs each one).
class MenuBenchScreen : public tovanix::SuperGUI
{
public:
    int32_t presses = 0;
    void OnButton(Ref<System::String>) override { ++presses; }
    static void DescribeClass(ambrel::ClassBuilder<MenuBenchScreen>& c)
    {
        c.Parent<tovanix::SuperGUI>().VELTO_FIELD(MenuBenchScreen, presses);
    }
};

// Gives a button object a script handle to reach its game object.
class MenuBenchAnchor : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<MenuBenchAnchor>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

const bool s_MenuBenchClasses = GameTests::AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<MenuBenchScreen>("GameTests", "MenuBenchScreen");
        image.Add<MenuBenchAnchor>("GameTests", "MenuBenchAnchor");
    });
const TestClassRegistration s_MenuBenchPhysicsClasses(&RegisterPhysicsClasses);

// The screens' own colliders by depth (the last one nearest) and the button
// of the top screen, the only one under the press.
std::vector<System::Object*> s_MenuBenchScreenColliders;
System::Object* s_MenuBenchTopButton = nullptr;

void MenuBenchScreenPointToRay(VeltoEngine::Camera*, Vector3f* point, VeltoEngine::Ray* ray)
{
    ray->m_Origin = VeltoEngine::Vector3(point->x, point->y, -100.0f);
    ray->m_Direction = VeltoEngine::Vector3(0.0f, 0.0f, 1.0f);
}

// The scene query: the nearest screen collider (all cover the press).
int32_t MenuBenchPhysicsRaycast(Vector3f*, Vector3f*, VeltoEngine::RaycastHit* hit, float, int32_t, int32_t)
{
    float bestDepth = std::numeric_limits<float>::infinity();
    System::Object* best = nullptr;
    for (size_t i = 0; i < s_MenuBenchScreenColliders.size(); ++i)
    {
        const float depth = static_cast<float>(s_MenuBenchScreenColliders.size() - i);
        if (depth < bestDepth)
        {
            bestDepth = depth;
            best = s_MenuBenchScreenColliders[i];
        }
    }
    hit->m_Distance = bestDepth;
    hit->m_Collider = Ref<VeltoEngine::Collider>::FromObject(best);
    return 1;
}

int32_t MenuBenchColliderRaycast(VeltoEngine::Collider* collider, VeltoEngine::Ray*, VeltoEngine::RaycastHit* hit,
                                 float)
{
    if (collider != s_MenuBenchTopButton)
        return 0;
    hit->m_Distance = 100.0f;
    hit->m_Collider = Ref<VeltoEngine::Collider>(collider);
    return 1;
}

VeltoEngine::Rigidbody* MenuBenchAttachedBody(VeltoEngine::Collider*)
{
    return nullptr;
}

int32_t MenuBenchTouchCount()
{
    return 0;
}

void MenuBenchMousePosition(Vector3f* position)
{
    *position = Vector3f(kMenuBenchPressX, kMenuBenchPressY, 0.0f);
}

Ref<tovanix::ScreenStack> s_MenuBenchStack;
Ref<MenuBenchScreen> s_MenuBenchTop;
Ref<VeltoEngine::Camera> s_MenuBenchCamera;

template <typename T>
Ref<T> MenuBenchAdd(GameObject* object)
{
    return GameTests::ScriptOf<T>(AddScript<T>(*object));
}

void PrepareMenuBench()
{
    EnsureMenuBenchRuntime();
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &MenuBenchScreenPointToRay);
    ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &MenuBenchPhysicsRaycast);
    ambrel::AddInternalCall("VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast", &MenuBenchColliderRaycast);
    ambrel::AddInternalCall("VeltoEngine.Collider::get_attachedRigidbody", &MenuBenchAttachedBody);
    ambrel::AddInternalCall("VeltoEngine.Input::get_touchCount", &MenuBenchTouchCount);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &MenuBenchMousePosition);

    GameObject* stackObject = NewScriptTestObject("ScreenStack");
    s_MenuBenchStack = MenuBenchAdd<tovanix::ScreenStack>(stackObject);
    // The stack's camera: the natives only look at the pointer.
    s_MenuBenchCamera = New<VeltoEngine::Camera>();
    s_MenuBenchCamera->m_CachedPtr = stackObject;
    s_MenuBenchStack->guiCamera = s_MenuBenchCamera;
    for (int32_t i = 0; i < kMenuBenchScreens; ++i)
    {
        const std::string name = "Screen" + std::to_string(i);
        Ref<MenuBenchScreen> screen = MenuBenchAdd<MenuBenchScreen>(NewScriptTestObject(name.c_str()));
        Ref<VeltoEngine::Collider> own = screen->get_gameObject()->AddComponent<VeltoEngine::BoxCollider>();
        s_MenuBenchScreenColliders.push_back(own.GetObject());
        GameObject* buttonObject = NewScriptTestObject(("Button" + std::to_string(i)).c_str());
        Ref<MenuBenchAnchor> anchor = MenuBenchAdd<MenuBenchAnchor>(buttonObject);
        anchor->get_transform()->SetParent(screen->get_transform(), true);
        Ref<VeltoEngine::Collider> button = anchor->get_gameObject()->AddComponent<VeltoEngine::BoxCollider>();
        screen->buttons = Array<VeltoEngine::Collider>::New(1);
        (*screen->buttons)[0] = button;
        s_MenuBenchStack->Register(screen);
        s_MenuBenchStack->Show(screen->get_name());
        s_MenuBenchTopButton = button.GetObject();
        s_MenuBenchTop = screen;
    }
    // Both cases must reach the top screen's button.
    const VeltoEngine::Vector3 press(kMenuBenchPressX, kMenuBenchPressY, 0.0f);
    if (s_MenuBenchStack->get_OpenCount() != kMenuBenchScreens || !s_MenuBenchStack->OnPointerDown(0, press) ||
        !s_MenuBenchTop->OnPointerDown(0, s_MenuBenchCamera, press) || s_MenuBenchTop->presses != 2)
        std::abort();
}

void BM_StackPress(benchmark::State& state)
{
    const VeltoEngine::Vector3 press(kMenuBenchPressX, kMenuBenchPressY, 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_MenuBenchStack->OnPointerDown(0, press));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StackPress);

void BM_ScreenPress(benchmark::State& state)
{
    const VeltoEngine::Vector3 press(kMenuBenchPressX, kMenuBenchPressY, 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_MenuBenchTop->OnPointerDown(0, s_MenuBenchCamera, press));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenPress);
} // namespace
} // namespace MenuBench

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &MenuBench::PrepareMenuBench);
}
