// The effect components' per-frame work on the script runtime, with the
// engine calls they make answered by counting stand-ins (no engine objects):
// - TransitionPopFrame: 100 TransitionEffect Pop updates per frame (ping-pong,
//   so the runs never end), against a plain C++ loop computing and writing the
//   same scales.
// - ZeroDelaySequence: an EffectSequencer run of 100 zero-delay steps (no-op
//   kinds) in one frame, against a plain loop making the same enable and
//   cancel calls and the same decisions per step.
// - HomingSparkFrame: a HomingSparkStream frame with its ring at the steady
//   19 to 20 sparks in flight (one launch a frame, each spark living two
//   seconds), against a plain C++ loop
//   over 20 spark records doing the same steps and emits.
// Each case reports, per frame after a warm-up frame, the collected heap's
// bytes allocated ("managed_bytes_per_frame") and the change in native blocks
// alive over every allocator the allocation manager registers
// ("native_blocks_per_frame"). None of the frames is meant to allocate; the
// spark ring is allocated once, in Awake. Each case checks its output (a
// checksum of the written values) and aborts when it is wrong.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Scripts/Game/Effects/EffectSequencer.h"
#include "Scripts/Game/Effects/ParticleEffects.h"
#include "Scripts/Game/Effects/TransitionEffect.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace EffectComponentBench
{
namespace
{
constexpr int kTransitions = 100;
constexpr int kSequenceSteps = 100;
constexpr float kFrame = 0.01f;
constexpr float kSparkFrame = 0.101f;

// What the stand-ins saw, so nothing is optimised away.
struct ComponentBenchCounters
{
    double scaleSum = 0.0;
    int64_t scaleWrites = 0;
    int64_t enables = 0;
    int64_t cancels = 0;
    int64_t emits = 0;
    double emitSum = 0.0;
};
ComponentBenchCounters s_Counters;
float s_ComponentBenchTime = 1.0f;
float s_ComponentBenchDelta = kFrame;

float ComponentBenchTime()
{
    return s_ComponentBenchTime;
}
float ComponentBenchDelta()
{
    return s_ComponentBenchDelta;
}
[[gnu::noinline]] void ComponentBenchSetScale(VeltoEngine::Transform*, Vector3f* scale)
{
    s_Counters.scaleSum += scale->x;
    ++s_Counters.scaleWrites;
}
// The sparks fly from the origin's transform to the target's, far away on +x
// so that none arrives: every spark lives its full two seconds.
VeltoEngine::Transform* s_ComponentBenchTransform = nullptr;
VeltoEngine::Transform* s_ComponentBenchTargetTransform = nullptr;
VeltoEngine::GameObject* s_ComponentBenchTarget = nullptr;
VeltoEngine::Transform* ComponentBenchGetTransform(VeltoEngine::GameObject* object)
{
    return object == s_ComponentBenchTarget ? s_ComponentBenchTargetTransform : s_ComponentBenchTransform;
}
[[gnu::noinline]] void ComponentBenchSetEnabled(VeltoEngine::Behaviour*, int32_t)
{
    ++s_Counters.enables;
}
[[gnu::noinline]] void ComponentBenchCancel(VeltoEngine::MonoBehaviour*)
{
    ++s_Counters.cancels;
}
[[gnu::noinline]] void ComponentBenchEmit(VeltoEngine::ParticleEmitter*, VeltoEngine::InternalEmitParticleArguments* a)
{
    ++s_Counters.emits;
    s_Counters.emitSum += a->pos.z;
}
float ComponentBenchValue()
{
    return 0.5f;
}
void ComponentBenchOnSphere(Vector3f* value)
{
    *value = Vector3f(0.0f, 1.0f, 0.0f);
}
void ComponentBenchGetPosition(VeltoEngine::Transform* transform, Vector3f* position)
{
    *position =
        transform == s_ComponentBenchTargetTransform ? Vector3f(100.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
}
// A fixed turn of the direction toward +x: deterministic and cheap, the
// same for both spark cases.
void ComponentBenchRotateTowards(Vector3f* current, Vector3f*, float, float, Vector3f* result)
{
    *result = Vector3f(current->x + 0.01f, current->y, current->z);
}

void EnsureComponentBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Time::get_time", &ComponentBenchTime);
        ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &ComponentBenchDelta);
        ambrel::AddInternalCall("VeltoEngine.Transform::INTERNAL_set_localScale", &ComponentBenchSetScale);
        ambrel::AddInternalCall("VeltoEngine.Transform::INTERNAL_get_position", &ComponentBenchGetPosition);
        ambrel::AddInternalCall("VeltoEngine.GameObject::get_transform", &ComponentBenchGetTransform);
        ambrel::AddInternalCall("VeltoEngine.Behaviour::set_enabled", &ComponentBenchSetEnabled);
        ambrel::AddInternalCall("VeltoEngine.MonoBehaviour::Internal_CancelInvokeAll", &ComponentBenchCancel);
        ambrel::AddInternalCall("VeltoEngine.ParticleEmitter::Emit3", &ComponentBenchEmit);
        ambrel::AddInternalCall("VeltoEngine.Random::get_value", &ComponentBenchValue);
        ambrel::AddInternalCall("VeltoEngine.Random::INTERNAL_get_onUnitSphere", &ComponentBenchOnSphere);
        ambrel::AddInternalCall("VeltoEngine.Vector3::INTERNAL_CALL_RotateTowards", &ComponentBenchRotateTowards);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

int64_t NativeLiveBlocks()
{
    AllocationManager& manager = AllocationManagerInstance();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            blocks += allocator->AllocationCount();
    return blocks;
}

template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame)
{
    frame();
    const size_t before = GC_get_total_bytes();
    const int64_t blocksBefore = NativeLiveBlocks();
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame();
        ++frames;
    }
    const int64_t blocksAfter = NativeLiveBlocks();
    const size_t after = GC_get_total_bytes();
    const double count = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["managed_bytes_per_frame"] = static_cast<double>(after - before) / count;
    state.counters["native_blocks_per_frame"] = static_cast<double>(blocksAfter - blocksBefore) / count;
    benchmark::DoNotOptimize(s_Counters);
}

