/*
 * Builds a ring of buy buttons around the research object and opens, closes and resets it.
 * Populate works out the shared centre and fills the item list; Open, Arrange, Hide, Reset and
 * FindItem then work from that list, so before Populate has run they find it empty. Register hooks
 * the pause and hint events on every enable so that either one closes the menu, and OnDisable
 * unhooks them. Register also records the depth that Populate puts into the centre, around which
 * Arrange and MarkItem place the buttons.
 */
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"

#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Flow/CameraZoom.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/TowerBuyItem.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kTowerSelectRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
// Marker position relative to a button, used once MarkItem has made the marker that button's
// child.
const VeltoEngine::Vector3 kTowerSelectMarkerLocal(-3.083359f, -1.597244f, 2.0f);
constexpr float kTowerSelectMarkerLift = 2.5f;
constexpr float kTowerSelectResearchLift = 0.5f;
// Pi / 180: Arrange computes its angles in degrees, while Sin and Cos take radians.
constexpr float kTowerSelectDegToRad = 0.017453292f;
} // namespace

GUIMenuTowerSelect::ItemList* GUIMenuTowerSelect::Items()
{
    // Created on first use, so callers need no null test. The returned pointer is plain; the items
    // field is what keeps the list alive.
    if (items.GetObject() == nullptr)
        items = New<ItemList>();
    return items.Get();
}

void GUIMenuTowerSelect::Register()
{
    Ref<GUIMenuTowerSelect> self(this);
    Ref<GUIMenuTowerSelect> previous = get_Instance();
    // A second radial menu is an error of the scene, not the plain note the
    // managers leave.
    if (VeltoEngine::Object::Exists(previous) && previous.GetObject() != self.GetObject())
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text(std::string(texts::kDuplicateInstance) + Utf8(get_name()))),
            Ref<VeltoEngine::Object>(self));
    // The latest instance to register takes over, even when the error above was logged.
    Statics<GUIMenuTowerSelect>().Instance = self;
    // Read before Populate moves the menu. Populate writes this value into centre.z, so that move
    // leaves the menu at the same depth.
    depth = get_transform()->get_position().z;
    // The null test keeps a repeated Register from subscribing twice, which would run the handler
    // twice for each event.
    if (pauseHandler.GetObject() == nullptr)
    {
        pauseHandler = System::Action<bool>::Create<&GUIMenuTowerSelect::OnPaused>(self);
        GameStatus::add_PauseChanged(pauseHandler);
    }
    if (hintHandler.GetObject() == nullptr)
    {
        hintHandler = System::Action<>::Create<&GUIMenuTowerSelect::OnInterrupt>(self);
        HintButton::add_HintOpened(hintHandler);
    }
}

void GUIMenuTowerSelect::OnDisable()
{
    if (pauseHandler.GetObject() != nullptr)
        GameStatus::remove_PauseChanged(pauseHandler);
    if (hintHandler.GetObject() != nullptr)
        HintButton::remove_HintOpened(hintHandler);
    // Cleared so that the next Register sees null and subscribes again; otherwise a menu that was
    // disabled and enabled would no longer react to pause or hints.
    pauseHandler = nullptr;
    hintHandler = nullptr;
}

void GUIMenuTowerSelect::OnPaused(bool paused)
{
    // Pausing closes the menu, but resuming does not open it again.
    if (paused)
        OnInterrupt();
}

