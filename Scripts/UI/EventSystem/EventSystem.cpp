/*
 * Chooses one input module per frame for the current event system, changes the selection through
 * deselect and select calls, and merges the hits of the raycasters into one front-to-back order.
 * Update ticks the cached module list, settles the active module and then lets it process, and it
 * does nothing on an instance that is not current. RefreshModules fills that list; Update calls it
 * only while no list exists, so a later change to the modules needs another call. Pointer queries
 * go to whichever module Update left active, and OnDisable gives up both that module and the
 * current slot.
 */
#include "Scripts/UI/EventSystem/EventSystem.h"

#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Asks the engine's object equality rather than looking at the reference itself; the GetObject
// checks in this code are kept for plain lists and event records.
bool SystemIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Greater values first.
int32_t SystemDescending(int32_t a, int32_t b)
{
    // Compares instead of subtracting because a priority can be INT32_MIN, and 5 - INT32_MIN would
    // overflow. For a = 3 and b = 7 the result is 1, so 7 goes first.
    return a < b ? 1 : (a > b ? -1 : 0);
}
} // namespace

// Refills the same list in component order and then drops what cannot take part, so the order
// Update relies on for priority survives the filtering.
void EventSystem::RefreshModules()
{
    if (modules.GetObject() == nullptr)
        modules = New<ModuleList>();
    get_transform()->GetComponentsIntoList(TypeOf<InputModuleBase>(), modules);
    // Runs from the end because RemoveAt moves later entries down. With [A, off, C], removing
    // index 1 puts the already checked C there, and the walk goes on at 0 without missing
    // anything.
    for (int32_t i = modules->Count() - 1; i >= 0; --i)
    {
        Ref<InputModuleBase> module = (*modules)[i];
        if (SystemIsNull(module) || !module->IsActiveAndEnabled())
            modules->RemoveAt(i);
    }
}

void EventSystem::SetSelected(Ref<GameObject> target, Ref<UIEventData> record)
{
    // The flag is up while the handlers below run, so a handler that calls back lands here and
    // changes nothing; the outer call still finishes with its own target.
    if (isSelecting)
    {
        Debug::LogAsErrorWithContext(
            UIText("Selection change to " + UIObjectText(target) +
                   " refused: a deselect or select handler asked for it while the selection was changing"),
            Ref<VeltoEngine::Object>(this));
        return;
    }
    isSelecting = true;
    // Choosing the object that is already selected calls no handlers. The guard above comes first,
    // so even such a request is refused when a handler makes it.
    if (VeltoEngine::Object::AreEqual(target, selectedObject))
    {
        isSelecting = false;
        return;
    }
    // The deselect handler runs while selectedObject still names the old object, and the select
    // handler after it names the new one. Moving the assignment would change what handlers read
    // from get_SelectedObject.
    EventDispatch::Execute(selectedObject, record, EventDispatch::DeselectCall());
    selectedObject = target;
    EventDispatch::Execute(selectedObject, record, EventDispatch::SelectCall());
    isSelecting = false;
}

void EventSystem::SetSelected(Ref<GameObject> target)
{
    // One record is made on first use and then passed to each selection change that brings none of
    // its own, so handlers must not treat it as belonging to a single change.
    if (cachedBaseEvent.GetObject() == nullptr)
        cachedBaseEvent = New<UIEventData>(Ref<EventSystem>(this));
    SetSelected(target, cachedBaseEvent);
}

void EventSystem::GatherRaycasts(Ref<PointerEvent> pointer, Ref<ResultList> results)
{
    // Must happen before the raycasters run: they all append to this one list, and a
    // GraphicRaycaster numbers its hits by the list's current count.
    results->Clear();
    Ref<RaycasterRegistry::RaycasterList> raycasters = RaycasterRegistry::All();
    for (int32_t i = 0; i < raycasters->Count(); ++i)
    {
        Ref<RaycasterBase> raycaster = (*raycasters)[i];
        if (SystemIsNull(raycaster) || !raycaster->IsActiveAndEnabled())
            continue;
        raycaster->Raycast(pointer, results);
    }
    // An insertion sort: the keys of raycasters with and without cameras can
    // form a cycle (a before b before c before a), which a library sort may
    // not survive; this one always ends and stays inside the list. The lists
    // are short, and nothing is allocated.
    RaycastResult* items = results->begin();
    // Pointer and count are taken once the last raycaster has added its hits. Nothing may be added
    // during the sort, since growing the list could move its storage away from items.
    const int32_t count = results->Count();
    for (int32_t i = 1; i < count; ++i)
    {
        // With depths 5, 2, 9 and all else equal, 9 is lifted out, 2 and 5 move right, and 9 lands
        // at index 0. The strict test below zero leaves hits that compare equal in arrival order.
        RaycastResult moving = items[i];
        int32_t j = i;
        for (; j > 0 && CompareRaycastResults(moving, items[j - 1]) < 0; --j)
            items[j] = items[j - 1];
        items[j] = moving;
    }
}

