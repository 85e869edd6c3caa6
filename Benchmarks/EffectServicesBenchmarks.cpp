// The effect services' per-frame work on the script runtime, with the engine
// calls they make answered by counting stand-ins (no audio or particles run):
// - FxPlayAtFrame: 100 FxManager::PlayAt per frame over 10 pooled effects of
//   two emitters each, against a plain C++ loop doing the same lookups,
//   position writes and emit calls.
// - SoundPlayFrame: 50 SoundPlayer::Play per frame over 5 pools of 10 voices
//   (every voice finished by the frame's end, as short shots are), against a
//   plain C++ loop over the same voices.
// Each case reports the collected heap's bytes allocated per frame after a
// warm-up frame ("managed_bytes_per_frame"): playing is meant to allocate
// nothing.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace EffectBench
{
namespace
{
constexpr int kEffects = 10;
constexpr int kEmittersPerEffect = 2;
constexpr int kPlayAtPerFrame = 100;
constexpr int kPools = 5;
constexpr int kVoicesPerPool = 10;
constexpr int kPlaysPerFrame = 50;

// What the stand-ins saw, so nothing is optimised away.
struct EffectBenchCounters
{
    int64_t emitted = 0;
    int64_t started = 0;
    Vector3f lastPosition;
};
EffectBenchCounters s_Counters;

// Voices are "playing" from their start until the frame ends.
std::unordered_map<const void*, bool> s_EffectBenchPlaying;

Ref<VeltoEngine::Transform> s_EffectBenchTransform;

VeltoEngine::Transform* EffectBenchGetTransform(VeltoEngine::GameObject*)
{
    return s_EffectBenchTransform.Get();
}
VeltoEngine::Transform* EffectBenchComponentTransform(VeltoEngine::Component*)
{
    return s_EffectBenchTransform.Get();
}
void EffectBenchSetPosition(VeltoEngine::Transform*, Vector3f* position)
{
    s_Counters.lastPosition = *position;
}
float EffectBenchMinEmission(VeltoEngine::ParticleEmitter*)
{
    return 4.0f;
}
float EffectBenchMaxEmission(VeltoEngine::ParticleEmitter*)
{
    return 8.0f;
}
float EffectBenchRange(float low, float)
{
    return low + 1.5f;
}
void EffectBenchEmit(VeltoEngine::ParticleEmitter*, int32_t count)
{
    s_Counters.emitted += count;
}
int32_t EffectBenchIsPlaying(VeltoEngine::AudioSource* source)
{
    return s_EffectBenchPlaying[source] ? 1 : 0;
}
void EffectBenchPlay(VeltoEngine::AudioSource* source, uint64_t)
{
    s_EffectBenchPlaying[source] = true;
    ++s_Counters.started;
}

void EnsureEffectBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.GameObject::get_transform", &EffectBenchGetTransform);
        ambrel::AddInternalCall("VeltoEngine.Component::get_transform", &EffectBenchComponentTransform);
        ambrel::AddInternalCall("VeltoEngine.Transform::INTERNAL_set_position", &EffectBenchSetPosition);
        ambrel::AddInternalCall("VeltoEngine.ParticleEmitter::get_minEmission", &EffectBenchMinEmission);
        ambrel::AddInternalCall("VeltoEngine.ParticleEmitter::get_maxEmission", &EffectBenchMaxEmission);
        ambrel::AddInternalCall("VeltoEngine.Random::Range", &EffectBenchRange);
        ambrel::AddInternalCall("VeltoEngine.ParticleEmitter::Emit2", &EffectBenchEmit);
        ambrel::AddInternalCall("VeltoEngine.AudioSource::get_isPlaying", &EffectBenchIsPlaying);
        ambrel::AddInternalCall("VeltoEngine.AudioSource::Play", &EffectBenchPlay);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr
            && RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

void EndAudioFrame()
{
    for (auto& voice : s_EffectBenchPlaying)
        voice.second = false;
}

// Runs frame() once as warm-up, then reports the collected heap's bytes
// allocated per frame over the timed frames.
template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame)
{
    frame();
    const size_t before = GC_get_total_bytes();
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame();
        ++frames;
    }
    const size_t after = GC_get_total_bytes();
    state.counters["managed_bytes_per_frame"] =
        frames > 0 ? static_cast<double>(after - before) / static_cast<double>(frames) : 0.0;
    benchmark::DoNotOptimize(s_Counters);
}

