/*
 * Opens a two-button menu over a selected tower and turns presses on it into an upgrade or a sale.
 * TowerMenu::ShowFor records the tower, hands it to both buttons and places them; after that each
 * button works from its own tower reference and its own per-frame update. An upgrade runs from the
 * button's OnPress through Tower::StartUpgrade and back into TowerMenu::CloseFor, while a sale
 * builds up in UpdateHold and ends in Confirm. Closing goes through tweens, and the renderers are
 * switched off by the tweens' onHidden handlers, so the parts stay drawn until a tween reports
 * that it has finished. Setup has to run before the first show, because it finds the label parts
 * and attaches those handlers.
 */
#include "Scripts/Game/Combat/TowerMenu.h"

#include <algorithm>
#include <string>

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUIIconUpgrade.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// Registration flags for state that exists only while the game runs. The C++ members are public,
// but they are registered as private and not serialized.
constexpr uint32_t kTowerMenuRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
// Goes with the methods declared virtual in the class; a method that gains or loses virtual there
// needs the same change in DescribeClass.
constexpr uint32_t kTowerMenuVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
constexpr float kTowerMenuDepth = 50.0f;
constexpr int32_t kTowerMenuWideScreen = 1024;
constexpr const char* kUpgradeNoChildren = "GUIButtonUpgrade: the button has no parts";

using VeltoEngine::Vector3;

// Like the helpers below, this accepts a missing reference and does nothing, so a button whose
// optional part is not assigned still works.
void MenuRenderer(Ref<VeltoEngine::Renderer> renderer, bool on)
{
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_enabled(on);
}

// A missing renderer counts as off. Both press handlers rely on this: with no visible face there
// is nothing to press.
bool MenuRendererOn(Ref<VeltoEngine::Renderer> renderer)
{
    return VeltoEngine::Object::Exists(renderer) && renderer->get_enabled();
}

// The ring component and the renderer on its object.
void MenuRing(Ref<ProgressRing> ring, bool on)
{
    if (!VeltoEngine::Object::Exists(ring))
        return;
    ring->set_enabled(on);
    MenuRenderer(ring->get_gameObject()->GetComponent<VeltoEngine::Renderer>(), on);
}

void MenuRingValue(Ref<ProgressRing> ring, float value)
{
    if (VeltoEngine::Object::Exists(ring))
        ring->SetValue(value);
}

void MenuText(Ref<VeltoEngine::TextMesh> text, Ref<System::String> value)
{
    if (VeltoEngine::Object::Exists(text))
        text->set_text(value);
}

// Hidden at once when the tween can jump; other tweens start hidden anyway.
void MenuTweenHiddenNow(Ref<TweenBase> tween)
{
    if (Ref<ScaleTween> scale = As<ScaleTween>(tween))
        scale->SetImmediate(false);
}

bool MenuTweenShown(Ref<TweenBase> tween)
{
    return VeltoEngine::Object::Exists(tween) && tween->IsShown();
}

// Prepare runs only before showing and has to come before Show(true); a hide starts from whatever
// state the tween is in.
void MenuTweenShow(Ref<TweenBase> tween, bool show)
{
    if (!VeltoEngine::Object::Exists(tween))
        return;
    if (show)
        tween->Prepare();
    tween->Show(show);
}

void MenuPlaySound(int32_t sound)
{
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->Play(sound);
}

// Gives null when there is no GUI camera, which Position takes as a reason to leave the menu where
// it is.
Ref<VeltoEngine::Camera> MenuGuiCamera()
{
    Ref<GUICamera> gui = GUICamera::get_Instance();
    return VeltoEngine::Object::Exists(gui) ? gui->GetCamera() : nullptr;
}
} // namespace

// ---- TowerMenu ----

