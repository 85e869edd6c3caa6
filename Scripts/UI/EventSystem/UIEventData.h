#pragma once
// The records UI events carry. ConsumableEventData holds the used flag every
// receiver may set; UIEventData adds the event system the record belongs to
// (for the whole of its life); AxisMoveEvent carries a navigation move and
// PointerEvent the whole state of one pointer, kept from frame to frame in an
// input module's pointer table. RaycastResult is the value a raycaster
// produces for one hit. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Camera;
}

namespace VeltoEngine::UI
{
class EventSystem;
class RaycasterBase;

enum class AxisDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

enum class PointerButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};

struct RaycastResult
{
    Ref<GameObject> m_GameObject;
    Ref<RaycasterBase> Module;
    float Distance = 0.0f;
    float Index = 0.0f;
    int32_t Depth = 0;
    int32_t SortingLayer = 0;
    int32_t SortingOrder = 0;
    Vector3 WorldPosition{};
    Vector3 WorldNormal{};
    Vector2 ScreenPosition{};

    Ref<GameObject> get_GameObject() const { return m_GameObject; }
    void set_GameObject(Ref<GameObject> value) { m_GameObject = value; }
    // The raycaster and the object are both present (engine equality).
    bool IsValid() const;
    // Every field back to zero or none.
    void Clear() { *this = RaycastResult{}; }
    std::string Describe() const;
    Ref<System::String> ToString() const;

    static void DescribeClass(ambrel::ClassBuilder<RaycastResult>& c);
};

class ConsumableEventData : public System::Object
{
public:
    virtual void Reset() { used = false; }
    virtual void Use() { used = true; }
    virtual bool Used() { return used; }

    bool used = false;

    static void DescribeClass(ambrel::ClassBuilder<ConsumableEventData>& c);
};

class UIEventData : public ConsumableEventData
{
public:
    void Ctor(Ref<EventSystem> owner) { eventSystem = owner; }
    Ref<EventSystem> get_EventSystem() { return eventSystem; }
    Ref<GameObject> get_SelectedObject();
    // Asks the event system to select the object with this record.
    void set_SelectedObject(Ref<GameObject> value);

    Ref<EventSystem> eventSystem;

    static void DescribeClass(ambrel::ClassBuilder<UIEventData>& c);
};

class AxisMoveEvent : public UIEventData
{
public:
    void Ctor(Ref<EventSystem> owner) { UIEventData::Ctor(owner); }
    Vector2 get_MoveVector() const { return moveVector; }
    void set_MoveVector(Vector2 value) { moveVector = value; }
    AxisDirection get_Direction() const { return direction; }
    void set_Direction(AxisDirection value) { direction = value; }

    Vector2 moveVector{};
    AxisDirection direction = AxisDirection::None;

    static void DescribeClass(ambrel::ClassBuilder<AxisMoveEvent>& c);
};

class PointerEvent : public UIEventData
{
public:
    using ObjectList = System::Collections::Generic::List<GameObject>;

    void Ctor(Ref<EventSystem> owner);

    Ref<GameObject> get_PressedObject() { return pressedObject; }
    // An equal value (engine equality) changes nothing; otherwise the
    // current value becomes the last pressed object.
    void set_PressedObject(Ref<GameObject> value);
    bool IsMoving() const { return delta.x * delta.x + delta.y * delta.y > 0.0f; }
    Ref<Camera> EnterCamera();
    Ref<Camera> PressCamera();
    Ref<System::String> ToString() override;
    // The script side reads and writes every field; the pressed object above
    // is the one with a rule of its own.
    Ref<GameObject> get_EnteredObject() { return enteredObject; }
    void set_EnteredObject(Ref<GameObject> value) { enteredObject = value; }
    Ref<GameObject> get_LastPressedObject() { return lastPressedObject; }
    void set_LastPressedObject(Ref<GameObject> value) { lastPressedObject = value; }
    Ref<GameObject> get_RawPressedObject() { return rawPressedObject; }
    void set_RawPressedObject(Ref<GameObject> value) { rawPressedObject = value; }
    Ref<GameObject> get_DragObject() { return dragObject; }
    void set_DragObject(Ref<GameObject> value) { dragObject = value; }
    RaycastResult get_CurrentRaycast() { return currentRaycast; }
    void set_CurrentRaycast(RaycastResult value) { currentRaycast = value; }
    RaycastResult get_PressRaycast() { return pressRaycast; }
    void set_PressRaycast(RaycastResult value) { pressRaycast = value; }
    Ref<ObjectList> get_HoverChain() { return hoverChain; }
    void set_HoverChain(Ref<ObjectList> value) { hoverChain = value; }
    bool get_ClickEligible() { return clickEligible; }
    void set_ClickEligible(bool value) { clickEligible = value; }
    int32_t get_PointerId() { return pointerId; }
    void set_PointerId(int32_t value) { pointerId = value; }
    Vector2 get_Position() { return position; }
    void set_Position(Vector2 value) { position = value; }
    Vector2 get_Delta() { return delta; }
    void set_Delta(Vector2 value) { delta = value; }
    Vector2 get_PressPosition() { return pressPosition; }
    void set_PressPosition(Vector2 value) { pressPosition = value; }
    float get_ClickTime() { return clickTime; }
    void set_ClickTime(float value) { clickTime = value; }
    int32_t get_ClickCount() { return clickCount; }
    void set_ClickCount(int32_t value) { clickCount = value; }
    Vector2 get_ScrollDelta() { return scrollDelta; }
    void set_ScrollDelta(Vector2 value) { scrollDelta = value; }
    bool get_UseDragThreshold() { return useDragThreshold; }
    void set_UseDragThreshold(bool value) { useDragThreshold = value; }
    bool get_Dragging() { return dragging; }
    void set_Dragging(bool value) { dragging = value; }
    PointerButton get_Button() { return button; }
    void set_Button(PointerButton value) { button = value; }

    Ref<GameObject> enteredObject;
    Ref<GameObject> pressedObject;
    Ref<GameObject> lastPressedObject;
    Ref<GameObject> rawPressedObject;
    Ref<GameObject> dragObject;
    RaycastResult currentRaycast;
    RaycastResult pressRaycast;
    Ref<ObjectList> hoverChain;
    bool clickEligible = false;
    int32_t pointerId = -1;
    Vector2 position{};
    Vector2 delta{};
    Vector2 pressPosition{};
    float clickTime = 0.0f;
    int32_t clickCount = 0;
    Vector2 scrollDelta{};
    bool useDragThreshold = true;
    bool dragging = false;
    PointerButton button = PointerButton::Left;

    static void DescribeClass(ambrel::ClassBuilder<PointerEvent>& c);
};

// A script string of the UTF-8 text.
Ref<System::String> UIText(const std::string& text);
// "null" for none, else the object's own text.
std::string UIObjectText(Ref<System::Object> object);

void DescribeEventRecordClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
