/*
 * Drives five small screens built on SuperGUI: an achievement popup, a popup closed by a tap, a
 * countdown, the hint pages and the rolling credits. Most of the work happens in the hooks of the
 * base class: Show begins a change, and OnHidden follows it up by showing the next queued
 * achievement, raising a static event or letting the level run again. The static events carry no
 * sender, so other code can follow a screen without holding it. The countdown and the hint screen
 * also work with the state of the current Level, and both cope with there being none.
 */
#include "Scripts/Game/Menus/SmallScreens.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace tovanix
{
namespace
{
void SmallScreenRaise(Ref<SmallScreenHandler> handlers)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

// Does nothing in a scene without a level, so callers need not test for one.
void SmallScreenSetLevelState(int32_t state)
{
    Ref<Level> level = Level::get_Instance();
    if (VeltoEngine::Object::Exists(level))
        level->SetState(state);
}
} // namespace

// ---- AchievementPopup ----

void AchievementPopup::Ctor()
{
    queue = New<IdList>();
}

void AchievementPopup::Awake()
{
    // Enqueue, subscribed just below, uses the queue without a null test, so it must exist before
    // the first report can arrive.
    if (queue.GetObject() == nullptr)
        Ctor();
    reportedHandler =
        System::Action<Ref<System::String>>::Create<&AchievementPopup::Enqueue>(Ref<AchievementPopup>(this));
    // Subscribed from Awake to OnDestroy and not just while visible, since reports mostly matter
    // when the popup is hidden.
    AchievementTracker::add_AchievementReported(reportedHandler);
}

void AchievementPopup::OnDestroy()
{
    AchievementTracker::remove_AchievementReported(reportedHandler);
}

// Collects the children of itemsRoot, one for each achievement; ShowItem picks among them by
// object name. Without a root, items stays null and ShowItem does nothing.
void AchievementPopup::Start()
{
    SuperGUI::Start();
    if (!VeltoEngine::Object::Exists(itemsRoot))
        return;
    Ref<VeltoEngine::Transform> root = itemsRoot->get_transform();
    const int32_t count = root->get_childCount();
    items = Array<VeltoEngine::GameObject>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*items)[i] = root->GetChild(i)->get_gameObject();
}

// Shows the achievement at once only if the player is not signed in, the popup is hidden and
// nothing waits; otherwise the id joins the queue. Example for a player not signed in: A, B and C
// reported together show A and queue B and C; A's end brings B, and B's end brings C.
void AchievementPopup::Enqueue(Ref<System::String> id)
{
    const bool signedIn = SocialCenter::HasInstance() && SocialCenter::get_Instance()->IsAuthenticated();
    if (!signedIn && !IsVisible() && queue->get_Count() == 0)
    {
        Show(true);
        ShowItem(id);
        return;
    }
    queue->Add(id);
}

void AchievementPopup::ShowItem(Ref<System::String> id)
{
    if (items.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < items->get_Length(); ++i)
    {
        Ref<VeltoEngine::GameObject> item = (*items)[i];
        // Sets every item, not just the matching one, so the previous achievement is switched off
        // in the same pass. A null or unknown id leaves none active.
        item->SetActive(id.GetObject() != nullptr && item->get_name()->ContentEquals(id.Get()));
    }
}

void AchievementPopup::OnShown()
{
    SuperGUI::OnShown();
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(0);
}

void AchievementPopup::Update()
{
    // Time counts only while the popup is interactive, so frames in which it is not take nothing
    // from showTime.
    if (!IsInteractive())
        return;
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer >= showTime)
    {
        // Back to zero before hiding, so that the next queued achievement gets its full time.
        timer = 0.0f;
        Show(false);
    }
}

void AchievementPopup::OnHidden()
{
    SuperGUI::OnHidden();
    // With nothing waiting the whole object is switched off, which also stops Update.
    if (queue->get_Count() == 0)
    {
        get_gameObject()->SetActive(false);
        return;
    }
    Ref<System::String> next = (*queue)[0];
    // Removed before it is shown; otherwise the next OnHidden would find the same id at the front
    // again.
    queue->RemoveAt(0);
    Show(true);
    ShowItem(next);
}

