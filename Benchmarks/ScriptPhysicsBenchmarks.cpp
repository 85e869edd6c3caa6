// The script-side cost of a ray query: Physics::Raycast (ray, hit, distance,
// mask) fills in the trigger default, copies the ray's origin and direction to
// engine vectors and calls through its bound internal call; the baseline calls
// the same do-nothing native directly with values already in place. Nothing is
// allocated on either path.
#include <benchmark/benchmark.h>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
[[gnu::noinline]] int32_t ScriptPhysicsBenchNoHit(Vector3f* origin, Vector3f* direction, VeltoEngine::RaycastHit* hit,
                                                  float distance, int32_t mask, int32_t triggers)
{
    benchmark::DoNotOptimize(origin);
    benchmark::DoNotOptimize(direction);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(mask);
    benchmark::DoNotOptimize(triggers);
    return 0;
}

void EnsureScriptPhysicsRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &ScriptPhysicsBenchNoHit);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr;
    }();
    if (!started)
        std::abort();
}

void BM_PhysicsRaycastThroughTheWrapper(benchmark::State& state)
{
    EnsureScriptPhysicsRuntime();
    const VeltoEngine::Ray ray(VeltoEngine::Vector3(0, 1, 0), VeltoEngine::Vector3(0, 0, 1));
    VeltoEngine::RaycastHit hit;
    for (auto _ : state)
    {
        const bool found = VeltoEngine::Physics::Raycast(ray, hit, 100.0f, 1 << 8);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PhysicsRaycastThroughTheWrapper);

void BM_PhysicsRaycastNativeDirectly(benchmark::State& state)
{
    Vector3f origin(0, 1, 0);
    Vector3f direction(0, 0, 1);
    VeltoEngine::RaycastHit hit;
    for (auto _ : state)
    {
        const int32_t found = ScriptPhysicsBenchNoHit(&origin, &direction, &hit, 100.0f, 1 << 8, 0);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PhysicsRaycastNativeDirectly);
} // namespace

BENCHMARK_MAIN();
