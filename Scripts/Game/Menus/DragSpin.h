#pragma once
// DragSpin: a globe (Rigidbody and collider on the same object) that the
// finger grabs and turns directly, and that keeps spinning under the
// physics engine's damping when let go. While dragging, the grabbed point
// stays under the finger; the fling's angular velocity comes from the grab
// point's velocity between the latest direction and the average of the last
// `smoothing` directions. Each fling counts towards the spin achievement.
// Disabling the component drops a drag without a fling. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class DragSpin : public VeltoEngine::MonoBehaviour
{
public:
    // Flings faster than this (radians per second) play the spin sound.
    static constexpr float kSoundSpeed = 4.0f;

    int32_t smoothing = 3;
    VeltoEngine::Quaternion grabRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VeltoEngine::Quaternion grabLookInverse{0.0f, 0.0f, 0.0f, 1.0f};
    bool dragging = false;
    Ref<VeltoEngine::AudioSource> spinSound;
    Ref<VeltoEngine::Transform> body;
    Ref<VeltoEngine::Rigidbody> rigidbody;
    int32_t spins = 0;
    // The drag in progress: the last `smoothing` directions (oldest first),
    // the latest one, and whether a fling is still owed.
    Ref<Array<VeltoEngine::Vector3>> directions;
    VeltoEngine::Vector3 latest{};
    bool dragActive = false;

    void Awake();
    void Update() { Step(); }
    // The per-frame work, also run by others between frames.
    void Step();
    void SetEnabled(bool enabled);
    void Fling(VeltoEngine::Vector3 current, VeltoEngine::Vector3 previous);

    static void DescribeClass(ambrel::ClassBuilder<DragSpin>& c);

private:
    bool RayAtGlobe(VeltoEngine::Vector3& point);
    void BeginDrag(VeltoEngine::Vector3 direction);
    void DragStep();
};
} // namespace tovanix