void AchievementPopup::DescribeClass(ambrel::ClassBuilder<AchievementPopup>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .Constructor<&AchievementPopup::Ctor>()
        .VELTO_FIELD(AchievementPopup, showTime)
        .VELTO_FIELD(AchievementPopup, sound)
        .VELTO_FIELD(AchievementPopup, itemsRoot)
        .VELTO_FIELD(AchievementPopup, items, kRunTime)
        .VELTO_FIELD(AchievementPopup, timer, kRunTime)
        .VELTO_FIELD(AchievementPopup, queue, kRunTime)
        .VELTO_FIELD(AchievementPopup, reportedHandler, kRunTime)
        .VELTO_METHOD(AchievementPopup, Enqueue)
        .VELTO_METHOD(AchievementPopup, ShowItem);
}

// ---- TapPopup ----

void TapPopup::add_Closed(Ref<SmallScreenHandler> handler)
{
    // Closed is shared by all popups of this class and has no argument, so a handler cannot tell
    // which one was closed.
    auto& statics = Statics<TapPopup>();
    AddEventHandler(statics.Closed, handler);
}

void TapPopup::remove_Closed(Ref<SmallScreenHandler> handler)
{
    auto& statics = Statics<TapPopup>();
    RemoveEventHandler(statics.Closed, handler);
}

// Closes on a press wherever it lands, as the position is not looked at. A press while the popup
// is not interactive starts no second hide but still counts as taken.
bool TapPopup::OnPointerDown(int32_t, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3)
{
    if (IsInteractive())
        Show(false);
    return true;
}

void TapPopup::OnHidden()
{
    SuperGUI::OnHidden();
    // Raised after the base class has done its own hidden work, and not when the tap is made.
    SmallScreenRaise(Statics<TapPopup>().Closed);
}

void TapPopup::DescribeClass(ambrel::ClassBuilder<TapPopup>& c)
{
    c.Parent<SuperGUI>()
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .VELTO_METHOD(TapPopup, add_Closed)
        .VELTO_METHOD(TapPopup, remove_Closed);
}

// ---- CountdownLabel ----

void CountdownLabel::Init()
{
    SuperGUI::Init();
    // The wake-up switches the countdown off, unless it was started before
    // it woke: a timer first shown and started in the same frame (a hidden
    // screen wakes on the frame after it is shown) must keep counting.
    if (!startedBeforeWake)
        set_enabled(false);
    awake = true;
}

void CountdownLabel::ShowNumber(int32_t number)
{
    // A timer without its label still counts (the challenge's run goes on).
    if (label.GetObject() == nullptr)
        return;
    label->set_text(Text(std::string(kPrefix) + std::to_string(number)));
}

// Shows the new time at once instead of waiting for the next Update. It does not switch the
// countdown on; a disabled label keeps the number still.
void CountdownLabel::SetTime(float seconds)
{
    ShowNumber(static_cast<int32_t>(seconds));
    timeLeft = seconds;
}

void CountdownLabel::Update()
{
    Ref<Level> level = Level::get_Instance();
    // A paused level leaves timeLeft untouched, so the count goes on from the same value
    // afterwards. Without a level it counts all the same. The second test stops a finished
    // countdown from writing its text every frame.
    if ((VeltoEngine::Object::Exists(level) && level->GetState() == kLevelPaused) || timeLeft <= 0.0f)
        return;
    timeLeft -= VeltoEngine::Time::get_deltaTime();
    // Example: 0.01 left and a frame of 0.02 give -0.01, which becomes 0, so the label never shows
    // a negative number. Switching off ends the updates.
    if (timeLeft < 0.0f)
    {
        timeLeft = 0.0f;
        set_enabled(false);
    }
    // Rounded up, so 2.3 shows 3 and 0.2 still shows 1; 0 appears only when the time is really
    // over.
    ShowNumber(static_cast<int32_t>(std::ceil(timeLeft)));
}