void TowerMenu::Register()
{
    // Makes this menu the current instance, fits it to the screen and subscribes to the pause and
    // hint events. It runs on every enable, so each step has to bear repetition: the scale is
    // guarded by scaleApplied and the subscriptions by their null handlers.
    Ref<TowerMenu> self(this);
    Ref<TowerMenu> previous = get_Instance();
    // A different live instance is only logged; the newest one still takes over below.
    if (VeltoEngine::Object::Exists(previous) && previous.GetObject() != self.GetObject())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(self));
    Statics<TowerMenu>().Instance = self;
    if (VeltoEngine::Screen::get_width() >= kTowerMenuWideScreen)
    {
        // ComputeLayout multiplies the button offset by this value, so on a wide screen, where the
        // transform is not scaled, it must be 1. On a narrower screen it keeps its set value,
        // which matches the scale applied to the transform.
        smallScreenScale = 1.0f;
    }
    else if (!scaleApplied)
    {
        get_transform()->set_localScale(get_transform()->get_localScale() * smallScreenScale);
        scaleApplied = true;
    }
    // The buttons sit half an offset from the centre, while the edge tests use the whole offset.
    halfOffset = buttonOffset * 0.5f;
    if (pauseHandler.GetObject() == nullptr)
    {
        pauseHandler = System::Action<bool>::Create<&TowerMenu::OnPaused>(self);
        GameStatus::add_PauseChanged(pauseHandler);
    }
    if (hintHandler.GetObject() == nullptr)
    {
        hintHandler = System::Action<>::Create<&TowerMenu::CloseAndHideRange>(self);
        HintButton::add_HintOpened(hintHandler);
    }
}

void TowerMenu::OnDisable()
{
    // The stored delegates are the ones that were added, so the same objects are passed for
    // removal. Clearing them afterwards is what lets the next Register subscribe again.
    if (pauseHandler.GetObject() != nullptr)
        GameStatus::remove_PauseChanged(pauseHandler);
    if (hintHandler.GetObject() != nullptr)
        HintButton::remove_HintOpened(hintHandler);
    pauseHandler = nullptr;
    hintHandler = nullptr;
}

void TowerMenu::OnPaused(bool paused)
{
    // Only the start of a pause closes the menu; resuming does not reopen it.
    if (paused)
        CloseAndHideRange();
}

void TowerMenu::ShowFor(Ref<Tower> target)
{
    // A locked menu ignores the selection completely and keeps the tower it had.
    if (locked)
        return;
    // Recorded before the upgrade test, so IsShowing answers true for a tower that is upgrading
    // even though no buttons open for it and no selection event is raised.
    tower = target;
    if (!VeltoEngine::Object::Exists(target) || target->IsUpgrading())
        return;
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->ShowFor(target);
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->ShowFor(target);
    Position();
    // Raised last, when the buttons are filled and placed, so listeners find the menu complete.
    GameStatus::RaiseTowerSelected(target);
}

TowerMenuLayout TowerMenu::ComputeLayout(Vector3 s, float screenWidth, float screenHeight, VeltoEngine::Vector2 offset,
                                         VeltoEngine::Vector2 h, VeltoEngine::Vector2 m, float scale)
{
    // The offset is scaled to the size the menu really has on screen. With s.x = 1000, an offset
    // of 50, scale 1 and a width of 1024, 1050 > 1024 counts as the right edge; at scale 2 the
    // reach is 100. Touching the edge exactly does not count.
    const bool right = s.x + offset.x * scale > screenWidth;
    // Right wins when both sides would overflow, so exactly one column of the table applies.
    const bool left = !right && s.x - offset.x * scale < 0.0f;
    const bool top = s.y + offset.y * scale > screenHeight;
    // At a side edge one button goes inwards and the other straight up, or straight down at the
    // top edge, so neither reaches past the tower towards the edge. The margin is added here
    // because these positions lie on an axis, not on a diagonal.
    if (right)
        return top ? TowerMenuLayout{Vector3(0.0f, -h.y - m.y, 0.0f), Vector3(-h.x - m.x, 0.0f, 0.0f)}
                   : TowerMenuLayout{Vector3(-h.x - m.x, 0.0f, 0.0f), Vector3(0.0f, h.y + m.y, 0.0f)};
    if (left)
        return top ? TowerMenuLayout{Vector3(h.x + m.x, 0.0f, 0.0f), Vector3(0.0f, -h.y - m.y, 0.0f)}
                   : TowerMenuLayout{Vector3(0.0f, h.y + m.y, 0.0f), Vector3(h.x + m.x, 0.0f, 0.0f)};
    // Away from the sides the buttons sit on the diagonals, upgrade left and sell right: above the
    // tower normally, below it at the top edge. The bottom edge has no case of its own.
    return top ? TowerMenuLayout{Vector3(-h.x, -h.y, 0.0f), Vector3(h.x, -h.y, 0.0f)}
               : TowerMenuLayout{Vector3(-h.x, h.y, 0.0f), Vector3(h.x, h.y, 0.0f)};
}

