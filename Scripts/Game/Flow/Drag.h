#pragma once
// tovanix.Drag: moves one world object with a finger. The level hands it a
// tower pulled out of the tower bar; the tower glides from where it was
// grabbed to its place under the finger over the catch-up time, then stays
// `lift` pixels above the finger, at the depth height of its z. Only the
// holding finger moves or releases it; a new grab drops the old object.
// Driven by TouchController's events, on the main thread.
#include <cstdint>

#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
class Drag : public VeltoEngine::MonoBehaviour
{
public:
    float lift = 0.0f;
    float catchUpTime = 0.2f;
    Ref<VeltoEngine::GameObject> heldObject;
    VeltoEngine::Vector3 grabPoint{};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float catchUpTimer = 1.0f;
    int32_t fingerId = -1;
    Ref<TouchHandler> heldHandler;
    Ref<TouchHandler> endedHandler;

    void OnEnable();
    void OnDisable();
    void Grab(Ref<VeltoEngine::GameObject> target, int32_t finger, float x, float y);
    void OnTouchHeld(int32_t finger);
    void OnTouchEnded(int32_t finger);
    void MoveTo(Ref<VeltoEngine::GameObject> target, float x, float y);
    virtual bool IsDragging();

    static void DescribeClass(ambrel::ClassBuilder<Drag>& c);
};
} // namespace tovanix
