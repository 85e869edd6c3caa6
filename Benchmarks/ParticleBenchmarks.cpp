// Legacy particle benchmarks. Simulation: ParticleEmitter::UpdateEmitter with
// its ParticleAnimator over a full emitter of 16250 particles (ageing, colour
// keys, force, random force, rotation, bounds) against a bare loop adding
// velocity × Δt to the same positions. Geometry: GenerateLegacyParticleGeometry
// of 16250 camera-facing quads against a memcpy of the 16250 × 144 bytes it
// writes.
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/LegacyParticleGeometry.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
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
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