void GUIMenuTowerSelect::Populate()
{
    Ref<VeltoEngine::Camera> mainCamera = VeltoEngine::Camera::get_main();
    // A main camera without stored views leaves the camera where it is: the
    // menu then centres on the research object as the current view shows it.
    Ref<CameraZoom> zoom =
        VeltoEngine::Object::Exists(mainCamera) ? mainCamera->GetComponent<CameraZoom>() : Ref<CameraZoom>();
    Ref<TowerResearch> research = TowerResearch::HasLiveInstance() ? TowerResearch::get_Instance() : nullptr;
    // A level without research has no menu: the default view is applied, the direct children are
    // switched off, and no centre or list is worked out.
    if (research.GetObject() == nullptr)
    {
        if (VeltoEngine::Object::Exists(zoom))
            zoom->ApplyDefaultView();
        Ref<VeltoEngine::Transform> own = get_transform();
        for (int32_t i = 0; i < own->get_childCount(); ++i)
            own->GetChild(i)->get_gameObject()->SetActive(false);
        return;
    }
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (VeltoEngine::Object::Exists(mainCamera) && VeltoEngine::Object::Exists(gui))
    {
        // The menu is laid out for the build view: the research object is
        // looked at there, and the player keeps the default view.
        if (VeltoEngine::Object::Exists(zoom))
            zoom->ApplyBuildView();
        // The projection depends on the camera's current view, so this call has to stay between
        // ApplyBuildView and ApplyDefaultView.
        screenPoint = mainCamera->WorldToScreenPoint(research->get_transform()->get_position() +
                                                     VeltoEngine::Vector3(0.0f, 0.0f, kTowerSelectResearchLift));
        if (VeltoEngine::Object::Exists(zoom))
            zoom->ApplyDefaultView();
        Ref<VeltoEngine::Camera> guiCamera = gui->GetCamera();
        centre = guiCamera->ScreenToWorldPoint(screenPoint);
        // The z that comes back stems from the main camera's screen point, so it is replaced by
        // the menu's own depth.
        centre.z = depth;
    }
    // When either camera is absent, centre still holds its earlier value, which is the origin if
    // it was never computed.
    get_transform()->set_position(centre);
    if (VeltoEngine::Object::Exists(marker))
    {
        // With the default markerOffset of (15, 15, 0) and a centre of (100, 50, 10), the marker
        // goes to (115, 65, 12.5).
        marker->get_transform()->set_position(centre + markerOffset +
                                              VeltoEngine::Vector3(0.0f, 0.0f, kTowerSelectMarkerLift));
        marker->SetActive(false);
    }
    ItemList* list = Items();
    list->Clear();
    Ref<System::Array> all =
        get_gameObject()->GetComponentsInternal(TypeOf<TowerBuyItem>(), true, true, true, false, nullptr);
    Ref<Array<TowerBuyItem>> found = Ref<Array<TowerBuyItem>>::FromObject(all.GetObject());
    // The null test sits in the loop condition, so a failed array conversion simply leaves the
    // list empty.
    for (int32_t i = 0; found.GetObject() != nullptr && i < found->Count(); ++i)
    {
        Ref<TowerBuyItem> item = (*found)[i];
        if (item.GetObject() == nullptr)
            continue;
        // Only buttons whose key the research offers enter the list, and they are set up and
        // priced before that. The others are just switched off below and never join the ring.
        if (research->IsResearchItem(item->key))
        {
            item->Setup();
            item->UpdatePrice();
            list->Add(item);
        }
        // Switches off the button's children too, which is why Open has to activate the price and
        // lock objects one by one.
        item->get_gameObject()->SetActiveRecursively(false);
    }
}

void GUIMenuTowerSelect::Open()
{
    // A second call while open is ignored, so the buttons do not pop in again.
    if (open)
        return;
    open = true;
    // Positions are set before any button is activated, so none appears at its old place.
    Arrange();
    ItemList* list = Items();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<TowerBuyItem> item = (*list)[i];
        // The same test as in Arrange: a button skipped here was given no place in the ring
        // either.
        if (!VeltoEngine::Object::Exists(item) || item->IsBought())
            continue;
        item->get_gameObject()->SetActive(true);
        if (VeltoEngine::Object::Exists(item->GetPriceObject()))
            item->GetPriceObject()->SetActive(true);
        if (VeltoEngine::Object::Exists(item->GetLockObject()))
            item->GetLockObject()->SetActive(true);
        item->PopIn();
    }
}

void GUIMenuTowerSelect::Arrange()
{
    ItemList* list = Items();
    // The first pass counts the buttons to place, because the angle between neighbours depends on
    // the total.
    int32_t n = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]) && !(*list)[i]->IsBought())
            ++n;
    if (n == 0)
        return;
    int32_t k = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<TowerBuyItem> item = (*list)[i];
        if (!VeltoEngine::Object::Exists(item) || item->IsBought())
            continue;
        // A turn of k * 360 / n degrees about the view axis applied to (0, 48, 0).
        const float angle = static_cast<float>(k) * 360.0f / static_cast<float>(n) * kTowerSelectDegToRad;
        // With n = 4, k = 0 gives (0, 48), k = 1 gives (-48, 0), k = 2 gives (0, -48) and k = 3
        // gives (48, 0), so the ring starts at the top and proceeds towards negative x.
        const VeltoEngine::Vector3 offset(-kRadius * VeltoEngine::Mathf::Sin(angle),
                                          kRadius * VeltoEngine::Mathf::Cos(angle), 0.0f);
        item->get_transform()->set_position(centre + offset);
        // Advances for placed buttons only, unlike i, so skipped ones leave no gap in the circle.
        ++k;
    }
}

void GUIMenuTowerSelect::Hide()
{
    if (!open)
        return;
    open = false;
    ItemList* list = Items();
    // Bought buttons are popped out as well; there is no IsBought test here, unlike in Open.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->PopOut();
}

