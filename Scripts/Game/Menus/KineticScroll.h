#pragma once
// Kinetic scrolling of menu lists and pages. KineticScrollBase moves one
// transform along its own up axis by a scalar position driven by a single
// finger: the owning screen forwards touch began / moved / ended events and
// calls UpdateScroll once per frame; the state's hook (derived classes) moves
// the position and the base then places the transform. KineticScroll settles
// on items (pages), KineticScrollGlide glides freely over [0, range] with
// friction and springs back into range.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class KineticScrollBase;
// (sender, old position).
using ScrollPositionHandler = System::Action<Ref<KineticScrollBase>, float>;

// The scroll's position event for listeners that do not know its class.
class IScrollEvents
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void add_PositionChanged(Ref<ScrollPositionHandler> handler) = 0;
    virtual void remove_PositionChanged(Ref<ScrollPositionHandler> handler) = 0;
};

class KineticScrollBase : public VeltoEngine::MonoBehaviour, public IScrollEvents
{
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kPressed = 1;
    static constexpr int32_t kDragging = 2;
    static constexpr int32_t kReleased = 3;

    // Tuning of the derived motion: snap speed or drag sensitivity, and the
    // return-into-range rate (scene data; no defaults).
    float speed = 0.0f;
    float bounceSpeed = 0.0f;
    Ref<VeltoEngine::Transform> target;
    VeltoEngine::Rect touchArea{};
    int32_t state = kIdle;
    VeltoEngine::Vector3 origin{};
    // The position at the latest placement.
    float placedPosition = 0.0f;
    int32_t lastState = kIdle;
    // The tracked finger's movement this frame in pixels.
    VeltoEngine::Vector3 touchDelta{};
    float position = 0.0f;
    Ref<ScrollPositionHandler> PositionChanged;
    int32_t fingerId = -1;

    KineticScrollBase();

    void Start() { ResetOrigin(); }
    float GetPosition() { return position; }
    // Stores the position; raises PositionChanged when it differs.
    void SetPosition(float newPosition);
    bool IsTouched() { return state == kPressed || state == kDragging; }
    void ResetOrigin();
    void OnTouchBegan(int32_t finger);
    void OnTouchMoved(int32_t finger);
    void OnTouchEnded(int32_t finger);
    // The state's hook, then the placement.
    void UpdateScroll();
    // Copies speed into bounceSpeed and disables the component.
    void Halt();
    void add_PositionChanged(Ref<ScrollPositionHandler> handler) override;
    void remove_PositionChanged(Ref<ScrollPositionHandler> handler) override;

    // Hooks, in slot order; the base's do nothing.
    virtual void IdleStep() {}
    virtual void ReleasedStep() {}
    virtual void DragStep(int32_t) {}
    virtual void PressedStep(int32_t) {}

    static void DescribeClass(ambrel::ClassBuilder<KineticScrollBase>& c);

protected:
    // The target's up direction in its parent's space.
    VeltoEngine::Vector3 ScrollAxis();
    // The frame's finger movement scaled by speed to screen units.
    VeltoEngine::Vector3 ScaledTouchDelta();
};

// A paged scroll: free while dragged, settling on the nearest item (or the
// neighbouring one after a flick) otherwise.
class KineticScroll : public KineticScrollBase
{
public:
    int32_t itemCount = 0;
    float itemSpacing = 0.0f;
    int32_t currentIndex = 0;
    bool wasMoving = false;

    void IdleStep() override { Settle(); }
    void ReleasedStep() override { Settle(); }
    void DragStep(int32_t finger) override { Drag(finger); }
    void Settle();
    // Returns the new currentIndex.
    int32_t Drag(int32_t finger);

    static void DescribeClass(ambrel::ClassBuilder<KineticScroll>& c);
};

// A free scroll over [0, range] with a decaying glide after release.
class KineticScrollGlide : public KineticScrollBase
{
public:
    float range = 0.0f;
    float friction = 0.0f;
    VeltoEngine::Vector3 velocity{};

    void ReleasedStep() override;
    void DragStep(int32_t finger) override;
    void PressedStep(int32_t finger) override;
    float NormalizedValue() { return position / range; }

    static void DescribeClass(ambrel::ClassBuilder<KineticScrollGlide>& c);
};
} // namespace tovanix
