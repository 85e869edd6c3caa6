#pragma once
// VeltoEngine.UI.EventSystem: the scene component that drives UI input. Once
// a frame the current event system ticks the input modules on its object,
// picks the active one (component order is priority order) and lets it
// process input; a frame that switches modules processes nothing. It owns
// the selection and orders the hits of every registered raycaster. One
// event system is current at a time: the first enabled while none is.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/EventSystem/UIEventData.h"

namespace VeltoEngine::UI
{
class EventSystem : public UIComponentBase
{
public:
    using ModuleList = System::Collections::Generic::List<InputModuleBase>;
    using ResultList = System::Collections::Generic::List<RaycastResult>;

    struct StaticFields
    {
        Ref<EventSystem> current;
    };
    static inline StaticFields s_Statics;

    static Ref<EventSystem> get_Current() { return Statics<EventSystem>().current; }
    static void set_Current(Ref<EventSystem> value) { Statics<EventSystem>().current = value; }

    Ref<GameObject> get_SelectedObject() { return selectedObject; }
    Ref<GameObject> get_InitialSelection() { return initialSelection; }
    void set_InitialSelection(Ref<GameObject> value) { initialSelection = value; }
    bool get_NavigationEventsEnabled() { return navigationEventsEnabled; }
    void set_NavigationEventsEnabled(bool value) { navigationEventsEnabled = value; }
    int32_t get_DragThresholdPixels() { return dragThresholdPixels; }
    void set_DragThresholdPixels(int32_t value) { dragThresholdPixels = value; }
    Ref<InputModuleBase> get_ActiveModule() { return activeModule; }
    bool get_FocusLost() { return focusLost; }
    bool get_IsSelecting() { return isSelecting; }
    [[deprecated("lastSelectedGameObject is no longer supported")]] Ref<GameObject> get_lastSelectedGameObject()
    {
        return nullptr;
    }

    void RefreshModules();
    // Refused, with a logged error, while another change is being made.
    void SetSelected(Ref<GameObject> target, Ref<UIEventData> record);
    void SetSelected(Ref<GameObject> target);
    // Every hit of every active raycaster, in CompareRaycastResults order.
    void GatherRaycasts(Ref<PointerEvent> pointer, Ref<ResultList> results);
    static int32_t CompareRaycastResults(const RaycastResult& a, const RaycastResult& b);
    bool IsPointerOverObject(int32_t pointerId);
    bool IsPointerOverObject() { return IsPointerOverObject(-1); }
    Ref<System::String> ToString() override;

    void OnEnable() override;
    void OnDisable() override;
    void Update();
    void OnApplicationFocus(bool hasFocus) { focusLost = !hasFocus; }

    Ref<ModuleList> modules;
    Ref<InputModuleBase> activeModule;
    Ref<GameObject> initialSelection;
    bool navigationEventsEnabled = true;
    int32_t dragThresholdPixels = 5;
    Ref<GameObject> selectedObject;
    bool focusLost = false;
    bool isSelecting = false;
    Ref<UIEventData> cachedBaseEvent;

    static void DescribeClass(ambrel::ClassBuilder<EventSystem>& c);

private:
    void SwitchActiveModule(Ref<InputModuleBase> module);
};

void DescribeEventSystemClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
