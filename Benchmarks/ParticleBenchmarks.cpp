// Legacy particle benchmarks. Simulation: ParticleEmitter::UpdateEmitter with
// its ParticleAnimator over a full emitter of 16250 particles (ageing, colour
// keys, force, random force, rotation, bounds) against a bare loop adding
// velocity × Δt to the same positions. Geometry: GenerateLegacyParticleGeometry
// of 16250 camera-facing quads against a memcpy of the 16250 × 144 bytes it
// writes.
//
// Particle system: InitialModule::Start of 100k particles plus its gravity
// Update against a plain structure-of-arrays loop that draws the same random
// words and writes the same fields; MinMaxCurve::Evaluate4 through the
// two-segment form against sampling the AnimationCurve per particle. Each
// pair first checks that both sides give the same output.
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/LegacyParticleGeometry.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
const TestClassRegistration s_ParticleBenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_ParticleBenchTransforms(&RegisterTransformModule);
const TestClassRegistration s_ParticleBenchClasses(
    []
    {
        Renderer::RegisterClass();
        RegisterLegacyParticleClasses();
    });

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
        p.position = Vector3f(float(i % 25), float((i / 25) % 25), -10.0f - float(i / 625));
        p.velocity = Vector3f(0.5f, 1.0f, -0.25f);
        p.size = 0.5f;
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
    emitter->m_Emit = false;
    animator->force = Vector3f(0.0f, -1.0f, 0.0f);
    animator->rndForce = Vector3f(0.1f, 0.1f, 0.1f);
    animator->damping = 0.9f;
    ParticleBenchFill(emitter->GetParticles());
    for (auto _ : state)
    {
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
    std::vector<LegacyParticleVertex> vertices(4u * kMaxLegacyParticles);
    LegacyParticleRenderData data;
    data.emitterMatrix.MakeIdentity();
    data.worldToCamera.MakeIdentity();
    data.sizeScale = -0.05f;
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
constexpr size_t kSystemParticles = 100000;
constexpr float kStep = 0.02f;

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
    const float gravity = -9.81f * kStep;
    for (size_t first = 0; first < n; first += 4)
    {
        uint32_t seeds[4];
        float draws[4];
        random.Next4(seeds);
        for (int d = 0; d < 4; ++d) // lifetime, size, rotation, colour
            random.NextFloat4(draws);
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
    void Run()
    {
        block.modules.initial.SeedRandom(block.settings);
        block.modules.initial.Start(block.settings, particles, emitter, 0, kSystemParticles, 0.0f);
        const float steps[4] = {kStep, kStep, kStep, kStep};
        block.modules.initial.Update(block.settings, block.state, particles, 0, kSystemParticles, steps, false);
    }

    ParticleSystemBlock block;
    ParticleArrays particles;
    Matrix4x4f emitter;
};

bool SameOutput(SystemBench& system, PlainParticles& plain)
{
    RandomLanes random;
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
    SystemBench system;
    PlainParticles plain(kSystemParticles);
    if (!SameOutput(system, plain))
    {
        state.SkipWithError("the module and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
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
    Keyframe keys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(1.0f, 0.25f)};
    keys[0].outSlope = 3.0f;
    keys[2].inSlope = -1.0f;
    curve.GetMaxCurve().curve.SetKeys(keys, keys + 3);
    curve.RefreshOptimized();
    return curve;
}

std::vector<float> BenchAges()
{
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
        std::memcpy(&out[i], values, sizeof(values));
    }
}

void EvaluateBySampling(const MinMaxCurve& curve, const std::vector<float>& ages, std::vector<float>& out)
{
    const AnimationCurve& keys = curve.MaxCurveIfPresent()->curve;
    AnimationCurve::Segment cache;
    for (size_t i = 0; i < ages.size(); ++i)
        out[i] = keys.Sample(ages[i], &cache) * curve.scalar;
}

bool CurveOutputsAgree(const MinMaxCurve& curve, const std::vector<float>& ages)
{
    std::vector<float> a(ages.size()), b(ages.size());
    EvaluateThroughPolynomial(curve, ages, a);
    EvaluateBySampling(curve, ages, b);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    return curve.IsOptimized();
}

void BM_MinMaxCurveEvaluate4TwoSegments(benchmark::State& state)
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
        EvaluateThroughPolynomial(curve, ages, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ages.size()));
}
BENCHMARK(BM_MinMaxCurveEvaluate4TwoSegments)->Unit(benchmark::kMicrosecond);

void BM_AnimationCurveSamplePerParticle(benchmark::State& state)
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
        EvaluateBySampling(curve, ages, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ages.size()));
}
BENCHMARK(BM_AnimationCurveSamplePerParticle)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
