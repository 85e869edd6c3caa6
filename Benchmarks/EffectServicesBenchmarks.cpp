// The effect services' per-frame work on the script runtime, with the engine
// calls they make answered by counting stand-ins (no audio or particles run):
// - FxPlayAtFrame: 100 FxManager::PlayAt per frame over 10 pooled effects of
//   two emitters each, against a plain C++ loop doing the same lookups,
//   position writes and emit calls.
// - SoundPlayFrame: 50 SoundPlayer::Play per frame over 5 pools of 10 voices
//   (every voice finished by the frame's end, as short shots are), against a
//   plain C++ loop over the same voices.
// - SpriteFrame: 1,000 SpriteManager::AddScaled per frame at scattered
//   heights, then LateUpdate (sort by height, write the quads, park the rest,
//   hand positions, texture coordinates and colours to the mesh), against a
//   plain C++ loop that sorts the same sprites and writes the same vertex data.
//   The mesh's channel setter copies each array into a native buffer, as the
//   engine's mesh takes its own copy.
// Each case reports, per frame after a warm-up frame, the collected heap's
// bytes allocated ("managed_bytes_per_frame") and the change in native blocks
// alive over every allocator the allocation manager registers
// ("native_blocks_per_frame"; the manager counts live blocks only, so a block
// allocated and freed within the same frame does not show). Playing, queueing
// and drawing are meant to allocate nothing.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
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
constexpr int kSpritesPerFrame = 1000;
constexpr int kSpriteQuads = kSpritesPerFrame + tovanix::SpriteMeshBuilder::kSpareQuads;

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

// The mesh's copy of each channel it was handed (index: channel).
std::array<std::vector<float>, 16> s_EffectBenchMeshChannels;

[[gnu::noinline]] void EffectBenchUploadChannel(int32_t channel, int32_t dimension, const void* values, int32_t count)
{
    std::vector<float>& target = s_EffectBenchMeshChannels[static_cast<size_t>(channel) & 15u];
    target.resize(static_cast<size_t>(count) * static_cast<size_t>(dimension));
    std::memcpy(target.data(), values, target.size() * sizeof(float));
}

void EffectBenchSetChannel(VeltoEngine::Object*, int32_t channel, int32_t, int32_t dimension, System::Array* values,
                           int32_t count)
{
    EffectBenchUploadChannel(channel, dimension, values->Data(), count);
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
        ambrel::AddInternalCall("VeltoEngine.Mesh::SetArrayForChannelImpl", &EffectBenchSetChannel);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

void EndAudioFrame()
{
    for (auto& voice : s_EffectBenchPlaying)
        voice.second = false;
}

// Native blocks alive over every allocator the manager registers.
int64_t NativeLiveBlocks()
{
    AllocationManager& manager = AllocationManagerInstance();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            blocks += allocator->AllocationCount();
    return blocks;
}

// Runs frame() once as warm-up, then reports the collected heap's bytes
// allocated and the change in live native blocks per frame over the timed
// frames.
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
// A sprite's position in a frame: scattered heights so that the sort works
// every frame, the same for the script and the plain case.
VeltoEngine::Vector3 SpriteBenchPosition(int32_t i)
{
    return VeltoEngine::Vector3(float(i % 40), float((i * 37) % 1000) * 0.01f, float(i / 40));
}

void BM_SpriteFrame(benchmark::State& state)
{
    EnsureEffectBenchRuntime();
    using VeltoEngine::Vector2;
    using VeltoEngine::Vector3;
    Ref<tovanix::SpriteManager> manager = New<tovanix::SpriteManager>();
    manager->capacity = kSpritesPerFrame;
    manager->anchor = 4;
    manager->frames = Array<tovanix::SpriteFrame>::New(2);
    for (int32_t f = 0; f < 2; ++f)
    {
        Ref<tovanix::SpriteFrame> frame = New<tovanix::SpriteFrame>();
        frame->origin = Vector2(0.5f * float(f), 0.0f);
        frame->size = Vector2(0.5f, 0.5f);
        frame->ComputeUVs();
        (*manager->frames)[f] = frame;
    }
    // The pool and arrays as Awake leaves them (its mesh and component calls
    // are set-up work); the mesh is allocated bare, its channel setter the
    // copying stand-in.
    manager->requestPool = Array<tovanix::SpriteRequest>::New(kSpriteQuads);
    for (int32_t i = 0; i < kSpriteQuads; ++i)
        (*manager->requestPool)[i] = New<tovanix::SpriteRequest>();
    manager->baseCorners = Array<Vector3>::New(4);
    (*manager->baseCorners)[0] = Vector3(-0.5f, 0.0f, 0.5f);
    (*manager->baseCorners)[1] = Vector3(0.5f, 0.0f, 0.5f);
    (*manager->baseCorners)[2] = Vector3(0.5f, 0.0f, -0.5f);
    (*manager->baseCorners)[3] = Vector3(-0.5f, 0.0f, -0.5f);
    manager->positions = Array<Vector3>::New(kSpriteQuads * 4);
    manager->normals = Array<Vector3>::New(kSpriteQuads * 4);
    manager->colours = Array<VeltoEngine::Color>::New(kSpriteQuads * 4);
    manager->uvs = Array<Vector2>::New(kSpriteQuads * 4);
    manager->triangles = Array<int32_t>::New(kSpriteQuads * 6);
    for (Vector3& position : *manager->positions)
        position = manager->hiddenPosition;
    manager->mesh = Ref<VeltoEngine::Mesh>(
        static_cast<VeltoEngine::Mesh*>(ambrel::AllocateObject(ambrel::ClassOf<VeltoEngine::Mesh>())));
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kSpritesPerFrame; ++i)
                      manager->AddScaled(i & 1, SpriteBenchPosition(i), 1.0f + 0.001f * float(i), 0.5f);
                  manager->LateUpdate();
              });
    // A frame that dropped its sprites or sent no positions measured nothing.
    if (manager->usedCount != kSpritesPerFrame ||
        s_EffectBenchMeshChannels[0].size() != static_cast<size_t>(kSpriteQuads) * 4 * 3)
        state.SkipWithError("the sprite frame did not write and send every sprite");
    benchmark::DoNotOptimize(s_EffectBenchMeshChannels[0].data());
}
BENCHMARK(BM_SpriteFrame);

