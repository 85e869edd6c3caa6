// Legacy particle benchmarks. Simulation: ParticleEmitter::UpdateEmitter with
// its ParticleAnimator over a full emitter of 16250 particles (ageing, colour
// keys, force, random force, rotation, bounds) against a bare loop adding
// velocity × Δt to the same positions. Geometry: GenerateLegacyParticleGeometry
// of 16250 camera-facing quads against a memcpy of the 16250 × 144 bytes it
// writes.
//
// Particle-system component: 100 systems of 1000 particles through the two
// frame phases on every job worker against one worker, and one system's
// update step over 100k particles against a plain loop doing the same ageing,
// gravity and motion.
//
// Particle system: InitialModule::Start of 100k particles plus its gravity
// Update against a plain structure-of-arrays loop that draws the same random
// words and writes the same fields; MinMaxCurve::Evaluate4 through the
// two-segment form against sampling the AnimationCurve per particle. Each
// pair first checks that both sides give the same output.
//
// Render geometry: the quad writer over 100k camera-facing billboards of
// 36-byte vertices against a memcpy of the same 14.4 MB, and eight geometry
// jobs of 12.5k billboards each on every job worker against one worker.
//
// Appearance: the colour-over-lifetime gradient and the size curve over 100k
// particles (the render-time copies and both modules' passes) against a plain
// loop over the same arrays that reads the same gradient table and curve form
// and writes the same bytes. Trails: the trail ribbons of 1,000 particles of
// 50 points against BuildLineGeometry over the same 51-point lines; both
// pairs check that their sides agree first.
//
// Noise: the 3D curl field over 100k particles (200 jobs of 500) on every job
// worker against one worker; both first check their velocities against the
// same range run inline. Plane collision: the collision module's plane test
// and response over 100k particles, a tenth of them touching the plane,
// against a plain loop of the same dot products and mirror; both first check
// that they leave the same positions and velocities.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/LegacyParticleGeometry.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
// These objects are constructed in the order written, before main runs, so the game object and
// transform callbacks are handed over ahead of the renderer and particle ones.
const TestClassRegistration s_ParticleBenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_ParticleBenchTransforms(&RegisterTransformModule);
const TestClassRegistration s_ParticleBenchClasses(
    []
    {
        Renderer::RegisterClass();
        RegisterLegacyParticleClasses();
    });

