/*
 * Runs the credits and help views of the main menu, and a small marker that slides out from its
 * home and swings around it. Both views subscribe to an open event of MainMenuScreen in Init, stay
 * disabled until it fires, and raise their own static Closed event when they close. The buttons
 * they test themselves respond only once the menu camera's path position is close to 1. MenuHelp
 * moves its pages as one strip and calls OrbitNudge on page changes, which holds a request that
 * comes mid-move until that move ends.
 */
#include "Scripts/Game/Menus/MenuViews.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Scripts/Game/Effects/OffsetScrollers.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;
constexpr int32_t kEscapeKey = 27;

// An event without subscribers is a null delegate, so it has to be tested before the call.
void ViewRaise(Ref<MenuViewHandler> handlers)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void ViewSetEnabled(Ref<VeltoEngine::Behaviour> behaviour, bool enabled)
{
    if (Object::Exists(behaviour))
        behaviour->set_enabled(enabled);
}

// Begin enables the flicker; Stop also writes the zero offset, so the
// backdrop reopens as it was first shown.
void ViewStartEffect(Ref<RandomOffsetFlicker> effect, bool start)
{
    if (!Object::Exists(effect))
        return;
    if (start)
        effect->Begin();
    else
        effect->Stop();
}

void ViewSetActive(Ref<VeltoEngine::GameObject> object, bool active)
{
    if (Object::Exists(object))
        object->SetActive(active);
}

float ViewCameraPosition(Ref<MainMenuCameraScript> camera)
{
    // Without a camera nothing moves, so the view counts as arrived.
    return Object::Exists(camera) ? camera->get_PathPosition() : 1.0f;
}

// The ray from the main camera through the pointer against one collider.
bool ViewPointerHits(Ref<VeltoEngine::Collider> collider)
{
    if (!Object::Exists(collider))
        return false;
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!Object::Exists(camera))
        return false;
    VeltoEngine::Ray ray = camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition());
    VeltoEngine::RaycastHit hit{};
    // The ray is tested against this collider alone and at any distance, so an object lying in
    // front of it does not block the hit.
    return collider->Raycast(ray, hit, std::numeric_limits<float>::infinity());
}

bool ViewPointerHits(Ref<VeltoEngine::GameObject> object)
{
    return Object::Exists(object) && ViewPointerHits(object->GetComponent<VeltoEngine::Collider>());
}

void ViewPlayClick(Ref<VeltoEngine::GameObject> button)
{
    if (!Object::Exists(button))
        return;
    Ref<VeltoEngine::AudioSource> sound =
        As<VeltoEngine::AudioSource>(button->GetComponentInChildren(TypeOf<VeltoEngine::AudioSource>(), false));
    if (Object::Exists(sound))
        sound->PlayNow();
}

// A missing child gives a null reference rather than a failure; callers test it with Exists before
// use.
Ref<VeltoEngine::GameObject> ViewChild(Ref<VeltoEngine::Component> owner, const char* name)
{
    Ref<VeltoEngine::Transform> child = owner->get_transform()->Find(Text(name));
    return Object::Exists(child) ? child->get_gameObject() : Ref<VeltoEngine::GameObject>();
}
} // namespace

// ---- MenuCredits ----

void MenuCredits::add_Closed(Ref<MenuViewHandler> handler)
{
    auto& statics = Statics<MenuCredits>();
    AddEventHandler(statics.Closed, handler);
}

void MenuCredits::remove_Closed(Ref<MenuViewHandler> handler)
{
    auto& statics = Statics<MenuCredits>();
    RemoveEventHandler(statics.Closed, handler);
}

float MenuCredits::CameraPosition()
{
    return ViewCameraPosition(menuCamera);
}

