#pragma once
// Objects that plug-ins hand the shell: render delegates (main display surface,
// surface recreation, frame resolved) and life-cycle and app-delegate
// listeners. A plug-in object answers RespondsTo for each selector it
// implements, as the shell only sends what the object answers. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Velto/DisplaySurface.h"

namespace kit
{
struct Notification;
}

// Any object that observes shell notifications by selector.
class ShellListener
{
public:
    virtual ~ShellListener() = default;
    virtual bool RespondsTo(std::string_view selector) const = 0;
    // Called with the selector the notification was registered for.
    virtual void Receive(std::string_view /*selector*/, const kit::Notification& /*notification*/) {}
};

class RenderPluginDelegate : public ShellListener
{
public:
    bool RespondsTo(std::string_view selector) const override { return selector == "mainDisplayInited:"; }
    // Stores the surface and registers for the life-cycle notifications.
    virtual void MainDisplayInited(VeltoDisplaySurfaceBase* surface);
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}
    VeltoDisplaySurfaceBase* MainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    VeltoDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

// Sends every message to each element that answers it, in order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    bool RespondsTo(std::string_view selector) const override;
    void MainDisplayInited(VeltoDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void Receive(std::string_view selector, const kit::Notification& notification) override;

    const std::vector<std::shared_ptr<RenderPluginDelegate>>& DelegateArray() const { return m_Delegates; }
    void SetDelegateArray(std::vector<std::shared_ptr<RenderPluginDelegate>> delegates)
    {
        m_Delegates = std::move(delegates);
    }

private:
    std::vector<std::shared_ptr<RenderPluginDelegate>> m_Delegates;
};

// The three kinds of listener a plug-in hands the shell. Each is an object
// that answers the selectors of its kind it implements, so all three share
// the one listener interface.
using LifeCycleListener = ShellListener;
using AppDelegateListener = ShellListener;
using VeltoViewControllerListener = ShellListener;

// Life-cycle selectors: didFinishLaunching:, didBecomeActive:, willResignActive:,
// didEnterBackground:, willEnterForeground:, willTerminate:.
void RegisterLifeCycleListener(LifeCycleListener* listener);
// The life-cycle selectors, then the application controller's notifications
// ("kVelto…") and the system's memory, time and status-bar ones.
void RegisterAppDelegateListener(AppDelegateListener* listener);

// View-controller notifications ("kVeltoViewWillLayoutSubviews" …), for the
// selectors the listener answers; unregistering removes all eight.
void RegisterViewControllerListener(VeltoViewControllerListener* listener);
void UnregisterViewControllerListener(VeltoViewControllerListener* listener);

// The application controller's render delegate (may be null).
RenderPluginDelegate* ShellRenderDelegate();
