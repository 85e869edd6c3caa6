/*
 * Adapts scenes to the shape of the screen. The two aspect components reduce height over width to
 * a two-decimal ratio, look it up in one shared table and apply the layout stored in the matching
 * slot, remembering the ratio so that a refresh with the same shape does nothing. The camera
 * component also publishes its ratio in a static that outlives a single call. Two independent
 * components follow: one turns the screen with the device, the other narrows the main camera's
 * viewport to make room for bars, driven by a timer in Update.
 */
#include "Scripts/Game/Flow/AspectLayout.h"

#include <cmath>

#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// Height over width, in the order slot1 to slot10: the first four are wider than tall, the other
// six taller than wide. SlotOf compares exactly, so an entry can match only if it is a value
// RoundAspect can return.
constexpr float kAspectSlotRatios[AspectLayout::kSlotCount] = {0.56f, 0.62f, 0.67f, 0.75f, 1.33f,
                                                               1.5f,  1.6f,  1.67f, 1.71f, 1.78f};

// The unrounded screen ratio, in single precision.
float AspectScreenRatio()
{
    // Both sides are converted before the division; an integer division would cut 960 / 640 down
    // to 1 instead of 1.5.
    return static_cast<float>(VeltoEngine::Screen::get_height()) / static_cast<float>(VeltoEngine::Screen::get_width());
}

// Position, scale, then world rotation, each when its flag is set.
template <typename Entry>
void AspectApplyTransform(Ref<VeltoEngine::Transform> transform, Ref<Entry> entry)
{
    if (entry->applyPosition)
        transform->set_localPosition(entry->position);
    if (entry->applyScale)
        transform->set_localScale(entry->scale);
    if (entry->applyRotation)
        transform->SetWorldEulerDegrees(entry->eulerAngles);
}

// Copies values only. The apply flags stay as they were, so a captured value takes effect later
// only if its flag is set.
template <typename Entry>
void AspectCaptureTransform(Ref<VeltoEngine::Transform> transform, Ref<Entry> entry)
{
    entry->position = transform->get_localPosition();
    entry->scale = transform->get_localScale();
    entry->eulerAngles = transform->LocalEulerDegrees();
}

// Raises when there is no main camera, so callers can use the result directly.
Ref<VeltoEngine::Camera> AspectMainCamera()
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (camera.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return camera;
}
} // namespace

void AspectLayoutEntry::DescribeClass(ambrel::ClassBuilder<AspectLayoutEntry>& c)
{
    // Scene data: the layouts are stored in the component's slots.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(AspectLayoutEntry, scale)
        .VELTO_FIELD(AspectLayoutEntry, position)
        .VELTO_FIELD(AspectLayoutEntry, eulerAngles)
        .VELTO_FIELD(AspectLayoutEntry, applyScale)
        .VELTO_FIELD(AspectLayoutEntry, applyPosition)
        .VELTO_FIELD(AspectLayoutEntry, applyRotation);
}

void CameraAspectSizeEntry::DescribeClass(ambrel::ClassBuilder<CameraAspectSizeEntry>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(CameraAspectSizeEntry, scale)
        .VELTO_FIELD(CameraAspectSizeEntry, position)
        .VELTO_FIELD(CameraAspectSizeEntry, eulerAngles)
        .VELTO_FIELD(CameraAspectSizeEntry, orthographicSize)
        .VELTO_FIELD(CameraAspectSizeEntry, applyScale)
        .VELTO_FIELD(CameraAspectSizeEntry, applyPosition)
        .VELTO_FIELD(CameraAspectSizeEntry, applyRotation)
        .VELTO_FIELD(CameraAspectSizeEntry, applySize);
}

// ---- AspectLayout ----

float AspectLayout::RoundAspect(float ratio)
{
    // Rounds to two decimals, with an exact half going down: 0.625 becomes 62.5, minus 0.5 is 62,
    // and the result is 0.62, which is in the table. 1.7786 becomes 177.86, then 177.36, rounded
    // up to 178, giving 1.78. The work is done in double and narrowed last, so the result can
    // equal the table's float literals.
    const double widened = static_cast<double>(ratio);
    return static_cast<float>(std::ceil(100.0 * widened - 0.5) / 100.0);
}

float AspectLayout::ComputeScreenAspect()
{
    return RoundAspect(AspectScreenRatio());
}

