/*
 * Turns touch events into tap messages for objects under the finger and into the selection of one
 * tower. Awake subscribes three handlers to TouchController, and OnDestroy must remove the same
 * ones. A new touch in a running level is offered to pickups first, then to the GUI, and last to
 * towers. The selected object is shared state: SelectTowerAlongRay sets it, Deselect clears it,
 * and a held touch does nothing in a running level while it is alive. The busy flag stops the
 * touch and back handlers, while the static input flag gates the mouse button queries.
 */
#include "Scripts/Game/Flow/TapSelection.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace tovanix
{
namespace
{
// Raises a null reference exception when there is no main camera, so callers use the result
// without a test of their own.
Ref<VeltoEngine::Camera> TapMainCamera()
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (camera.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return camera;
}

VeltoEngine::Ray TapRayThrough(int32_t fingerId)
{
    return TapMainCamera()->ScreenPointToRay(TouchController::GetPointerPosition(fingerId));
}

// SendMessage carries its argument as an object, so the hit point, a value type, has to be boxed.
Ref<System::Object> TapBoxPoint(VeltoEngine::Vector3 point)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<VeltoEngine::Vector3>(), &point));
}

// Answers the object that carries the collider itself; tags and components are therefore looked up
// there and not on a parent.
Ref<VeltoEngine::GameObject> TapHitObject(const VeltoEngine::RaycastHit& hit)
{
    Ref<VeltoEngine::Collider> collider = hit.m_Collider;
    return collider->get_gameObject();
}
} // namespace

// This and the two queries below answer false while input is disabled, without asking the engine.
bool TapSelection::GetMouseButtonDown(int32_t button)
{
    return GetInputEnabled() && VeltoEngine::Input::GetMouseButtonDown(button);
}

bool TapSelection::GetMouseButton(int32_t button)
{
    return GetInputEnabled() && VeltoEngine::Input::GetMouseButton(button);
}

bool TapSelection::GetMouseButtonUp(int32_t button)
{
    return GetInputEnabled() && VeltoEngine::Input::GetMouseButtonUp(button);
}

// Sends the tap to each object the ray meets on the pickup mask, not just the nearest. The result
// says whether something was hit, and callers use it to stop handling the tap. In states other
// than running and ended it answers false without casting a ray.
bool TapSelection::SendTapToPickups(VeltoEngine::Ray ray)
{
    const int32_t state = Level::get_Instance()->GetState();
    if (state != kLevelRunning && state != kLevelEnded)
        return false;
    Ref<Array<VeltoEngine::RaycastHit>> hits =
        VeltoEngine::Physics::RaycastAll(ray, VeltoEngine::Mathf::Infinity, kPickupMask);
    Ref<System::String> message = Text(texts::kTapMessage);
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        const VeltoEngine::RaycastHit hit = (*hits)[i];
        TapHitObject(hit)->SendMessage(message, TapBoxPoint(hit.m_Point),
                                       VeltoEngine::SendMessageOptions::RequireReceiver);
    }
    return hits->get_Length() > 0;
}