// Both pop cases must write the same scales: a run of many frames from the
// same start sums to the same value.
void CheckScales(double expected, const char* what)
{
    if (std::fabs(s_Counters.scaleSum - expected) > 1e-3 * std::fabs(expected) + 1e-3)
    {
        std::fprintf(stderr, "%s: scale checksum %f, expected %f\n", what, s_Counters.scaleSum, expected);
        std::abort();
    }
}

// ---- TransitionEffect pops ----

double PlainPopChecksum(int frames);

void BM_TransitionPopFrame(benchmark::State& state)
{
    EnsureComponentBenchRuntime();
    Ref<VeltoEngine::Transform> transform = New<VeltoEngine::Transform>();
    Ref<Array<tovanix::TransitionEffect>> effects = Array<tovanix::TransitionEffect>::New(kTransitions);
    for (int32_t i = 0; i < kTransitions; ++i)
    {
        Ref<tovanix::TransitionEffect> effect = New<tovanix::TransitionEffect>();
        effect->Ctor();
        effect->kind = tovanix::kTransitionPop;
        effect->endAction = tovanix::TransitionEndAction::PingPong;
        effect->cachedTransform = transform;
        effect->pop->baseScale = VeltoEngine::Vector3(1.0f, 1.0f, 1.0f);
        effect->startTime = 0.5f;
        effect->progress = 0.001f + 0.01f * static_cast<float>(i);
        (*effects)[i] = effect;
    }
    s_Counters = {};
    int frames = 0;
    RunFrames(state,
              [&]
              {
                  for (Ref<tovanix::TransitionEffect> effect : *effects)
                      effect->Update();
                  ++frames;
              });
    CheckScales(PlainPopChecksum(frames), "TransitionPopFrame");
}
BENCHMARK(BM_TransitionPopFrame);

struct PlainPop
{
    float progress;
};

[[gnu::noinline]] void PlainPopStep(PlainPop& pop)
{
    // The ping-pong pop of the component: one step behind, folded at the ends.
    const float p = pop.progress;
    const float s = kFrame * 2.0f;
    float x;
    if (p >= 0.0f)
    {
        pop.progress = p + s;
        x = p;
        if (pop.progress > 1.0f)
        {
            pop.progress = 1.0f - pop.progress;
            x = 1.0f;
        }
    }
    else
    {
        pop.progress = p - s;
        x = p + 1.0f;
        if (pop.progress < -1.0f)
        {
            pop.progress = -1.0f - pop.progress;
            x = 0.0f;
        }
    }
    const float scale = x < 1.0f ? std::sin(x * 3.1415927f / 2.0f) : 1.0f;
    Vector3f value(scale, scale, scale);
    ComponentBenchSetScale(nullptr, &value);
}

std::array<PlainPop, kTransitions> PlainPopStart()
{
    std::array<PlainPop, kTransitions> pops{};
    for (int i = 0; i < kTransitions; ++i)
        pops[static_cast<size_t>(i)].progress = 0.001f + 0.01f * static_cast<float>(i);
    return pops;
}