// The same frame as plain C++: a pool of sprite records queued by pointer,
// sorted by height, written as scaled quads into vertex arrays, idle quads
// parked, and the three channels copied into the same native buffers.
struct PlainSprite
{
    Vector3f position;
    float scale = 0.0f;
    float alpha = 0.0f;
    int32_t frame = 0;
};

struct PlainColour
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct PlainUV
{
    float u = 0.0f, v = 0.0f;
};

struct PlainSpriteBatch
{
    std::vector<PlainSprite> pool = std::vector<PlainSprite>(kSpriteQuads);
    std::vector<PlainSprite*> queue;
    std::vector<Vector3f> positions = std::vector<Vector3f>(kSpriteQuads * 4, Vector3f(115.0f, 0.0f, 0.0f));
    std::vector<PlainColour> colours = std::vector<PlainColour>(kSpriteQuads * 4);
    std::vector<PlainUV> uvs = std::vector<PlainUV>(kSpriteQuads * 4);
    std::array<std::array<PlainUV, 4>, 2> frameUVs{};
    std::array<Vector3f, 4> corners{Vector3f(-0.5f, 0.0f, 0.5f), Vector3f(0.5f, 0.0f, 0.5f),
                                    Vector3f(0.5f, 0.0f, -0.5f), Vector3f(-0.5f, 0.0f, -0.5f)};
    int32_t count = 0;
    int32_t usedCount = 0;

    PlainSpriteBatch()
    {
        queue.reserve(kSpriteQuads);
        for (int32_t f = 0; f < 2; ++f)
        {
            const float u = 0.5f * float(f);
            frameUVs[static_cast<size_t>(f)] = {PlainUV{u, 1.0f}, PlainUV{u + 0.5f, 1.0f}, PlainUV{u + 0.5f, 0.5f},
                                                PlainUV{u, 0.5f}};
        }
    }

    [[gnu::noinline]] void AddScaled(int32_t frame, const Vector3f& position, float scale, float alpha)
    {
        if (queue.size() >= pool.size())
            return;
        PlainSprite& sprite = pool[queue.size()];
        sprite.position = position;
        sprite.scale = scale;
        sprite.alpha = alpha;
        sprite.frame = frame;
        queue.push_back(&sprite);
    }

    void WriteQuad(const PlainSprite& sprite)
    {
        const size_t first = static_cast<size_t>(4 * count);
        for (size_t i = 0; i < 4; ++i)
        {
            positions[first + i] = corners[i] * sprite.scale + sprite.position;
            colours[first + i].a = sprite.alpha;
            uvs[first + i] = frameUVs[static_cast<size_t>(sprite.frame)][i];
        }
        ++count;
    }

    [[gnu::noinline]] void LateUpdate()
    {
        std::sort(queue.begin(), queue.end(),
                  [](const PlainSprite* a, const PlainSprite* b) { return a->position.y < b->position.y; });
        for (const PlainSprite* sprite : queue)
            WriteQuad(*sprite);
        queue.clear();
        const PlainSprite parked{Vector3f(115.0f, 0.0f, 0.0f), 1.0f, 1.0f, 0};
        while (count < usedCount)
            WriteQuad(parked);
        EffectBenchUploadChannel(0, 3, positions.data(), static_cast<int32_t>(positions.size()));
        EffectBenchUploadChannel(3, 2, uvs.data(), static_cast<int32_t>(uvs.size()));
        EffectBenchUploadChannel(2, 4, colours.data(), static_cast<int32_t>(colours.size()));
        usedCount = count;
        count = 0;
    }
};

void BM_SpriteFramePlain(benchmark::State& state)
{
    EnsureEffectBenchRuntime();
    PlainSpriteBatch batch;
    RunFrames(state,
              [&]
              {
                  for (int32_t i = 0; i < kSpritesPerFrame; ++i)
                  {
                      const VeltoEngine::Vector3 p = SpriteBenchPosition(i);
                      batch.AddScaled(i & 1, Vector3f(p.x, p.y, p.z), 1.0f + 0.001f * float(i), 0.5f);
                  }
                  batch.LateUpdate();
              });
    if (batch.usedCount != kSpritesPerFrame)
        state.SkipWithError("the plain sprite frame did not write every sprite");
    benchmark::DoNotOptimize(s_EffectBenchMeshChannels[0].data());
}
BENCHMARK(BM_SpriteFramePlain);
} // namespace
} // namespace EffectBench

BENCHMARK_MAIN();