// Works in two passes over the same hits. Objects with the tap target tag come first and end the
// tap; only when there are none does the second pass look for a tower. True means the tap reached
// a tagged object or a tower, or that a live selection was selected again.
bool TapSelection::SelectTowerAlongRay(VeltoEngine::Ray ray)
{
    Ref<Array<VeltoEngine::RaycastHit>> hits =
        VeltoEngine::Physics::RaycastAll(ray, VeltoEngine::Mathf::Infinity, kTowerMask);
    Ref<System::String> message = Text(texts::kTapMessage);
    bool sent = false;
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        const VeltoEngine::RaycastHit hit = (*hits)[i];
        Ref<VeltoEngine::GameObject> target = TapHitObject(hit);
        if (Utf8(target->get_tag()) == texts::kTapTargetTag)
        {
            target->SendMessage(message, TapBoxPoint(hit.m_Point), VeltoEngine::SendMessageOptions::RequireReceiver);
            sent = true;
        }
    }
    if (sent)
    {
        // A tap taken by a tagged object also closes the menu of a tower selected before.
        Deselect();
        return true;
    }
    // A tap on empty ground clears the selection. When something was hit the old selection stays
    // for now, as the loop below may skip the tower whose menu is open.
    if (hits->get_Length() == 0)
        Deselect();
    GUIMenuTowerSelect::get_Instance()->Hide();
    bool found = false;
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        const VeltoEngine::RaycastHit hit = (*hits)[i];
        Ref<VeltoEngine::GameObject> target = TapHitObject(hit);
        Ref<Tower> tower = target->GetComponent<Tower>();
        // Other objects share the tower layer (a tower's parts, its place):
        // they are not towers and are passed over.
        if (!VeltoEngine::Object::Exists(tower) || !tower->IsSelectable())
            continue;
        // Tapping the tower whose menu is open leaves it selected. Say tower A is selected and is
        // the only hit: found stays false, selected is still A, and Select runs on A again below.
        if (TowerMenu::get_Instance()->IsShowing(tower))
            continue;
        // Must come before the assignment, because Deselect clears the field and would wipe the
        // new choice. If several towers qualify, each replaces the one before, so the last in the
        // array stays selected.
        Deselect();
        selected = target;
        found = true;
    }
    // Read again: the menu calls above may have changed the selection.
    Ref<VeltoEngine::GameObject> current = selected;
    if (!VeltoEngine::Object::Exists(current))
    {
        // A tower was hit but is no longer the live selection; the tap still counts as used.
        if (found)
            return true;
        Deselect();
        return false;
    }
    current->GetComponent<Tower>()->Select();
    return true;
}

// Can be called repeatedly: once the field is cleared, a further call takes the first branch and
// leaves the tower menu alone.
void TapSelection::Deselect()
{
    // A tower sold or destroyed while selected leaves nothing to close; the
    // stale selection goes too, or the next tap would select the dead tower.
    if (!VeltoEngine::Object::Exists(selected))
    {
        selected = nullptr;
        return;
    }
    // The tower is deselected: its menu closes and its range, shown while
    // the menu was open, goes with it.
    TowerMenu::get_Instance()->CloseAndHideRange();
    selected = nullptr;
}

void TapSelection::PlayTouchEffect(VeltoEngine::Vector3 screenPoint)
{
    const VeltoEngine::Vector3 world = TapMainCamera()->ScreenToWorldPoint(screenPoint);
    Ref<FxManager> effects = FxManager::get_Instance();
    // Only x and z come from the camera; the height is fixed. A world point (3, 9, 5) plays the
    // effect at (3, 1, 5). Without a live effects manager nothing plays.
    if (VeltoEngine::Object::Exists(effects))
        effects->PlayAt(kTouchEffect, VeltoEngine::Vector3(world.x, 1.0f, world.z));
}

// Answers true whether or not a monster was hit. When the switch is on, it searches around the
// tapped point at height 0 and damages the first entry of the list only.
bool TapSelection::DebugDamageAt(VeltoEngine::Vector3 screenPoint)
{
    if (!debugDamageTaps)
        return true;
    VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(Text(texts::kDebugDamageLog)));
    const VeltoEngine::Vector3 world = TapMainCamera()->ScreenToWorldPoint(screenPoint);
    Ref<MonsterManager::DistanceList> found = New<MonsterManager::DistanceList>();
    MonsterManager::get_Instance()->CollectInRange(found, VeltoEngine::Vector3(world.x, 0.0f, world.z),
                                                   kDebugDamageRange);
    if (found->Count() > 0)
        (*found)[0]->monster->TakeDamage(kDebugDamage);
    return true;
}

void TapSelection::OnTouchBegan(int32_t fingerId)
{
    if (busy)
        return;
    Ref<Level> level = Level::get_Instance();
    if (level->GetState() == kLevelRunning)
    {
        if (level->IsDragging())
            return;
        const VeltoEngine::Ray ray = TapRayThrough(fingerId);
        // Pickups are tried before the GUI check, so one lying under a GUI element still gets the
        // tap. A hit also closes an open tower menu.
        if (SendTapToPickups(ray))
        {
            Deselect();
            return;
        }
        Ref<GUICamera> gui = GUICamera::get_Instance();
        // A finger on the GUI must not change the selection behind it, so the tap ends here unless
        // the GUI check is switched off.
        if (!gui->IsGuiCheckDisabled() && gui->IsPointerOverGUIFor(fingerId))
            return;
        SelectTowerAlongRay(ray);
        return;
    }
    // Outside a running level no tower can be selected. Pickups still react once the level has
    // ended, since SendTapToPickups accepts that state.
    const VeltoEngine::Ray ray = TapRayThrough(fingerId);
    if (SendTapToPickups(ray))
        return;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (!gui->IsGuiCheckDisabled())
        gui->IsPointerOverGUIFor(fingerId);
}

