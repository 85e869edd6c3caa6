// The battle input on the script runtime alone; the engine's input, camera,
// ray and message natives are stand-ins that answer at once:
// - TouchUpdate: one TouchController frame with five touches (one began,
//   three held, one ended; the ended finger is past the tap time) and three
//   listeners on each event, against TouchDirect: the same five raises as
//   three direct calls each (no inlining on either side).
// - TapSweep50: TapSelection::OnTouchHeld on a running level whose ray hits
//   50 coins (each sent the tap message with its point), against
//   RaycastAll50: the bare pickup-layer query the sweep makes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace GameInputBench
{
class InputBenchListener : public System::Object
{
public:
    // Adding finger + 1 makes finger 0 count too: one raise for each of the fingers 0 to 4 adds 1
    // + 2 + 3 + 4 + 5 = 15 to a listener's sum.
    [[gnu::noinline]] void OnFinger(int32_t finger) { m_Sum += finger + 1; }
    int64_t m_Sum = 0;
};

namespace
{
// Adds the listener to the game image, so that the runtime has a class for it when New and the
// touch handlers use it.
void DescribeInputBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<InputBenchListener>("GameInputBench", "InputBenchListener");
}

VeltoEngine::Touch s_InputBenchTouches[5];
int32_t s_InputBenchTouchCount = 5;
// Plain pointers that own nothing: the static references in InputBenchBattle keep both objects
// alive, and both are null until it has run.
VeltoEngine::Camera* s_InputBenchCamera = nullptr;
VeltoEngine::GameObject* s_InputBenchCoin = nullptr;
int64_t s_InputBenchMessages = 0;

int32_t InputBenchTouchCount()
{
    return s_InputBenchTouchCount;
}
// The index is not checked, so the touch count must not exceed the five entries of the array.
void InputBenchGetTouch(int32_t index, void* touch)
{
    *static_cast<VeltoEngine::Touch*>(touch) = s_InputBenchTouches[index];
}
// Time stands still, so every frame measures the same age for a press: one stored at -1 is 101
// seconds old.
float InputBenchTime()
{
    return 100.0f;
}
// Equal to the lastOrientation that BM_TouchUpdate stores, so no frame sees the device turned.
int32_t InputBenchOrientation()
{
    return 3;
}
void InputBenchMouse(Vector3f* position)
{
    *position = Vector3f(0.0f, 0.0f, 0.0f);
}
VeltoEngine::Camera* InputBenchMainCamera()
{
    return s_InputBenchCamera;
}
// Looks straight down from height 10, with screen x and y becoming world x and z: a touch at (0,
// 20) gives the origin (0, 10, 20).
void InputBenchRay(VeltoEngine::Camera*, Vector3f* screen, VeltoEngine::Ray* ray)
{
    ray->m_Origin = VeltoEngine::Vector3(screen->x, 10.0f, screen->y);
    ray->m_Direction = VeltoEngine::Vector3(0.0f, -1.0f, 0.0f);
}
// The same mapping as the ray's, with the screen's z as the depth below height 10: z = 10 lands on
// the ground at y = 0.
void InputBenchToWorld(VeltoEngine::Camera*, Vector3f* screen, Vector3f* world)
{
    *world = Vector3f(screen->x, 10.0f - screen->z, screen->y);
}
// Ignores direction, length and mask and reports 50 hits on one shared collider. A new array is
// made on each call, so that allocation is part of both the sweep's time and the bare query's.
Array<VeltoEngine::RaycastHit>* InputBenchRaycastAll(Vector3f* origin, Vector3f*, float, int32_t, int32_t)
{
    static Ref<VeltoEngine::Collider> s_Collider = New<VeltoEngine::Collider>();
    Array<VeltoEngine::RaycastHit>* hits = Array<VeltoEngine::RaycastHit>::New(50);
    for (int32_t i = 0; i < 50; ++i)
    {
        VeltoEngine::RaycastHit& hit = (*hits)[i];
        hit.m_Point = VeltoEngine::Vector3(origin->x, 0.0f, origin->z);
        // The ray points straight down to y = 0, so the distance is the origin's height, 10 for
        // the rays used here.
        hit.m_Distance = origin->y;
        hit.m_Collider = s_Collider;
    }
    return hits;
}
VeltoEngine::GameObject* InputBenchGameObjectOf(VeltoEngine::Component*)
{
    return s_InputBenchCoin;
}
void InputBenchSendMessage(VeltoEngine::GameObject*, System::String*, System::Object*, int32_t)
{
    ++s_InputBenchMessages;
}

// The static initialiser does the work once; later calls only test its result, so every benchmark
// can call this first and run alone or in any selection.
void EnsureInputBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        // Set before the image is registered, so that the listener's class is described along with
        // the game's own.
        tovanix::SetGameImageExtension(&DescribeInputBenchClasses);
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Input::get_touchCount", &InputBenchTouchCount);
        ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_CALL_GetTouch", &InputBenchGetTouch);
        ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &InputBenchMouse);
        ambrel::AddInternalCall("VeltoEngine.Time::get_time", &InputBenchTime);
        ambrel::AddInternalCall("VeltoEngine.Screen::get_orientation", &InputBenchOrientation);
        ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &InputBenchMainCamera);
        ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &InputBenchRay);
        ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &InputBenchToWorld);
        ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", &InputBenchRaycastAll);
        ambrel::AddInternalCall("VeltoEngine.Component::get_gameObject", &InputBenchGameObjectOf);
        ambrel::AddInternalCall("VeltoEngine.GameObject::SendMessage", &InputBenchSendMessage);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

