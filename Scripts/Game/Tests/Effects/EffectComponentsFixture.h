#pragma once
// The effect components' test world: the mesh effects world plus an engine
// clock (Time.time) the test sets, Time.timeScale read from the frame time's
// scale, objects with only a renderer, a quad mesh
// with vertex colours, and a probe script that records the messages it gets
// in Calls() tagged with the frame the test says it is in.
#include <cstdint>
#include <string>
#include <vector>

#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"

class Animation;
class AnimationClip;
class ParticleEmitter;

namespace GameTests
{
// Receives the messages the components send: "Plain", "Int <n>",
// "Array <a,b,...>" and "Finished" (the transition's end broadcast).
class EffectProbe : public VeltoEngine::MonoBehaviour
{
public:
    void OnPlain();
    void OnInt(int32_t value);
    void OnArray(Ref<Array<int32_t>> values);
    void OnTransitionFinished();

    static void DescribeClass(ambrel::ClassBuilder<EffectProbe>& c);
};

// Records PlayAt as "Fx <id> <x>,<y>,<z>" (rounded to 0.01) and publishes
// itself as the pool's instance on waking.
class EffectPoolRecorder : public tovanix::FxManager
{
public:
    void Awake() { Statics<tovanix::FxManager>().Instance = Ref<tovanix::FxManager>(this); }
    void PlayAt(int32_t effectId, VeltoEngine::Vector3 position) override;

    static void DescribeClass(ambrel::ClassBuilder<EffectPoolRecorder>& c);
};

class EffectComponentsFixture : public MeshEffectsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Time.time as the components read it.
    static void SetEngineTime(float seconds);
    static float EngineTime();
    // One frame of the given length: Time.time advances, Time.deltaTime is it.
    static void AdvanceFrame(float seconds);
    // The frame number the probe writes beside what it records.
    static int32_t& ProbeFrame();
    // The key codes Input.GetKeyDown reports this frame.
    static std::vector<int32_t>& KeysDown();

    // A new, inactive object with a MeshRenderer (plain material) and no
    // MeshFilter.
    GameObject* MakeRendererObject(const char* name);
    // Gives the object's filter a four-vertex mesh with white vertex colours.
    static void GiveColouredQuad(GameObject* object);
    // The script object of the game object.
    static Ref<VeltoEngine::GameObject> ScriptObjectOf(GameObject* object);
    // A legacy emitter that emits nothing by itself, on the object.
    static ::ParticleEmitter* AddEmitter(GameObject* object, bool emit);
    static Ref<VeltoEngine::ParticleEmitter> ScriptEmitter(::ParticleEmitter* emitter);
    // A legacy Animation of one-second clips with these names (not playing).
    ::Animation* AddAnimation(GameObject* object, const std::vector<std::string>& clips);

    std::vector<::AnimationClip*> m_EffectClips;
};
} // namespace GameTests
