#pragma once
// tovanix.GUIMenuTowerSelect: the radial menu of tower types to research. It
// opens around the level's research object as the main camera's build view
// shows it (the camera is put back into its default view at once), converted
// through the GUI camera, and lays the offered buttons (TowerBuyItem
// children, in child order) on a circle of radius 48, the first straight
// above the centre; bought buttons stay out of the ring until Reset. A
// selection marker can sit on the button being researched. One instance per
// level. Main thread only.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class TowerBuyItem;

class GUIMenuTowerSelect : public VeltoEngine::MonoBehaviour
{
public:
    using ItemList = System::Collections::Generic::List<TowerBuyItem>;
    static constexpr float kRadius = 48.0f;

    TOVANIX_STATIC_INSTANCE(GUIMenuTowerSelect)
    Ref<VeltoEngine::GameObject> marker;
    Ref<ItemList> items;
    bool open = false;
    VeltoEngine::Vector3 markerOffset{15.0f, 15.0f, 0.0f};
    VeltoEngine::Vector3 screenPoint{};
    VeltoEngine::Vector3 centre{};
    float depth = 10.0f;
    Ref<System::Action<bool>> pauseHandler;
    Ref<System::Action<>> hintHandler;

    void OnEnable() { Register(); }
    void OnDisable();
    void Register();
    void OnInterrupt() { Hide(); }
    void OnPaused(bool paused);

    virtual void Populate();
    void Open();
    void Arrange();
    // Closes the menu when it is open.
    virtual void Hide();
    bool IsOpen() { return open; }
    void MarkItem(Ref<TowerBuyItem> item);
    virtual void Reset();
    Ref<TowerBuyItem> FindItem(Ref<System::String> name);
    void ReclaimMarker();
    void AttachMarker(Ref<VeltoEngine::GameObject> target);
    ItemList* Items();

    static void DescribeClass(ambrel::ClassBuilder<GUIMenuTowerSelect>& c);
};
} // namespace tovanix
