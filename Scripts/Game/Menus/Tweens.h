#pragma once
// Show/hide tweens of screens and widgets. Every tween runs the same
// four-state machine (Hidden 0, Showing 1, Shown 2, Hiding 3) over `duration`
// seconds of scaled frame time, so a time scale of 0 freezes it; a command
// that reverses a run keeps the timer, so the run turns back from where it
// is. The completion events fire once per finished run, after the state has
// changed, and never on the immediate jumps. Nothing is allocated per frame.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using TweenHandler = System::Action<>;

namespace TweenState
{
constexpr int32_t Hidden = 0;
constexpr int32_t Showing = 1;
constexpr int32_t Shown = 2;
constexpr int32_t Hiding = 3;
} // namespace TweenState

class TweenBase : public VeltoEngine::MonoBehaviour
{
public:
    Ref<TweenHandler> onShown;
    Ref<TweenHandler> onHidden;

    virtual bool IsVisible() { return true; }
    virtual void Show(bool) {}
    virtual bool IsShown() { return true; }
    // Run by callers just before Show(true); a tween that must replay its
    // show from the start resets itself here.
    virtual void Prepare();

    static void DescribeClass(ambrel::ClassBuilder<TweenBase>& c);

protected:
    void RaiseShown();
    void RaiseHidden();
    void SetObjectActive(bool active);
};

// Fades the main-colour alpha of its renderers' own material instances.
class AlphaTween : public TweenBase
{
public:
    float duration = 0.5f;
    float maxAlpha = 1.0f;
    bool startHidden = true;
    Ref<Array<VeltoEngine::Renderer>> renderers;
    int32_t state = TweenState::Hidden;
    float timer = 0.0f;
    Ref<Array<VeltoEngine::Material>> materials;
    Ref<Array<VeltoEngine::Color>> baseColors;
    // The main colour's property id, looked up once so that a frame does not
    // build the property name again.
    int32_t colorId = -1;

    void Start();
    void Update();

    bool IsVisible() override { return state != TweenState::Hidden; }
    void Show(bool show) override;
    bool IsShown() override { return state == TweenState::Shown; }
    void Prepare() override {}
    virtual void WhileShown() {}

    void SetImmediate(bool shown);
    void HideImmediate() { SetImmediate(false); }
    void FindRenderers();
    void Apply(float progress);

    static void DescribeClass(ambrel::ClassBuilder<AlphaTween>& c);
};

// Slides the local position from `from` to `to` along the curve.
class CurvePositionTween : public TweenBase
{
public:
    float duration = 0.5f;
    bool startHidden = true;
    VeltoEngine::Vector3 from{};
    VeltoEngine::Vector3 to{};
    Ref<VeltoEngine::AnimationCurve> curve;
    int32_t state = TweenState::Hidden;
    float timer = 0.0f;
    Ref<VeltoEngine::Transform> target;
    VeltoEngine::Vector3 delta{};

    void Start();
    void Update();

    bool IsVisible() override { return state != TweenState::Hidden; }
    void Show(bool show) override;
    bool IsShown() override { return state == TweenState::Shown; }
    void Prepare() override { SetImmediate(!startHidden); }
    virtual void Apply(float progress);

    void SetImmediate(bool shown);
    void HideImmediate() { SetImmediate(false); }
    void SaveFrom() { from = get_transform()->get_localPosition(); }
    void SetFrom() { get_transform()->set_localPosition(from); }
    void SaveTo() { to = get_transform()->get_localPosition(); }
    void SetTo() { get_transform()->set_localPosition(to); }

    static void DescribeClass(ambrel::ClassBuilder<CurvePositionTween>& c);
};

// Moves the world position from `from` to `to`, mapped through the curve in
// both directions. The object stays active at the end of a hide.
class PositionTween : public TweenBase
{
public:
    float duration = 0.5f;
    bool startHidden = true;
    VeltoEngine::Vector3 from{};
    VeltoEngine::Vector3 to{};
    Ref<VeltoEngine::AnimationCurve> curve;
    int32_t state = TweenState::Hidden;
    float timer = 0.0f;
    Ref<VeltoEngine::Transform> target;
    VeltoEngine::Vector3 delta{};

    void Start();
    void Update();

    bool IsVisible() override { return state != TweenState::Hidden; }
    void Show(bool show) override;
    bool IsShown() override { return state == TweenState::Shown; }
    void Prepare() override {}
    virtual void Apply(float progress);

    void SetImmediate(bool shown);
    void HideImmediate() { SetImmediate(false); }
    void SaveFrom() { from = get_transform()->get_position(); }
    void SetFrom() { get_transform()->set_position(from); }
    void SaveTo() { to = get_transform()->get_position(); }
    void SetTo() { get_transform()->set_position(to); }

    static void DescribeClass(ambrel::ClassBuilder<PositionTween>& c);

protected:
    void CacheTarget();
    // The linear steps; `eased` maps the show's progress through the curve.
    void StepShow(bool eased);
    void StepHide();
};

// Eases the show through the curve and hides linearly from the point the
// show had reached. Forces no state at start-up; Prepare does.
class EasedPositionTween : public PositionTween
{
public:
    void Start() { CacheTarget(); }
    void Update();

    void Show(bool show) override;
    void Prepare() override { SetImmediate(!startHidden); }
    void Apply(float progress) override;

    static void DescribeClass(ambrel::ClassBuilder<EasedPositionTween>& c);
};

// Scales the local scale from zero up to the scale captured at start-up.
// Hiding does not count as visible, and the object stays active at the end
// of a hide.
class ScaleTween : public TweenBase
{
public:
    float duration = 0.5f;
    bool startHidden = true;
    int32_t state = TweenState::Hidden;
    float timer = 0.0f;
    Ref<VeltoEngine::Transform> target;
    VeltoEngine::Vector3 baseScale{};

    void Start();
    void Update();

    bool IsVisible() override { return state == TweenState::Showing || state == TweenState::Shown; }
    void Show(bool show) override;
    bool IsShown() override { return state == TweenState::Shown; }
    void Prepare() override {}
    virtual void HideStep();
    virtual void ShowStep();
    virtual void Apply(float progress);

    void SetImmediate(bool shown);
    // Re-reads the current scale as the shown scale and re-applies the
    // current progress.
    void Recapture();

    static void DescribeClass(ambrel::ClassBuilder<ScaleTween>& c);

protected:
    // Takes the own transform and its scale as the shown scale, once: true
    // when this call took them.
    bool CaptureTarget();
};

// Grows through the curve only while the primary pointer button is held;
// letting go reverses it. Deactivates its object at the end of a hide.
class HoldScaleTween : public ScaleTween
{
public:
    Ref<VeltoEngine::AnimationCurve> curve;

    void Show(bool show) override;
    void Prepare() override;
    void HideStep() override;
    void ShowStep() override;

    static void DescribeClass(ambrel::ClassBuilder<HoldScaleTween>& c);
};

// Grows along the curve (an overshooting pop, say) and shrinks linearly; a
// hide that interrupts the show starts from the scale the curve had reached.
// Hiding counts as visible; the object is deactivated at the end of a hide.
class CurveScaleTween : public ScaleTween
{
public:
    Ref<VeltoEngine::AnimationCurve> curve;

    bool IsVisible() override { return state != TweenState::Hidden; }
    void Show(bool show) override;
    void HideStep() override;
    void ShowStep() override;
    void Apply(float progress) override;

    static void DescribeClass(ambrel::ClassBuilder<CurveScaleTween>& c);
};
} // namespace tovanix