void CountdownLabel::DescribeClass(ambrel::ClassBuilder<CountdownLabel>& c)
{
    c.Parent<SuperGUI>()
        .VELTO_FIELD(CountdownLabel, label)
        .VELTO_FIELD(CountdownLabel, timeLeft)
        .VELTO_FIELD(CountdownLabel, awake, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(CountdownLabel, startedBeforeWake, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(CountdownLabel, SetEnabled)
        .VELTO_METHOD(CountdownLabel, GetEnabled)
        .VELTO_METHOD(CountdownLabel, SetTime);
}

// ---- HintScreen ----

void HintPage::DescribeClass(ambrel::ClassBuilder<HintPage>& c)
{
    c.VELTO_FIELD(HintPage, page).VELTO_FIELD(HintPage, index);
}

// The three events differ in time: CloseRequested comes from Close as soon as the hide has been
// asked for, Closed from OnHidden. HintVisible passes true from ShowPage and false from OnHidden.
void HintScreen::add_CloseRequested(Ref<SmallScreenHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    AddEventHandler(statics.CloseRequested, handler);
}
void HintScreen::remove_CloseRequested(Ref<SmallScreenHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    RemoveEventHandler(statics.CloseRequested, handler);
}
void HintScreen::add_Closed(Ref<SmallScreenHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    AddEventHandler(statics.Closed, handler);
}
void HintScreen::remove_Closed(Ref<SmallScreenHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    RemoveEventHandler(statics.Closed, handler);
}
void HintScreen::add_HintVisible(Ref<HintVisibleHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    AddEventHandler(statics.HintVisible, handler);
}
void HintScreen::remove_HintVisible(Ref<HintVisibleHandler> handler)
{
    auto& statics = Statics<HintScreen>();
    RemoveEventHandler(statics.HintVisible, handler);
}

void HintScreen::Start()
{
    SuperGUI::Start();
    if (!VeltoEngine::Object::Exists(pagesRoot))
        return;
    Ref<VeltoEngine::Transform> root = pagesRoot->get_transform();
    const int32_t count = root->get_childCount();
    pages = Array<HintPage>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<HintPage> page = New<HintPage>();
        page->page = root->GetChild(i)->get_gameObject();
        // The index is the child's place under pagesRoot, counted from 0, so reordering the
        // children changes which page a ShowPage call brings up.
        page->index = i;
        (*pages)[i] = page;
    }
}

void HintScreen::Show(bool show)
{
    SuperGUI::Show(show);
    // Removed first so that repeated shows never stack a second handler.
    if (backHandler.GetObject() == nullptr)
        backHandler = TouchBackHandler::Create<&HintScreen::Close>(Ref<HintScreen>(this));
    TouchController::remove_BackRequested(backHandler);
    if (show)
        TouchController::add_BackRequested(backHandler);
}

void HintScreen::OnDestroy()
{
    // The event belongs to TouchController and may outlive this screen, so a handler left there
    // could call into a destroyed object.
    if (backHandler.GetObject() != nullptr)
        TouchController::remove_BackRequested(backHandler);
    SuperGUI::OnDestroy();
}

void HintScreen::OnButton(Ref<System::String> buttonName)
{
    if (buttonName.GetObject() != nullptr && Utf8(buttonName) == kCloseButton)
        Close();
}

// Reached from the close button and from a back request alike. Show(false) also drops the back
// handler, so a further back request does not come here.
void HintScreen::Close()
{
    Show(false);
    SmallScreenRaise(Statics<HintScreen>().CloseRequested);
}

// Showing a page also makes the level wait and reports the hint as visible, even if there are no
// pages. With show false it only switches every page off; the level is started again by OnHidden.
void HintScreen::ShowPage(int32_t index, bool show)
{
    if (show)
    {
        SmallScreenSetLevelState(kLevelWaiting);
        Ref<HintVisibleHandler> handlers = Statics<HintScreen>().HintVisible;
        if (handlers.GetObject() != nullptr)
            handlers->Invoke(true);
    }
    if (pages.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < pages->get_Length(); ++i)
    {
        Ref<HintPage> page = (*pages)[i];
        // At most one page is active afterwards; an index outside the range leaves none.
        page->page->SetActive(show && page->index == index);
    }
}

void HintScreen::OnHidden()
{
    SuperGUI::OnHidden();
    // Closed handlers run before the level is set running, so a level state they set themselves is
    // replaced by the next line.
    SmallScreenRaise(Statics<HintScreen>().Closed);
    SmallScreenSetLevelState(kLevelRunning);
    Ref<HintVisibleHandler> handlers = Statics<HintScreen>().HintVisible;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(false);
}

void HintScreen::DescribeClass(ambrel::ClassBuilder<HintScreen>& c)
{
    c.Parent<SuperGUI>()
        .VELTO_FIELD(HintScreen, pagesRoot)
        .VELTO_FIELD(HintScreen, pages, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("CloseRequested", &s_Statics.CloseRequested, ambrel::kFieldPrivate)
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .StaticField("HintVisible", &s_Statics.HintVisible, ambrel::kFieldPrivate)
        .VELTO_METHOD(HintScreen, add_CloseRequested)
        .VELTO_METHOD(HintScreen, remove_CloseRequested)
        .VELTO_METHOD(HintScreen, add_Closed)
        .VELTO_METHOD(HintScreen, remove_Closed)
        .VELTO_METHOD(HintScreen, add_HintVisible)
        .VELTO_METHOD(HintScreen, remove_HintVisible)
        .VELTO_METHOD(HintScreen, Close)
        .VELTO_METHOD(HintScreen, ShowPage);
}
// ---- CreditsRollScreen ----

void CreditsRollScreen::Awake()
{
    // Found once here; ResetRoll and Update use roll without a null test, so the screen needs a
    // child with this component when it wakes.
    roll = Ref<KineticScrollGlide>::FromObject(
        get_gameObject()->GetComponentInChildren(TypeOf<KineticScrollGlide>(), false).GetObject());
}

void CreditsRollScreen::ResetRoll()
{
    roll->SetPosition(0.0f);
}

// Switches on the automatic movement and begins from position 0, wherever the roll stood before.
void CreditsRollScreen::StartRoll()
{
    autoScroll = true;
    ResetRoll();
}

void CreditsRollScreen::OnButton(Ref<System::String> buttonName)
{
    SuperGUI::OnButton(buttonName);
    if (Utf8(buttonName) == kPlayAgainButton)
        PlayCampaignAgain();
}

void CreditsRollScreen::PlayCampaignAgain()
{
    // Both changes to the progress are made before the scene change is asked for, so the next
    // scene starts from the new state.
    InitSaveGame::StartNextCycle();
    SaveManager::SetInt(keys::kSelectorIndex, 0);
    CoverToScene(keys::kReturnScene);
}

// Only waits; a coroutine that yields on it goes on after the given seconds of game time, which
// stand still while the time scale is 0.
Ref<System::Collections::IEnumerator> CreditsRollScreen::Pause(float seconds)
{
    co_yield New<VeltoEngine::WaitForSeconds>(seconds);
}

void CreditsRollScreen::Update()
{
    // Cleared on the first frame with the button up, whether or not the roll moves by itself.
    if (pressed && !VeltoEngine::Input::GetMouseButton(0))
        pressed = false;
    if (autoScroll)
    {
        if (VeltoEngine::Input::GetMouseButtonDown(0))
        {
            Ref<VeltoEngine::Collider> own =
                Ref<VeltoEngine::Collider>::FromObject(GetComponentOfType(TypeOf<VeltoEngine::Collider>()).GetObject());
            Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
            // Either may be missing: the screen may have no collider, and the scene may have no
            // main camera. In both cases pressed stays as it was.
            if (VeltoEngine::Object::Exists(own) && VeltoEngine::Object::Exists(camera))
            {
                VeltoEngine::RaycastHit hit;
                if (own->Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                                 VeltoEngine::Mathf::Infinity))
                    pressed = true;
            }
        }
        // Looks at the button and not at pressed, so holding it anywhere stops the roll, and
        // letting go moves it on from where it stands.
        if (!VeltoEngine::Input::GetMouseButton(0))
        {
            roll->SetPosition(roll->GetPosition() + speed * VeltoEngine::Time::get_deltaTime());
            // Starts over at the end: with a range of 20, a step from 19.9 to 20.1 puts the roll
            // back at 0, and the extra 0.1 is dropped.
            if (roll->GetPosition() >= roll->range)
                roll->SetPosition(0.0f);
        }
    }
    // Runs every frame, also without automatic movement, so that scrolling by hand keeps working.
    scroll->UpdateScroll();
}

bool CreditsRollScreen::OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3)
{
    scroll->OnTouchBegan(finger);
    // ScreenStack does not use this result: it counts the press as taken and sends later moves to
    // the focused screen anyway.
    return false;
}

void CreditsRollScreen::OnPointerMove(int32_t finger, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3)
{
    scroll->OnTouchMoved(finger);
}

void CreditsRollScreen::OnPointerUp(int32_t finger, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3)
{
    scroll->OnTouchEnded(finger);
}

void CreditsRollScreen::DescribeClass(ambrel::ClassBuilder<CreditsRollScreen>& c)
{
    // pressed and roll are run-time state, set in Update and Awake, and are not serialized; speed,
    // autoScroll and scroll carry no such flag.
    c.Parent<SuperGUI>()
        .VELTO_FIELD(CreditsRollScreen, speed)
        .VELTO_FIELD(CreditsRollScreen, pressed, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(CreditsRollScreen, autoScroll)
        .VELTO_FIELD(CreditsRollScreen, scroll)
        .VELTO_FIELD(CreditsRollScreen, roll, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(CreditsRollScreen, ResetRoll)
        .VELTO_METHOD(CreditsRollScreen, StartRoll)
        .VELTO_METHOD(CreditsRollScreen, PlayCampaignAgain)
        .VELTO_METHOD(CreditsRollScreen, Pause);
}
} // namespace tovanix
