#pragma once
// tovanix.CurvePathFollower: moves its object along a SplineStrip. A running
// time goes through `curve`, whose value is the fraction of the path's
// length to stand at; optionally the object faces its motion. A missing path
// is reported once in Start; the first moving frame then raises the
// null-reference error. Main thread only.
#include <cstdint>

#include "Scripts/Game/Effects/SplineStrip.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"

namespace tovanix
{
// Moves its object along a SplineStrip: a running time goes through `curve`,
// whose value is the fraction of the path's length to stand at.
class CurvePathFollower : public VeltoEngine::MonoBehaviour
{
public:
    enum State : int32_t
    {
        kPlaying = 0,
        kPaused = 1,
        kStopped = 2,
    };

    Ref<SplineStrip> path;
    float speed = 1.0f;
    Ref<VeltoEngine::AnimationCurve> curve;
    bool playOnStart = false;
    bool faceMotion = false;
    // Running time at which the follower stops by itself; 0 never.
    float endTime = 0.0f;
    Ref<VeltoEngine::Transform> cachedTransform;
    float time = 0.0f;
    int32_t state = kStopped;
    VeltoEngine::Vector3 previousPosition{};

    void Start();
    void Update();
    void Stop();
    // Continues from a pause, restarts when stopped. Does not enable the
    // component: after Stop or the end time the caller enables it again.
    void Play();
    void Pause();

    static void DescribeClass(ambrel::ClassBuilder<CurvePathFollower>& c);
};
} // namespace tovanix