// A negative result puts a in front of b. Keys are tried from the coarsest to the finest, and the
// first that differs decides. When the modules differ, both must be set, since their cameras and
// priorities are read.
int32_t EventSystem::CompareRaycastResults(const RaycastResult& a, const RaycastResult& b)
{
    if (VeltoEngine::Object::AreNotEqual(a.Module, b.Module))
    {
        Ref<Camera> cameraA = a.Module->get_EventCamera();
        Ref<Camera> cameraB = b.Module->get_EventCamera();
        // Camera depth counts only when both hits have a camera. Depths 0 and 1 give 1, so the
        // camera with the greater depth wins; if either camera is absent, the priorities below
        // decide.
        if (!SystemIsNull(cameraA) && !SystemIsNull(cameraB) && cameraA->get_depth() != cameraB->get_depth())
            return cameraA->get_depth() < cameraB->get_depth() ? 1 : -1;
        // A GraphicRaycaster answers INT32_MIN for a canvas that is not an overlay, so an overlay
        // with sorting order 0 still comes ahead of it.
        if (a.Module->get_sortOrderPriority() != b.Module->get_sortOrderPriority())
            return SystemDescending(a.Module->get_sortOrderPriority(), b.Module->get_sortOrderPriority());
        if (a.Module->get_renderOrderPriority() != b.Module->get_renderOrderPriority())
            return SystemDescending(a.Module->get_renderOrderPriority(), b.Module->get_renderOrderPriority());
    }
    // The ids only tell whether the layers differ; the order comes from the layer values they map
    // to.
    if (a.SortingLayer != b.SortingLayer)
        return SystemDescending(SortingLayer::GetLayerValueFromID(a.SortingLayer),
                                SortingLayer::GetLayerValueFromID(b.SortingLayer));
    if (a.SortingOrder != b.SortingOrder)
        return SystemDescending(a.SortingOrder, b.SortingOrder);
    if (a.Depth != b.Depth)
        return SystemDescending(a.Depth, b.Depth);
    // The one measured key that runs upward: distance 2 comes before distance 5, because the
    // nearer hit is in front.
    if (a.Distance != b.Distance)
        return a.Distance < b.Distance ? -1 : 1;
    // The last resort is the order in which hits were added, which keeps the result the same for
    // the same input.
    return a.Index < b.Index ? -1 : (a.Index > b.Index ? 1 : 0);
}

bool EventSystem::IsPointerOverObject(int32_t pointerId)
{
    // True before Update has first chosen a module and again after OnDisable, so no pointer counts
    // as over an object then.
    if (SystemIsNull(activeModule))
        return false;
    return activeModule->IsPointerOverObject(pointerId);
}

Ref<System::String> EventSystem::ToString()
{
    std::string text = "Selected: " + UIObjectText(selectedObject) + "\n\n\n";
    text += !SystemIsNull(activeModule) ? UIObjectText(activeModule) : "No module";
    return UIText(text);
}

void EventSystem::OnEnable()
{
    UIComponentBase::OnEnable();
    // An enabled system that finds another one current leaves it in place, and its own Update
    // returns at once until it becomes current.
    if (SystemIsNull(get_Current()))
        set_Current(Ref<EventSystem>(this));
}

void EventSystem::OnDisable()
{
    // Forgetting the module as well as deactivating it makes the next Update choose afresh and
    // call Activate again.
    if (!SystemIsNull(activeModule))
    {
        activeModule->Deactivate();
        activeModule = nullptr;
    }
    // Only the current system clears the slot, so disabling a second one does not stop the first.
    // No other enabled system is promoted here; the slot waits for a later OnEnable or
    // set_Current.
    if (VeltoEngine::Object::AreEqual(get_Current(), Ref<EventSystem>(this)))
        set_Current(nullptr);
    UIComponentBase::OnDisable();
}

void EventSystem::Update()
{
    if (VeltoEngine::Object::AreNotEqual(get_Current(), Ref<EventSystem>(this)))
        return;
    if (modules.GetObject() == nullptr)
        RefreshModules();
    // Each listed module ticks, not just the active one, before any is asked whether it should
    // activate.
    for (int32_t i = 0; i < modules->Count(); ++i)
    {
        Ref<InputModuleBase> module = (*modules)[i];
        if (!SystemIsNull(module))
            module->Tick();
    }
    bool switched = false;
    for (int32_t i = 0; i < modules->Count(); ++i)
    {
        Ref<InputModuleBase> module = (*modules)[i];
        if (SystemIsNull(module))
            continue;
        // The first supported module that asks wins, even over an active one further down: with
        // [A, B] and B active, A takes over as soon as it asks. If none asks, the active module
        // stays.
        if (module->IsSupported() && module->ShouldActivate())
        {
            if (VeltoEngine::Object::AreNotEqual(activeModule, module))
            {
                SwitchActiveModule(module);
                switched = true;
            }
            break;
        }
    }
    // With nothing active and no module asking, the first supported one is taken without
    // consulting ShouldActivate. The return leaves its first Process call to a later frame, as
    // with any other switch.
    if (SystemIsNull(activeModule))
    {
        for (int32_t i = 0; i < modules->Count(); ++i)
        {
            Ref<InputModuleBase> module = (*modules)[i];
            if (!SystemIsNull(module) && module->IsSupported())
            {
                SwitchActiveModule(module);
                return;
            }
        }
    }
    if (!switched && !SystemIsNull(activeModule))
        activeModule->Process();
}