void TowerMenu::Position()
{
    // Called from ShowFor and Reposition. Without the tower or either camera nothing moves, and
    // the buttons keep their last places.
    if (!VeltoEngine::Object::Exists(tower))
        return;
    Ref<VeltoEngine::Camera> mainCamera = VeltoEngine::Camera::get_main();
    Ref<VeltoEngine::Camera> guiCamera = MenuGuiCamera();
    if (!VeltoEngine::Object::Exists(mainCamera) || !VeltoEngine::Object::Exists(guiCamera))
        return;
    // The tower is seen by the main camera and the menu by the GUI camera, so the position passes
    // through screen space: world to screen with one, screen to world with the other. The same
    // screen point then feeds the edge tests.
    const Vector3 s = mainCamera->WorldToScreenPoint(tower->get_transform()->get_position());
    get_transform()->set_position(guiCamera->ScreenToWorldPoint(s) + Vector3(0.0f, 0.0f, kTowerMenuDepth));
    const TowerMenuLayout layout = ComputeLayout(s, static_cast<float>(VeltoEngine::Screen::get_width()),
                                                 static_cast<float>(VeltoEngine::Screen::get_height()), buttonOffset,
                                                 halfOffset, edgeMargin, smallScreenScale);
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->get_transform()->set_localPosition(layout.upgrade);
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->get_transform()->set_localPosition(layout.sell);
}

void TowerMenu::Close()
{
    // Tests the reference and not Exists, so a tower that is still referenced but no longer exists
    // gets its buttons closed too.
    if (tower.GetObject() == nullptr)
        return;
    // Cleared before the buttons are called, so a nested Close returns at the test above. The
    // upgrade button is unaffected, since it reads its own tower reference.
    tower = nullptr;
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->Close();
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->Close();
}

bool TowerMenu::IsShowing(Ref<Tower> shown)
{
    return tower.GetObject() != nullptr && tower.GetObject() == shown.GetObject();
}

void TowerMenu::CloseAndHideRange()
{
    // The local reference keeps the tower reachable for the range call at the end, after the
    // member has been cleared against re-entry.
    Ref<Tower> shown = tower;
    if (shown.GetObject() == nullptr)
        return;
    tower = nullptr;
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->Close();
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->Close();
    if (VeltoEngine::Object::Exists(shown))
        shown->HideRangeIfShown();
}

void TowerMenu::OnTowerSold(Ref<Tower> sold)
{
    // The upgrade button gets Hide instead of Close, because its Close returns early when its
    // tower no longer exists and would leave the button open after a sale.
    tower = nullptr;
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->Hide();
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->CloseAfterSell(sold);
}

void TowerMenu::CloseFor(Ref<Tower> target)
{
    // A request for one tower must not close the menu of another. When the menu holds no tower the
    // call still goes through, so the buttons close even if the menu has already forgotten the
    // tower, for example during StartUpgrade.
    if (tower.GetObject() != nullptr && tower.GetObject() != target.GetObject())
        return;
    tower = nullptr;
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->Close();
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->Close();
}

void TowerMenu::Reset()
{
    if (VeltoEngine::Object::Exists(upgradeButton))
        upgradeButton->Reset();
    if (VeltoEngine::Object::Exists(sellButton))
        sellButton->Reset();
    tower = nullptr;
}

void TowerMenu::Reposition(Ref<Tower> target)
{
    // Switches the menu to the target and moves it without opening the buttons; the lock is not
    // consulted. A null target just clears the tower.
    tower = target;
    if (VeltoEngine::Object::Exists(target))
        Position();
}

void TowerMenu::DescribeClass(ambrel::ClassBuilder<TowerMenu>& c)
{
    // Fields without flags take the registration defaults; those with kTowerMenuRunTime start from
    // their initial values in the class.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_FIELD(TowerMenu, upgradeButton)
        .VELTO_FIELD(TowerMenu, sellButton)
        .VELTO_FIELD(TowerMenu, smallScreenScale)
        .VELTO_FIELD(TowerMenu, buttonOffset)
        .VELTO_FIELD(TowerMenu, edgeMargin)
        .VELTO_FIELD(TowerMenu, tower, kTowerMenuRunTime)
        .VELTO_FIELD(TowerMenu, halfOffset, kTowerMenuRunTime)
        .VELTO_FIELD(TowerMenu, locked, kTowerMenuRunTime)
        .VELTO_FIELD(TowerMenu, scaleApplied, kTowerMenuRunTime)
        .VELTO_FIELD(TowerMenu, pauseHandler, kTowerMenuRunTime)
        .VELTO_FIELD(TowerMenu, hintHandler, kTowerMenuRunTime)
        .VELTO_METHOD(TowerMenu, Register)
        .VELTO_METHOD(TowerMenu, OnPaused)
        .VELTO_METHOD(TowerMenu, Reset, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, Close, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, IsShowing, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, ShowFor, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, CloseFor, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, OnTowerSold, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, Reposition, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, CloseAndHideRange, kTowerMenuVirtual)
        .VELTO_METHOD(TowerMenu, Position)
        .VELTO_METHOD(TowerMenu, IsLocked)
        .VELTO_METHOD(TowerMenu, SetLocked);
}

