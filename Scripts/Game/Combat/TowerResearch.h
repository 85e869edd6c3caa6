#pragma once
// tovanix.TowerResearch: the level object that unlocks further tower types
// during play. It holds research items (a key object naming a tower type, a
// research time and a price); the radial menu shows them as TowerBuyItem
// buttons. Buying one runs Bought -> Researching -> Revealing -> Done -> Idle
// on game-clock steps while the level runs, then adds the tower type to the
// HUD's tower row and raises Researched with the key's name. Holding the
// object for 0.1 s opens the menu. The state (done items, a research in
// progress) is saved with the level and restored by Load; a stored record
// that cannot be read leaves the fresh state. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class TowerBuyItem;

class TowerResearchItem : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> key;
    float researchTime = 1.0f;
    float price = 10.0f;
    bool available = true;

    bool get_available() { return available; }
    void set_available(bool value) { available = value; }
    static void DescribeClass(ambrel::ClassBuilder<TowerResearchItem>& c);
};

enum ResearchPhase : int32_t
{
    kResearchIdle = 0,
    kResearchPressing = 1,
    kResearchBought = 2,
    kResearchResearching = 3,
    kResearchRevealing = 4,
    kResearchDone = 5,
};

// The saved record (XML text under the research key).
class TowerResearchState : public System::Object
{
public:
    float progress = 0.0f;
    float duration = 0.0f;
    float unused = 0.0f;
    int32_t itemIndex = 0;
    int32_t phase = kResearchIdle;
    Ref<Array<bool>> itemAvailable;
    Ref<Array<System::String>> itemNames;

    static void DescribeClass(ambrel::ClassBuilder<TowerResearchState>& c);
};

using TowerResearchHandler = System::Action<Ref<System::String>>;

class TowerResearch : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kStateKey = "TowerResearch";
    static constexpr const char* kButtonKey = "TowerResearchButton";
    static constexpr const char* kPressClip = "Press";
    static constexpr const char* kWorkingClip = "Working";
    static constexpr float kHoldToOpen = 0.1f;
    static constexpr float kDoneHold = 1.5f;
    static constexpr int32_t kGuideFadeSetting = 3;

    struct StaticFields
    {
        Ref<TowerResearch> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<TowerResearch> get_Instance() { return Statics<TowerResearch>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }
    Ref<Array<float>> doneFaceCorners;
    Ref<VeltoEngine::AudioSource> pressSound;
    Ref<VeltoEngine::AudioSource> buySound;
    Ref<VeltoEngine::AudioSource> doneSound;
    Ref<VeltoEngine::GameObject> guide;
    bool guideShown = false;
    Ref<VeltoEngine::GameObject> animationRoot;
    Ref<Array<TowerResearchItem>> items;
    Ref<VeltoEngine::Animation> buttonAnimation;
    Ref<TowerBuyItem> currentButton;
    Ref<TowerResearchState> saved;
    float holdClock = 0.0f;
    Ref<System::Action<>> tickHandler;

    struct EventFields
    {
        Ref<TowerResearchHandler> Researched;
    };
    static inline EventFields s_Events;
    static void add_Researched(Ref<TowerResearchHandler> handler);
    static void remove_Researched(Ref<TowerResearchHandler> handler);

    void Start();
    void OnDestroy();
    void OnPress();
    // The GUI's press message (value: the finger id) runs the press step.
    void Press(int32_t) { OnPress(); }
    // The field's tap message (value: the point hit): the research object
    // stands in the field on the pickup layer, whose taps arrive as the
    // finger goes down, so the hold that opens the menu is timed from there.
    void OnTapped(VeltoEngine::Vector3) { OnPress(); }
    void Tick();

    bool IsResearchItem(Ref<VeltoEngine::GameObject> key);
    Ref<TowerResearchItem> FindAvailableItem(Ref<VeltoEngine::GameObject> key);
    bool IsAvailable(Ref<VeltoEngine::GameObject> key);
    bool RebindKey(Ref<VeltoEngine::GameObject> object);
    float GetPrice(Ref<VeltoEngine::GameObject> key);
    void OnBought(Ref<TowerBuyItem> button);
    void ResetAll();
    void SetGuideActive(bool active);
    virtual void Load();
    virtual void Save();
    int32_t GetPhase() { return Saved()->phase; }
    Ref<TowerResearchState> GetSaved() { return Saved(); }
    // The saved record, made fresh (every item available) when absent.
    Ref<TowerResearchState> Saved();
    Ref<TowerBuyItem> GetCurrentButton() { return currentButton; }

    static void DescribeClass(ambrel::ClassBuilder<TowerResearch>& c);

private:
    int32_t ItemCount();
    Ref<TowerResearchState> FreshState();
    Ref<TowerResearchItem> CurrentItem();
    Ref<TowerBuyItem> StoredButton();
    // The button of the current research in its progress look, marked.
    void ShowResearchButton();
    void TickPressing();
    void TickBought();
    void TickResearching();
    void TickRevealing();
    void TickDone();
    void AddTowerButton(Ref<TowerBuyItem> button);
    void PlayClip(const char* clip, bool crossFade);
    static void PlaySoundOf(Ref<VeltoEngine::AudioSource> source);
};
} // namespace tovanix