double PlainPopChecksum(int frames)
{
    const ComponentBenchCounters saved = s_Counters;
    s_Counters = {};
    std::array<PlainPop, kTransitions> pops = PlainPopStart();
    for (int f = 0; f < frames; ++f)
        for (PlainPop& pop : pops)
            PlainPopStep(pop);
    const double sum = s_Counters.scaleSum;
    s_Counters = saved;
    return sum;
}

void BM_TransitionPopFramePlain(benchmark::State& state)
{
    std::array<PlainPop, kTransitions> pops = PlainPopStart();
    s_Counters = {};
    int frames = 0;
    RunFrames(state,
              [&]
              {
                  for (PlainPop& pop : pops)
                      PlainPopStep(pop);
                  ++frames;
              });
    CheckScales(PlainPopChecksum(frames), "TransitionPopFramePlain");
}
BENCHMARK(BM_TransitionPopFramePlain);

// ---- Zero-delay sequence ----

void CheckSequence(int frames, const char* what)
{
    // Per run: one enable per step, one cancel per step but the last, and the
    // final disable.
    const int64_t enables = static_cast<int64_t>(frames) * (kSequenceSteps + 1);
    const int64_t cancels = static_cast<int64_t>(frames) * (kSequenceSteps - 1);
    if (s_Counters.enables != enables || s_Counters.cancels != cancels)
    {
        std::fprintf(stderr, "%s: %lld enables, %lld cancels\n", what, static_cast<long long>(s_Counters.enables),
                     static_cast<long long>(s_Counters.cancels));
        std::abort();
    }
}

void BM_ZeroDelaySequence(benchmark::State& state)
{
    EnsureComponentBenchRuntime();
    Ref<tovanix::EffectSequencer> sequencer = New<tovanix::EffectSequencer>();
    sequencer->steps = Array<tovanix::SequenceStep>::New(kSequenceSteps);
    for (Ref<tovanix::SequenceStep>& step : *sequencer->steps)
    {
        step = New<tovanix::SequenceStep>();
        step->kind = 99; // no action: the sequencing alone is measured
    }
    int frames = 0;
    s_Counters = {};
    RunFrames(state,
              [&]
              {
                  sequencer->stepIndex = 0;
                  sequencer->RunStep();
                  ++frames;
              });
    CheckSequence(frames, "ZeroDelaySequence");
}
BENCHMARK(BM_ZeroDelaySequence);

struct PlainStep
{
    int32_t kind = 99;
    int32_t repeat = 0;
    float delay = 0.0f;
};

[[gnu::noinline]] void PlainRunSequence(std::array<PlainStep, kSequenceSteps>& steps)
{
    int32_t index = 0;
    for (;;)
    {
        ComponentBenchSetEnabled(nullptr, 1);
        PlainStep& step = steps[static_cast<size_t>(index)];
        benchmark::DoNotOptimize(step.kind);
        if (step.repeat != 0)
            --step.repeat;
        else
            ++index;
        if (index >= kSequenceSteps)
        {
            ComponentBenchSetEnabled(nullptr, 0);
            return;
        }
        ComponentBenchCancel(nullptr);
        if (steps[static_cast<size_t>(index)].delay != 0.0f)
            return;
    }
}

void BM_ZeroDelaySequencePlain(benchmark::State& state)
{
    std::array<PlainStep, kSequenceSteps> steps{};
    int frames = 0;
    s_Counters = {};
    RunFrames(state,
              [&]
              {
                  PlainRunSequence(steps);
                  ++frames;
              });
    CheckSequence(frames, "ZeroDelaySequencePlain");
}
BENCHMARK(BM_ZeroDelaySequencePlain);

// ---- Homing sparks ----

void CheckSparks(int frames, const char* what)
{
    // In steady state every frame draws one particle per spark that is still
    // alive after its step: 19 (the one that runs out draws none).
    if (s_Counters.emits < static_cast<int64_t>(frames) * 18)
    {
        std::fprintf(stderr, "%s: %lld emits over %d frames\n", what, static_cast<long long>(s_Counters.emits), frames);
        std::abort();
    }
}