// Returns the zero-based slot, or -1 for a ratio the table does not list, such as 2.0. Callers
// must test for -1 before they call EntryAt.
int32_t AspectLayout::SlotOf(float aspect)
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (kAspectSlotRatios[i] == aspect)
            return i;
    return -1;
}

Ref<AspectLayoutEntry> AspectLayout::EntryAt(int32_t slot)
{
    // The array holds the addresses of the fields, so slot 0 is slot1 and slot 9 is slot10. The
    // order must stay that of kAspectSlotRatios, and slot must lie in 0 to 9.
    Ref<AspectLayoutEntry>* slots[kSlotCount] = {&slot1, &slot2, &slot3, &slot4, &slot5,
                                                 &slot6, &slot7, &slot8, &slot9, &slot10};
    return *slots[slot];
}

void AspectLayout::RefreshFromScreen()
{
    const float aspect = ComputeScreenAspect();
    if (aspect != currentAspect)
        SetAspect(aspect);
}

void AspectLayout::RefreshFromShared()
{
    // Takes the ratio from CameraAspectSize instead of measuring the screen, so the layout follows
    // the value the camera component hands out.
    const float shared = CameraAspectSize::GetSharedAspect();
    if (currentAspect != shared)
        SetAspect(shared);
}

void AspectLayout::SetAspect(float aspect)
{
    const int32_t slot = SlotOf(aspect);
    // An unlisted ratio leaves the transform as it is. A matching slot with a null entry raises in
    // Apply, before currentAspect changes and before the handler runs.
    if (slot >= 0)
        Apply(EntryAt(slot));
    // Stored even when no slot matched, so the refresh methods do not try the same ratio again. It
    // is set before the handler runs, so a handler that calls GetPositionForAspect gets the
    // position for the new ratio.
    currentAspect = aspect;
    if (Ref<AspectChangedHandler> handler = aspectChanged)
        handler->Invoke(aspect);
}

