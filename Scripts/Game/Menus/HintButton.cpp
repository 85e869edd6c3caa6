/*
 * Keeps a queue of page numbers and turns taps into opened pages, one per tap. Queue only stores a
 * page; the button appears when Show is called, and the end of its tween starts the pulse. OnTap
 * removes the first page, shows it and raises HintOpened; when the hint screen closes,
 * OnHintClosed either hides the button or resumes the pulse for the pages left. Start has to run
 * before a pulse is stopped, because it records the target and the scale to restore.
 */
#include "Scripts/Game/Menus/HintButton.h"

#include <cmath>

#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
void HintButton::add_HintOpened(Ref<HintButtonHandler> handler)
{
    auto& statics = Statics<HintButton>();
    AddEventHandler(statics.HintOpened, handler);
}

void HintButton::remove_HintOpened(Ref<HintButtonHandler> handler)
{
    auto& statics = Statics<HintButton>();
    RemoveEventHandler(statics.HintOpened, handler);
}

void HintButton::Ctor()
{
    pending = New<PageList>();
}

void HintButton::Start()
{
    // Made only if Ctor has not run; a new list here would otherwise drop pages queued before
    // Start.
    if (pending.GetObject() == nullptr)
        Ctor();
    target = get_transform();
    // The resting size, read before any pulse changes it; Update and SetPulse both work from it.
    baseScale = target->get_localScale();
    Ref<HintButton> self(this);
    tween->onShown = System::Delegate::Combine(tween->onShown, TweenHandler::Create<&HintButton::StartPulse>(self));
    HintScreen::add_Closed(SmallScreenHandler::Create<&HintButton::OnHintClosed>(self));
}

void HintButton::OnDestroy()
{
    // This is a new delegate, not the one added in Start; removal relies on delegates matching by
    // object and method.
    HintScreen::remove_Closed(SmallScreenHandler::Create<&HintButton::OnHintClosed>(Ref<HintButton>(this)));
}

void HintButton::Queue(int32_t page)
{
    // Page -1 can therefore never be queued itself. Other pages are not checked for duplicates, so
    // one queued twice opens twice.
    if (page == -1)
        pending->Clear();
    else
        pending->Add(page);
}

void HintButton::Show(bool show)
{
    tween->Show(show);
    // Stopping the pulse also restores the scale. Showing does not start it; the tween's onShown
    // does that through StartPulse.
    if (!show && pulsing)
        SetPulse(false);
}

void HintButton::SetPulse(bool on)
{
    if (on == pulsing)
        return;
    pulsing = on;
    if (!on)
    {
        // The next pulse starts at sin(0) = 0, that is at the resting size, without a jump.
        phase = 0.0f;
        target->set_localScale(baseScale);
    }
}

void HintButton::OnHintClosed()
{
    if (pending->get_Count() == 0)
        Show(false);
    else
        pulsing = true;
}

void HintButton::OnTap()
{
    Ref<Level> level = Level::get_Instance();
    // A refused tap leaves the queue untouched, so the page can still be opened later. The count
    // test also guards the read of item 0 below.
    if (blocked || !VeltoEngine::Object::Exists(level) || level->GetState() != kLevelRunning ||
        pending->get_Count() == 0)
        return;
    if (!tween->IsShown())
        return;
    // The page is shown by the GUI controller; without one the hint stays queued.
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (!VeltoEngine::Object::Exists(gui))
        return;
    // These local references keep the button and its list alive until the end, whatever the screen
    // or the handlers do.
    Ref<HintButton> self(this);
    Ref<PageList> queued = self->pending;
    const int32_t page = queued->get_Item(0);
    // Taken off the queue first: the screen and the handlers below may queue
    // or clear hints themselves.
    queued->RemoveAt(0);
    self->SetPulse(false);
    gui->ShowHelpPage(true, page);
    Ref<HintButtonHandler> handlers = Statics<HintButton>().HintOpened;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void HintButton::Update()
{
    if (!pulsing || !tween->IsShown())
        return;
    phase += VeltoEngine::Time::get_deltaTime() * pulseSpeed;
    // Computed from baseScale each frame, so errors do not build up. With pulseAmount 0.1 the size
    // swings between 0.9 and 1.1 times the resting scale; with pulseSpeed 7 a full swing takes 2 *
    // pi / 7, about 0.9 seconds.
    target->set_localScale(baseScale + baseScale * (pulseAmount * std::sin(phase)));
}

void HintButton::DescribeClass(ambrel::ClassBuilder<HintButton>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // Only pulseSpeed, pulseAmount and tween are described without the run-time flags; the
    // remaining instance fields start afresh and are not serialized.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&HintButton::Ctor>()
        .VELTO_FIELD(HintButton, pulseSpeed)
        .VELTO_FIELD(HintButton, pulseAmount)
        .VELTO_FIELD(HintButton, tween)
        .VELTO_FIELD(HintButton, pulsing, kRunTime)
        .VELTO_FIELD(HintButton, phase, kRunTime)
        .VELTO_FIELD(HintButton, target, kRunTime)
        .VELTO_FIELD(HintButton, baseScale, kRunTime)
        .VELTO_FIELD(HintButton, blocked, kRunTime)
        .VELTO_FIELD(HintButton, pending, kRunTime)
        .StaticField("HintOpened", &s_Statics.HintOpened, ambrel::kFieldPrivate)
        .VELTO_METHOD(HintButton, add_HintOpened)
        .VELTO_METHOD(HintButton, remove_HintOpened)
        .VELTO_METHOD(HintButton, get_Blocked)
        .VELTO_METHOD(HintButton, set_Blocked)
        .VELTO_METHOD(HintButton, Queue)
        .VELTO_METHOD(HintButton, Show)
        .VELTO_METHOD(HintButton, IsPulsing)
        .VELTO_METHOD(HintButton, SetPulse)
        .VELTO_METHOD(HintButton, StartPulse)
        .VELTO_METHOD(HintButton, OnHintClosed)
        .VELTO_METHOD(HintButton, OnTap)
        .VELTO_METHOD(HintButton, Press);
}
} // namespace tovanix
