#pragma once
// Script classes the UI event tests share: receivers that record what they
// get in UICalls() as "<object>:<event>", a scripted input source, and a
// raycaster that answers configured rectangles.
#include <string>

#include "Platform/corlib/List.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/InputSource.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace UITests
{
using namespace VeltoEngine::UI;

// Appends "<object name>:<what>" to UICalls().
void RecordUIEvent(VeltoEngine::Component& component, const char* what);

// Every pointer, drag and selection kind; raises in OnPointerDown when asked.
class UIEventProbe : public VeltoEngine::MonoBehaviour,
                     public IPointerEnterReceiver,
                     public IPointerExitReceiver,
                     public IPointerDownReceiver,
                     public IPointerUpReceiver,
                     public IPointerClickReceiver,
                     public ISelectReceiver,
                     public IDeselectReceiver,
                     public IMoveReceiver,
                     public ISubmitReceiver,
                     public ICancelReceiver
{
public:
    void OnPointerEnter(Ref<PointerEvent>) override { RecordUIEvent(*this, "enter"); }
    void OnPointerExit(Ref<PointerEvent>) override { RecordUIEvent(*this, "exit"); }
    void OnPointerDown(Ref<PointerEvent>) override;
    void OnPointerUp(Ref<PointerEvent>) override { RecordUIEvent(*this, "up"); }
    void OnPointerClick(Ref<PointerEvent> record) override;
    void OnSelect(Ref<UIEventData> record) override;
    void OnDeselect(Ref<UIEventData>) override { RecordUIEvent(*this, "deselect"); }
    void OnMove(Ref<AxisMoveEvent> record) override;
    void OnSubmit(Ref<UIEventData>) override { RecordUIEvent(*this, "submit"); }
    void OnCancel(Ref<UIEventData>) override { RecordUIEvent(*this, "cancel"); }

    bool raiseOnDown = false;
    // When set, a select sends this object a pointer-down up its hierarchy
    // from inside the handler.
    Ref<VeltoEngine::GameObject> redispatchTarget;
    // When set, a select asks the event system to select this object.
    Ref<VeltoEngine::GameObject> reselectTarget;
};

// The drag kinds and drop only.
class UIDragProbe : public VeltoEngine::MonoBehaviour,
                    public IDragPrepareReceiver,
                    public IDragStartReceiver,
                    public IDragReceiver,
                    public IDragEndReceiver,
                    public IDropReceiver
{
public:
    void OnDragPrepare(Ref<PointerEvent>) override { RecordUIEvent(*this, "prepare"); }
    void OnDragStart(Ref<PointerEvent>) override { RecordUIEvent(*this, "dragstart"); }
    void OnDrag(Ref<PointerEvent>) override { RecordUIEvent(*this, "drag"); }
    void OnDragEnd(Ref<PointerEvent>) override { RecordUIEvent(*this, "dragend"); }
    void OnDrop(Ref<PointerEvent>) override { RecordUIEvent(*this, "drop"); }
};

// The input a test sets, frame by frame.
class UIScriptedInput : public InputSource
{
public:
    using TouchList = System::Collections::Generic::List<VeltoEngine::Touch>;
    using NameList = System::Collections::Generic::List<System::String>;

    bool get_MousePresent() override { return mousePresent; }
    bool GetMouseButtonDown(int32_t button) override { return (mouseDown >> button & 1) != 0; }
    bool GetMouseButtonUp(int32_t button) override { return (mouseUp >> button & 1) != 0; }
    bool GetMouseButton(int32_t button) override { return (mouseHeld >> button & 1) != 0; }
    VeltoEngine::Vector2 get_MousePosition() override { return mousePosition; }
    VeltoEngine::Vector2 get_MouseScrollDelta() override { return scroll; }
    bool get_TouchSupported() override { return touchSupported; }
    int32_t get_TouchCount() override { return touches.GetObject() != nullptr ? touches->Count() : 0; }
    VeltoEngine::Touch GetTouch(int32_t index) override { return (*touches)[index]; }
    float GetAxisRaw(Ref<System::String> axis) override;
    bool GetButtonDown(Ref<System::String> button) override;

    // Clears the one-frame inputs (button edges, named buttons, touches).
    void NextFrame();
    void AddTouch(int32_t finger, float x, float y, int32_t phase);
    void PressNamed(const char* name);

    bool mousePresent = true;
    int32_t mouseDown = 0;
    int32_t mouseUp = 0;
    int32_t mouseHeld = 0;
    VeltoEngine::Vector2 mousePosition{};
    VeltoEngine::Vector2 scroll{};
    bool touchSupported = false;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    Ref<TouchList> touches;
    Ref<NameList> namedDown;
};

// Hits every target whose rectangle holds the pointer, at the distance set.
class UIFakeRaycaster : public RaycasterBase
{
public:
    using ObjectList = System::Collections::Generic::List<VeltoEngine::GameObject>;
    using RectList = System::Collections::Generic::List<VeltoEngine::Rect>;

    void Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results) override;
    Ref<VeltoEngine::Camera> get_EventCamera() override { return camera; }
    int32_t get_sortOrderPriority() override { return sortOrder; }
    void AddTarget(Ref<VeltoEngine::GameObject> target, VeltoEngine::Rect rect);

    Ref<ObjectList> targets;
    Ref<RectList> rects;
    Ref<VeltoEngine::Camera> camera;
    float distance = 1.0f;
    int32_t sortOrder = INT32_MIN;
};

// A module that records its activation and processing; it wants to be
// active while `wants` is set.
class UIRecordingModule : public InputModuleBase
{
public:
    bool ShouldActivate() override { return wants && InputModuleBase::ShouldActivate(); }
    void Activate() override { Record("activate"); }
    void Deactivate() override { Record("deactivate"); }
    void Process() override { Record("process"); }
    void Record(const char* what) { UICalls().push_back(std::string(1, label) + ":" + what); }

    bool wants = false;
    char label = '?';
};
} // namespace UITests
