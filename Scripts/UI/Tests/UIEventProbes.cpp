/*
 * Supplies scripted input and hits to the event tests and records which event calls arrive. A test
 * fills the input source with buttons, axes and touches and gives the raycaster rectangles for its
 * targets; the probe components then append a line to the shared call list for each event they
 * receive. State that lasts one frame has to be cleared with NextFrame before the next one. The
 * lists are created on first use, so the readers treat a null list as empty.
 */
#include "Scripts/UI/Tests/UIEventProbes.h"

#include <string_view>

#include "Scripts/UI/EventSystem/EventSystem.h"

namespace UITests
{
// Writes lines such as "Button:down". The object's name is read at the time of the call, so tests
// need distinct names to tell receivers apart.
void RecordUIEvent(VeltoEngine::Component& component, const char* what)
{
    UICalls().push_back(component.get_gameObject()->get_name()->ToUtf8() + ":" + what);
}

void UIEventProbe::OnPointerDown(Ref<PointerEvent>)
{
    // Recorded before the exception is raised, so the call list shows that the event arrived even
    // when the handler fails.
    RecordUIEvent(*this, "down");
    if (raiseOnDown)
        Raise<System::InvalidOperationException>("probe failure");
}

void UIEventProbe::OnPointerClick(Ref<PointerEvent> record)
{
    // The click count becomes part of the line, so a double click reads "click2".
    RecordUIEvent(*this, ("click" + std::to_string(record->clickCount)).c_str());
}

void UIEventProbe::OnSelect(Ref<UIEventData> record)
{
    // The line is written before the nested calls, so whatever they cause is listed after it.
    RecordUIEvent(*this, "select");
    // Sends a submit event from inside the select event, using the same record, to test
    // dispatching while another dispatch is still running.
    if (redispatchTarget.GetObject() != nullptr)
        EventDispatch::ExecuteUpHierarchy(redispatchTarget, record, EventDispatch::SubmitCall());
    // Changes the selection while a selection is still being announced, which tests a nested
    // SetSelected.
    if (reselectTarget.GetObject() != nullptr)
        record->get_EventSystem()->SetSelected(reselectTarget, record);
}

void UIEventProbe::OnMove(Ref<AxisMoveEvent> record)
{
    // The direction appears as its number, so the expected lines depend on the values of the
    // enumeration.
    RecordUIEvent(*this, ("move" + std::to_string(static_cast<int>(record->direction))).c_str());
}

float UIScriptedInput::GetAxisRaw(Ref<System::String> axis)
{
    // Compared in place: the module asks every frame, and a steady frame of the
    // tests allocates nothing.
    const std::u16string_view name(axis->Chars(), static_cast<size_t>(axis->Length()));
    // An axis with any other name reads as zero.
    return name == u"Horizontal" ? horizontal : (name == u"Vertical" ? vertical : 0.0f);
}

bool UIScriptedInput::GetButtonDown(Ref<System::String> button)
{
    if (namedDown.GetObject() == nullptr)
        return false;
    // Names are compared by content, because PressNamed creates a new string each time and
    // identity would not match.
    for (Ref<System::String> name : *namedDown)
        if (name->ContentEquals(button.Get()))
            return true;
    return false;
}

// Clears only what lasts a single frame. The axis values are left alone, so a held direction stays
// held until the test changes it. The lists are emptied and not dropped, so they can be filled
// again without being created anew.
void UIScriptedInput::NextFrame()
{
    mouseDown = 0;
    mouseUp = 0;
    scroll = VeltoEngine::Vector2(0.0f, 0.0f);
    if (touches.GetObject() != nullptr)
        touches->Clear();
    if (namedDown.GetObject() != nullptr)
        namedDown->Clear();
}

void UIScriptedInput::AddTouch(int32_t finger, float x, float y, int32_t phase)
{
    if (touches.GetObject() == nullptr)
        touches = New<TouchList>();
    // Value initialisation zeroes the members that are not set below.
    VeltoEngine::Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = VeltoEngine::Vector2(x, y);
    touch.m_Phase = phase;
    touches->Add(touch);
}

void UIScriptedInput::PressNamed(const char* name)
{
    if (namedDown.GetObject() == nullptr)
        namedDown = New<NameList>();
    namedDown->Add(System::String::New(name));
}

void UIFakeRaycaster::AddTarget(Ref<VeltoEngine::GameObject> target, VeltoEngine::Rect rect)
{
    // The two lists run in parallel: entry i of one belongs to entry i of the other. They are
    // created and extended together, and Raycast relies on that, since it checks only targets for
    // null.
    if (targets.GetObject() == nullptr)
    {
        targets = New<ObjectList>();
        rects = New<RectList>();
    }
    targets->Add(target);
    rects->Add(rect);
}

void UIFakeRaycaster::Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results)
{
    if (targets.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < targets->Count(); ++i)
    {
        const VeltoEngine::Rect r = (*rects)[i];
        const VeltoEngine::Vector2 p = pointer->position;
        // The edges count as inside on all four sides, so a point at (10, 10) hits Rect(0, 0, 10,
        // 10), and two targets that share an edge are both hit there. The loop goes on after a hit
        // and reports each target under the pointer.
        if (p.x < r.m_XMin || p.y < r.m_YMin || p.x > r.m_XMin + r.m_Width || p.y > r.m_YMin + r.m_Height)
            continue;
        RaycastResult hit;
        hit.m_GameObject = (*targets)[i];
        hit.Module = Ref<RaycasterBase>(this);
        hit.Distance = distance;
        // Taken from the length of the shared result list before adding, so the numbering
        // continues after hits already in it: with two present, the next gets 2. The hits of one
        // raycaster have equal distances and differ in this index.
        hit.Index = static_cast<float>(results->Count());
        hit.ScreenPosition = p;
        results->Add(hit);
    }
}