void AspectLayout::Apply(Ref<AspectLayoutEntry> entry)
{
    if (entry.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    AspectApplyTransform(get_transform(), entry);
}

void AspectLayout::Capture(Ref<AspectLayoutEntry> entry)
{
    if (entry.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    AspectCaptureTransform(get_transform(), entry);
}

VeltoEngine::Vector3 AspectLayout::GetPositionForAspect()
{
    // An unlisted ratio gives the zero vector. Otherwise the stored position is returned whether
    // or not the entry's applyPosition flag is set.
    const int32_t slot = SlotOf(currentAspect);
    if (slot < 0)
        return VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    return EntryAt(slot)->position;
}

void AspectLayout::DescribeClass(ambrel::ClassBuilder<AspectLayout>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AspectLayout, currentAspect)
        .VELTO_FIELD(AspectLayout, slot1)
        .VELTO_FIELD(AspectLayout, slot2)
        .VELTO_FIELD(AspectLayout, slot3)
        .VELTO_FIELD(AspectLayout, slot4)
        .VELTO_FIELD(AspectLayout, slot5)
        .VELTO_FIELD(AspectLayout, slot6)
        .VELTO_FIELD(AspectLayout, slot7)
        .VELTO_FIELD(AspectLayout, slot8)
        .VELTO_FIELD(AspectLayout, slot9)
        .VELTO_FIELD(AspectLayout, slot10)
        .VELTO_FIELD(AspectLayout, aspectChanged, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(AspectLayout, SetAspect)
        .VELTO_METHOD(AspectLayout, Apply, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(AspectLayout, Capture)
        .VELTO_METHOD(AspectLayout, GetPositionForAspect)
        .VELTO_METHOD(AspectLayout, SaveAspectData)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Aspect Data">)
        .VELTO_METHOD(AspectLayout, SetAspectData)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Aspect Data">);
}

// ---- CameraAspectSize ----

Ref<CameraAspectSizeEntry> CameraAspectSize::EntryAt(int32_t slot)
{
    // Same order as in AspectLayout, because both classes get their slot number from
    // AspectLayout::SlotOf.
    Ref<CameraAspectSizeEntry>* slots[AspectLayout::kSlotCount] = {&slot1, &slot2, &slot3, &slot4, &slot5,
                                                                   &slot6, &slot7, &slot8, &slot9, &slot10};
    return *slots[slot];
}

void CameraAspectSize::RefreshFromScreen()
{
    const float shared = ComputeAspect();
    if (currentAspect != shared)
        SetAspect(shared);
}

float CameraAspectSize::ComputeAspect()
{
    // The static is written twice, but after the call it holds the rounded ratio, the same value
    // that is returned.
    const float ratio = AspectScreenRatio();
    Statics<CameraAspectSize>().sharedAspect = ratio;
    const float rounded = AspectLayout::RoundAspect(ratio);
    Statics<CameraAspectSize>().sharedAspect = rounded;
    return rounded;
}

void CameraAspectSize::SetAspect(float aspect)
{
    // Same lookup as the layout component's, but no handler is told about the change.
    const int32_t slot = AspectLayout::SlotOf(aspect);
    if (slot >= 0)
        Apply(EntryAt(slot));
    currentAspect = aspect;
}

void CameraAspectSize::Apply(Ref<CameraAspectSizeEntry> entry)
{
    if (entry.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    AspectApplyTransform(get_transform(), entry);
    // The camera is needed only when the entry sets a size; an entry that just moves the transform
    // works without one.
    if (entry->applySize)
    {
        if (camera.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        camera->set_orthographicSize(entry->orthographicSize);
    }
}

void CameraAspectSize::Capture(Ref<CameraAspectSizeEntry> entry)
{
    if (entry.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    AspectCaptureTransform(get_transform(), entry);
    // Without a camera the entry keeps its earlier size instead of raising.
    if (VeltoEngine::Object::Exists(camera))
        entry->orthographicSize = camera->get_orthographicSize();
}

void CameraAspectSize::DescribeClass(ambrel::ClassBuilder<CameraAspectSize>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CameraAspectSize, camera)
        .VELTO_FIELD(CameraAspectSize, currentAspect)
        .VELTO_FIELD(CameraAspectSize, slot1)
        .VELTO_FIELD(CameraAspectSize, slot2)
        .VELTO_FIELD(CameraAspectSize, slot3)
        .VELTO_FIELD(CameraAspectSize, slot4)
        .VELTO_FIELD(CameraAspectSize, slot5)
        .VELTO_FIELD(CameraAspectSize, slot6)
        .VELTO_FIELD(CameraAspectSize, slot7)
        .VELTO_FIELD(CameraAspectSize, slot8)
        .VELTO_FIELD(CameraAspectSize, slot9)
        .VELTO_FIELD(CameraAspectSize, slot10)
        .StaticField("sharedAspect", &s_Statics.sharedAspect, ambrel::kFieldPrivate)
        .VELTO_METHOD(CameraAspectSize, ComputeAspect)
        .VELTO_METHOD(CameraAspectSize, SetAspect)
        .VELTO_METHOD(CameraAspectSize, Capture)
        .VELTO_METHOD(CameraAspectSize, SaveAspectData)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Save Aspect Data">)
        .VELTO_METHOD(CameraAspectSize, SetAspectData)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Aspect Data">);
}

// ---- DeviceOrientationFollower ----

void DeviceOrientationFollower::Start()
{
    VeltoEngine::Screen::set_sleepTimeout(-1);
    VeltoEngine::Screen::set_orientation(1);
    // Both fields match the orientation just set, so the first Update acts only if the device
    // reports something other than 1.
    lastDeviceOrientation = 1;
    wantedOrientation = 1;
    ApplyOrientation();
}

void DeviceOrientationFollower::Update()
{
    const int32_t device = VeltoEngine::Input::get_deviceOrientation();
    if (device == lastDeviceOrientation)
        return;
    // Never turn the screen under a finger: the change is taken once it lifts.
    if (VeltoEngine::Input::GetMouseButton(0))
        return;
    // Recorded only after the touch test, so a change seen during a touch still counts as new in
    // later frames. A reading outside 1 to 4 is recorded but leaves wantedOrientation alone: after
    // 3 and then 5, the screen stays at 3.
    lastDeviceOrientation = device;
    if (device >= 1 && device <= 4)
        wantedOrientation = device;
    ApplyOrientation();
}

void DeviceOrientationFollower::ApplyOrientation()
{
    // Start and Update store only 1 to 4 here; any other value falls back to 4.
    VeltoEngine::Screen::set_orientation(wantedOrientation >= 1 && wantedOrientation <= 4 ? wantedOrientation : 4);
}

void DeviceOrientationFollower::DescribeClass(ambrel::ClassBuilder<DeviceOrientationFollower>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DeviceOrientationFollower, lastDeviceOrientation, ambrel::kFieldPrivate)
        .VELTO_FIELD(DeviceOrientationFollower, wantedOrientation, ambrel::kFieldPrivate)
        .VELTO_METHOD(DeviceOrientationFollower, ApplyOrientation);
}

// ---- CinematicBars ----

void CinematicBars::Start()
{
    if (showOnStart)
        Show();
    else
        set_enabled(false);
}

void CinematicBars::OnDestroy()
{
    // Nothing to undo when the bars are hidden or have not yet narrowed the view.
    if (state == 0 || !(inset > 0.0f))
        return;
    state = 0;
    inset = 0.0f;
    // Gives the main camera its full viewport back, since it may outlive this component. The test
    // comes first because SetInset raises when there is no main camera.
    if (VeltoEngine::Object::Exists(VeltoEngine::Camera::get_main()))
        SetInset(0.0f);
}

// States are 0 hidden, 1 opening, 2 open and 3 closing. A call while opening or open does nothing.
void CinematicBars::Show()
{
    if (state == 0)
    {
        bars->get_gameObject()->SetActive(true);
        timer = 0.0f;
        state = 1;
        set_enabled(true);
    }
    else if (state == 3)
    {
        // Converts the time left of the closing into time already spent opening, so the inset does
        // not jump. With hideDuration 2 and showDuration 1, a timer of 1 becomes 0.5, which is
        // half open on both scales.
        timer = timer / hideDuration * showDuration;
        state = 1;
    }
}

void CinematicBars::Hide()
{
    if (state == 2)
    {
        // Closing counts the timer down, so it starts at the full duration.
        timer = hideDuration;
        state = 3;
        // Update switches the component off once the bars are open, so it has to be switched on
        // again for the closing to advance.
        set_enabled(true);
    }
    else if (state == 1)
    {
        // The reverse conversion of the one in Show: with showDuration 1 and hideDuration 2, a
        // timer of 0.25 becomes 0.5, a quarter open either way.
        timer = timer / showDuration * hideDuration;
        state = 3;
    }
}

// Runs only while the bars move. In state 0 or 2 the component disables itself, one frame after
// the movement ended.
void CinematicBars::Update()
{
    if (state == 1)
    {
        timer += VeltoEngine::Time::get_deltaTime();
        if (timer >= showDuration)
        {
            // Clamped so that the last step lands exactly on maximumInset, however long the frame
            // was.
            timer = showDuration;
            state = 2;
        }
        // With maximumInset 0.1 and showDuration 0.5, a timer of 0.25 gives an inset of 0.05.
        inset = maximumInset * timer / showDuration;
        SetInset(inset);
    }
    else if (state == 3)
    {
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer <= 0.0f)
        {
            bars->get_gameObject()->SetActive(false);
            // Set to zero before the inset is worked out, so this same frame still writes an inset
            // of 0 and restores the full viewport.
            timer = 0.0f;
            state = 0;
        }
        inset = maximumInset * timer / hideDuration;
        SetInset(inset);
    }
    else
        set_enabled(false);
}

void CinematicBars::SetInset(float value)
{
    viewport.m_XMin = 0.0f;
    viewport.m_YMin = value;
    viewport.m_Width = 1.0f;
    // The inset is taken off at the bottom and at the top: a value of 0.1 starts the view at 0.1
    // and leaves a height of 0.8. Zero gives the full screen.
    viewport.m_Height = 1.0f - 2.0f * value;
    AspectMainCamera()->set_rect(viewport);
}

void CinematicBars::DescribeClass(ambrel::ClassBuilder<CinematicBars>& c)
{
    // The running state is kept out of the scene data; only the durations, the inset limit, the
    // start flag and the bars reference are set there.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CinematicBars, showDuration)
        .VELTO_FIELD(CinematicBars, hideDuration)
        .VELTO_FIELD(CinematicBars, maximumInset)
        .VELTO_FIELD(CinematicBars, showOnStart)
        .VELTO_FIELD(CinematicBars, bars)
        .VELTO_FIELD(CinematicBars, timer, kRunTime)
        .VELTO_FIELD(CinematicBars, state, kRunTime)
        .VELTO_FIELD(CinematicBars, inset, kRunTime)
        .VELTO_FIELD(CinematicBars, viewport, kRunTime)
        .VELTO_METHOD(CinematicBars, Show)
        .VELTO_METHOD(CinematicBars, Hide)
        .VELTO_METHOD(CinematicBars, SetInset);
}
} // namespace tovanix
