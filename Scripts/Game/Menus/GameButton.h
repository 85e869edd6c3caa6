#pragma once
// GameButton: the in-level hint popup. A screen with a transition holding a
// speech bubble (a second tween) that grows in once the screen is up. The
// mode decides the tap prompt, the animation clip and whether a tap on the
// tap area dismisses the bubble (mode 3 at any time, mode 5 once the bubble
// is fully shown); modes from 6 up act as the last row (nothing changes, no
// tap). A popup that waits for a tap refuses to be hidden until its mode is
// 0. The static Clicked event fires once per close, when the bubble has
// shrunk away. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
using GameButtonHandler = System::Action<>;

class GameButton : public SuperGUI
{
public:
    static constexpr const char* kClipA = "HintWobble";
    static constexpr const char* kClipB = "HintPulse";

    Ref<VeltoEngine::TextMesh> text;
    Ref<ScaleTween> bubble;
    Ref<VeltoEngine::Animation> animation;
    Ref<VeltoEngine::Collider> tapCollider;
    Ref<VeltoEngine::Renderer> tapIcon;
    int32_t mode = 0;

    struct StaticFields
    {
        Ref<GameButtonHandler> Clicked;
    };
    static inline StaticFields s_Statics;
    static void add_Clicked(Ref<GameButtonHandler> handler);
    static void remove_Clicked(Ref<GameButtonHandler> handler);

    void Update();

    bool IsVisible() override { return transition->IsVisible(); }
    void Show(bool show) override;
    void Init() override;
    void OnShown() override;

    void SetMessage(Ref<System::String> message, int32_t newMode);
    Ref<System::String> GetMessage() { return text->get_text(); }
    // The back key's step: true when it dismissed a bubble waiting for a tap.
    bool DismissByBack();
    void OnBubbleShown() {}
    void OnBubbleHidden();

    static void DescribeClass(ambrel::ClassBuilder<GameButton>& c);

private:
    // Whether the level lets the popup take taps (running, starting, ended).
    static bool LevelAllowsTaps();
    void TapCheck();
    void Dismiss();
};
} // namespace tovanix