// The class info comes from the same T, which is what makes the static_cast valid. The benchmarks
// call EnsureObjectModelForTests before the first object is made here, since Produce needs T's
// class to be registered.
template <typename T>
T* ParticleBenchNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// Particles that live for the whole run, spread over a cube.
void ParticleBenchFill(LegacyParticleArray& particles)
{
    particles.Resize(kMaxLegacyParticles);
    for (uint32_t i = 0; i < kMaxLegacyParticles; ++i)
    {
        LegacyParticle& p = particles[i];
        // Fills a grid of 25 × 25 positions per layer. With 16250 particles that makes 26 layers,
        // from z = -10 to -35; the last particle, 16249, sits at (24, 24, -35).
        p.position = Vector3f(float(i % 25), float((i / 25) % 25), -10.0f - float(i / 625));
        p.velocity = Vector3f(0.5f, 1.0f, -0.25f);
        p.size = 0.5f;
        // Floats near 1e9 lie 64 apart, so taking a step of 0.02 away rounds back to the same
        // value. No particle runs out, however many iterations the library chooses.
        p.energy = p.startEnergy = 1e9f;
        p.angularVelocity = 0.5f;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
}

void BM_LegacyEmitterUpdateWithAnimator(benchmark::State& state)
{
    EnsureObjectModelForTests();
    GameObject* gameObject = ParticleBenchNew<GameObject>();
    gameObject->AddComponentInternal(ParticleBenchNew<Transform>());
    auto* emitter = ParticleBenchNew<EllipsoidParticleEmitter>();
    auto* animator = ParticleBenchNew<ParticleAnimator>();
    gameObject->AddComponentInternal(emitter);
    gameObject->AddComponentInternal(animator);
    gameObject->SetActive(true);
    // No new particles may join, so each iteration works on the same 16250 that the item count is
    // based on.
    emitter->m_Emit = false;
    animator->force = Vector3f(0.0f, -1.0f, 0.0f);
    animator->rndForce = Vector3f(0.1f, 0.1f, 0.1f);
    animator->damping = 0.9f;
    ParticleBenchFill(emitter->GetParticles());
    for (auto _ : state)
    {
        // Called directly with a fixed step, so the time does not depend on a frame loop or a
        // clock.
        emitter->UpdateEmitter(0.02f);
        benchmark::DoNotOptimize(emitter->GetParticles().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
    gameObject->SetActive(false);
}
BENCHMARK(BM_LegacyEmitterUpdateWithAnimator)->Unit(benchmark::kMicrosecond);

void BM_BarePositionIntegration(benchmark::State& state)
{
    LegacyParticleArray particles(kMemParticles);
    ParticleBenchFill(particles);
    for (auto _ : state)
    {
        for (LegacyParticle& p : particles)
            p.position += p.velocity * 0.02f;
        // The escaped pointer and the clobber force the positions to be written in every
        // iteration; otherwise several passes could be merged into one.
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
}
BENCHMARK(BM_BarePositionIntegration)->Unit(benchmark::kMicrosecond);

void BM_LegacyBillboardGeometry(benchmark::State& state)
{
    LegacyParticleArray particles(kMemParticles);
    ParticleBenchFill(particles);
    // Four vertices for each quad, 65,000 in all. At 36 bytes each that is 2,340,000 bytes, the
    // amount BM_CopyOfTheSameVertexBytes copies.
    std::vector<LegacyParticleVertex> vertices(4u * kMaxLegacyParticles);
    LegacyParticleRenderData data;
    data.emitterMatrix.MakeIdentity();
    data.worldToCamera.MakeIdentity();
    data.sizeScale = -0.05f;
    // The render data only points at the particle array, which therefore has to outlive the loop
    // and must not be resized during it.
    data.particles = particles.data();
    data.particleCount = int32_t(particles.size());
    for (auto _ : state)
    {
        GenerateLegacyParticleGeometry(vertices.data(), data);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices.size() * sizeof(LegacyParticleVertex)));
}
BENCHMARK(BM_LegacyBillboardGeometry)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheSameVertexBytes(benchmark::State& state)
{
    // 144 is four vertices of 36 bytes. It is written out here, so a change in the size of
    // LegacyParticleVertex has to be repeated, or the two sides handle different amounts.
    const size_t bytes = size_t(kMaxLegacyParticles) * 144u;
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyOfTheSameVertexBytes)->Unit(benchmark::kMicrosecond);
// Must stay a multiple of four: EvaluateThroughPolynomial reads ages[i + 3] and writes four
// results per pass without a shorter last group.
constexpr size_t kSystemParticles = 100000;
constexpr float kStep = 0.02f;

// A structure of arrays in which all arrays have the length n; the loops take it from px or vx.
// The vectors start at zero, and the gravity loop relies on that for particles at rest at the
// origin.
struct PlainParticles
{
    std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, age, inverseLifetime, size, rotation;
    std::vector<uint32_t> seed, color;

    explicit PlainParticles(size_t n)
        : px(n)
        , py(n)
        , pz(n)
        , vx(n)
        , vy(n)
        , vz(n)
        , ax(n)
        , ay(n)
        , az(n)
        , age(n)
        , inverseLifetime(n)
        , size(n)
        , rotation(n)
        , seed(n)
        , color(n)
    {
    }
};

// What Start and Update write for constant settings (lifetime 5, size 1,
// rotation 0, white, gravity modifier 1 without physics), written directly.
void PlainStartAndGravity(PlainParticles& p, RandomLanes& random)
{
    const size_t n = p.px.size();
    const float inverseLifetime = 1.0f / 5.0f;
    // One step of gravity, -9.81 × 0.02 = -0.1962. It goes straight into the velocity below,
    // because Start leaves y at 0 and the Update after it adds this amount once.
    const float gravity = -9.81f * kStep;
    for (size_t first = 0; first < n; first += 4)
    {
        uint32_t seeds[4];
        float draws[4];
        // The seeds come first and the four draws after them, in groups of four lanes. Number and
        // order must match the module's, or the seeds of the second group already differ.
        random.Next4(seeds);
        // With constant settings the values are not needed, but the draws still advance the
        // generator, and the seeds of the next group depend on that.
        for (int d = 0; d < 4; ++d) // lifetime, size, rotation, colour
            random.NextFloat4(draws);
        // The second condition cuts the last group short when n is not a multiple of four; its
        // draws are still made for all four lanes.
        for (size_t lane = 0; lane < 4 && first + lane < n; ++lane)
        {
            const size_t i = first + lane;
            const float sign = ModuleRandom(seeds[lane], kRandomRotationDirection) > 0.0f ? 1.0f : -1.0f;
            p.px[i] = p.py[i] = p.pz[i] = 0.0f;
            p.vx[i] = 0.0f;
            p.vy[i] = gravity;
            p.vz[i] = 1.0f;
            p.ax[i] = p.ay[i] = p.az[i] = 0.0f;
            p.age[i] = 0.0f;
            p.seed[i] = seeds[lane];
            p.inverseLifetime[i] = inverseLifetime;
            p.size[i] = 1.0f;
            // Gives +0 or -0, which compare equal, so the check accepts either. The product keeps
            // the cost of the random direction in the loop.
            p.rotation[i] = sign * 0.0f;
            p.color[i] = 0xFFFFFFFFu;
        }
    }
}

struct SystemBench
{
    SystemBench()
    {
        emitter.MakeIdentity();
        block.modules.initial.gravityModifier.Init(kMinMaxCurveConstant, 1.0f);
        block.modules.initial.maxNumParticles = int32_t(kSystemParticles);
        particles.Resize(kSystemParticles);
    }
    // Seeds, starts and updates the same range from index 0 each time. Start overwrites what the
    // last run left, so velocities do not add up over the iterations and each run gives the same
    // output.
    void Run()
    {
        // Has to come before Start. Without it the second run would go on with the random sequence
        // and no longer match a plain loop that starts from its seed.
        block.modules.initial.SeedRandom(block.settings);
        block.modules.initial.Start(block.settings, particles, emitter, 0, kSystemParticles, 0.0f);
        // One step per lane, as the module handles four particles at a time; equal values give
        // every particle the same step.
        const float steps[4] = {kStep, kStep, kStep, kStep};
        block.modules.initial.Update(block.settings, block.state, particles, 0, kSystemParticles, steps, false);
    }

    ParticleSystemBlock block;
    ParticleArrays particles;
    Matrix4x4f emitter;
};

// Runs each side once and compares bit for bit, without a tolerance, the fields in the condition
// below. Since this happens before the timing, the first timed iteration also finds the arrays'
// memory already touched.
bool SameOutput(SystemBench& system, PlainParticles& plain)
{
    RandomLanes random;
    // Seed 0 has to be the seed the default settings give SeedRandom; the comparison of randomSeed
    // below fails otherwise.
    RandomState::SeedLanes(random, 0);
    PlainStartAndGravity(plain, random);
    system.Run();
    const ParticleArrays& p = system.particles;
    for (size_t i = 0; i < kSystemParticles; ++i)
        if (p.velocityY[i] != plain.vy[i] || p.velocityZ[i] != plain.vz[i] || p.randomSeed[i] != plain.seed[i] ||
            p.inverseLifetime[i] != plain.inverseLifetime[i] || p.sizeX[i] != plain.size[i] ||
            p.color[i] != plain.color[i] || p.rotationZ[i] != plain.rotation[i])
            return false;
    return true;
}

void BM_InitialModuleStartAndGravity(benchmark::State& state)
{
    SystemBench system;
    PlainParticles plain(kSystemParticles);
    // Both benchmarks of the pair make this check for themselves, so each also holds when it is
    // run alone through a filter.
    if (!SameOutput(system, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        system.Run();
        benchmark::DoNotOptimize(system.particles.velocityY.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSystemParticles));
}
BENCHMARK(BM_InitialModuleStartAndGravity)->Unit(benchmark::kMicrosecond);

void BM_PlainStartAndGravityLoop(benchmark::State& state)
{
    // Needed for the comparison only; the timed loop below touches nothing but plain.
    SystemBench system;
    PlainParticles plain(kSystemParticles);
    if (!SameOutput(system, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        // Seeded inside the loop, as SystemBench::Run does, so both sides pay for it and repeat
        // the same numbers.
        RandomLanes random;
        RandomState::SeedLanes(random, 0);
        PlainStartAndGravity(plain, random);
        benchmark::DoNotOptimize(plain.vy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSystemParticles));
}
BENCHMARK(BM_PlainStartAndGravityLoop)->Unit(benchmark::kMicrosecond);

// A three-key curve over the normalized age, as size-over-lifetime curves are.
MinMaxCurve BenchCurve()
{
    MinMaxCurve curve;
    curve.Init(kMinMaxCurveCurve, 2.0f);
    // Three keys make two segments, 0 to 0.3 and 0.3 to 1. With the scalar of 2 the curve runs
    // from 0 up to 2 at 0.3 and down to 0.5 at the end.
    Keyframe keys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(1.0f, 0.25f)};
    keys[0].outSlope = 3.0f;
    keys[2].inSlope = -1.0f;
    curve.GetMaxCurve().curve.SetKeys(keys, keys + 3);
    // Must follow SetKeys, since the polynomial form is derived from the keys. CurveOutputsAgree
    // would notice a form that does not fit them.
    curve.RefreshPolynomialForm();
    return curve;
}

std::vector<float> BenchAges()
{
    // 7919 shares no factor with 100,000, so each of the ages 0, 0.00001 and so on up to 0.99999
    // occurs exactly once, in scattered order: 0, 0.07919, 0.15838. Neighbouring particles
    // therefore often fall into different segments.
    std::vector<float> ages(kSystemParticles);
    for (size_t i = 0; i < ages.size(); ++i)
        ages[i] = float((i * 7919) % kSystemParticles) / float(kSystemParticles);
    return ages;
}

void EvaluateThroughPolynomial(const MinMaxCurve& curve, const std::vector<float>& ages, std::vector<float>& out)
{
    const float randoms[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < ages.size(); i += 4)
    {
        const float t[4] = {ages[i], ages[i + 1], ages[i + 2], ages[i + 3]};
        float values[4];
        curve.Evaluate4(t, randoms, values);
        // Writes four results at a time. out must be as long as ages, and that length a multiple
        // of four.
        std::memcpy(&out[i], values, sizeof(values));
    }
}

void EvaluateBySampling(const MinMaxCurve& curve, const std::vector<float>& ages, std::vector<float>& out)
{
    // The pointer is dereferenced untested. That holds for a curve from BenchCurve, which has
    // filled its maximum curve.
    const AnimationCurve& keys = curve.MaxCurveIfPresent()->curve;
    // The cache remembers a segment from one sample to the next, so the sampling side gets the
    // benefit of it whenever two ages in a row share a segment.
    AnimationCurve::Segment cache;
    for (size_t i = 0; i < ages.size(); ++i)
        out[i] = keys.Sample(ages[i], &cache) * curve.scalar;
}

// Allows a difference of 1e-4, because the two ways round differently.
bool CurveOutputsAgree(const MinMaxCurve& curve, const std::vector<float>& ages)
{
    std::vector<float> a(ages.size()), b(ages.size());
    EvaluateThroughPolynomial(curve, ages, a);
    EvaluateBySampling(curve, ages, b);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    // Equal values alone are not enough: a curve without the polynomial form could agree as well,
    // and the benchmark would then time something other than the two-segment form.
    return curve.IsOptimized();
}

// Both cases evaluate the same curve at the same ages, once they agree.
template <void (*Evaluate)(const MinMaxCurve&, const std::vector<float>&, std::vector<float>&)>
void RunCurveEvaluation(benchmark::State& state)
{
    const MinMaxCurve curve = BenchCurve();
    const std::vector<float> ages = BenchAges();
    if (!CurveOutputsAgree(curve, ages))
    {
        state.SkipWithError("the two-segment form and the sampled curve disagree");
        return;
    }
    std::vector<float> out(ages.size());
    for (auto _ : state)
    {
        // The function is a template argument, so the call is direct and costs both variants the
        // same.
        Evaluate(curve, ages, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ages.size()));
}

void BM_MinMaxCurveEvaluate4TwoSegments(benchmark::State& state)
{
    RunCurveEvaluation<&EvaluateThroughPolynomial>(state);
}
BENCHMARK(BM_MinMaxCurveEvaluate4TwoSegments)->Unit(benchmark::kMicrosecond);

void BM_AnimationCurveSamplePerParticle(benchmark::State& state)
{
    RunCurveEvaluation<&EvaluateBySampling>(state);
}
BENCHMARK(BM_AnimationCurveSamplePerParticle)->Unit(benchmark::kMicrosecond);
// ---- The particle-system component ----

const TestClassRegistration s_ParticleSystemBenchClasses(
    []
    {
        TimeManager::RegisterClass();
        ParticleSystem::RegisterClass();
    });

// Time as the time manager sees it, in seconds. It moves only in ParticleBenchAdvanceFrame, so
// frame lengths do not depend on how fast the benchmark runs.
double s_ParticleBenchClock = 100.0;
double ParticleBenchClock()
{
    return s_ParticleBenchClock;
}

// A time manager on a clock of the benchmark's own, advanced by kStep a frame.
TimeManager& ParticleBenchTime()
{
    // Made on the first call and kept for the whole run, so the benchmarks share one manager and
    // one clock. The object model must be up before that call.
    static TimeManager* s_Time = nullptr;
    if (s_Time == nullptr)
    {
        s_Time = ParticleBenchNew<TimeManager>();
        // Set before ResetTime and the updates, so that these already read the benchmark's clock,
        // which stands at 100.0, and not the real one.
        s_Time->SetRealtimeClock(&ParticleBenchClock);
        s_Time->ResetTime(true);
        SetManagerInTable(kTimeManagerSlot, s_Time);
        s_Time->Update();
        s_Time->Update();
    }
    return *s_Time;
}

void ParticleBenchAdvanceFrame()
{
    // The clock moves before the update, which therefore sees a frame of 0.02 s; the other way
    // round each frame would see the previous advance.
    s_ParticleBenchClock += double(kStep);
    ParticleBenchTime().Update();
}

// A playing system of `count` long-lived particles at rest under gravity,
// emitting nothing more.
ParticleSystem* ParticleBenchSystem(size_t count)
{
    GameObject* gameObject = ParticleBenchNew<GameObject>();
    gameObject->AddComponentInternal(ParticleBenchNew<Transform>());
    gameObject->SetActive(true);
    auto* system = ParticleBenchNew<ParticleSystem>();
    system->GetMainSettings().playOnAwake = false;
    system->GetMainSettings().autoRandomSeed = false;
    InitialModule& initial = system->GetModules().initial;
    // Raised to the requested count so that the limit does not cut the Emit below short; the
    // callers check the number of particles at the end.
    initial.maxNumParticles = int32_t(count);
    // With a lifetime of 1e9 seconds and steps of 0.02 none of the particles comes near its end
    // during a run.
    initial.startLifetime.scalar = 1e9f;
    // Without a start speed, gravity is the only thing that moves the particles, which is what the
    // plain loop computes.
    initial.startSpeed.scalar = 0.0f;
    initial.gravityModifier.scalar = 1.0f;
    system->GetModules().emission.enabled = false;
    gameObject->AddComponentInternal(system);
    // Comes last, because the particles take their lifetime and speed from the settings made
    // above.
    system->Emit(int32_t(count));
    return system;
}

void ParticleBenchDestroy(ParticleSystem* system)
{
    // Fetched first: the system is taken off its object below, and the object is still needed
    // afterwards.
    GameObject* gameObject = system->GetGameObject();
    system->Stop(kParticleStopEmittingAndClear);
    // Looks the system up by pointer, since its index is not known here, and stops at the match
    // because removing a component changes the list being walked.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentAtIndex(i) == system)
        {
            gameObject->RemoveComponentAtIndex(i);
            break;
        }
    }
    // The system is off the object by now, so it is destroyed on its own; the transform is reached
    // through the object and so has to go before it.
    DestroyObject(system);
    DestroyObject(gameObject->GetTransform());
    DestroyObject(gameObject);
}

// 100 systems of 1000 particles through both frame phases, on `workers` job
// workers. Both sizes check that every particle is still alive and has moved.
void ParticleBenchFrames(benchmark::State& state, int32_t workers)
{
    EnsureObjectModelForTests();
    ParticleBenchTime();
    // The worker count takes effect only if no queue exists yet. A queue that is already there is
    // used as it is, and ownQueue stays false so that it is not destroyed at the end.
    const bool ownQueue = !JobSystemExists() && CreateJobSystemQueue(workers);
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 100; ++i)
        systems.push_back(ParticleBenchSystem(1000));
    for (auto _ : state)
    {
        // Each frame needs its own advance of the clock; without it the phases would see no time
        // pass.
        ParticleBenchAdvanceFrame();
        ParticleSystem::UpdateAllBegin();
        ParticleSystem::UpdateAllEnd();
    }
    size_t alive = 0;
    bool moved = true;
    for (ParticleSystem* system : systems)
    {
        alive += system->GetParticleCount();
        // Index 999 is the last particle of each system. It starts at height 0 without speed, so a
        // negative height shows that gravity and motion reached the end of the arrays.
        moved = moved && system->GetParticles().positionY[999] < 0.0f;
        ParticleBenchDestroy(system);
    }
    if (alive != 100000 || !moved)
        state.SkipWithError("the frames lost or did not move particles");
    // Follows the destruction of the systems, so the queue outlives everything that was updated
    // with it.
    if (ownQueue)
        DestroyJobSystemQueue();
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_ParticleSystemFramesAllWorkers(benchmark::State& state)
{
    ParticleBenchFrames(state, DefaultJobWorkerCount(int32_t(std::thread::hardware_concurrency())));
}
// The work runs on other threads, so real time is measured; the CPU time of the benchmark's own
// thread would leave out what the workers do.
BENCHMARK(BM_ParticleSystemFramesAllWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParticleSystemFramesOneWorker(benchmark::State& state)
{
    ParticleBenchFrames(state, 1);
}
BENCHMARK(BM_ParticleSystemFramesOneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Age, gravity and position of particles at rest, as the update step leaves
// them after one fixed step.
void PlainAgeGravityPosition(PlainParticles& p, float g)
{
    const size_t n = p.px.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Age is kept in percent: with a lifetime of 5 s a step adds 0.02 × 100 × 0.2 = 0.4. The
        // cap is the float just above 100, so an expired particle's age still compares greater
        // than 100.
        p.age[i] = std::min(p.age[i] + kStep * 100.0f * p.inverseLifetime[i], 100.00001f);
        // Velocity changes before position, and the position uses the new value. From rest the
        // first step gives y = -0.1962 × 0.02 = -0.003924 and the second -0.011772; the other
        // order would stay at 0 after the first step.
        p.vy[i] += g * kStep;
        p.px[i] += p.vx[i] * kStep;
        p.py[i] += p.vy[i] * kStep;
        p.pz[i] += p.vz[i] * kStep;
    }
}

void BM_ParticleSystemUpdateStep(benchmark::State& state)
{
    EnsureObjectModelForTests();
    ParticleBenchTime();
    ParticleSystem* system = ParticleBenchSystem(kSystemParticles);
    for (auto _ : state)
        ParticleSystem::UpdateImmediate(*system, kParticleUpdateFixedStep, kStep);
    // The same steps through the plain loop give the same heights.
    PlainParticles plain(kSystemParticles);
    // The inverse of the lifetime of 1e9 s that ParticleBenchSystem sets.
    std::fill(plain.inverseLifetime.begin(), plain.inverseLifetime.end(), 1e-9f);
    // Repeats exactly as many steps as the timed loop made, a number the library chooses, so the
    // two heights belong to the same moment.
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i)
        PlainAgeGravityPosition(plain, -9.81f);
    const float height = system->GetParticles().positionY[kSystemParticles - 1];
    // The height grows with the square of the step count, to about -1,964 after 1,000 steps. The
    // tolerance is therefore mostly relative; the fixed 1e-4 covers short runs with heights near
    // zero.
    if (system->GetParticleCount() != kSystemParticles ||
        std::fabs(height - plain.py[kSystemParticles - 1]) > 1e-3f * std::fabs(height) + 1e-4f)
        state.SkipWithError("the update step and the plain loop disagree");
    ParticleBenchDestroy(system);
    state.SetItemsProcessed(state.iterations() * int64_t(kSystemParticles));
}
BENCHMARK(BM_ParticleSystemUpdateStep)->Unit(benchmark::kMicrosecond);

void BM_PlainAgeGravityPositionLoop(benchmark::State& state)
{
    PlainParticles plain(kSystemParticles);
    std::fill(plain.inverseLifetime.begin(), plain.inverseLifetime.end(), 1e-9f);
    for (auto _ : state)
    {
        PlainAgeGravityPosition(plain, -9.81f);
        benchmark::DoNotOptimize(plain.py.data());
    }
    // Follows a single particle with the same recurrence. All particles start alike, so one height
    // checks the loop.
    float velocity = 0.0f, height = 0.0f;
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i)
    {
        velocity += -9.81f * kStep;
        height += velocity * kStep;
    }
    if (std::fabs(plain.py[0] - height) > 1e-3f * std::fabs(height) + 1e-4f)
        state.SkipWithError("the plain loop did not integrate");
    state.SetItemsProcessed(state.iterations() * int64_t(kSystemParticles));
}
BENCHMARK(BM_PlainAgeGravityPositionLoop)->Unit(benchmark::kMicrosecond);
// ---- Render geometry ----

constexpr size_t kGeometryParticles = 100000;
// The distance in bytes from one vertex to the next, with the position in the first 12. It must
// equal the stride of the layout the job gets for the default settings, as buffer sizes and check
// are computed from it.
constexpr uint32_t kGeometryStride = 36;

// Billboards on a grid in front of an identity camera, with their job record.
struct GeometryBench
{
    // The job points at the particles and modules of the same object, so a GeometryBench must stay
    // where it was built; a copy's job would still refer to the original.
    ParticleArrays particles;
    ParticleSystemModules modules;
    ParticleGeometryJob job;

    explicit GeometryBench(size_t count)
    {
        particles.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Rows of 316, close to the square root of 100,000. Particle 99,999 lies in column 143
            // of row 316.
            particles.positionX[i] = float(i % 316);
            particles.positionY[i] = float(i / 316);
            particles.positionZ[i] = -10.0f;
            for (ParticleFloatArray* array :
                 {&particles.velocityX, &particles.velocityY, &particles.velocityZ, &particles.animatedVelocityX,
                  &particles.animatedVelocityY, &particles.animatedVelocityZ, &particles.rotationZ,
                  &particles.agePercent})
                (*array)[i] = 0.0f;
            // Replaces the zero from the loop above. Each quad gets a different angle, so the
            // writer cannot gain from equal ones, while the centres stay at the particles.
            particles.rotationZ[i] = float(i) * 0.001f;
            particles.sizeX[i] = 0.5f;
            particles.color[i] = 0xFFFFFFFFu;
            particles.randomSeed[i] = uint32_t(i);
        }
        job.viewMatrix.MakeIdentity();
        job.cameraToWorld.MakeIdentity();
        job.simulationToWorld.MakeIdentity();
        job.simulationToView.MakeIdentity();
        job.emitterRotation.MakeIdentity();
        job.depthRow[2] = 1.0f;
        VertexChannelLayout layout;
        UpdateParticleVertexLayout(job.settings, layout, nullptr);
        // The pointers are set last, on the members that the constructor has just filled.
        job.particles = &particles;
        job.modules = &modules;
    }
};

// The centre of the last particle's quad sits at its position.
bool GeometryBenchCheck(const uint8_t* vertices, size_t count)
{
    const size_t last = count - 1;
    float corner0[3], corner2[3];
    // Corners 0 and 2 lie opposite each other, so their mean is the centre whatever the rotation.
    // For 100,000 particles these are vertices 399,996 and 399,998, and the centre is expected at
    // (143, 316).
    std::memcpy(corner0, vertices + (last * 4) * kGeometryStride, 12);
    std::memcpy(corner2, vertices + (last * 4 + 2) * kGeometryStride, 12);
    return std::fabs((corner0[0] + corner2[0]) * 0.5f - float(last % 316)) < 1e-3f &&
           std::fabs((corner0[1] + corner2[1]) * 0.5f - float(last / 316)) < 1e-3f;
}

void BM_ParticleQuadWriterBillboards(benchmark::State& state)
{
    GeometryBench bench(kGeometryParticles);
    std::vector<uint8_t> vertices(kGeometryParticles * 4 * kGeometryStride);
    for (auto _ : state)
    {
        // The writer gets a fresh copy of the record in each iteration, so nothing it may change
        // in the job carries over to the next.
        ParticleGeometryJob job = bench.job;
        WriteParticleQuads(job, vertices.data(), uint32_t(kGeometryParticles * 4));
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    if (!GeometryBenchCheck(vertices.data(), kGeometryParticles))
        state.SkipWithError("the quads are not where their particles are");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices.size()));
}
BENCHMARK(BM_ParticleQuadWriterBillboards)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheSameBillboardBytes(benchmark::State& state)
{
    GeometryBench bench(kGeometryParticles);
    std::vector<uint8_t> source(kGeometryParticles * 4 * kGeometryStride);
    ParticleGeometryJob job = bench.job;
    // The source is written by the measured writer itself, once and untimed, so the copy moves the
    // very bytes that the other benchmark produces.
    WriteParticleQuads(job, source.data(), uint32_t(kGeometryParticles * 4));
    std::vector<uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (!GeometryBenchCheck(target.data(), kGeometryParticles))
        state.SkipWithError("the copy lost the quads");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(target.size()));
}
BENCHMARK(BM_CopyOfTheSameBillboardBytes)->Unit(benchmark::kMicrosecond);