void BM_FxPlayAtFrame(benchmark::State& state)
{
    EnsureEffectBenchRuntime();
    s_EffectBenchTransform = New<VeltoEngine::Transform>();
    Ref<tovanix::FxManager> manager = New<tovanix::FxManager>();
    manager->Ctor();
    for (int32_t id = 0; id < kEffects; ++id)
    {
        // Entries as Spawn leaves them (the clone stands in as a wrapper).
        Ref<tovanix::FxEntry> entry = New<tovanix::FxEntry>();
        entry->effectId = id;
        // Allocated bare: the script constructor would make an engine object.
        entry->instance = Ref<VeltoEngine::GameObject>(
            static_cast<VeltoEngine::GameObject*>(ambrel::AllocateObject(ambrel::ClassOf<VeltoEngine::GameObject>())));
        entry->emitters = Array<VeltoEngine::ParticleEmitter>::New(kEmittersPerEffect);
        for (int32_t e = 0; e < kEmittersPerEffect; ++e)
            (*entry->emitters)[e] = New<VeltoEngine::EllipsoidParticleEmitter>();
        manager->effectById->Add(id, entry);
    }
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kPlayAtPerFrame; ++i)
                      manager->PlayAt(i % kEffects, VeltoEngine::Vector3(float(i), 0.0f, 1.0f));
              });
    s_EffectBenchTransform = nullptr;
}
BENCHMARK(BM_FxPlayAtFrame);

// The same work as plain C++: a hash lookup, a position write through a
// pointer and one emit call per emitter (the same stand-ins, called directly).
struct PlainEffect
{
    Vector3f position;
    std::array<VeltoEngine::ParticleEmitter*, kEmittersPerEffect> emitters{};
};

[[gnu::noinline]] void PlainPlayAt(std::unordered_map<int32_t, PlainEffect*>& effects, int32_t id,
                                   const Vector3f& position)
{
    auto found = effects.find(id);
    if (found == effects.end())
        return;
    PlainEffect& effect = *found->second;
    effect.position = position;
    EffectBenchSetPosition(nullptr, &effect.position);
    for (VeltoEngine::ParticleEmitter* emitter : effect.emitters)
    {
        const float drawn = EffectBenchRange(EffectBenchMinEmission(emitter), EffectBenchMaxEmission(emitter));
        EffectBenchEmit(emitter, static_cast<int32_t>(drawn));
    }
}

void BM_FxPlayAtFramePlain(benchmark::State& state)
{
    std::vector<PlainEffect> storage(kEffects);
    std::unordered_map<int32_t, PlainEffect*> effects;
    for (int32_t id = 0; id < kEffects; ++id)
        effects[id] = &storage[static_cast<size_t>(id)];
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kPlayAtPerFrame; ++i)
                      PlainPlayAt(effects, i % kEffects, Vector3f(float(i), 0.0f, 1.0f));
              });
}
BENCHMARK(BM_FxPlayAtFramePlain);

void BM_SoundPlayFrame(benchmark::State& state)
{
    EnsureEffectBenchRuntime();
    Ref<tovanix::SoundPlayer> player = New<tovanix::SoundPlayer>();
    player->Ctor();
    for (int32_t id = 0; id < kPools; ++id)
    {
        // Pools grown to their limit already (cloning is set-up work).
        Ref<tovanix::SoundVoicePool> pool = New<tovanix::SoundVoicePool>();
        pool->soundId = id;
        pool->maxVoices = kVoicesPerPool;
        for (int32_t v = 0; v < kVoicesPerPool; ++v)
            pool->voices->Add(New<VeltoEngine::AudioSource>());
        player->poolById->Add(id, pool);
    }
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kPlaysPerFrame; ++i)
                      player->Play(i % kPools);
                  EndAudioFrame();
              });
}
BENCHMARK(BM_SoundPlayFrame);

struct PlainVoice
{
    VeltoEngine::AudioSource* source = nullptr;
};

[[gnu::noinline]] void PlainPlay(std::unordered_map<int32_t, std::vector<PlainVoice>*>& pools, int32_t id)
{
    std::vector<PlainVoice>& voices = *pools.at(id);
    for (PlainVoice& voice : voices)
    {
        if (EffectBenchIsPlaying(voice.source) == 0)
        {
            EffectBenchPlay(voice.source, 0);
            return;
        }
    }
}

void BM_SoundPlayFramePlain(benchmark::State& state)
{
    EnsureEffectBenchRuntime();
    // The same voice keys as the script case, so the stand-ins cost the same.
    std::vector<std::vector<PlainVoice>> storage(kPools);
    Ref<Array<VeltoEngine::AudioSource>> keep = Array<VeltoEngine::AudioSource>::New(kPools * kVoicesPerPool);
    std::unordered_map<int32_t, std::vector<PlainVoice>*> pools;
    for (int32_t id = 0; id < kPools; ++id)
    {
        for (int32_t v = 0; v < kVoicesPerPool; ++v)
        {
            Ref<VeltoEngine::AudioSource> voice = New<VeltoEngine::AudioSource>();
            (*keep)[id * kVoicesPerPool + v] = voice;
            storage[static_cast<size_t>(id)].push_back(PlainVoice{voice.Get()});
        }
        pools[id] = &storage[static_cast<size_t>(id)];
    }
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kPlaysPerFrame; ++i)
                      PlainPlay(pools, i % kPools);
                  EndAudioFrame();
              });
}
BENCHMARK(BM_SoundPlayFramePlain);
} // namespace
} // namespace EffectBench

BENCHMARK_MAIN();