void BM_HomingSparkFrame(benchmark::State& state)
{
    EnsureComponentBenchRuntime();
    Ref<VeltoEngine::Transform> transform = New<VeltoEngine::Transform>();
    Ref<VeltoEngine::Transform> targetTransform = New<VeltoEngine::Transform>();
    s_ComponentBenchTransform = transform.Get();
    s_ComponentBenchTargetTransform = targetTransform.Get();
    Ref<tovanix::HomingSparkStream> stream = New<tovanix::HomingSparkStream>();
    stream->Awake();
    // Allocated bare: the script constructor would make engine objects.
    stream->origin = Ref<VeltoEngine::GameObject>(
        static_cast<VeltoEngine::GameObject*>(ambrel::AllocateObject(ambrel::ClassOf<VeltoEngine::GameObject>())));
    stream->target = Ref<VeltoEngine::GameObject>(
        static_cast<VeltoEngine::GameObject*>(ambrel::AllocateObject(ambrel::ClassOf<VeltoEngine::GameObject>())));
    s_ComponentBenchTarget = stream->target.Get();
    stream->emitter = New<VeltoEngine::EllipsoidParticleEmitter>();
    s_ComponentBenchTime = 0.0f;
    s_ComponentBenchDelta = kSparkFrame;
    stream->Start();
    auto frame = [&]
    {
        s_ComponentBenchTime += kSparkFrame;
        // Kept small, so that the clock keeps its precision over long runs.
        if (s_ComponentBenchTime > 1000.0f)
        {
            s_ComponentBenchTime -= 1000.0f;
            stream->lastLaunchTime -= 1000.0f;
        }
        stream->Update();
    };
    // Fill the stream to its steady state (19 sparks after each frame's step:
    // the twentieth has just run out) before measuring.
    for (int i = 0; i < 40; ++i)
        frame();
    if (stream->ActiveCount() != 19)
        std::abort();
    s_Counters = {};
    int frames = 0;
    RunFrames(state,
              [&]
              {
                  frame();
                  ++frames;
              });
    CheckSparks(frames, "HomingSparkFrame");
    s_ComponentBenchTransform = nullptr;
    s_ComponentBenchTargetTransform = nullptr;
    s_ComponentBenchTarget = nullptr;
    s_ComponentBenchTime = 1.0f;
    s_ComponentBenchDelta = kFrame;
}
BENCHMARK(BM_HomingSparkFrame);

struct PlainSpark
{
    bool active = false;
    Vector3f direction;
    Vector3f position;
    Vector3f target;
    float life = 0.0f;
};

[[gnu::noinline]] void PlainSparkStep(PlainSpark& spark, float dt)
{
    spark.position = spark.position + spark.direction * (dt * 1.5f);
    const Vector3f toTarget = spark.target - spark.position;
    spark.life -= dt;
    if (toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z < 0.2f || spark.life <= 0.0f)
    {
        spark.active = false;
        return;
    }
    if (spark.life < 1.0f)
    {
        Vector3f turned;
        Vector3f target = toTarget;
        ComponentBenchRotateTowards(&spark.direction, &target, 0.14f, 1.0f, &turned);
        spark.direction = turned;
    }
    Vector3f velocity;
    ComponentBenchOnSphere(&velocity);
    VeltoEngine::InternalEmitParticleArguments arguments{};
    arguments.pos = VeltoEngine::Vector3(spark.position.x, spark.position.y, spark.position.z);
    arguments.velocity = VeltoEngine::Vector3(velocity.x * 0.2f, velocity.y * 0.2f, velocity.z * 0.2f);
    arguments.size = ComponentBenchValue() * 0.5f;
    arguments.energy = 0.4f;
    arguments.color = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    ComponentBenchEmit(nullptr, &arguments);
}

void BM_HomingSparkFramePlain(benchmark::State& state)
{
    std::array<PlainSpark, tovanix::HomingSparkStream::kSparkCount> ring{};
    int next = 0;
    float now = 0.0f;
    float last = 0.0f;
    auto frame = [&]
    {
        now += kSparkFrame;
        if (now > 1000.0f)
        {
            now -= 1000.0f;
            last -= 1000.0f;
        }
        if (now > last + 0.1f)
        {
            last = now;
            PlainSpark& spark = ring[static_cast<size_t>(next)];
            spark = PlainSpark{true, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f),
                               Vector3f(100.0f, 0.0f, 0.0f), 2.0f};
            next = (next + 1) % tovanix::HomingSparkStream::kSparkCount;
        }
        for (PlainSpark& spark : ring)
            if (spark.active)
                PlainSparkStep(spark, kSparkFrame);
    };
    for (int i = 0; i < 40; ++i)
        frame();
    s_Counters = {};
    int frames = 0;
    RunFrames(state,
              [&]
              {
                  frame();
                  ++frames;
              });
    CheckSparks(frames, "HomingSparkFramePlain");
}
BENCHMARK(BM_HomingSparkFramePlain);
} // namespace
} // namespace EffectComponentBench

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