void TapSelection::OnTouchHeld(int32_t fingerId)
{
    if (busy)
        return;
    Ref<Level> level = Level::get_Instance();
    if (level->GetState() == kLevelRunning)
    {
        if (level->IsDragging())
            return;
        // With a tower selected, holding the finger neither sends taps nor plays the effect.
        // Otherwise each held event sends the tap again, so a finger sliding over pickups reaches
        // them one after another.
        if (VeltoEngine::Object::Exists(selected))
            return;
    }
    // Read once, so the ray and the effect use the same position.
    const VeltoEngine::Vector3 pointer = TouchController::GetPointerPosition(fingerId);
    SendTapToPickups(TapMainCamera()->ScreenPointToRay(pointer));
    PlayTouchEffect(pointer);
}

void TapSelection::OnBackRequested()
{
    if (busy)
        return;
    const int32_t state = Level::get_Instance()->GetState();
    // The back request is passed on while running or paused; in other states, such as an ended
    // level, it is ignored.
    if (state == kLevelRunning || state == kLevelPaused)
        GUICamera::get_Instance()->HandleBack();
}

void TapSelection::Awake()
{
    StaticFields& statics = Statics<TapSelection>();
    // An earlier live instance is logged but not removed; the newest one takes the slot and
    // subscribes as well.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<TapSelection>(this);
    Ref<TapSelection> self(this);
    // The handlers are kept in fields so that OnDestroy can pass the very same delegates to the
    // remove calls.
    beganHandler = TouchHandler::Create<&TapSelection::OnTouchBegan>(self);
    heldHandler = TouchHandler::Create<&TapSelection::OnTouchHeld>(self);
    backHandler = TouchBackHandler::Create<&TapSelection::OnBackRequested>(self);
    TouchController::add_TouchBegan(beganHandler);
    TouchController::add_TouchHeld(heldHandler);
    TouchController::add_BackRequested(backHandler);
}

void TapSelection::OnDestroy()
{
    // The events belong to TouchController and not to this component, so without removal they
    // would go on calling a destroyed object. The static slot is left as it is; Awake's test
    // treats a destroyed instance as absent.
    TouchController::remove_TouchBegan(beganHandler);
    TouchController::remove_TouchHeld(heldHandler);
    TouchController::remove_BackRequested(backHandler);
}

void TapSelection::DescribeClass(ambrel::ClassBuilder<TapSelection>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // Unlike the run-time fields after it, debugDamageTaps is registered without the
    // not-serialized flag.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TapSelection, debugDamageTaps)
        .VELTO_FIELD(TapSelection, selected, kRunTime)
        .VELTO_FIELD(TapSelection, busy, kRunTime)
        .VELTO_FIELD(TapSelection, beganHandler, kRunTime)
        .VELTO_FIELD(TapSelection, heldHandler, kRunTime)
        .VELTO_FIELD(TapSelection, backHandler, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("tapInputEnabled", &s_Statics.tapInputEnabled, ambrel::kFieldPrivate)
        .StaticConstructor<&TapSelection::StaticConstructor>()
        .VELTO_METHOD(TapSelection, IsBusy)
        .VELTO_METHOD(TapSelection, SetBusy)
        .VELTO_METHOD(TapSelection, GetInputEnabled)
        .VELTO_METHOD(TapSelection, SetInputEnabled)
        .VELTO_METHOD(TapSelection, GetMouseButtonDown)
        .VELTO_METHOD(TapSelection, GetMouseButton)
        .VELTO_METHOD(TapSelection, GetMouseButtonUp)
        .VELTO_METHOD(TapSelection, Deselect)
        .VELTO_METHOD(TapSelection, OnTouchBegan)
        .VELTO_METHOD(TapSelection, OnTouchHeld)
        .VELTO_METHOD(TapSelection, OnBackRequested);
}
} // namespace tovanix
