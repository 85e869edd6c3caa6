#pragma once
// Components that move or turn their own object every frame on frame time:
// a two-point slide other code drives (TwoPointMover), an orbit about the
// world origin, a decaying random spin, a periodic dash with a companion
// effect, a curve-driven swing with a wandering child, a constant velocity
// and an icon that keeps its world rotation. Per-frame steps (PeriodicDash,
// CurveSwing's child) stay per frame, not per second.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class TwoPointMover : public VeltoEngine::MonoBehaviour
{
public:
    // 0 stopped, 1 toward pointB, 2 toward pointA.
    static constexpr int32_t kStopped = 0;
    static constexpr int32_t kForward = 1;
    static constexpr int32_t kBackward = 2;

    VeltoEngine::Vector3 pointA{};
    VeltoEngine::Vector3 pointB{};
    bool playOnStart = false;
    float duration = 0.5f;
    int32_t direction = kStopped;
    int32_t lastDirection = kStopped;
    float elapsed = 0.0f;
    VeltoEngine::Vector3 offset{};
    Ref<VeltoEngine::Transform> cachedTransform;

    void Start();
    void Update();
    void SetPoints(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b);
    void PlayForward();
    void PlayBackward();
    void Toggle();
    void Stop();
    void RestoreDirection() { direction = lastDirection; }

    static void DescribeClass(ambrel::ClassBuilder<TwoPointMover>& c);

private:
    void PlaceAlongPath();
};

class OrbitAroundOrigin : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 axis{1.0f, 1.0f, 0.0f};
    float speed = 0.5f;

    void Update();
    static void DescribeClass(ambrel::ClassBuilder<OrbitAroundOrigin>& c);
};

class RandomSpin : public VeltoEngine::MonoBehaviour
{
public:
    float startSpeed = 10.0f;
    float damping = 0.9f;
    float speed = 0.0f;

    void Start();
    void Update();
    static void DescribeClass(ambrel::ClassBuilder<RandomSpin>& c);
};

class PeriodicDash : public VeltoEngine::MonoBehaviour
{
public:
    float angle = 30.0f;
    float distance = 5.0f;
    float interval = 8.0f;
    float spread = 3.0f;
    // World units per frame.
    float step = 0.1f;
    // The effect that runs while dashing (a trail or similar; scene data).
    Ref<VeltoEngine::Behaviour> companion;
    VeltoEngine::Vector3 heading{};
    VeltoEngine::Vector3 home{};
    VeltoEngine::Vector3 from{};
    VeltoEngine::Vector3 to{};
    float timer = 0.0f;
    int32_t moving = 0;

    void Start();
    void Update();
    static void DescribeClass(ambrel::ClassBuilder<PeriodicDash>& c);
};

class CurveSwing : public VeltoEngine::MonoBehaviour
{
public:
    float minAngle = -30.0f;
    float maxAngle = 30.0f;
    float speed = 5.0f;
    Ref<VeltoEngine::AnimationCurve> curve;
    Ref<VeltoEngine::Transform> child;
    // Local units per frame.
    float childStep = 0.01f;
    float retargetInterval = 2.0f;
    float radius = 0.2f;
    float angleRange = 0.0f;
    float curveTime = 0.0f;
    VeltoEngine::Vector3 childHome{};
    VeltoEngine::Vector3 childTarget{};
    VeltoEngine::Vector3 childOffset{};
    float retargetTimer = 0.0f;
    int32_t retargetCount = 0;

    void Start();
    void Update();
    static void DescribeClass(ambrel::ClassBuilder<CurveSwing>& c);
};

class ConstantVelocityMover : public VeltoEngine::MonoBehaviour
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void Update();
    void Idle() {}
    static void DescribeClass(ambrel::ClassBuilder<ConstantVelocityMover>& c);
};

class StageSelIcon : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Quaternion fixedRotation{};
    Ref<VeltoEngine::Transform> cachedTransform;

    void Start();
    void Update();
    void Idle() {}
    static void DescribeClass(ambrel::ClassBuilder<StageSelIcon>& c);
};
} // namespace tovanix