// ---- GuiButtonSell ----

int32_t GuiButtonSell::RoundRefund(float value)
{
    // The cast drops the fraction before the last digit is looked at: 244.9 becomes 244, d = 4,
    // result 240; 245 gives d = 5 and 245 + 10 - 5 = 250.
    const int32_t r = static_cast<int32_t>(value);
    const int32_t d = r % 10;
    return d < 5 ? r - d : r + 10 - d;
}

void GuiButtonSell::Setup()
{
    // Renderers already assigned are kept, and a repeated Setup does not search for them again.
    if (buttonRenderer.GetObject() == nullptr)
        buttonRenderer = get_gameObject()->GetComponent<VeltoEngine::Renderer>();
    MenuRenderer(buttonRenderer, false);
    if (VeltoEngine::Object::Exists(label))
    {
        if (labelText.GetObject() == nullptr)
            labelText = label->GetComponent<VeltoEngine::TextMesh>();
        if (labelRenderer.GetObject() == nullptr)
            labelRenderer = label->GetComponent<VeltoEngine::Renderer>();
    }
    MenuRenderer(labelRenderer, false);
    MenuRenderer(ringRenderer, false);
    if (VeltoEngine::Object::Exists(ring))
        ring->set_enabled(false);
    MenuRingValue(ring, 0.0f);
    // The tween must exist before a handler is made. Once one is stored, a second Setup cannot add
    // it again, and Combine keeps the handlers other objects have attached.
    if (VeltoEngine::Object::Exists(tween) && hiddenHandler.GetObject() == nullptr)
    {
        hiddenHandler = System::Action<>::Create<&GuiButtonSell::OnHidden>(Ref<GuiButtonSell>(this));
        tween->onHidden = System::Delegate::Combine(tween->onHidden, hiddenHandler);
    }
    MenuTweenHiddenNow(tween);
}

void GuiButtonSell::OnEnable()
{
    Ref<GuiButtonSell> self(this);
    Ref<GuiButtonSell> previous = get_Instance();
    if (VeltoEngine::Object::Exists(previous) && previous.GetObject() != self.GetObject())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(self));
    Statics<GuiButtonSell>().Instance = self;
    // Subscribed while enabled only; OnDisable clears the handler so that the next enable can add
    // a new one.
    if (upgradedHandler.GetObject() == nullptr)
    {
        upgradedHandler = System::Action<Ref<Tower>>::Create<&GuiButtonSell::OnTowerUpgraded>(self);
        Tower::add_Upgraded(upgradedHandler);
    }
}

void GuiButtonSell::OnDisable()
{
    if (upgradedHandler.GetObject() != nullptr)
        Tower::remove_Upgraded(upgradedHandler);
    upgradedHandler = nullptr;
}

void GuiButtonSell::OnHidden()
{
    // Runs when the closing tween ends. With the button renderer off, OnPress refuses presses
    // until the next ShowFor.
    MenuRenderer(buttonRenderer, false);
    MenuRenderer(labelRenderer, false);
    MenuRenderer(ringRenderer, false);
}

void GuiButtonSell::OnTowerUpgraded(Ref<Tower> upgraded)
{
    // The event arrives for towers other than the shown one as well, so only a match changes the
    // label.
    if (tower.GetObject() != nullptr && tower.GetObject() == upgraded.GetObject())
        RefreshRefund();
}

void GuiButtonSell::ShowFor(Ref<Tower> target)
{
    // Set first, because RefreshRefund below reads it. While suppressed the renderers are left
    // alone, yet the tower, label, timer and tween are still brought up to date.
    tower = target;
    if (!suppressed)
    {
        MenuRenderer(buttonRenderer, true);
        MenuRenderer(labelRenderer, true);
        MenuRenderer(ringRenderer, true);
        if (VeltoEngine::Object::Exists(ring))
            ring->set_enabled(true);
    }
    MenuRingValue(ring, 0.0f);
    holdTimer = 0.0f;
    RefreshRefund();
    MenuTweenShow(tween, true);
}