void MenuCredits::Init()
{
    // A second Init would subscribe the open handler twice, and one opening would then run Open
    // twice.
    if (initialized)
        return;
    initialized = true;
    SuperGUI::Init();
    set_enabled(false);
    if (Object::Exists(emitter))
        emitter->set_emit(false);
    ViewSetEnabled(extraBehaviour, false);
    // The delegate is kept in a field so that OnDestroy can remove the same one; otherwise the
    // menu's static event would go on calling a destroyed view.
    openHandler = MenuViewHandler::Create<&MenuCredits::Open>(Ref<MenuCredits>(this));
    MainMenuScreen::add_CreditsOpened(openHandler);
}

void MenuCredits::OnDestroy()
{
    SuperGUI::OnDestroy();
    MainMenuScreen::remove_CreditsOpened(openHandler);
}

void MenuCredits::Open()
{
    set_enabled(true);
    open = true;
    if (Object::Exists(content))
        content->SetPosition(0.0f);
    ViewStartEffect(backgroundEffect, true);
    if (Object::Exists(emitter))
        emitter->set_emit(true);
    ViewSetEnabled(extraBehaviour, true);
    if (Object::Exists(playerLine))
    {
        // The instance is fetched only when one exists. Without it, or with nobody signed in, the
        // localized fallback text follows the prefix instead of the player id.
        Ref<SocialCenter> social = SocialCenter::HasInstance() ? SocialCenter::get_Instance() : Ref<SocialCenter>();
        const std::string who = Object::Exists(social) && social->IsAuthenticated()
                                    ? Utf8(social->LocalPlayerId())
                                    : Utf8(Localizer::GetText(Text(kNoPlayerKey)));
        playerLine->set_text(Text(Utf8(Localizer::GetText(Text(kPlayerPrefixKey))) + who));
    }
}

// The component stays enabled, so Update goes on running; the cleared open flag keeps its tap and
// auto-scroll branches off. Closed is raised last, when the effects have already stopped.
void MenuCredits::Close()
{
    open = false;
    ViewStartEffect(backgroundEffect, false);
    if (Object::Exists(emitter))
        emitter->set_emit(false);
    ViewSetEnabled(extraBehaviour, false);
    ViewRaise(Statics<MenuCredits>().Closed);
}

void MenuCredits::OnBack()
{
    SuperGUI::OnBack();
    Close();
}

void MenuCredits::Update()
{
    if (dragging && VeltoEngine::Input::GetMouseButtonUp(0))
        dragging = false;
    // The close button is tested before the view's own collider, so a press on both closes the
    // view and starts no drag.
    if (open && VeltoEngine::Input::GetMouseButtonDown(0) && CameraPosition() >= 0.9f)
    {
        if (ViewPointerHits(Object::Exists(closeButton) ? closeButton->GetComponent<VeltoEngine::Collider>()
                                                        : Ref<VeltoEngine::Collider>()))
        {
            ViewPlayClick(closeButton);
            Close();
        }
        else if (ViewPointerHits(GetComponent<VeltoEngine::Collider>()))
            dragging = true;
    }
    // The text rolls by itself while no button is held, and later than taps are accepted (0.96
    // against 0.9). At a speed of 2 a frame of 0.05 s adds 0.1. Reaching the range counts as
    // having seen it all, and the roll starts over from 0.
    if (open && !VeltoEngine::Input::GetMouseButton(0) && CameraPosition() >= 0.96f && Object::Exists(content))
    {
        content->SetPosition(content->GetPosition() + autoScrollSpeed * VeltoEngine::Time::get_deltaTime());
        if (content->GetPosition() >= content->range)
        {
            // The tracker reports it only while the service lacks it.
            AchievementTracker::ReportScreenDone();
            content->SetPosition(0.0f);
        }
    }
    if (Object::Exists(scroller))
        scroller->UpdateScroll();
}

void MenuCredits::OnTouchBegan(int32_t finger)
{
    if (Object::Exists(scroller))
        scroller->OnTouchBegan(finger);
}

void MenuCredits::OnTouchMoved(int32_t finger)
{
    if (Object::Exists(scroller))
        scroller->OnTouchMoved(finger);
}

void MenuCredits::OnTouchEnded(int32_t finger)
{
    if (Object::Exists(scroller))
        scroller->OnTouchEnded(finger);
}

