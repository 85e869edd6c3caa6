// One frame of the two spline sweeps on the game's test world, as the player
// runs their Update: a PlanetNebula streak (7 sides, its path refitted and its
// rings rewritten) and a SplineTube between two points (4 nodes, 10 rings of 7
// sides). Each case reports, per frame after a warm-up frame, the collected
// heap's bytes allocated ("managed_bytes_per_frame") and the change in live
// native blocks ("native_blocks_per_frame"): a frame is meant to allocate
// nothing. A checksum of the last frame's vertices shows the frames did their
// work.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Scripts/Game/Effects/SplineSweeps.h"
#include "Scripts/Game/Tests/Effects/SplineFixture.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"

namespace SplineFrameBench
{
namespace
{
using VeltoEngine::AnimationCurve;
using VeltoEngine::Vector3;

int64_t NativeLiveBlocks()
{
    AllocationManager& manager = AllocationManagerInstance();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            blocks += allocator->AllocationCount();
    return blocks;
}

// The effects fixture's world, built outside a test.
class SweepWorld : public GameTests::SplineFixture
{
public:
    void TestBody() override {}
    void Build() { SetUp(); }
    void Destroy() { TearDown(); }

    Ref<VeltoEngine::Transform> Point(Vector3 at)
    {
        Ref<VeltoEngine::Transform> point = TransformOfObject(MakeObject("Point"));
        point->set_position(at);
        return point;
    }
    Ref<tovanix::SplinePath> Path() { return Add<tovanix::SplinePath>(MakeObject("Path")); }

    // A streak that lives far longer than the benchmark runs.
    Ref<tovanix::PlanetNebula> Nebula()
    {
        m_Object = MakeMeshObject("Nebula");
        Ref<tovanix::PlanetNebula> nebula = Add<tovanix::PlanetNebula>(m_Object);
        nebula->sides = 7;
        nebula->anchor = Point(Vector3(0.0f, 0.0f, 0.0f));
        nebula->endPoint = Vector3(4.0f, 1.0f, 0.0f);
        nebula->radiusCurve = AnimationCurve::Linear(0.0f, 0.5f, 1.0f, 0.2f);
        nebula->path = Path();
        nebula->minLife = 1.0e9f;
        nebula->maxLife = 1.0e9f;
        Activate(m_Object);
        nebula->Start();
        SetFrameDelta(1.0f / 60.0f);
        nebula->set_Playing(true);
        return nebula;
    }
    Ref<tovanix::SplineTube> Tube()
    {
        m_Object = MakeMeshObject("Tube");
        Ref<tovanix::SplineTube> tube = Add<tovanix::SplineTube>(m_Object);
        tube->from = Point(Vector3(0.0f, 0.0f, 0.0f));
        tube->to = Point(Vector3(9.0f, 0.0f, 0.0f));
        tube->radiusCurve = AnimationCurve::Linear(0.0f, 0.2f, 1.0f, 1.0f);
        tube->path = Path();
        tube->visibleFraction = 1.0f;
        Activate(m_Object);
        tube->Start();
        return tube;
    }
    double VertexChecksum() const
    {
        double sum = 0.0;
        for (const Vector3& v : Vertices(m_Object))
            sum += static_cast<double>(v.x) + 2.0 * static_cast<double>(v.y) + 3.0 * static_cast<double>(v.z);
        return sum;
    }

    GameObject* m_Object = nullptr;
};

template <typename Component>
void RunFrames(benchmark::State& state, SweepWorld& world, Ref<Component> component)
{
    component->Update();
    const size_t before = GC_get_total_bytes();
    const int64_t blocksBefore = NativeLiveBlocks();
    int64_t frames = 0;
    for (auto _ : state)
    {
        component->Update();
        ++frames;
    }
    const int64_t blocksAfter = NativeLiveBlocks();
    const size_t after = GC_get_total_bytes();
    const double count = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["managed_bytes_per_frame"] = static_cast<double>(after - before) / count;
    state.counters["native_blocks_per_frame"] = static_cast<double>(blocksAfter - blocksBefore) / count;
    const double checksum = world.VertexChecksum();
    state.counters["checksum"] = checksum;
    if (!component->get_enabled() || checksum == 0.0)
    {
        std::fprintf(stderr, "spline frame: the sweep stopped or wrote no vertices\n");
        std::abort();
    }
}

void BM_PlanetNebulaFrame(benchmark::State& state)
{
    SweepWorld world;
    world.Build();
    RunFrames(state, world, world.Nebula());
    world.Destroy();
}
BENCHMARK(BM_PlanetNebulaFrame);

void BM_SplineTubeFrame(benchmark::State& state)
{
    SweepWorld world;
    world.Build();
    RunFrames(state, world, world.Tube());
    world.Destroy();
}
BENCHMARK(BM_SplineTubeFrame);
} // namespace
} // namespace SplineFrameBench

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