void GuiButtonSell::RefreshRefund()
{
    if (!VeltoEngine::Object::Exists(tower))
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    // Without a game status the refund falls back to three quarters. For example, 130 invested
    // gives 97.5, which RoundRefund turns into 100; 150 gives 112.5 and so 110.
    const float ratio = VeltoEngine::Object::Exists(status) ? status->GetSellRefundFactor() : 0.75f;
    const float value = static_cast<float>(tower->GetInvestedMoney()) * ratio;
    MenuText(labelText, Text(std::to_string(RoundRefund(value))));
}

void GuiButtonSell::OnPress()
{
    // Accepts a press only while the button is drawn and its tween counts as shown, so a closing
    // button cannot start a sale.
    if (!MenuRendererOn(buttonRenderer) || !MenuTweenShown(tween))
        return;
    // The timer is not cleared here. A press made while the ring is still running back continues
    // from that point: with a holdTime of 0.5 and 0.2 left on the timer, another 0.3 seconds
    // complete it.
    holding = true;
    Ref<VeltoEngine::Transform> own = get_transform();
    // Remembered so that an early release can restore the exact scale instead of dividing by
    // pressScale.
    savedScale = own->get_localScale();
    own->set_localScale(savedScale * pressScale);
}

void GuiButtonSell::UpdateHold()
{
    // Runs every frame. While held, the timer counts up and the ring shows its share of holdTime
    // (0.2 of 0.5 seconds gives 0.4); after a release it counts down at the same speed. holdTime
    // must be above zero, since the ring value divides by it.
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (holding)
    {
        if (VeltoEngine::Input::GetMouseButton(0))
        {
            holdTimer += dt;
            if (holdTimer >= holdTime)
            {
                // Clamped so that a long frame cannot push the ring value past 1.
                holdTimer = holdTime;
                // Ended before Confirm, so one hold sells once, whatever the sale does to the
                // button.
                holding = false;
                MenuRingValue(ring, holdTimer / holdTime);
                Confirm();
                return;
            }
            MenuRingValue(ring, holdTimer / holdTime);
        }
        else
        {
            // Let go before the hold was complete: the press look ends and
            // the ring runs back below.
            holding = false;
            get_transform()->set_localScale(savedScale);
        }
        // The running back therefore begins on the frame after the release.
        return;
    }
    // Once the button is no longer shown the timer simply stops; the next ShowFor sets it to zero.
    if (holdTimer > 0.0f && MenuTweenShown(tween))
    {
        holdTimer = std::max(0.0f, holdTimer - dt);
        MenuRingValue(ring, holdTimer / holdTime);
    }
}

void GuiButtonSell::Confirm()
{
    // Held locally because Sell can lead back into the menu and its buttons.
    Ref<Tower> sold = tower;
    MenuPlaySound(kSellSound);
    if (!VeltoEngine::Object::Exists(sold))
        return;
    // Read before the sale: the tower destroys itself.
    const Vector3 position = sold->get_transform()->get_position();
    sold->Sell();
    // The effect is optional and is created after the sale, at the saved position with the
    // prefab's own rotation.
    if (VeltoEngine::Object::Exists(sellEffectPrefab))
        Object::InstantiateAt(Ref<Object>(sellEffectPrefab), position,
                              sellEffectPrefab->get_transform()->get_localRotation());
}

void GuiButtonSell::Close()
{
    // Dropping the hold first means a button closed under a finger cannot go on to sell.
    holding = false;
    MenuTweenShow(tween, false);
}

void GuiButtonSell::CloseAfterSell(Ref<Tower>)
{
    holding = false;
    MenuTweenShow(tween, false);
}

void GuiButtonSell::SetSuppressed(bool flag)
{
    suppressed = flag;
    if (!flag)
    {
        MenuRenderer(buttonRenderer, false);
        MenuRenderer(labelRenderer, false);
    }
}

