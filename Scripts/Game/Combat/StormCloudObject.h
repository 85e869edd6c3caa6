#pragma once
// tovanix.StormCloudObject: the storm cloud power-up. It flies in from
// beyond the field's right edge to the touch point, is then steered by the
// device's tilt and strikes one monster in reach at a time, at most once per
// `strikeInterval` (a bolt, when set, flashes down to the monster struck);
// when its lifetime is over it reports its end and plays
// its disappearance. The fly-in and the strike cooldown run on frame time,
// the rest on game-clock time while the level runs. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/SplineSweeps.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class StormCloudObject : public VeltoEngine::MonoBehaviour
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kActive = 1,
        kFlyingIn = 2,
    };

    float lifetime = 10.0f;
    float damage = 5.0f;
    float radius = 0.5f;
    float tiltSpeed = 1.5f;
    VeltoEngine::Vector3 offset{0.0f, 0.0f, 0.0f};
    float strikeInterval = 0.5f;
    Ref<VeltoEngine::ParticleEmitter> lightning;
    // Optional: a streak switched on at each strike from its anchor (the
    // cloud) down to the struck monster.
    Ref<PlanetNebula> bolt;
    Ref<VeltoEngine::AnimationCurve> flyInCurve;
    float flyInDuration = 0.5f;
    Ref<VeltoEngine::Transform> body;
    int32_t state = kFlyingIn;
    float flyInTimer = 0.0f;
    float strikeTimer = 0.0f;
    float lifeLeft = 0.0f;
    VeltoEngine::Vector3 target{};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 topLeft{};
    VeltoEngine::Vector3 bottomRight{};
    VeltoEngine::Vector3 tilt{};
    VeltoEngine::Vector3 flyInStart{};
    VeltoEngine::Vector3 flyInPath{};
    VeltoEngine::Quaternion calibration = VeltoEngine::Quaternion::Identity();
    Ref<MonsterManager::DistanceList> hits;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<VeltoEngine::AudioSource> audio;
    int32_t orientation = 0;
    Ref<GameClockHandler> tickHandler;

    void Awake() { Init(); }
    void Init();
    void OnEnable() { SubscribeClock(); }
    void OnDisable() { UnsubscribeClock(); }
    void SubscribeClock();
    void UnsubscribeClock();
    void Show(bool show);
    bool IsShown();
    void Stop();
    void DestroySelf();
    // Every monster in reach of the strike centre loses damage × dt.
    void BurnInRange();
    void Restart();
    // Flies in to the point (at the aim's height) instead of the touch
    // point: for a player without a finger on the field (the bot).
    void AimAt(VeltoEngine::Vector3 point);
    void Tick();

    // The editor's sphere of the cloud's reach, at its position plus its offset.
    void DrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<StormCloudObject>& c);

private:
    void StrikeStep(float frameTime);
};
} // namespace tovanix