bool MenuCredits::OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, Vector3 position)
{
    OnTouchBegan(finger);
    return SuperGUI::OnPointerDown(finger, camera, position);
}

void MenuCredits::DescribeClass(ambrel::ClassBuilder<MenuCredits>& c)
{
    // Fields with this flag are run-time state kept out of the serialized data; those without it
    // are filled from the scene.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .VELTO_FIELD(MenuCredits, scroller)
        .VELTO_FIELD(MenuCredits, autoScrollSpeed)
        .VELTO_FIELD(MenuCredits, backgroundEffect)
        .VELTO_FIELD(MenuCredits, content)
        .VELTO_FIELD(MenuCredits, closeButton)
        .VELTO_FIELD(MenuCredits, menuCamera)
        .VELTO_FIELD(MenuCredits, emitter)
        .VELTO_FIELD(MenuCredits, extraBehaviour)
        .VELTO_FIELD(MenuCredits, playerLine)
        .VELTO_FIELD(MenuCredits, dragging, kRunTime)
        .VELTO_FIELD(MenuCredits, open, kRunTime)
        .VELTO_FIELD(MenuCredits, openHandler, kRunTime)
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .VELTO_METHOD(MenuCredits, add_Closed)
        .VELTO_METHOD(MenuCredits, remove_Closed)
        .VELTO_METHOD(MenuCredits, Open)
        .VELTO_METHOD(MenuCredits, Close)
        .VELTO_METHOD(MenuCredits, OnTouchBegan)
        .VELTO_METHOD(MenuCredits, OnTouchMoved)
        .VELTO_METHOD(MenuCredits, OnTouchEnded);
}

// ---- OrbitNudge ----

Vector3 OrbitNudge::Around(float degrees)
{
    // Turns a vector of length radius about the z axis: with a radius of 2, 0 degrees gives (2, 0,
    // 0) and 90 degrees gives (0, 2, 0).
    return VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::AngleAxis(degrees, Vector3(0.0f, 0.0f, 1.0f)),
                                                 Vector3(radius, 0.0f, 0.0f));
}

void OrbitNudge::Start()
{
    home = get_transform()->get_position();
}

// What a swing does depends on the state: from home the marker moves out in a straight line, when
// already out it follows the circle around home, and during a move the request is stored.
void OrbitNudge::Swing(float angleDegrees)
{
    if (state == kHome)
    {
        start = get_transform()->get_position();
        delta = Around(angleDegrees);
        angle = angleDegrees;
        angleChange = angleDegrees;
        timer = 0.0f;
        state = kMoving;
        nextState = kOut;
    }
    else if (state == kOut)
    {
        // Only the difference is swept, with its sign: from 315 to 225 the change is -90, and from
        // 225 to 315 it is +90. The sweep does not look for a shorter way round through 0.
        angleChange = angleDegrees - angle;
        timer = 0.0f;
        state = kSwinging;
        nextState = kOut;
    }
    else
    {
        // There is one slot, so a later swing request replaces whatever was waiting.
        pending = kPendingSwing;
        pendingAngle = angleDegrees;
    }
}

// Works at once only when the marker is out. During an outward move or a swing the return is
// stored for Finish; at home, or already on the way there, the call has no effect.
void OrbitNudge::ReturnHome()
{
    if (state == kOut)
    {
        start = get_transform()->get_position();
        delta = home - start;
        // A full timer: the move ends on the next step.
        timer = duration;
        state = kMoving;
        nextState = kHome;
    }
    else if ((state == kMoving || state == kSwinging) && nextState != kHome)
        pending = kPendingHome;
}

// Must run after state has taken its new value, since Swing and ReturnHome would otherwise store
// the request again. The slot is emptied first, so the replayed command runs once.
void OrbitNudge::Finish()
{
    const int32_t command = pending;
    pending = kPendingNone;
    if (command == kPendingHome)
        ReturnHome();
    else if (command == kPendingSwing)
        Swing(pendingAngle);
}