void GuiButtonSell::DescribeClass(ambrel::ClassBuilder<GuiButtonSell>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_FIELD(GuiButtonSell, sellEffectPrefab)
        .VELTO_FIELD(GuiButtonSell, label)
        .VELTO_FIELD(GuiButtonSell, tween)
        .VELTO_FIELD(GuiButtonSell, ringRenderer)
        .VELTO_FIELD(GuiButtonSell, ring)
        .VELTO_FIELD(GuiButtonSell, holdTime)
        .VELTO_FIELD(GuiButtonSell, pressScale)
        .VELTO_FIELD(GuiButtonSell, buttonRenderer, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, tower, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, labelRenderer, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, labelText, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, holdTimer, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, holding, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, suppressed, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, savedScale, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, upgradedHandler, kTowerMenuRunTime)
        .VELTO_FIELD(GuiButtonSell, hiddenHandler, kTowerMenuRunTime)
        .VELTO_METHOD(GuiButtonSell, Setup)
        .VELTO_METHOD(GuiButtonSell, OnHidden)
        .VELTO_METHOD(GuiButtonSell, OnTowerUpgraded)
        .VELTO_METHOD(GuiButtonSell, ShowFor)
        .VELTO_METHOD(GuiButtonSell, RefreshRefund)
        .VELTO_METHOD(GuiButtonSell, OnPress)
        .VELTO_METHOD(GuiButtonSell, Press)
        .VELTO_METHOD(GuiButtonSell, UpdateHold)
        .VELTO_METHOD(GuiButtonSell, Confirm)
        .VELTO_METHOD(GuiButtonSell, Close)
        .VELTO_METHOD(GuiButtonSell, CloseAfterSell)
        .VELTO_METHOD(GuiButtonSell, Reset)
        .VELTO_METHOD(GuiButtonSell, IsSuppressed)
        .VELTO_METHOD(GuiButtonSell, SetSuppressed);
}

// ---- GUIButtonUpgrade ----

void GUIButtonUpgrade::Setup()
{
    // Only reports the missing parts; the rest of Setup still runs, as its steps cope with missing
    // references.
    if (get_transform()->get_childCount() == 0)
        VeltoEngine::Debug::LogAsMessageWithContext(Ref<System::Object>(Text(kUpgradeNoChildren)), Ref<Object>(this));
    MenuRingValue(ring, 0.0f);
    if (VeltoEngine::Object::Exists(label))
    {
        if (labelText.GetObject() == nullptr)
            labelText = label->GetComponent<VeltoEngine::TextMesh>();
        if (labelRenderer.GetObject() == nullptr)
            labelRenderer = label->GetComponent<VeltoEngine::Renderer>();
    }
    if (VeltoEngine::Object::Exists(ring))
        ring->set_enabled(false);
    MenuRenderer(affordableRenderer, false);
    MenuRenderer(unaffordableRenderer, false);
    MenuRenderer(frameRenderer, false);
    MenuRenderer(labelRenderer, false);
    if (VeltoEngine::Object::Exists(tween) && hiddenHandler.GetObject() == nullptr)
    {
        hiddenHandler = System::Action<>::Create<&GUIButtonUpgrade::HideParts>(Ref<GUIButtonUpgrade>(this));
        tween->onHidden = System::Delegate::Combine(tween->onHidden, hiddenHandler);
    }
    // Comes after the handler is attached, so a hidden notification from the jump would already
    // reach HideParts.
    MenuTweenHiddenNow(tween);
}

void GUIButtonUpgrade::OnEnable()
{
    Ref<GUIButtonUpgrade> self(this);
    Ref<GUIButtonUpgrade> previous = get_Instance();
    if (VeltoEngine::Object::Exists(previous) && previous.GetObject() != self.GetObject())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(self));
    Statics<GUIButtonUpgrade>().Instance = self;
    // If the tween is missing, no handler is stored and the next enable tries again.
    if (VeltoEngine::Object::Exists(tween) && shownHandler.GetObject() == nullptr)
    {
        shownHandler = System::Action<>::Create<&GUIButtonUpgrade::OnShown>(self);
        tween->onShown = System::Delegate::Combine(tween->onShown, shownHandler);
    }
}

void GUIButtonUpgrade::OnDisable()
{
    // Only the shown handler is taken off here; the hidden handler from Setup stays attached while
    // the button is disabled.
    if (shownHandler.GetObject() != nullptr && VeltoEngine::Object::Exists(tween))
        tween->onShown = System::Delegate::Remove(tween->onShown, shownHandler);
    shownHandler = nullptr;
}

void GUIButtonUpgrade::HideParts()
{
    // Serves both as the tween's hidden handler and as the way ShowOffer blanks a suppressed
    // button.
    MenuRenderer(affordableRenderer, false);
    MenuRenderer(unaffordableRenderer, false);
    MenuRenderer(frameRenderer, false);
    MenuRenderer(labelRenderer, false);
    MenuRing(ring, false);
}

void GUIButtonUpgrade::OnShown()
{
    MenuPlaySound(kShownSound);
}

