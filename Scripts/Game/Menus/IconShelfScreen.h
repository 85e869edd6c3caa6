#pragma once
// IconShelfScreen: a shelf of 3D icons, one per collectable entry. Tapping an
// unlocked icon moves the selection marker onto it and shows the entry's
// detail panel under the shelf's holder; a panel returns to its home once its
// hide has finished. An icon carries a new-entry mark (its renderer) until a
// stored seen-flag says the entry was seen. The toggle collider and the back
// key open and close the shelf with its clip, only while the shelf is fully
// shown and the clip idle. Presses are ignored while the confirmation dialog
// shows. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/VeltoEngine/Animation.h"

namespace tovanix
{
class ShelfEntry : public System::Object
{
public:
    Ref<TweenBase> panel;
    Ref<VeltoEngine::GameObject> icon;
    bool unlocked = false;

    static void DescribeClass(ambrel::ClassBuilder<ShelfEntry>& c);
};

class IconShelfScreen : public SuperGUI
{
public:
    using PanelList = System::Collections::Generic::List<TweenBase>;

    static constexpr const char* kIconTag = "ShelfIcon";
    static constexpr const char* kSeenPrefix = "ShelfSeen_";
    static constexpr const char* kIconNamePrefix = "Icon";
    static constexpr const char* kToggleClip = "ShelfToggle";
    static constexpr const char* kScreenA = "ShelfScreenA";
    static constexpr const char* kScreenB = "ShelfScreenB";
    static constexpr const char* kConfirmScreen = "ConfirmDialog";
    static constexpr int32_t kIconLayerMask = 0x10000;
    static constexpr float kRefreshDelay = 0.25f;

    Ref<VeltoEngine::Collider> toggleCollider;
    Ref<VeltoEngine::GameObject> marker;
    Ref<VeltoEngine::GameObject> holder;
    Ref<VeltoEngine::GameObject> panelHome;
    Ref<TweenBase> shelfTween;
    Ref<VeltoEngine::Animation> animation;
    Ref<TweenBase> listTween;
    Ref<Array<ShelfEntry>> entries;
    int32_t selected = -1;
    Ref<PanelList> shownPanels;
    // Seconds until a refresh asked for by RefreshLater; below 0 none waits.
    float refreshTimer = -1.0f;
    Ref<TweenHandler> returnHandler;
    Ref<TweenHandler> refreshHandler;

    void Ctor();
    void Init() override;
    void OnDestroy() override;
    void Update();
    void Select(int32_t index);
    void ReturnHiddenPanels();
    void RefreshLater();
    void RefreshEntries();
    static void ShowScreenA();
    static void ShowScreenB();

    // Editor actions.
    void SetIcons();
    void HideIcons();
    void ShowIcons();
    void UnlockAll();
    void LockAll();

    static void DescribeClass(ambrel::ClassBuilder<IconShelfScreen>& c);

private:
    bool initialized = false;
    int32_t EntryCount() { return entries.GetObject() != nullptr ? entries->get_Length() : 0; }
    bool CanToggle();
    void Toggle();
};
} // namespace tovanix