void EventSystem::SwitchActiveModule(Ref<InputModuleBase> module)
{
    if (VeltoEngine::Object::AreEqual(module, activeModule))
        return;
    // The old module is shut down before the new one starts, and activeModule still names the old
    // one during both calls.
    if (!SystemIsNull(activeModule))
        activeModule->Deactivate();
    if (!SystemIsNull(module))
        module->Activate();
    activeModule = module;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void EventSystem::DescribeClass(ambrel::ClassBuilder<EventSystem>& c)
{
    using Serialization::FormerlySerializedAs;
    using SelectWithRecord = void (EventSystem::*)(Ref<GameObject>, Ref<UIEventData>);
    using SelectPlain = void (EventSystem::*)(Ref<GameObject>);
    using OverAny = bool (EventSystem::*)(int32_t);
    using OverLeft = bool (EventSystem::*)();
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Event System">)
        .StaticField("s_Current", &s_Statics.current, ambrel::kFieldPrivate)
        .Field("m_Modules", &EventSystem::modules, ambrel::kFieldPrivate)
        .Field("m_ActiveModule", &EventSystem::activeModule, ambrel::kFieldPrivate)
        .Field("m_InitialSelection", &EventSystem::initialSelection, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Applies to the field described last, m_InitialSelection, so it has to stay directly after
    // it; the chain is broken and resumed for that reason.
    FormerlySerializedAs(c, "m_Selected");
    c.Field("m_NavigationEventsEnabled", &EventSystem::navigationEventsEnabled, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_DragThresholdPixels", &EventSystem::dragThresholdPixels, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectedObject", &EventSystem::selectedObject, ambrel::kFieldPrivate)
        .Field("m_FocusLost", &EventSystem::focusLost, ambrel::kFieldPrivate)
        .Field("m_IsSelecting", &EventSystem::isSelecting, ambrel::kFieldPrivate)
        .Field("m_CachedBaseEvent", &EventSystem::cachedBaseEvent, ambrel::kFieldPrivate)
        .Method<&EventSystem::get_Current>("get_Current", ambrel::kMethodStatic)
        .Method<&EventSystem::set_Current>("set_Current", ambrel::kMethodStatic)
        .Method<&EventSystem::get_SelectedObject>("get_SelectedObject")
        .Method<&EventSystem::get_InitialSelection>("get_InitialSelection")
        .Method<&EventSystem::set_InitialSelection>("set_InitialSelection")
        .Method<&EventSystem::get_NavigationEventsEnabled>("get_NavigationEventsEnabled")
        .Method<&EventSystem::set_NavigationEventsEnabled>("set_NavigationEventsEnabled")
        .Method<&EventSystem::get_DragThresholdPixels>("get_DragThresholdPixels")
        .Method<&EventSystem::set_DragThresholdPixels>("set_DragThresholdPixels")
        .Method<&EventSystem::get_ActiveModule>("get_ActiveModule")
        .Method<&EventSystem::get_FocusLost>("get_FocusLost")
        .Method<&EventSystem::get_IsSelecting>("get_IsSelecting")
        .Method<&EventSystem::get_lastSelectedGameObject>("get_lastSelectedGameObject")
        .Method<&EventSystem::RefreshModules>("RefreshModules")
        .Method<static_cast<SelectWithRecord>(&EventSystem::SetSelected)>("SetSelected")
        .Method<static_cast<SelectPlain>(&EventSystem::SetSelected)>("SetSelected")
        .Method<&EventSystem::GatherRaycasts>("GatherRaycasts")
        .Method<static_cast<OverAny>(&EventSystem::IsPointerOverObject)>("IsPointerOverObject")
        .Method<static_cast<OverLeft>(&EventSystem::IsPointerOverObject)>("IsPointerOverObject")
        .Method<&EventSystem::CompareRaycastResults>("CompareRaycastResults",
                                                     ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&EventSystem::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
#pragma GCC diagnostic pop

void DescribeEventSystemClasses(ambrel::ImageBuilder& image)
{
    image.Add<EventSystem>("VeltoEngine.UI", "EventSystem");
}
} // namespace VeltoEngine::UI