// The braces zero the fields not set here. Fingers lie 10 apart in x: finger 3 is at (30, 20).
VeltoEngine::Touch InputBenchTouch(int32_t finger, int32_t phase)
{
    VeltoEngine::Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = VeltoEngine::Vector2(10.0f * static_cast<float>(finger), 20.0f);
    touch.m_Phase = phase;
    return touch;
}

void InputBenchSetTouches()
{
    // Indexed by finger: phase 0 is the touch that began, 1 and 2 both count as held, and 3 is the
    // one that ended.
    const int32_t phases[5] = {0, 1, 2, 3, 1};
    for (int32_t i = 0; i < 5; ++i)
        s_InputBenchTouches[i] = InputBenchTouch(i, phases[i]);
    s_InputBenchTouchCount = 5;
}

// Shared by both touch benchmarks, each of which puts in new listeners, so the sums start at 0.
Ref<InputBenchListener> s_InputBenchListeners[3];

void BM_TouchUpdate(benchmark::State& state)
{
    EnsureInputBenchRuntime();
    InputBenchSetTouches();
    tovanix::TouchController::SetInputEnabled(true);
    Ref<tovanix::TouchController> controller = New<tovanix::TouchController>();
    controller->pressStartTimes = New<tovanix::PressStartTable>();
    controller->lastOrientation = 3;
    Ref<tovanix::TouchHandler> handlers[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        s_InputBenchListeners[i] = New<InputBenchListener>();
        // One handler per listener serves all four events and is kept in the array, because the
        // removal below passes the same handlers again.
        handlers[i] = tovanix::TouchHandler::Create<&InputBenchListener::OnFinger>(s_InputBenchListeners[i]);
        tovanix::TouchController::add_TouchBegan(handlers[i]);
        tovanix::TouchController::add_TouchHeld(handlers[i]);
        tovanix::TouchController::add_Tapped(handlers[i]);
        tovanix::TouchController::add_TouchEnded(handlers[i]);
    }
    // The ended finger's earlier press is long past: no tap in the loop.
    controller->pressStartTimes->set_Item(3, -1.0f);
    // Each frame makes five raises to three listeners, 15 handler calls.
    for (auto _ : state)
        controller->Update();
    // The events are static and the benchmark library may enter this function several times while
    // it settles the iteration count. Handlers left behind would make the next entry call six
    // listeners per raise instead of three.
    for (int32_t i = 0; i < 3; ++i)
    {
        tovanix::TouchController::remove_TouchBegan(handlers[i]);
        tovanix::TouchController::remove_TouchHeld(handlers[i]);
        tovanix::TouchController::remove_Tapped(handlers[i]);
        tovanix::TouchController::remove_TouchEnded(handlers[i]);
    }
    benchmark::DoNotOptimize(s_InputBenchListeners[0]->m_Sum);
}
BENCHMARK(BM_TouchUpdate);