// Divides 100,000 evenly into 12,500 particles per job. With a count that leaves a remainder the
// jobs would write fewer particles than SetItemsProcessed reports.
constexpr uint32_t kGeometryJobs = 8;

// Entry i of each vector belongs to job i, so a job writes to a buffer of its own and the jobs
// need no locking.
struct GeometryJobsBench
{
    // Held by pointer so that each GeometryBench keeps its address while the vector grows; its job
    // points into it.
    std::vector<std::unique_ptr<GeometryBench>> systems;
    std::vector<ParticleGeometryJob> jobs;
    std::vector<std::vector<uint8_t>> vertices;
};

void GeometryBenchJob(void* data, uint32_t index)
{
    auto& bench = *static_cast<GeometryJobsBench*>(data);
    WriteParticleQuads(bench.jobs[index], bench.vertices[index].data(),
                       uint32_t(kGeometryParticles / kGeometryJobs * 4));
}

void ParticleBenchGeometryJobs(benchmark::State& state, int32_t workers)
{
    const bool ownQueue = !JobSystemExists() && CreateJobSystemQueue(workers);
    const size_t perJob = kGeometryParticles / kGeometryJobs;
    GeometryJobsBench bench;
    for (uint32_t i = 0; i < kGeometryJobs; ++i)
    {
        bench.systems.push_back(std::make_unique<GeometryBench>(perJob));
        // Builds a buffer of 12,500 × 4 × 36 = 1,800,000 bytes in place.
        bench.vertices.emplace_back(perJob * 4 * kGeometryStride);
    }
    for (auto _ : state)
    {
        // Every iteration starts from fresh copies of the records. All of them are in place before
        // the submission, as the jobs read the vector by index while they run.
        bench.jobs.clear();
        for (const auto& system : bench.systems)
            bench.jobs.push_back(system->job);
        JobSyncPoint done;
        SubmitParallelJob(done, &GeometryBenchJob, &bench, kGeometryJobs, nullptr, 0);
        // Must return before the iteration ends: the jobs use bench.jobs, which the next pass
        // clears, and done goes out of scope here.
        WaitJobSyncPoint(done);
    }
    bool placed = true;
    // Each buffer's last quad is checked, so a job that did not run or stopped early shows up.
    for (const std::vector<uint8_t>& vertices : bench.vertices)
        placed = placed && GeometryBenchCheck(vertices.data(), perJob);
    if (!placed)
        state.SkipWithError("a job's quads are not where their particles are");
    if (ownQueue)
        DestroyJobSystemQueue();
    state.SetItemsProcessed(state.iterations() * int64_t(kGeometryParticles));
}

