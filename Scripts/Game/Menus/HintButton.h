#pragma once
// HintButton: the in-level button announcing queued hint pages. Shown through
// its tween while pages wait, it pulses (a sine on its scale); a tap while
// the level runs opens the first page and stops the pulse; when the hint
// screen closes it hides if nothing waits, else pulses again. Main thread.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Menus/Tweens.h"

namespace tovanix
{
using HintButtonHandler = System::Action<>;

class HintButton : public VeltoEngine::MonoBehaviour
{
public:
    using PageList = System::Collections::Generic::List<int32_t>;

    float pulseSpeed = 7.0f;
    float pulseAmount = 0.1f;
    Ref<TweenBase> tween;
    bool pulsing = false;
    float phase = 0.0f;
    Ref<VeltoEngine::Transform> target;
    VeltoEngine::Vector3 baseScale{};
    bool blocked = false;
    Ref<PageList> pending;

    struct StaticFields
    {
        Ref<HintButtonHandler> HintOpened;
    };
    static inline StaticFields s_Statics;
    static void add_HintOpened(Ref<HintButtonHandler> handler);
    static void remove_HintOpened(Ref<HintButtonHandler> handler);

    void Ctor();
    void Start();
    void OnDestroy();
    void Update();

    bool get_Blocked() { return blocked; }
    void set_Blocked(bool value) { blocked = value; }
    // -1 clears the queue; any other page is appended.
    void Queue(int32_t page);
    void Show(bool show);
    bool IsPulsing() { return pulsing; }
    void SetPulse(bool on);
    void StartPulse() { pulsing = true; }
    void OnHintClosed();
    void OnTap();
    // The GUI's press message (value: the finger id) is this button's tap.
    void Press(int32_t) { OnTap(); }

    static void DescribeClass(ambrel::ClassBuilder<HintButton>& c);
};
} // namespace tovanix