void BM_TouchDirect(benchmark::State& state)
{
    EnsureInputBenchRuntime();
    for (int32_t i = 0; i < 3; ++i)
        s_InputBenchListeners[i] = New<InputBenchListener>();
    // Began 0, held 1, 2 and 4, ended 3: five raises of three listeners.
    const int32_t raised[5] = {0, 1, 2, 3, 4};
    for (auto _ : state)
        for (const int32_t finger : raised)
            for (int32_t i = 0; i < 3; ++i)
                s_InputBenchListeners[i]->OnFinger(finger);
    benchmark::DoNotOptimize(s_InputBenchListeners[0]->m_Sum);
}
BENCHMARK(BM_TouchDirect);

void InputBenchBattle()
{
    static Ref<tovanix::Level> s_Level;
    static Ref<tovanix::TapSelection> s_Tap;
    static Ref<VeltoEngine::Camera> s_Camera;
    static Ref<VeltoEngine::GameObject> s_Coin;
    // The objects are made once and shared by the sweep and the bare query, however often either
    // is entered.
    if (s_Level.GetObject() != nullptr)
        return;
    s_Level = New<tovanix::Level>();
    s_Level->state = 2;
    s_Level->drag = New<tovanix::Drag>();
    Statics<tovanix::Level>().Instance = s_Level;
    s_Tap = New<tovanix::TapSelection>();
    Statics<tovanix::TapSelection>().Instance = s_Tap;
    s_Camera = New<VeltoEngine::Camera>();
    s_InputBenchCamera = s_Camera.Get();
    // Allocated without its constructor, which would make an engine object.
    s_Coin = Ref<VeltoEngine::GameObject>(
        static_cast<VeltoEngine::GameObject*>(ambrel::AllocateObject(ambrel::ClassOf<VeltoEngine::GameObject>())));
    s_InputBenchCoin = s_Coin.Get();
    // One held touch of finger 0 at (0, 20), the finger BM_TapSweep50 passes to OnTouchHeld.
    s_InputBenchTouches[0] = InputBenchTouch(0, 1);
    s_InputBenchTouchCount = 1;
}

void BM_TapSweep50(benchmark::State& state)
{
    EnsureInputBenchRuntime();
    InputBenchBattle();
    Ref<tovanix::TapSelection> tap = tovanix::TapSelection::get_Instance();
    for (auto _ : state)
        tap->OnTouchHeld(0);
    benchmark::DoNotOptimize(s_InputBenchMessages);
}
BENCHMARK(BM_TapSweep50);

void BM_RaycastAll50(benchmark::State& state)
{
    EnsureInputBenchRuntime();
    InputBenchBattle();
    // The ray InputBenchRay gives for the held touch at (0, 20), so the query matches the sweep's,
    // and the difference in time is what the sweep does around it.
    const VeltoEngine::Ray ray(VeltoEngine::Vector3(0.0f, 10.0f, 20.0f), VeltoEngine::Vector3(0.0f, -1.0f, 0.0f));
    for (auto _ : state)
    {
        Ref<Array<VeltoEngine::RaycastHit>> hits =
            VeltoEngine::Physics::RaycastAll(ray, VeltoEngine::Mathf::Infinity, tovanix::TapSelection::kPickupMask);
        benchmark::DoNotOptimize(hits.GetObject());
    }
}
BENCHMARK(BM_RaycastAll50);
} // namespace
} // namespace GameInputBench

// This main has no preparation step, which is why each benchmark starts the runtime itself.
BENCHMARK_MAIN();