void OrbitNudge::Update()
{
    if (state != kMoving && state != kSwinging)
        return;
    timer += VeltoEngine::Time::get_deltaTime();
    const float k = duration > 0.0f ? timer / duration : 1.0f;
    Ref<VeltoEngine::Transform> self = get_transform();
    if (state == kMoving)
    {
        if (k >= 1.0f)
        {
            // The end point is written outright because the last step usually overshoots: a
            // duration of 0.5 s with the timer at 0.52 gives a k of 1.04.
            self->set_position(start + delta);
            state = nextState;
            Finish();
        }
        else
            self->set_position(start + delta * k);
        return;
    }
    if (k >= 1.0f)
    {
        self->set_position(home + Around(angle + angleChange));
        state = nextState;
        // The angle has to be brought up to date before Finish, because a waiting swing computes
        // its change from it.
        angle += angleChange;
        Finish();
    }
    else
        self->set_position(home + Around(angle + angleChange * k));
}

void OrbitNudge::DescribeClass(ambrel::ClassBuilder<OrbitNudge>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(OrbitNudge, radius)
        .VELTO_FIELD(OrbitNudge, duration)
        .VELTO_FIELD(OrbitNudge, state, kRunTime)
        .VELTO_FIELD(OrbitNudge, nextState, kRunTime)
        .VELTO_FIELD(OrbitNudge, pending, kRunTime)
        .VELTO_FIELD(OrbitNudge, home, kRunTime)
        .VELTO_FIELD(OrbitNudge, angle, kRunTime)
        .VELTO_FIELD(OrbitNudge, angleChange, kRunTime)
        .VELTO_FIELD(OrbitNudge, pendingAngle, kRunTime)
        .VELTO_FIELD(OrbitNudge, timer, kRunTime)
        .VELTO_FIELD(OrbitNudge, delta, kRunTime)
        .VELTO_FIELD(OrbitNudge, start, kRunTime)
        .VELTO_METHOD(OrbitNudge, Swing)
        .VELTO_METHOD(OrbitNudge, ReturnHome);
}

// ---- MenuHelp ----

void MenuHelp::add_Closed(Ref<MenuViewHandler> handler)
{
    auto& statics = Statics<MenuHelp>();
    AddEventHandler(statics.Closed, handler);
}

void MenuHelp::remove_Closed(Ref<MenuViewHandler> handler)
{
    auto& statics = Statics<MenuHelp>();
    RemoveEventHandler(statics.Closed, handler);
}

float MenuHelp::CameraPosition()
{
    return ViewCameraPosition(menuCamera);
}

// The index is not checked: callers must keep it inside the page list, which must not be empty.
float MenuHelp::PageX(int32_t index)
{
    return (*pages)[index]->get_transform()->get_localPosition().x;
}

void MenuHelp::SetPageX(int32_t index, float x)
{
    Ref<VeltoEngine::Transform> page = (*pages)[index]->get_transform();
    Vector3 at = page->get_localPosition();
    at.x = x;
    page->set_localPosition(at);
}

// Puts the pages in a row to the right of page 0 and hides the others. Page 0 is the reference, so
// it has to be in place first. An empty list leaves lastIndex at -1.
void MenuHelp::LayOut()
{
    const int32_t count = PageCount();
    lastIndex = count - 1;
    if (count == 0)
        return;
    const Vector3 base = (*pages)[0]->get_transform()->get_localPosition();
    for (int32_t i = 1; i < count; ++i)
    {
        (*pages)[i]->get_transform()->set_localPosition(base + Vector3(static_cast<float>(i) * spacing, 0.0f, 0.0f));
        (*pages)[i]->SetActive(false);
    }
}

void MenuHelp::ShowPageText(bool withCurrent)
{
    if (!Object::Exists(pageText))
        return;
    const std::string count = std::to_string(PageCount());
    // Pages are numbered from 1 for the reader: currentPage 1 of 4 shows 2 and 4. The other form
    // shows only the total.
    if (withCurrent)
        pageText->set_text(
            Text(std::string(kPagePrefix) + std::to_string(currentPage + 1) + kPageSeparator + count + kPageSuffix));
    else
        pageText->set_text(Text(std::string(kPagePrefix) + count + kPageSuffix));
}

