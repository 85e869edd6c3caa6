#pragma once
// A menu object the player turns about its local z axis with one finger.
// A touch that begins on the object's collider is captured and followed by
// its finger id (other fingers are ignored until it lifts); dragging turns
// the object by the angle the finger sweeps around the object's screen
// position; a finger that rests longer than holdDelay without having moved
// turns it smoothly toward itself; untouched, it eases back to 0. The angle
// stays within [minAngle, maxAngle] (signed degrees). Frame time; main
// thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class GUICtrlRotate : public VeltoEngine::MonoBehaviour
{
public:
    // The object whose camera draws the control.
    static constexpr const char* kCameraObject = "GUICamera";

    float minAngle = -180.0f;
    float maxAngle = 180.0f;
    // Fraction of the angle removed per second while untouched (0: none).
    float returnSpeed = 0.0f;
    // Hold-turn rate; positive turns the object's up side toward the finger,
    // negative its down side; 0: no hold turn.
    float holdSpeed = 0.0f;
    float holdDelay = 0.2f;
    VeltoEngine::Touch trackedTouch{};
    bool tracking = false;
    bool holdCandidate = false;
    float holdTime = 0.0f;
    Ref<VeltoEngine::Camera> uiCamera;
    Ref<VeltoEngine::Transform> cachedTransform;

    void Awake();
    void Update();
    bool get_IsTouched() { return tracking; }
    // The local z angle in (-180, 180].
    float GetSignedAngle();
    // Keeps the local x and y angles and sets z to angle, clamped: an angle
    // of 180 or more (a negative one, as the engine keeps it) is raised to
    // at least minAngle + 360, one below 180 lowered to at most maxAngle.
    void SetClampedAngle(float angle);

    static void DescribeClass(ambrel::ClassBuilder<GUICtrlRotate>& c);

private:
    void TrackTouch();
    void DragTurn();
    void HoldTurn();
    void ReturnStep();
    float ClampAngle(float angle);
    VeltoEngine::Vector3 FromObject(VeltoEngine::Vector2 screenPoint);
};
} // namespace tovanix