void BM_ParticleGeometryJobsAllWorkers(benchmark::State& state)
{
    ParticleBenchGeometryJobs(state, DefaultJobWorkerCount(int32_t(std::thread::hardware_concurrency())));
}
BENCHMARK(BM_ParticleGeometryJobsAllWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParticleGeometryJobsOneWorker(benchmark::State& state)
{
    ParticleBenchGeometryJobs(state, 1);
}
BENCHMARK(BM_ParticleGeometryJobsOneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();
// ---- Appearance ----

constexpr size_t kAppearanceBenchParticles = 100000;

// Holds the particles, the two modules and the output arrays. The particles are input alone: the
// modules and the plain loop both write to separate colours and sizes, so each run starts from the
// same values.
struct AppearanceBench
{
    ParticleArrays particles;
    ColorModule color;
    SizeModule size;
    std::vector<uint32_t> colors;
    std::vector<float> sizes;

    AppearanceBench()
    {
        particles.Reserve(kAppearanceBenchParticles);
        particles.Resize(kAppearanceBenchParticles);
        for (size_t i = 0; i < kAppearanceBenchParticles; ++i)
        {
            // Ages run from 0 to 99.9 percent in steps of 0.1 and repeat every 1,000 particles, so
            // the whole gradient and curve are read.
            particles.agePercent[i] = float(i % 1000) * 0.1f;
            particles.color[i] = 0xFF80C0FFu;
            particles.sizeX[i] = 0.5f + float(i % 7) * 0.1f;
            // The odd factor keeps the seeds distinct after the cut to 32 bits.
            particles.randomSeed[i] = uint32_t(i * 2654435761u);
        }
        color.enabled = size.enabled = true;
        const GradientColorKey keys[3] = {
            {ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.4f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        color.gradient.GetMaxGradient().SetColorKeys(keys, 3);
        size.curve.Init(kMinMaxCurveCurve, 2.0f);
        colors.resize(kAppearanceBenchParticles);
        sizes.resize(kAppearanceBenchParticles);
    }

    void RunModules()
    {
        // The modules multiply into the arrays they are given. Without the fresh copies each run
        // would scale the results of the last one, and the outputs would drift away from the plain
        // loop's.
        std::memcpy(colors.data(), particles.color.data(), colors.size() * sizeof(uint32_t));
        std::memcpy(sizes.data(), particles.sizeX.data(), sizes.size() * sizeof(float));
        color.Update(particles, colors.data());
        size.Update(particles, sizes.data(), nullptr, nullptr);
    }
};

// The same colours and sizes written by a loop over the arrays.
void PlainAppearanceLoop(const ParticleArrays& p, const GradientLookupTable& table, const MinMaxCurve& curve,
                         uint32_t* colors, float* sizes)
{
    const size_t n = p.count();
    for (size_t i = 0; i < n; ++i)
    {
        // From percent to the 0 to 1 range of gradient and curve: an age of 40 percent gives 0.4,
        // the place of the green key.
        const float t = p.agePercent[i] * 0.01f;
        colors[i] = AppearanceMultiplyColor(p.color[i], AppearanceTableBlend(table, t));
        // A curve value below zero is raised to zero, so a size never turns negative.
        sizes[i] = p.sizeX[i] * std::max(0.0f, curve.Evaluate(t, 0.0f));
    }
}

// Both sides use the same table blend and curve, so their results must be equal to the last bit
// and the vectors are compared as they are.
bool AppearanceSameOutput(AppearanceBench& bench, const GradientLookupTable& table)
{
    bench.RunModules();
    std::vector<uint32_t> colors(kAppearanceBenchParticles);
    std::vector<float> sizes(kAppearanceBenchParticles);
    PlainAppearanceLoop(bench.particles, table, bench.size.curve, colors.data(), sizes.data());
    return colors == bench.colors && sizes == bench.sizes;
}

void BM_ColourAndSizeModules(benchmark::State& state)
{
    AppearanceBench bench;
    GradientLookupTable table;
    // Built once and outside the timing. It must come from the gradient of this same bench, or the
    // colours cannot match.
    bench.color.gradient.GetMaxGradient().BuildLookupTable(table);
    if (!AppearanceSameOutput(bench, table))
    {
        state.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        bench.RunModules();
        benchmark::DoNotOptimize(bench.colors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAppearanceBenchParticles));
}
BENCHMARK(BM_ColourAndSizeModules)->Unit(benchmark::kMicrosecond);

void BM_PlainColourAndSizeLoop(benchmark::State& state)
{
    AppearanceBench bench;
    GradientLookupTable table;
    bench.color.gradient.GetMaxGradient().BuildLookupTable(table);
    if (!AppearanceSameOutput(bench, table))
    {
        state.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        // Writes over the modules' results from the check, so both benchmarks fill the same
        // arrays.
        PlainAppearanceLoop(bench.particles, table, bench.size.curve, bench.colors.data(), bench.sizes.data());
        benchmark::DoNotOptimize(bench.colors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAppearanceBenchParticles));
}
BENCHMARK(BM_PlainColourAndSizeLoop)->Unit(benchmark::kMicrosecond);

// ---- Trails ----

constexpr size_t kTrailBenchParticles = 1000;
// Has to fit into the history of 64 points per particle that the constructor asks for.
constexpr uint64_t kTrailBenchPoints = 50;

// Builds the same lines twice, once as trail history and once as plain point lists. The job points
// at members of this object, so it must not be copied or moved.
struct TrailBench
{
    ParticleArrays particles;
    ParticleSystemModules modules;
    ParticleTrailJob job;
    std::vector<LineVertex> trailVertices;
    // Each particle's line, head first, as BuildLineGeometry takes it.
    std::vector<Vector3f> linePoints;
    std::vector<LineVertex> lineVertices;
    // Created in the constructor and released through its reference count in the destructor.
    LineParameters* parameters = nullptr;
    size_t perLine = 0;

    TrailBench()
    {
        particles.Reserve(kTrailBenchParticles);
        particles.Resize(kTrailBenchParticles);
        // Comes before the history is filled, since it sets up the points array and
        // pointsPerParticle, which the indices below use.
        particles.SetTrailHistory(true, 64);
        ParticleTrails& h = particles.trailHistory;
        for (size_t i = 0; i < kTrailBenchParticles; ++i)
        {
            const float lane = float(i % 40) * 0.2f;
            particles.positionX[i] = 0.0f;
            particles.positionY[i] = lane;
            particles.positionZ[i] = -5.0f - float(i) * 0.001f;
            particles.sizeX[i] = 1.0f;
            particles.agePercent[i] = 50.0f;
            particles.inverseLifetime[i] = 0.5f;
            particles.color[i] = 0xFFFFFFFFu;
            // The particle itself is the head of its line, which makes 51 points out of 50 stored
            // ones.
            linePoints.push_back(Vector3f(particles.positionX[i], particles.positionY[i], particles.positionZ[i]));
            for (uint64_t k = 0; k < kTrailBenchPoints; ++k)
            {
                // Stored oldest first; the line runs newest first.
                const uint64_t age = kTrailBenchPoints - 1 - k;
                // Slot 0 has age 49 and lies at x = -5.0, slot 49 has age 0 and lies at x = -0.1,
                // next to the head at 0. The sine bends the line, so the segments differ in
                // direction.
                const Vector3f point(-0.1f * float(age + 1), lane + std::sin(float(age) * 0.3f) * 0.1f,
                                     particles.positionZ[i]);
                h.points[i * h.pointsPerParticle + k] = Vector4f(point.x, point.y, point.z, float(k));
            }
            // A second pass is needed because the line runs the other way: k = 0 takes slot 49,
            // the newest point.
            for (uint64_t k = 0; k < kTrailBenchPoints; ++k)
            {
                const Vector4f& p = h.points[i * h.pointsPerParticle + (kTrailBenchPoints - 1 - k)];
                linePoints.push_back(Vector3f(p.x, p.y, p.z));
            }
            h.startIndex[i] = 0;
            // The index of the newest point, not of the next free slot: 50 points from slot 0 end
            // at 49.
            h.writeIndex[i] = kTrailBenchPoints - 1;
            h.pointCount[i] = kTrailBenchPoints;
        }
        modules.trail.enabled = true;
        // Must follow the filling of the history and the enabling of the module, because the
        // buffer is sized from the count it leaves in trailVertexCount.
        modules.trail.CountVertices(particles);
        trailVertices.resize(size_t(modules.trail.trailVertexCount));
        job.particles = &particles;
        job.modules = &modules;
        job.pointMatrix.MakeIdentity();
        job.cameraToWorld.MakeIdentity();
        job.simulationToWorld.MakeIdentity();
        parameters = VELTO_NEW(LineParameters, kMemRenderer, kMemRenderer);
        // Counted for 51 points, the head included. All lines are equally long, so line i starts
        // at vertex i * perLine.
        perLine = GetLineVertexCount(int32_t(kTrailBenchPoints + 1), *parameters, false);
        lineVertices.resize(perLine * kTrailBenchParticles);
    }
    ~TrailBench() { parameters->Unref(kMemRenderer); }

    void RunLines()
    {
        const Matrix4x4f& identity = job.pointMatrix;
        for (size_t i = 0; i < kTrailBenchParticles; ++i)
            BuildLineGeometry(lineVertices.data() + i * perLine, *parameters, identity, identity,
                              linePoints.data() + i * (kTrailBenchPoints + 1), int32_t(kTrailBenchPoints + 1), false);
    }

    // Both build the same pairs: ribbon i's vertices after its repeated first
    // one are line i's.
    bool SameSides()
    {
        WriteParticleTrails(job, trailVertices.data(), uint32_t(trailVertices.size()));
        RunLines();
        // A ribbon has more vertices than its line, as it repeats some to separate it from its
        // neighbours. Hence the two different strides and the offset of 1 below.
        const size_t perRibbon = size_t(ParticleTrailVertexCount(kTrailBenchPoints));
        for (size_t i = 0; i < kTrailBenchParticles; ++i)
            for (size_t v = 0; v < perLine; ++v)
                if (!(trailVertices[i * perRibbon + 1 + v].position == lineVertices[i * perLine + v].position))
                    return false;
        return true;
    }
};

void BM_ParticleTrailRibbons(benchmark::State& state)
{
    TrailBench bench;
    if (!bench.SameSides())
    {
        state.SkipWithError("the trail ribbons and the line builder disagree");
        return;
    }
    for (auto _ : state)
    {
        WriteParticleTrails(bench.job, bench.trailVertices.data(), uint32_t(bench.trailVertices.size()));
        benchmark::DoNotOptimize(bench.trailVertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailBenchParticles));
}
BENCHMARK(BM_ParticleTrailRibbons)->Unit(benchmark::kMicrosecond);

void BM_LineGeometryOfTheSamePoints(benchmark::State& state)
{
    TrailBench bench;
    // SameSides has also filled both vertex arrays once, so the timed loop writes to memory that
    // is already in use.
    if (!bench.SameSides())
    {
        state.SkipWithError("the trail ribbons and the line builder disagree");
        return;
    }
    for (auto _ : state)
    {
        bench.RunLines();
        benchmark::DoNotOptimize(bench.lineVertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailBenchParticles));
}
BENCHMARK(BM_LineGeometryOfTheSamePoints)->Unit(benchmark::kMicrosecond);

// Shape placement: ShapeModule::PlaceParticles on a sphere of radius 2 for
// 100k particles against a plain loop making the same draws with std::sin,
// std::cos and std::cbrt. Motion modules: velocity over lifetime, a constant
// force and the speed limit over 100k particles against a plain
// structure-of-arrays loop doing the same arithmetic. Each pair first checks
// that both sides agree.
constexpr size_t kShapeBenchParticles = 100000;

struct ShapeBench
{
    ShapeBench()
    {
        block.modules.shape.type = kShapeSphere;
        block.modules.shape.radius.value = 2.0f;
        particles.Resize(kShapeBenchParticles);
    }
    // Puts the particles back to the origin, moving along +z, before it places them. Without this
    // and the new seed a second run would start from the placed particles and other random
    // numbers.
    void Run()
    {
        for (size_t i = 0; i < kShapeBenchParticles; ++i)
        {
            particles.positionX[i] = particles.positionY[i] = particles.positionZ[i] = 0.0f;
            particles.velocityX[i] = particles.velocityY[i] = 0.0f;
            particles.velocityZ[i] = 1.0f;
        }
        block.modules.shape.ResetSeed(block.settings);
        block.modules.shape.PlaceParticles(block.settings, block.state, particles, EmissionTiming{},
                                           SpaceConversion::Identity(), 0, 0u, kShapeBenchParticles);
    }

    ParticleSystemBlock block;
    ParticleArrays particles;
};

void PlainSpherePlacement(PlainParticles& p, uint32_t seed)
{
    RandomLanes random;
    RandomState::SeedLanes(random, seed);
    const size_t n = p.px.size();
    for (size_t first = 0; first < n; first += 4)
    {
        float u1[4], u2[4], u3[4];
        // Three draws per particle in the order height, angle, radius. The module has to take them
        // in the same order, or the two sets of positions have nothing in common.
        random.NextFloat4(u1);
        random.NextFloat4(u2);
        random.NextFloat4(u3);
        for (size_t lane = 0; lane < 4 && first + lane < n; ++lane)
        {
            const size_t i = first + lane;
            // Equal slices of height have equal areas on a sphere, so a uniform z spreads the
            // directions evenly. u1 = 0.25 gives z = 0.5 and a circle of radius s = 0.866.
            const float z = 1.0f - 2.0f * u1[lane];
            const float phi = (1.0f - u2[lane]) * 6.2831855f;
            // The cube root makes the points even in volume and not crowded at the centre. The
            // radius runs from 2 at u3 = 0 down to 2 × cbrt(0.005) = 0.342 at u3 = 1, so it never
            // reaches zero.
            const float r = 2.0f * std::cbrt(0.005f * u3[lane] + (1.0f - u3[lane]));
            // Rounding could push 1 - z * z slightly below zero at the poles, and the root would
            // then be NaN.
            const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
            const float x = r * s * std::cos(phi), y = r * s * std::sin(phi), h = r * z;
            p.px[i] = x;
            p.py[i] = y;
            p.pz[i] = h;
            // The length equals r, at least about 0.342, so there is no division by zero. The
            // velocity becomes the unit direction away from the centre.
            const float inverse = 1.0f / std::sqrt(x * x + y * y + h * h);
            p.vx[i] = x * inverse;
            p.vy[i] = y * inverse;
            p.vz[i] = h * inverse;
        }
    }
}

bool SamePlacement(ShapeBench& shape, PlainParticles& plain)
{
    shape.Run();
    // The seed is read from the module's settings and not repeated here, so both sides start from
    // the same number even if the default changes.
    PlainSpherePlacement(plain, uint32_t(shape.block.settings.randomSeed));
    const ParticleArrays& p = shape.particles;
    // The module's polynomials are close to the library's, not equal.
    for (size_t i = 0; i < kShapeBenchParticles; ++i)
        if (std::fabs(p.positionX[i] - plain.px[i]) > 0.02f || std::fabs(p.positionZ[i] - plain.pz[i]) > 0.02f ||
            std::fabs(p.velocityY[i] - plain.vy[i]) > 0.01f)
            return false;
    return true;
}

void BM_ShapeSpherePlacement(benchmark::State& state)
{
    ShapeBench shape;
    PlainParticles plain(kShapeBenchParticles);
    if (!SamePlacement(shape, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        shape.Run();
        benchmark::DoNotOptimize(shape.particles.positionX.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kShapeBenchParticles));
}
BENCHMARK(BM_ShapeSpherePlacement)->Unit(benchmark::kMicrosecond);

void BM_PlainSpherePlacementWithLibraryFunctions(benchmark::State& state)
{
    ShapeBench shape;
    PlainParticles plain(kShapeBenchParticles);
    // The check also fills plain once, so its memory is in use before the timing starts.
    if (!SamePlacement(shape, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        std::fill(plain.px.begin(), plain.px.end(), 0.0f);
        PlainSpherePlacement(plain, uint32_t(shape.block.settings.randomSeed));
        benchmark::DoNotOptimize(plain.px.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kShapeBenchParticles));
}
BENCHMARK(BM_PlainSpherePlacementWithLibraryFunctions)->Unit(benchmark::kMicrosecond);

// Sets up the three modules with the constants that PlainMotion repeats: 1 along x, a force of
// -9.8 along y and a limit of 5 with dampen 0.5. A change here needs the same change there.
struct MotionBench
{
    MotionBench()
    {
        block.modules.velocity.x.Init(kMinMaxCurveConstant, 1.0f);
        block.modules.force.y.Init(kMinMaxCurveConstant, -9.8f);
        block.modules.clampVelocity.magnitude.Init(kMinMaxCurveConstant, 5.0f);
        block.modules.clampVelocity.dampen = 0.5f;
        // Identity matrices make world and simulation space the same, so the plain loop needs no
        // conversion.
        block.state.simulationToWorld.MakeIdentity();
        block.state.worldToSimulation.MakeIdentity();
        particles.Resize(kShapeBenchParticles);
        Restart();
    }
    // Gives the velocities back their start values. Run does not do this, so in the timed loop the
    // velocities go on from one iteration to the next, on both sides alike.
    void Restart()
    {
        for (size_t i = 0; i < kShapeBenchParticles; ++i)
        {
            particles.velocityX[i] = 0.0f;
            particles.velocityY[i] = float(i % 13);
            particles.velocityZ[i] = 1.0f;
            particles.agePercent[i] = float(i % 100);
            particles.randomSeed[i] = uint32_t(i) * 2654435761u;
        }
    }
    void Run()
    {
        const float steps[4] = {kStep, kStep, kStep, kStep};
        // The velocity module adds to the animated velocity, so this must start from zero in each
        // run; otherwise x would grow by 1 with every iteration.
        for (size_t i = 0; i < kShapeBenchParticles; ++i)
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
        ParticleSystemModules& m = block.modules;
        // The order counts. The limit works on the sum of own and animated velocity, so both the
        // added velocity and the force have to be in place before it.
        m.velocity.Update(block.settings, block.state, particles, 0, kShapeBenchParticles);
        m.force.Update(block.settings, block.state, particles, 0, kShapeBenchParticles, steps);
        m.clampVelocity.Update(block.settings, block.state, particles, 0, kShapeBenchParticles, steps);
    }

    ParticleSystemBlock block;
    ParticleArrays particles;
};

void PlainMotion(PlainParticles& p)
{
    // dampen 0.5 over one step of 0.02 s.
    const float d = 1.0f - std::pow(0.5f, 30.0f * kStep);
    const size_t n = p.vx.size();
    for (size_t i = 0; i < n; ++i)
    {
        p.ax[i] = 1.0f;
        p.ay[i] = p.az[i] = 0.0f;
        p.vy[i] += -9.8f * kStep;
        // The limit applies to the total velocity, of which the animated part is only one share.
        const float tx = p.vx[i] + p.ax[i], ty = p.vy[i] + p.ay[i], tz = p.vz[i] + p.az[i];
        const float speed = std::sqrt(tx * tx + ty * ty + tz * tz);
        // The speed above 5 is reduced by the factor d = 1 - 0.5^0.6 = 0.34. With a start velocity
        // y of 12 the total speed is 11.89 after the force, and the limit brings it to 11.89 -
        // 0.34 × 6.89 = 9.54.
        const float limited = speed > 5.0f ? speed + d * (5.0f - speed) : speed;
        // Avoids dividing by a speed of or near zero; such a particle gets the scale 0.
        const float scale = speed * speed > 0.00001f ? limited / speed : 0.0f;
        // Takes the animated share off again, so that stored plus animated velocity give the
        // limited total. In the example above x becomes 0.803 - 1 = -0.197.
        p.vx[i] = tx * scale - p.ax[i];
        p.vy[i] = ty * scale - p.ay[i];
        p.vz[i] = tz * scale - p.az[i];
    }
}

// Must give the same start values as MotionBench::Restart, since SameMotion compares the two after
// one step from there.
void PlainMotionRestart(PlainParticles& p)
{
    for (size_t i = 0; i < p.vx.size(); ++i)
    {
        p.vx[i] = 0.0f;
        p.vy[i] = float(i % 13);
        p.vz[i] = 1.0f;
    }
}

bool SameMotion(MotionBench& motion, PlainParticles& plain)
{
    // Restarts both sides before comparing, so the result does not depend on what has run before.
    // Afterwards both have made one step, and the timed loops go on from equal states.
    motion.Restart();
    motion.Run();
    PlainMotionRestart(plain);
    PlainMotion(plain);
    const ParticleArrays& p = motion.particles;
    for (size_t i = 0; i < kShapeBenchParticles; ++i)
        if (std::fabs(p.velocityX[i] - plain.vx[i]) > 1e-4f || std::fabs(p.velocityY[i] - plain.vy[i]) > 1e-4f)
            return false;
    return true;
}

void BM_VelocityForceAndSpeedLimit(benchmark::State& state)
{
    MotionBench motion;
    PlainParticles plain(kShapeBenchParticles);
    if (!SameMotion(motion, plain))
    {
        state.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        motion.Run();
        benchmark::DoNotOptimize(motion.particles.velocityX.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kShapeBenchParticles));
}
BENCHMARK(BM_VelocityForceAndSpeedLimit)->Unit(benchmark::kMicrosecond);

void BM_PlainVelocityForceAndSpeedLimitLoop(benchmark::State& state)
{
    MotionBench motion;
    PlainParticles plain(kShapeBenchParticles);
    if (!SameMotion(motion, plain))
    {
        state.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        PlainMotion(plain);
        benchmark::DoNotOptimize(plain.vx.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kShapeBenchParticles));
}
BENCHMARK(BM_PlainVelocityForceAndSpeedLimitLoop)->Unit(benchmark::kMicrosecond);
// ---- Noise and collision ----

constexpr size_t kNoiseBenchParticles = 100000;

struct NoiseBench
{
    ParticleSystemBlock block;
    ParticleArrays particles;

    NoiseBench()
    {
        block.modules.initial.maxNumParticles = int32_t(kNoiseBenchParticles);
        size_t added = 0;
        particles.AddParticleBlock(kNoiseBenchParticles, kNoiseBenchParticles, added);
        for (size_t i = 0; i < particles.count(); ++i)
        {
            // The periods 97, 89 and 83 are different primes, so a position repeats only after
            // 716,539 particles. Within the 100,000 no two share a point of the noise field.
            particles.positionX[i] = float(i % 97) * 0.13f;
            particles.positionY[i] = float(i % 89) * 0.11f;
            particles.positionZ[i] = float(i % 83) * 0.07f;
            particles.randomSeed[i] = uint32_t(i) * 2654435761u;
            particles.agePercent[i] = float(i % 100);
        }
        block.modules.noise.enabled = true;
        block.modules.noise.octaves = 2;
    }
    // Clears the animated velocity first, because the module adds to it. That makes runs
    // repeatable, and the comparison of two runs in ParticleBenchNoise depends on it.
    void Run()
    {
        for (size_t i = 0; i < particles.count(); ++i)
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        block.modules.noise.Update(block.settings, particles, 0, particles.count(), steps, false, 0.0f);
    }
    // Puts x, y and z of each particle in a row, so that two runs can be compared with one vector
    // comparison.
    std::vector<float> Velocities() const
    {
        std::vector<float> out;
        for (size_t i = 0; i < particles.count(); ++i)
            out.insert(out.end(), {particles.animatedVelocityX[i], particles.animatedVelocityY[i],
                                   particles.animatedVelocityZ[i]});
        return out;
    }
};

void ParticleBenchNoise(benchmark::State& state, int32_t workers)
{
    NoiseBench bench;
    // The reference: the same range with no job system, on this thread.
    const bool hadQueue = JobSystemExists();
    // An existing queue has to go: with it the reference would not run inline, and the worker
    // count asked for could not be set.
    if (hadQueue)
        DestroyJobSystemQueue();
    bench.Run();
    const std::vector<float> reference = bench.Velocities();
    CreateJobSystemQueue(workers);
    bench.Run();
    // Exact equality: splitting the range into jobs must not change a single bit. There is no
    // return after the error, so the queue is still taken down below; the library then runs no
    // iterations of the loop.
    if (bench.Velocities() != reference)
        state.SkipWithError("the jobs' velocities differ from the inline run");
    for (auto _ : state)
    {
        bench.Run();
        benchmark::DoNotOptimize(bench.particles.animatedVelocityX.data());
    }
    DestroyJobSystemQueue();
    // Puts a queue of the default size back if there was one on entry, so later benchmarks find
    // the job system present again.
    if (hadQueue)
        CreateJobSystemQueue(DefaultJobWorkerCount(int32_t(std::thread::hardware_concurrency())));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBenchParticles));
}

void BM_NoiseAllWorkers(benchmark::State& state)
{
    ParticleBenchNoise(state, DefaultJobWorkerCount(int32_t(std::thread::hardware_concurrency())));
}
BENCHMARK(BM_NoiseAllWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NoiseOneWorker(benchmark::State& state)
{
    ParticleBenchNoise(state, 1);
}
BENCHMARK(BM_NoiseOneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100k particles of size 1 over the floor y = 0: every tenth at y = 0.3
// falling at 1 unit/s (it touches and is mirrored every pass), the others
// well above. Mirrored twice a particle is back where it was.
struct PlaneBench
{
    ParticleSystemBlock block;
    ParticleArrays particles;
    // Refers to the block of this same object, so a PlaneBench must keep its address.
    ParticleSystemUpdateContext context;

    PlaneBench()
    {
        // Positions are already in world space, as the plane is, so the plain loop can test them
        // without a conversion.
        block.settings.moveWithTransform = kParticleSimulationWorld;
        size_t added = 0;
        particles.AddParticleBlock(kNoiseBenchParticles, kNoiseBenchParticles, added);
        for (size_t i = 0; i < particles.count(); ++i)
        {
            particles.positionX[i] = float(i % 101) * 0.1f;
            // A particle of size 1 has a radius of 0.5, so one at 0.3 overlaps the floor while
            // those at 2 and above are clear of it.
            particles.positionY[i] = i % 10 == 0 ? 0.3f : 2.0f + float(i % 7);
            particles.positionZ[i] = 0.0f;
            particles.velocityX[i] = 0.5f;
            particles.velocityY[i] = -1.0f;
            particles.velocityZ[i] = 0.0f;
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
            particles.sizeX[i] = 1.0f;
            particles.agePercent[i] = 10.0f;
        }
        block.modules.collision.enabled = true;
        context.mainSettings = &block.settings;
        context.state = &block.state;
        context.collisionPlanes.push_back({Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 1});
    }
    void Run()
    {
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        block.modules.collision.Update(context, particles, 0, steps);
    }
};

// The same test and, for bounce 1 and dampen 0, the same mirror.
void PlainPlaneCollision(ParticleArrays& p)
{
    // Plane y = 0 with its normal upwards, and half the size of 1 as radius. These repeat the
    // setup of PlaneBench and must change with it.
    const float nx = 0.0f, ny = 1.0f, nz = 0.0f, d = 0.0f, radius = 0.5f;
    for (size_t i = 0; i < p.count(); ++i)
    {
        const float px = p.positionX[i], py = p.positionY[i], pz = p.positionZ[i];
        const float vx = p.velocityX[i], vy = p.velocityY[i], vz = p.velocityZ[i];
        const float dist = nx * px + ny * py + nz * pz + d;
        const float vn = nx * vx + ny * vy + nz * vz;
        // A particle clear of the plane is left as it is, and one moving parallel to it would make
        // the division below a division by zero.
        if (dist > radius || vn == 0.0f)
            continue;
        // The time at which the particle just touched the plane, negative when that lies in the
        // past. At y = 0.3 and speed -1 it is (0.5 - 0.3) / -1 = -0.2, which puts the point of
        // contact at y = 0.5.
        const float t = (radius - dist) / vn;
        const float hx = px + vx * t, hy = py + vy * t, hz = pz + vz * t;
        const float ox = px - hx, oy = py - hy, oz = pz - hz;
        // Twice the part of the offset along the normal; subtracting it mirrors the offset at the
        // contact point. Here the offset is -0.2 in y, so the particle goes to 0.5 - 0.2 + 0.4 =
        // 0.7, and x comes out unchanged.
        const float on = 2.0f * (ox * nx + oy * ny + oz * nz);
        p.positionX[i] = hx + ox - on * nx;
        p.positionY[i] = hy + oy - on * ny;
        p.positionZ[i] = hz + oz - on * nz;
        // The same mirror for the velocity, which keeps its full speed: -1 - 2 × -1 = 1.
        const float wn = 2.0f * vn;
        p.velocityX[i] = vx - wn * nx;
        p.velocityY[i] = vy - wn * ny;
        p.velocityZ[i] = vz - wn * nz;
    }
}

// Runs the module on a and the plain loop on b, so both must come in fresh and equal. Each has
// made one pass afterwards.
bool SamePlaneResults(PlaneBench& a, PlaneBench& b)
{
    a.Run();
    PlainPlaneCollision(b.particles);
    for (size_t i = 0; i < a.particles.count(); ++i)
        if (std::fabs(a.particles.positionY[i] - b.particles.positionY[i]) > 1e-5f ||
            a.particles.velocityY[i] != b.particles.velocityY[i] ||
            std::fabs(a.particles.positionX[i] - b.particles.positionX[i]) > 1e-5f)
            return false;
    // Two sides that both do nothing would also agree, so particle 0 must have turned round and
    // particle 1, which is high above the floor, must not.
    return a.particles.velocityY[0] == 1.0f && a.particles.velocityY[1] == -1.0f;
}

void BM_CollisionModulePlanes(benchmark::State& state)
{
    PlaneBench bench, plain;
    if (!SamePlaneResults(bench, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        bench.Run();
        benchmark::DoNotOptimize(bench.particles.positionY.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBenchParticles));
}
BENCHMARK(BM_CollisionModulePlanes)->Unit(benchmark::kMicrosecond);

void BM_PlainPlaneDotProductLoop(benchmark::State& state)
{
    PlaneBench bench, plain;
    if (!SamePlaneResults(bench, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        PlainPlaneCollision(plain.particles);
        benchmark::DoNotOptimize(plain.particles.positionY.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBenchParticles));
}
BENCHMARK(BM_PlainPlaneDotProductLoop)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