void MenuHelp::SetIndicators(bool on)
{
    ViewSetActive(indicatorOn, on);
    ViewSetActive(indicatorOff, !on);
}

void MenuHelp::RefreshIndicators()
{
    SetIndicators(CloudSave::IsEnabled());
}

void MenuHelp::Init()
{
    if (initialized)
        return;
    initialized = true;
    SuperGUI::Init();
    closeButton = ViewChild(Ref<VeltoEngine::Component>(this), kCloseName);
    nextArrow = ViewChild(Ref<VeltoEngine::Component>(this), kNextName);
    previousArrow = ViewChild(Ref<VeltoEngine::Component>(this), kPreviousName);
    Ref<VeltoEngine::GameObject> nudgeObject = ViewChild(Ref<VeltoEngine::Component>(this), kNudgeName);
    if (Object::Exists(nudgeObject))
        nudge = nudgeObject->GetComponent<OrbitNudge>();
    RefreshIndicators();
    LayOut();
    // ResetPages overwrites easing with a quarter of this saved value. Scaling easing itself would
    // shrink it on each opening: 0.2, 0.05, 0.0125.
    baseEasing = easing;
    ShowPageText(false);
    set_enabled(false);
    Ref<MenuHelp> self(this);
    openHandler = MenuViewHandler::Create<&MenuHelp::Open>(self);
    indicatorHandler = MenuViewHandler::Create<&MenuHelp::RefreshIndicators>(self);
    MainMenuScreen::add_HelpOpened(openHandler);
    // One handler serves both events, so the indicators also follow changes made outside this
    // view; OnDestroy has to remove it from both.
    ProgressStore::add_Changed(indicatorHandler);
    ProgressStore::AddCloudEnabled(indicatorHandler);
}

void MenuHelp::OnDestroy()
{
    SuperGUI::OnDestroy();
    MainMenuScreen::remove_HelpOpened(openHandler);
    ProgressStore::remove_Changed(indicatorHandler);
    ProgressStore::RemoveCloudEnabled(indicatorHandler);
}

void MenuHelp::OnButton(Ref<System::String> buttonName)
{
    SuperGUI::OnButton(buttonName);
    if (Utf8(buttonName) != kToggleName)
        return;
    Ref<ProgressStore> store = ProgressStore::get_Instance();
    if (CloudSave::IsEnabled())
        store->Disable();
    else
        store->Enable();
    // The state is read back instead of assumed, so the indicators show what the store really did
    // with the request.
    SetIndicators(CloudSave::IsEnabled());
    VeltoEngine::PlayerPrefs::SetInt(Text(kTogglePref), 1);
}

void MenuHelp::Open()
{
    set_enabled(true);
    ViewStartEffect(backgroundEffect, true);
    ResetPages();
}

void MenuHelp::Close()
{
    active = false;
    set_enabled(false);
    ViewStartEffect(backgroundEffect, false);
    ViewRaise(Statics<MenuHelp>().Closed);
}

// Returns the strip to page 0 for a new opening. Closing by the button may have left page 0
// inactive, so it is switched on again here.
void MenuHelp::ResetPages()
{
    const int32_t count = PageCount();
    if (count == 0)
        return;
    if (currentPage >= 0 && currentPage < count)
        (*pages)[currentPage]->get_transform()->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    (*pages)[0]->get_transform()->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    (*pages)[0]->SetActive(true);
    currentPage = 0;
    LayOut();
    // The farthest right the last page may be dragged. With three pages and a spacing of 30 it
    // rests at 60, which gives 70.
    maxX = PageX(lastIndex) + spacing / 3.0f;
    firstTapPending = true;
    // Done after LayOut and maxX, which both rely on page 0 standing at 0. Starting one spacing to
    // the right lets the first page glide in, at the reduced easing set below.
    SetPageX(0, spacing);
    ViewSetActive(nextArrow, count > 1);
    ViewSetActive(previousArrow, false);
    easing = baseEasing * 0.25f;
    ShowPageText(false);
}

