#pragma once
// tovanix.TornadoObject: the tornado power-up. It grows out of the ground at
// the touch point, is steered by the device's tilt, throws every monster it
// touches, and at the end of its lifetime (or when ended early) shrinks
// away, reports its end and destroys itself. Game-clock time, while the
// level runs (a shrink also goes on while the level waits). Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class TornadoObject : public VeltoEngine::MonoBehaviour
{
public:
    enum State : int32_t
    {
        kGrowing = 0,
        kActive = 1,
        kShrinking = 2,
    };

    float lifetime = 10.0f;
    float tiltSpeed = 1.5f;
    float radius = 0.5f;
    float growDuration = 0.2f;
    int32_t state = kGrowing;
    float growTimer = 0.0f;
    float lifeLeft = 0.0f;
    VeltoEngine::Vector3 topLeft{};
    VeltoEngine::Vector3 bottomRight{};
    VeltoEngine::Vector3 target{};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 fullScale{1.0f, 1.0f, 1.0f};
    VeltoEngine::Vector3 tilt{};
    VeltoEngine::Quaternion calibration = VeltoEngine::Quaternion::Identity();
    Ref<MonsterManager::DistanceList> hits;
    Ref<VeltoEngine::Transform> cachedTransform;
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
    // Shrinks away from the current size.
    void EndNow();
    void Restart();
    void Tick();

    // The editor's wire sphere of the tornado's reach.
    void DrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<TornadoObject>& c);

private:
    void Grow(float dt);
    void Act(float dt);
    void Shrink(float dt);
};
} // namespace tovanix
