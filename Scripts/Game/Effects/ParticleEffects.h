#pragma once
// Self-contained particle and mesh effects on their own object, on engine
// frame time (none follows the game clock): a two-phase effect whose phases
// are started by name (TwoPhaseEffect), a timed switch-off of a hierarchy's
// legacy emitters (EmitterLifeTime), a stream of homing sparks that draw
// their paths one particle per frame (HomingSparkStream, a ring of 100 spark
// records allocated once), and the tower-sold effect that rises, fades its
// vertex colours and destroys its object (FXTowerSell). Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class GUIQuad;

class TwoPhaseEffect : public VeltoEngine::MonoBehaviour
{
public:
    // The clip Begin plays on `animation`.
    static constexpr const char* kRunClip = "Run";
    // The sound identifier of the finishing phase.
    static constexpr int32_t kFinishSound = 47;

    Ref<VeltoEngine::Animation> animation;
    Ref<VeltoEngine::AudioSource> source;
    Ref<Array<VeltoEngine::ParticleEmitter>> emittersAfter;
    Ref<Array<VeltoEngine::ParticleEmitter>> emitters;
    Ref<Array<VeltoEngine::Renderer>> renderersShow;
    Ref<Array<VeltoEngine::Renderer>> renderersHide;

    void Begin();
    void Finish();

    static void DescribeClass(ambrel::ClassBuilder<TwoPhaseEffect>& c);
};

class EmitterLifeTime : public VeltoEngine::MonoBehaviour
{
public:
    // Seconds left; 0 keeps the component idle.
    float lifeTime = 0.0f;
    Ref<Array<VeltoEngine::ParticleEmitter>> lifeEmitters;

    void Start();
    void Update();
    void SetLifeTime(float seconds) { lifeTime = seconds; }

    static void DescribeClass(ambrel::ClassBuilder<EmitterLifeTime>& c);
};

class HomingSpark : public System::Object
{
public:
    bool active = false;
    VeltoEngine::Vector3 direction{};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 targetPosition{};
    Ref<VeltoEngine::ParticleEmitter> emitter;
    float life = 0.0f;

    // One frame of dt seconds: fly, age, stop near the target or when old,
    // steer in the last second, leave one particle.
    void Step(float dt);

    static void DescribeClass(ambrel::ClassBuilder<HomingSpark>& c);
};

class HomingSparkStream : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kSparkCount = 100;
    static constexpr float kLaunchInterval = 0.1f;

    Ref<VeltoEngine::GameObject> origin;
    Ref<VeltoEngine::GameObject> target;
    Ref<VeltoEngine::ParticleEmitter> emitter;
    Ref<Array<HomingSpark>> sparks;
    int32_t nextSpark = 0;
    float lastLaunchTime = 0.0f;

    void Awake();
    void Start();
    void Update();
    // Sparks in flight.
    int32_t ActiveCount();

    static void DescribeClass(ambrel::ClassBuilder<HomingSparkStream>& c);
};

// The horizontal size comes from the first GUIQuad among the children (its
// size.x): the sold tower's footprint plate.
class FXTowerSell : public VeltoEngine::MonoBehaviour
{
public:
    float rise = 0.1f;
    float duration = 2.0f;
    VeltoEngine::Vector3 scale{};
    float riseRate = 0.0f;
    Ref<GUIQuad> sizeSource;
    Ref<Array<VeltoEngine::Color>> colors;
    Ref<VeltoEngine::Mesh> mesh;
    float timeLeft = 0.0f;
    Ref<VeltoEngine::Transform> cachedTransform;

    void Start();
    void Update();
    void SetAlpha(float alpha);

    static void DescribeClass(ambrel::ClassBuilder<FXTowerSell>& c);
};
} // namespace tovanix