// Picks the page to settle on after a drag. A page pulled at least a third of the spacing off
// centre gives way to its neighbour; Update then eases the strip there. A press without movement
// has direction 0 and keeps the current page.
void MenuHelp::Release()
{
    const float snap = spacing / 3.0f;
    if (dragDirection == 2)
    {
        // Dragged right: finds the leftmost page not left of centre. With a spacing of 30 and page
        // 1 at 12, page 0 is at -18, so page 1 is found; 12 reaches the limit of 10 and page 0 is
        // chosen. At 8 page 1 would stay.
        int32_t page = lastIndex;
        while (page > 0 && !(PageX(page - 1) < 0.0f))
            --page;
        currentPage = page;
        if (page > 0 && std::fabs(PageX(page)) >= snap)
        {
            currentPage = page - 1;
            if (Object::Exists(nudge))
                nudge->Swing(225.0f);
        }
        ShowPageText(true);
    }
    else if (dragDirection == 1)
    {
        // The mirror case, dragged left: finds the rightmost page not right of centre. Page 1 at
        // -12 gives way to page 2, at -8 it stays.
        int32_t page = 0;
        while (page < lastIndex && !(PageX(page + 1) > 0.0f))
            ++page;
        currentPage = page;
        if (page < lastIndex && std::fabs(PageX(page)) >= snap)
        {
            currentPage = page + 1;
            if (Object::Exists(nudge))
                nudge->Swing(315.0f);
        }
        ShowPageText(true);
    }
    dragging = false;
}

void MenuHelp::Update()
{
    const int32_t count = PageCount();
    // Nothing to show: the view stays still rather than read a missing page.
    if (count == 0)
        return;
    // Set once the camera is near, and kept until Close even if the camera position falls again.
    if (!active && CameraPosition() > 0.9f)
        active = true;
    ViewSetActive(previousArrow, currentPage > 0);
    ViewSetActive(nextArrow, currentPage < count - 1);
    if (dragging && VeltoEngine::Input::GetMouseButtonUp(0))
        Release();
    if (active)
    {
        if (VeltoEngine::Input::GetKeyUpByCode(kEscapeKey))
        {
            Close();
            return;
        }
        if (VeltoEngine::Input::GetMouseButtonDown(0))
        {
            bool take = true;
            // The first press counts only when the camera is past 0.98. It then shows the pages
            // LayOut had hidden and restores full easing. An earlier press is dropped whole, close
            // button included, and the next one tries again.
            if (firstTapPending)
            {
                if (CameraPosition() > 0.98f)
                {
                    firstTapPending = false;
                    for (int32_t i = 1; i < count; ++i)
                        (*pages)[i]->SetActive(true);
                    easing = baseEasing;
                }
                else
                    take = false;
            }
            if (take)
            {
                // Drag offsets are measured from here, so the strip does not jump by the distance
                // to an older press.
                lastPointer = VeltoEngine::Input::get_mousePosition();
                dragDirection = 0;
                if (ViewPointerHits(closeButton))
                {
                    ViewPlayClick(closeButton);
                    // Leaves only the current page visible after closing; ResetPages sets the
                    // others up again.
                    for (int32_t i = 0; i < count; ++i)
                        if (i != currentPage)
                            (*pages)[i]->SetActive(false);
                    Close();
                    return;
                }
                if (ViewPointerHits(nextArrow))
                {
                    if (currentPage < count - 1)
                    {
                        currentPage += 1;
                        if (Object::Exists(nudge))
                            nudge->Swing(315.0f);
                        ShowPageText(true);
                    }
                }
                else if (ViewPointerHits(previousArrow))
                {
                    if (currentPage > 0)
                    {
                        currentPage -= 1;
                        if (Object::Exists(nudge))
                            nudge->Swing(225.0f);
                        ShowPageText(true);
                    }
                }
                else if (ViewPointerHits(GetComponent<VeltoEngine::Collider>()))
                    dragging = true;
            }
        }
    }
    if (dragging && VeltoEngine::Input::GetMouseButton(0))
    {
        const Vector3 pointer = VeltoEngine::Input::get_mousePosition();
        const float offset = (pointer.x - lastPointer.x) * dragSensitivity;
        if (offset != 0.0f)
        {
            // The last page is clamped and the rest are placed from it, so the gaps stay equal.
            // With three pages and a spacing of 30 it stays within -10 to 70, which lets either
            // end be pulled 10 past its resting place.
            const float lastX = std::clamp(PageX(lastIndex) + offset, -spacing / 3.0f, maxX);
            for (int32_t i = 0; i < count; ++i)
                SetPageX(i, lastX - static_cast<float>(lastIndex - i) * spacing);
            // The latest movement decides: a drag to the right that turns back before release
            // counts as leftward.
            dragDirection = offset > 0.0f ? 2 : 1;
        }
        lastPointer = pointer;
    }
    if (active && !dragging)
    {
        // Each frame removes the easing share of the current page's distance from 0, and the
        // others keep their spacing around it. With an easing of 0.2 a page at 30 goes to 24, then
        // to 19.2. Changing currentPage is therefore enough to start a page turn.
        const float x = PageX(currentPage);
        const float eased = x + (0.0f - x) * easing;
        for (int32_t i = 0; i < count; ++i)
            SetPageX(i, eased + static_cast<float>(i - currentPage) * spacing);
    }
}

