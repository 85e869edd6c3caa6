#pragma once
// SuperGUI: the base of every screen of the game's 3D interface. A screen is
// a game object whose child colliders are its buttons; it opens and closes
// through Show, either by switching its object on and off or through its
// transition tween, and tells the screen stack by name (its game object's)
// when it has been shown, hidden or destroyed. A missing or destroyed
// transition is never an error: everything falls back to the object's own
// active flag. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace tovanix
{
using ScreenNameHandler = System::Action<Ref<System::String>>;

class SuperGUI : public VeltoEngine::MonoBehaviour
{
public:
    Ref<TweenBase> transition;
    // Hit-test priority order: the first hit in the array wins, whatever the
    // distance along the ray.
    Ref<Array<VeltoEngine::Collider>> buttons;
    Ref<ScreenNameHandler> onShown;
    Ref<ScreenNameHandler> onHidden;
    Ref<ScreenNameHandler> onDestroyed;
    bool modal = false;

    void Start() { Init(); }

    virtual bool IsVisible();
    virtual void Show(bool show);
    virtual bool IsInteractive();
    virtual bool IsBusy() { return false; }
    virtual void Refresh() {}
    virtual void Init();
    // The index of the button hit at the screen position, or -1.
    virtual int32_t HitTest(Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position);
    virtual bool OnEarlyPointerMove(int32_t, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3) { return false; }
    virtual bool OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position);
    virtual void OnPointerMove(int32_t, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3) {}
    virtual void OnPointerUp(int32_t, Ref<VeltoEngine::Camera>, VeltoEngine::Vector3) {}
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual void OnBack() {}
    virtual void OnShown();
    virtual void OnHidden();
    virtual void OnButton(Ref<System::String> buttonName);
    virtual void OnDestroy();

    bool get_IsModal() { return modal; }
    void SetModal() { modal = true; }
    // The game object of the first button of that name (ordinal), or null.
    Ref<VeltoEngine::GameObject> GetButton(Ref<System::String> name);
    // The colliders of the active children, less the screen's own.
    void SetButtons();

    static void DescribeClass(ambrel::ClassBuilder<SuperGUI>& c);

protected:
    bool HasTransition() { return VeltoEngine::Object::Exists(transition); }
    void RaiseName(Ref<ScreenNameHandler> handlers);
};
} // namespace tovanix