namespace
{
void DescribeEventProbeClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIEventProbe>("UITests", "UIEventProbe",
                            [](ambrel::ClassBuilder<UIEventProbe>& c)
                            {
                                c.Parent<VeltoEngine::MonoBehaviour>()
                                    .Implements<IPointerEnterReceiver>()
                                    .Implements<IPointerExitReceiver>()
                                    .Implements<IPointerDownReceiver>()
                                    .Implements<IPointerUpReceiver>()
                                    .Implements<IPointerClickReceiver>()
                                    .Implements<ISelectReceiver>()
                                    .Implements<IDeselectReceiver>()
                                    .Implements<IMoveReceiver>()
                                    .Implements<ISubmitReceiver>()
                                    .Implements<ICancelReceiver>()
                                    .Field("raiseOnDown", &UIEventProbe::raiseOnDown, ambrel::kFieldPublic)
                                    .Field("redispatchTarget", &UIEventProbe::redispatchTarget, ambrel::kFieldPublic)
                                    .Field("reselectTarget", &UIEventProbe::reselectTarget, ambrel::kFieldPublic);
                            });
    // Registers only the drag and drop interfaces, while UIEventProbe has none of them, so a test
    // can choose whether an object takes drags.
    image.Add<UIDragProbe>("UITests", "UIDragProbe",
                           [](ambrel::ClassBuilder<UIDragProbe>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Implements<IDragPrepareReceiver>()
                                   .Implements<IDragStartReceiver>()
                                   .Implements<IDragReceiver>()
                                   .Implements<IDragEndReceiver>()
                                   .Implements<IDropReceiver>();
                           });
    image.Add<UIScriptedInput>("UITests", "UIScriptedInput",
                               [](ambrel::ClassBuilder<UIScriptedInput>& c)
                               {
                                   c.Parent<InputSource>()
                                       .Field("touches", &UIScriptedInput::touches, ambrel::kFieldPublic)
                                       .Field("namedDown", &UIScriptedInput::namedDown, ambrel::kFieldPublic);
                               });
    image.Add<UIFakeRaycaster>("UITests", "UIFakeRaycaster",
                               [](ambrel::ClassBuilder<UIFakeRaycaster>& c)
                               {
                                   c.Parent<RaycasterBase>()
                                       .Field("targets", &UIFakeRaycaster::targets, ambrel::kFieldPublic)
                                       .Field("rects", &UIFakeRaycaster::rects, ambrel::kFieldPublic)
                                       .Field("camera", &UIFakeRaycaster::camera, ambrel::kFieldPublic);
                               });
    image.Add<UIRecordingModule>("UITests", "UIRecordingModule",
                                 [](ambrel::ClassBuilder<UIRecordingModule>& c) { c.Parent<InputModuleBase>(); });
}
// Hands over the descriptions during static initialisation, before any test creates a probe.
const bool s_EventProbeClasses = AddUITestClasses(&DescribeEventProbeClasses);
} // namespace
} // namespace UITests