void MenuHelp::DescribeClass(ambrel::ClassBuilder<MenuHelp>& c)
{
    // easing is serialized although ResetPages changes it; the loaded value is kept in baseEasing,
    // which is run-time only.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .VELTO_FIELD(MenuHelp, menuCamera)
        .VELTO_FIELD(MenuHelp, pageText)
        .VELTO_FIELD(MenuHelp, pages)
        .VELTO_FIELD(MenuHelp, easing)
        .VELTO_FIELD(MenuHelp, spacing)
        .VELTO_FIELD(MenuHelp, dragSensitivity)
        .VELTO_FIELD(MenuHelp, backgroundEffect)
        .VELTO_FIELD(MenuHelp, indicatorOn)
        .VELTO_FIELD(MenuHelp, indicatorOff)
        .VELTO_FIELD(MenuHelp, active, kRunTime)
        .VELTO_FIELD(MenuHelp, dragging, kRunTime)
        .VELTO_FIELD(MenuHelp, lastPointer, kRunTime)
        .VELTO_FIELD(MenuHelp, lastIndex, kRunTime)
        .VELTO_FIELD(MenuHelp, maxX, kRunTime)
        .VELTO_FIELD(MenuHelp, currentPage, kRunTime)
        .VELTO_FIELD(MenuHelp, closeButton, kRunTime)
        .VELTO_FIELD(MenuHelp, nextArrow, kRunTime)
        .VELTO_FIELD(MenuHelp, previousArrow, kRunTime)
        .VELTO_FIELD(MenuHelp, nudge, kRunTime)
        .VELTO_FIELD(MenuHelp, dragDirection, kRunTime)
        .VELTO_FIELD(MenuHelp, firstTapPending, kRunTime)
        .VELTO_FIELD(MenuHelp, baseEasing, kRunTime)
        .VELTO_FIELD(MenuHelp, openHandler, kRunTime)
        .VELTO_FIELD(MenuHelp, indicatorHandler, kRunTime)
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .VELTO_METHOD(MenuHelp, add_Closed)
        .VELTO_METHOD(MenuHelp, remove_Closed)
        .VELTO_METHOD(MenuHelp, Open)
        .VELTO_METHOD(MenuHelp, Close)
        .VELTO_METHOD(MenuHelp, ResetPages)
        .VELTO_METHOD(MenuHelp, SetIndicators)
        .VELTO_METHOD(MenuHelp, RefreshIndicators);
}
} // namespace tovanix