void GUIMenuTowerSelect::MarkItem(Ref<TowerBuyItem> item)
{
    if (!VeltoEngine::Object::Exists(item))
        return;
    // Takes the button out of its ring position and puts it at the offset from the centre, whether
    // or not the menu is open.
    item->get_transform()->set_position(centre + markerOffset);
    if (VeltoEngine::Object::Exists(marker))
    {
        marker->SetActive(true);
        Ref<VeltoEngine::Transform> markerTransform = marker->get_transform();
        // With false the marker does not keep its world placement; the scale and position set next
        // are relative to the button, so the marker follows it.
        markerTransform->SetParent(item->get_transform(), false);
        markerTransform->set_localScale(VeltoEngine::Vector3(1.0f, 1.0f, 1.0f));
        markerTransform->set_localPosition(kTowerSelectMarkerLocal);
    }
    item->PopIn();
}

void GUIMenuTowerSelect::Reset()
{
    if (VeltoEngine::Object::Exists(marker))
    {
        // Taken back from the button it may be attached to, so that it no longer moves or hides
        // with it.
        marker->get_transform()->SetParent(get_transform(), true);
        marker->SetActive(false);
    }
    ItemList* list = Items();
    // Covers bought buttons too. The list itself is kept, so Open can be called again without
    // another Populate.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->ResetItem();
}

Ref<TowerBuyItem> GUIMenuTowerSelect::FindItem(Ref<System::String> name)
{
    // Names are compared as UTF-8 text, exactly and with case. The first match in list order wins,
    // and buttons the research does not offer are not found.
    const std::string wanted = Utf8(name);
    ItemList* list = Items();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]) && Utf8((*list)[i]->get_gameObject()->get_name()) == wanted)
            return (*list)[i];
    return nullptr;
}

void GUIMenuTowerSelect::ReclaimMarker()
{
    // Unlike Reset, this leaves the marker's active state alone; true keeps its place in the world
    // while the parent changes.
    if (VeltoEngine::Object::Exists(marker))
        marker->get_transform()->SetParent(get_transform(), true);
}

void GUIMenuTowerSelect::AttachMarker(Ref<VeltoEngine::GameObject> target)
{
    // The marker stays where it is in the world and from then on moves with the target. If either
    // object is gone, the parent is unchanged.
    if (VeltoEngine::Object::Exists(marker) && VeltoEngine::Object::Exists(target))
        marker->get_transform()->SetParent(target->get_transform(), true);
}

void GUIMenuTowerSelect::DescribeClass(ambrel::ClassBuilder<GUIMenuTowerSelect>& c)
{
    // Fields given kTowerSelectRunTime are rebuilt while running and are kept out of
    // serialization; marker, markerOffset and depth are described without it.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_FIELD(GUIMenuTowerSelect, marker)
        .VELTO_FIELD(GUIMenuTowerSelect, items, kTowerSelectRunTime)
        .VELTO_FIELD(GUIMenuTowerSelect, open, kTowerSelectRunTime)
        .VELTO_FIELD(GUIMenuTowerSelect, markerOffset)
        .VELTO_FIELD(GUIMenuTowerSelect, screenPoint, kTowerSelectRunTime)
        .VELTO_FIELD(GUIMenuTowerSelect, centre, kTowerSelectRunTime)
        .VELTO_FIELD(GUIMenuTowerSelect, depth)
        .VELTO_FIELD(GUIMenuTowerSelect, pauseHandler, kTowerSelectRunTime)
        .VELTO_FIELD(GUIMenuTowerSelect, hintHandler, kTowerSelectRunTime)
        .VELTO_METHOD(GUIMenuTowerSelect, Register)
        .VELTO_METHOD(GUIMenuTowerSelect, OnInterrupt)
        .VELTO_METHOD(GUIMenuTowerSelect, OnPaused)
        .VELTO_METHOD(GUIMenuTowerSelect, Populate, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(GUIMenuTowerSelect, Open)
        .VELTO_METHOD(GUIMenuTowerSelect, Arrange)
        .VELTO_METHOD(GUIMenuTowerSelect, Hide, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(GUIMenuTowerSelect, IsOpen)
        .VELTO_METHOD(GUIMenuTowerSelect, MarkItem)
        .VELTO_METHOD(GUIMenuTowerSelect, Reset, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(GUIMenuTowerSelect, FindItem)
        .VELTO_METHOD(GUIMenuTowerSelect, ReclaimMarker)
        .VELTO_METHOD(GUIMenuTowerSelect, AttachMarker);
}
} // namespace tovanix