void GUIButtonUpgrade::ShowFor(Ref<Tower> target)
{
    // The flag lets Refresh work each frame; Close and Hide clear it, so a closing button is no
    // longer redrawn while its tween runs.
    shown = true;
    tower = target;
    ShowOffer();
    MenuTweenShow(tween, true);
}

void GUIButtonUpgrade::Refresh()
{
    // Called every frame so that the offer follows the player's money while the menu is open.
    // States other than active and upgrading leave the display as it is.
    if (!shown || suppressed || !VeltoEngine::Object::Exists(tower))
        return;
    const int32_t state = tower->GetState();
    if (state == TowerActive)
        ShowOffer();
    else if (state == TowerUpgrading)
        ShowProgress();
}

void GUIButtonUpgrade::ShowOffer()
{
    // A tower that no longer exists is turned into null, so the plain null tests below are enough.
    Ref<Tower> target = VeltoEngine::Object::Exists(tower) ? tower : nullptr;
    Ref<GameStatus> status = GameStatus::get_Instance();
    // The order matters: the null test protects the calls on the target, and the Exists test those
    // on the status. Having exactly the price is enough.
    const bool affordable = !suppressed && target.GetObject() != nullptr && target->CanUpgrade() &&
                            VeltoEngine::Object::Exists(status) &&
                            status->GetMoney() >= static_cast<float>(target->GetNextLevelCost());
    MenuRenderer(affordableRenderer, affordable);
    if (suppressed)
    {
        HideParts();
        return;
    }
    if (target.GetObject() == nullptr)
        return;
    // The ring fills as the remaining share shrinks: 0.25 remaining shows as 0.75.
    MenuRingValue(ring, 1.0f - target->GetRemainingKillFraction());
    MenuRing(ring, true);
    MenuRenderer(frameRenderer, true);
    // The opposite face is chosen by reading the first renderer back. If no affordable renderer is
    // assigned, the unaffordable one is therefore shown.
    MenuRenderer(unaffordableRenderer, !MenuRendererOn(affordableRenderer));
    MenuRenderer(labelRenderer, true);
    // When no upgrade is possible the price gives way to a localized text, under the unaffordable
    // face.
    if (target->CanUpgrade())
        MenuText(labelText, Text(std::to_string(target->GetNextLevelCost())));
    else
        MenuText(labelText, Localizer::GetText(Text(kTopLevelText)));
}

void GUIButtonUpgrade::ShowProgress()
{
    // Turns on the affordable face although nothing can be bought at this point, which is why
    // OnPress also checks the tower's state.
    MenuRenderer(affordableRenderer, true);
    MenuRing(ring, true);
    MenuRenderer(frameRenderer, true);
    if (VeltoEngine::Object::Exists(tower))
        MenuRingValue(ring, tower->GetUpgradeProgress());
}

void GUIButtonUpgrade::OnPress()
{
    Ref<Tower> target = tower;
    // Affordability is read from the renderer that the last ShowOffer set, not worked out again
    // from the money. The TowerActive test rejects presses during an upgrade, when ShowProgress
    // has that same renderer on.
    if (!MenuRendererOn(affordableRenderer) || !VeltoEngine::Object::Exists(target) ||
        target->GetState() != TowerActive || !MenuTweenShown(tween))
        return;
    if (VeltoEngine::Object::Exists(clickSound))
        clickSound->PlayNow();
    // The upgrade must start before the menu closes: Close asks IsUpgrading to decide between
    // leaving an icon and simply hiding the button.
    target->StartUpgrade();
    if (TowerMenu::HasLiveInstance())
        TowerMenu::get_Instance()->CloseFor(target);
}

// Creates the icon that stands in for the button while its tower upgrades. Returns null when the
// prefab, the tower or the new object is missing; callers need not keep the result.
Ref<VeltoEngine::GameObject> GUIButtonUpgrade::MakeIcon(Ref<Tower> target)
{
    if (!VeltoEngine::Object::Exists(upgradeIconPrefab) || !VeltoEngine::Object::Exists(target))
        return nullptr;
    Ref<VeltoEngine::GameObject> icon = Object::Instantiate(upgradeIconPrefab);
    if (!VeltoEngine::Object::Exists(icon))
        return nullptr;
    Ref<VeltoEngine::Transform> own = get_transform();
    Ref<VeltoEngine::Transform> iconTransform = icon->get_transform();
    // The offset runs along the button's own forward axis, so it turns with the button.
    iconTransform->set_position(own->get_position() + own->get_rotation() * Vector3(0.0f, 0.0f, kIconForward));
    Vector3 scale = own->get_localScale();
    // The icon does not get the button's parent here, so the parent's scale is multiplied in: a
    // button at 1 under a menu at 2 yields an icon at 2. Only the direct parent counts.
    if (Ref<VeltoEngine::Transform> parent = own->get_parent())
    {
        const Vector3 parentScale = parent->get_localScale();
        scale = Vector3(scale.x * parentScale.x, scale.y * parentScale.y, scale.z * parentScale.z);
    }
    iconTransform->set_localScale(scale);
    // An icon without this component is still returned, just not tied to the tower.
    if (Ref<GUIIconUpgrade> watcher = icon->GetComponent<GUIIconUpgrade>())
        watcher->SetTower(target);
    return icon;
}

