#pragma once
// Small screens on the SuperGUI base: a queue of achievement banners, a popup
// any press closes, a countdown label and the in-level hint pages (which
// hold the level while shown). Each calls the base's hook first where it
// overrides one. Main thread only.
#include <cstdint>

#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
using SmallScreenHandler = System::Action<>;
using HintVisibleHandler = System::Action<bool>;

// Shows one banner per unlocked achievement, each for showTime seconds once
// fully shown; ids that come while one is up wait their turn.
class AchievementPopup : public SuperGUI
{
public:
    using IdList = System::Collections::Generic::List<System::String>;

    float showTime = 2.0f;
    Ref<VeltoEngine::AudioSource> sound;
    Ref<VeltoEngine::GameObject> itemsRoot;
    Ref<Array<VeltoEngine::GameObject>> items;
    float timer = 0.0f;
    Ref<IdList> queue;
    // Enqueue, subscribed to the tracker's AchievementReported.
    Ref<System::Action<Ref<System::String>>> reportedHandler;

    void Ctor();
    void Awake();
    void OnDestroy() override;
    void Start();
    void Update();
    void OnShown() override;
    void OnHidden() override;
    void Enqueue(Ref<System::String> id);
    void ShowItem(Ref<System::String> id);

    static void DescribeClass(ambrel::ClassBuilder<AchievementPopup>& c);
};

// Closed by any press while fully shown; the press is always taken.
class TapPopup : public SuperGUI
{
public:
    struct StaticFields
    {
        Ref<SmallScreenHandler> Closed;
    };
    static inline StaticFields s_Statics;
    static void add_Closed(Ref<SmallScreenHandler> handler);
    static void remove_Closed(Ref<SmallScreenHandler> handler);

    bool OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position) override;
    void OnHidden() override;

    static void DescribeClass(ambrel::ClassBuilder<TapPopup>& c);
};

// Counts whole seconds down to 0 (rounded up while running), frozen while
// the level is paused; disables itself at 0.
class CountdownLabel : public SuperGUI
{
public:
    static constexpr const char* kPrefix = "";

    Ref<VeltoEngine::TextMesh> label;
    float timeLeft = 0.0f;

    void Init() override;
    void Update();
    // Whether the wake-up has run, and whether the countdown was started
    // before it did.
    bool awake = false;
    bool startedBeforeWake = false;

    void SetEnabled(bool enabled)
    {
        if (!awake)
            startedBeforeWake = enabled;
        set_enabled(enabled);
    }
    bool GetEnabled() { return get_enabled(); }
    void SetTime(float seconds);

    static void DescribeClass(ambrel::ClassBuilder<CountdownLabel>& c);

private:
    void ShowNumber(int32_t number);
};

class HintPage : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> page;
    int32_t index = 0;

    static void DescribeClass(ambrel::ClassBuilder<HintPage>& c);
};

// The marker attribute the game declares beside its hint screen; it has no
// fields and nothing reads it.
class HintScreenAttribute : public System::Attribute
{
public:
    static void DescribeClass(ambrel::ClassBuilder<HintScreenAttribute>& c) { c.Parent<System::Attribute>(); }
};

// The in-level hint pages. While a page is shown the level is held (state
// 1); closing always sets it running again (state 2).
class HintScreen : public SuperGUI
{
public:
    static constexpr const char* kCloseButton = "CloseButton";

    Ref<VeltoEngine::GameObject> pagesRoot;
    Ref<Array<HintPage>> pages;
    // The back key's handler, subscribed exactly once while shown.
    Ref<System::Action<>> backHandler;

    struct StaticFields
    {
        Ref<SmallScreenHandler> CloseRequested;
        Ref<SmallScreenHandler> Closed;
        Ref<HintVisibleHandler> HintVisible;
    };
    static inline StaticFields s_Statics;
    static void add_CloseRequested(Ref<SmallScreenHandler> handler);
    static void remove_CloseRequested(Ref<SmallScreenHandler> handler);
    static void add_Closed(Ref<SmallScreenHandler> handler);
    static void remove_Closed(Ref<SmallScreenHandler> handler);
    static void add_HintVisible(Ref<HintVisibleHandler> handler);
    static void remove_HintVisible(Ref<HintVisibleHandler> handler);

    void Start();
    void OnDestroy() override;
    void Show(bool show) override;
    void OnButton(Ref<System::String> buttonName) override;
    void OnHidden() override;
    void Close();
    void ShowPage(int32_t index, bool show);

    static void DescribeClass(ambrel::ClassBuilder<HintScreen>& c);
};
class KineticScrollBase;
class KineticScrollGlide;

// A credits roll that scrolls itself while the primary button is up and
// starts again at the top after its end; touches on the screen drive the
// scroll by hand.
class CreditsRollScreen : public SuperGUI
{
public:
    float speed = 0.05f;
    bool pressed = false;
    bool autoScroll = false;
    Ref<KineticScrollBase> scroll;
    Ref<KineticScrollGlide> roll;

    void Awake();
    void Update();
    void ResetRoll();
    void StartRoll();
    // The end of the campaign: the player plays it again. The next cycle's
    // save is made, the globe's selection goes back to the first stage and
    // the level select is covered to.
    void PlayCampaignAgain();
    void OnButton(Ref<System::String> buttonName) override;
    static constexpr const char* kPlayAgainButton = "PlayAgain";
    // Waits the seconds of scaled time once, then ends.
    static Ref<System::Collections::IEnumerator> Pause(float seconds);
    bool OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position) override;
    void OnPointerMove(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position) override;
    void OnPointerUp(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position) override;

    static void DescribeClass(ambrel::ClassBuilder<CreditsRollScreen>& c);
};
} // namespace tovanix
