#pragma once
// ScreenStack: the scene's registry of screens by game-object name, the list
// of open screens (top last) and the one screen with the input focus. Game
// code opens and closes screens by name; the touch controller offers every
// press here first. A screen leaves the open list only when it reports that
// it has been hidden (a transition may take a while), and leaves the registry
// when it is destroyed. Every by-name operation with an unknown name logs the
// name and does nothing. Invariant: after a focus change the focused screen
// is the last open one. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace tovanix
{
using ScreenOpenedHandler = System::Action<Ref<SuperGUI>>;

class ScreenStack : public SingletonBehaviour<ScreenStack>
{
public:
    using ScreenMap = System::Collections::Generic::Dictionary<System::String, SuperGUI>;
    using ScreenList = System::Collections::Generic::List<SuperGUI>;

    Ref<VeltoEngine::Camera> guiCamera;
    int32_t layer = 8;
    bool arrangeByDepth = false;
    Ref<Array<SuperGUI>> screens;
    Ref<SuperGUI> focused;
    Ref<ScreenMap> byName;
    Ref<ScreenList> open;

    struct StaticFields
    {
        Ref<ScreenOpenedHandler> ScreenOpened;
    };
    static inline StaticFields s_Statics;

    void Ctor();
    void StartHook() override;

    virtual int32_t get_OpenCount() { return open->get_Count(); }
    int32_t get_ScreenCount() { return byName->get_Count(); }
    // The registered screen of the name; null (and a log line) when there is
    // none.
    Ref<SuperGUI> GetScreen(Ref<System::String> name);
    void Register(Ref<SuperGUI> screen);
    void Unregister(Ref<System::String> name);
    virtual void Show(Ref<System::String> name);
    void ShowAt(Ref<System::String> name, VeltoEngine::Vector3 position);
    void Hide(Ref<System::String> name);
    bool IsShown(Ref<System::String> name);
    bool IsFocused(Ref<System::String> name);
    // Hands the back key to the focused screen when it takes input; false when
    // no screen took it.
    bool Back();
    void OnScreenHidden(Ref<System::String> name);
    virtual bool OnPointerDown(int32_t finger, VeltoEngine::Vector3 position);
    virtual bool OnPointerMove(int32_t finger, bool early, VeltoEngine::Vector3 position);
    virtual bool OnPointerUp(int32_t finger, VeltoEngine::Vector3 position);
    void SetFocused(Ref<SuperGUI> screen);
    void ArrangeDepth();
    void ArrangeDepthOnScreen();

    static void add_ScreenOpened(Ref<ScreenOpenedHandler> handler);
    static void remove_ScreenOpened(Ref<ScreenOpenedHandler> handler);

    static void DescribeClass(ambrel::ClassBuilder<ScreenStack>& c);

private:
    // The registered screen, or null after logging the name.
    Ref<SuperGUI> Find(Ref<System::String> name);
    bool HasLiveFocus() { return VeltoEngine::Object::Exists(focused); }
    // The screen position of the finger's current touch, or the mouse
    // position when no touch has that id.
    static VeltoEngine::Vector3 FingerPosition(int32_t finger);
};
} // namespace tovanix