void GUIButtonUpgrade::Close()
{
    // Does nothing without an existing tower; Hide is the way to close regardless of it. The tower
    // reference is kept in either case.
    Ref<Tower> target = tower;
    if (!VeltoEngine::Object::Exists(target))
        return;
    if (target->IsUpgrading())
    {
        // The icon takes the button's place over the tower; the next show
        // brings the button back.
        MakeIcon(target);
        if (VeltoEngine::Object::Exists(tween))
            tween->Prepare();
        // Deactivates the object instead of running the hide tween, so the button gives way to the
        // icon at once. The shown flag stays set on this path.
        get_gameObject()->SetActive(false);
        return;
    }
    shown = false;
    MenuTweenShow(tween, false);
}

void GUIButtonUpgrade::SpawnUpgradeIcon(Ref<Tower> target)
{
    // Unlike Close, this leaves the button's object active and its own tower reference untouched.
    MakeIcon(target);
    if (VeltoEngine::Object::Exists(tween))
        tween->Prepare();
}

void GUIButtonUpgrade::Hide()
{
    // Never looks at the tower, which makes it usable after a sale.
    shown = false;
    MenuTweenShow(tween, false);
}

void GUIButtonUpgrade::Reset()
{
    // A button that was never given a tower has nothing to close.
    if (tower.GetObject() != nullptr)
        Close();
}

void GUIButtonUpgrade::DescribeClass(ambrel::ClassBuilder<GUIButtonUpgrade>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_FIELD(GUIButtonUpgrade, tween)
        .VELTO_FIELD(GUIButtonUpgrade, upgradeIconPrefab)
        .VELTO_FIELD(GUIButtonUpgrade, clickSound)
        .VELTO_FIELD(GUIButtonUpgrade, label)
        .VELTO_FIELD(GUIButtonUpgrade, affordableRenderer)
        .VELTO_FIELD(GUIButtonUpgrade, unaffordableRenderer)
        .VELTO_FIELD(GUIButtonUpgrade, frameRenderer)
        .VELTO_FIELD(GUIButtonUpgrade, ring)
        .VELTO_FIELD(GUIButtonUpgrade, labelRenderer, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, labelText, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, tower, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, shown, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, suppressed, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, hiddenHandler, kTowerMenuRunTime)
        .VELTO_FIELD(GUIButtonUpgrade, shownHandler, kTowerMenuRunTime)
        .VELTO_METHOD(GUIButtonUpgrade, Setup)
        .VELTO_METHOD(GUIButtonUpgrade, HideParts)
        .VELTO_METHOD(GUIButtonUpgrade, OnShown)
        .VELTO_METHOD(GUIButtonUpgrade, ShowFor)
        .VELTO_METHOD(GUIButtonUpgrade, Refresh)
        .VELTO_METHOD(GUIButtonUpgrade, ShowOffer)
        .VELTO_METHOD(GUIButtonUpgrade, ShowProgress)
        .VELTO_METHOD(GUIButtonUpgrade, OnPress)
        .VELTO_METHOD(GUIButtonUpgrade, Press)
        .VELTO_METHOD(GUIButtonUpgrade, Close)
        .VELTO_METHOD(GUIButtonUpgrade, SpawnUpgradeIcon)
        .VELTO_METHOD(GUIButtonUpgrade, Hide)
        .VELTO_METHOD(GUIButtonUpgrade, Reset)
        .VELTO_METHOD(GUIButtonUpgrade, IsSuppressed)
        .VELTO_METHOD(GUIButtonUpgrade, SetSuppressed)
        .VELTO_METHOD(GUIButtonUpgrade, GetTarget)
        .VELTO_METHOD(GUIButtonUpgrade, SetTarget);
}
} // namespace tovanix
