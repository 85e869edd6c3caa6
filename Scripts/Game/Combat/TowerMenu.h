#pragma once
// tovanix.TowerMenu with its two buttons: the menu that opens over a selected
// tower. GUIButtonUpgrade shows the next level's price and starts a paid
// upgrade with one tap; GuiButtonSell shows the refund (rounded to the
// nearest ten, halves up) and sells after being held for holdTime while its
// ring fills. The menu places the buttons around the tower's screen point so
// both stay on screen. Each class keeps a single instance. Calls into the
// tower and the game status can re-enter the menu, so the shown tower is
// read again after them. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class GUIButtonUpgrade;
class GuiButtonSell;
class ProgressRing;
class TweenBase;

// Local positions of the two buttons around the menu's centre.
struct TowerMenuLayout
{
    VeltoEngine::Vector3 upgrade;
    VeltoEngine::Vector3 sell;
};

class TowerMenu : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(TowerMenu)
    Ref<GUIButtonUpgrade> upgradeButton;
    Ref<GuiButtonSell> sellButton;
    float smallScreenScale = 2.0f;
    VeltoEngine::Vector2 buttonOffset{};
    VeltoEngine::Vector2 edgeMargin{};
    Ref<Tower> tower;
    VeltoEngine::Vector2 halfOffset{};
    bool locked = false;
    // The small-screen scale is applied once, however often the menu is
    // enabled again.
    bool scaleApplied = false;
    Ref<System::Action<bool>> pauseHandler;
    Ref<System::Action<>> hintHandler;

    void OnEnable() { Register(); }
    void OnDisable();
    void Register();
    void OnPaused(bool paused);

    virtual void Reset();
    // Closes both buttons and forgets the tower, when one is shown.
    virtual void Close();
    virtual bool IsShowing(Ref<Tower> shown);
    virtual void ShowFor(Ref<Tower> target);
    virtual void CloseFor(Ref<Tower> target);
    virtual void OnTowerSold(Ref<Tower> sold);
    virtual void Reposition(Ref<Tower> target);
    // Closes both buttons, hides the shown tower's range and forgets it: the
    // tower is deselected (a tap elsewhere, the pause and hint buttons).
    virtual void CloseAndHideRange();
    void Position();
    bool IsLocked() { return locked; }
    void SetLocked(bool value) { locked = value; }
    Ref<Tower> GetTower() { return tower; }

    // Where the buttons go for a tower seen at screen point s on a screen of
    // the given size: the menu's edge tests and its table of positions.
    static TowerMenuLayout ComputeLayout(VeltoEngine::Vector3 s, float screenWidth, float screenHeight,
                                         VeltoEngine::Vector2 buttonOffset, VeltoEngine::Vector2 halfOffset,
                                         VeltoEngine::Vector2 edgeMargin, float scale);

    static void DescribeClass(ambrel::ClassBuilder<TowerMenu>& c);
};

class GuiButtonSell : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kSellSound = 53;

    Ref<VeltoEngine::GameObject> sellEffectPrefab;
    Ref<VeltoEngine::GameObject> label;
    Ref<TweenBase> tween;
    Ref<VeltoEngine::Renderer> ringRenderer;
    Ref<ProgressRing> ring;
    float holdTime = 0.5f;
    float pressScale = 1.2f;
    Ref<VeltoEngine::Renderer> buttonRenderer;
    Ref<Tower> tower;
    Ref<VeltoEngine::Renderer> labelRenderer;
    Ref<VeltoEngine::TextMesh> labelText;
    float holdTimer = 0.0f;
    bool holding = false;
    bool suppressed = false;
    VeltoEngine::Vector3 savedScale{};
    Ref<System::Action<Ref<Tower>>> upgradedHandler;
    Ref<System::Action<>> hiddenHandler;

    struct StaticFields
    {
        Ref<GuiButtonSell> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<GuiButtonSell> get_Instance() { return Statics<GuiButtonSell>().Instance; }

    void Start() { Setup(); }
    void OnEnable();
    void OnDisable();
    void Update() { UpdateHold(); }
    void Setup();
    void OnHidden();
    void OnTowerUpgraded(Ref<Tower> upgraded);
    void ShowFor(Ref<Tower> target);
    void RefreshRefund();
    void OnPress();
    // The GUI's press message (value: the finger id) runs the press step.
    void Press(int32_t) { OnPress(); }
    void UpdateHold();
    void Confirm();
    void Close();
    void CloseAfterSell(Ref<Tower> sold);
    void Reset() { Close(); }
    bool IsSuppressed() { return suppressed; }
    void SetSuppressed(bool flag);
    // The refund shown and paid: the whole part of the value, to the nearest
    // ten with halves up.
    static int32_t RoundRefund(float value);

    static void DescribeClass(ambrel::ClassBuilder<GuiButtonSell>& c);
};

class GUIButtonUpgrade : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kShownSound = 25;
    static constexpr const char* kTopLevelText = "tower.upgrade.max";
    static constexpr float kIconForward = 5.0f;

    Ref<TweenBase> tween;
    Ref<VeltoEngine::GameObject> upgradeIconPrefab;
    Ref<VeltoEngine::AudioSource> clickSound;
    Ref<VeltoEngine::GameObject> label;
    Ref<VeltoEngine::Renderer> affordableRenderer;
    Ref<VeltoEngine::Renderer> unaffordableRenderer;
    Ref<VeltoEngine::Renderer> frameRenderer;
    Ref<ProgressRing> ring;
    Ref<VeltoEngine::Renderer> labelRenderer;
    Ref<VeltoEngine::TextMesh> labelText;
    Ref<Tower> tower;
    bool shown = false;
    bool suppressed = false;
    Ref<System::Action<>> hiddenHandler;
    Ref<System::Action<>> shownHandler;

    struct StaticFields
    {
        Ref<GUIButtonUpgrade> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<GUIButtonUpgrade> get_Instance() { return Statics<GUIButtonUpgrade>().Instance; }

    void Start() { Setup(); }
    void OnEnable();
    void OnDisable();
    void Update() { Refresh(); }
    void Setup();
    void HideParts();
    void OnShown();
    void ShowFor(Ref<Tower> target);
    void Refresh();
    void ShowOffer();
    void ShowProgress();
    void OnPress();
    // The GUI's press message (value: the finger id) runs the press step.
    void Press(int32_t) { OnPress(); }
    void Close();
    // Leaves an upgrade icon over the tower (a tower restored while upgrading).
    void SpawnUpgradeIcon(Ref<Tower> target);
    void Hide();
    void Reset();
    bool IsSuppressed() { return suppressed; }
    void SetSuppressed(bool flag) { suppressed = flag; }
    Ref<Tower> GetTarget() { return tower; }
    void SetTarget(Ref<Tower> value) { tower = value; }

    static void DescribeClass(ambrel::ClassBuilder<GUIButtonUpgrade>& c);

private:
    Ref<VeltoEngine::GameObject> MakeIcon(Ref<Tower> target);
};
} // namespace tovanix
