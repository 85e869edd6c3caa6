// View handling of the application controller: the UI at launch, the game UI
// at start, root view controllers and the orientations script code requests.
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/VeltoViewController.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"

#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/Velto/DisplayManager.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/View.h"
#include "Platform/kit/web/WebViewController.h"
#include "Runtime/platform/ShellInterface.h"

// Creates each fixed-orientation controller on first request and keeps it in the slot whose index
// is the orientation code, so asking for 3 twice answers the same object from slot 3. The array
// owns the controller and callers get a bare pointer. Slot 0 belongs to autorotation and can't be
// reached here: 0 asserts and answers null, as does a code outside 1 to 4.
kit::ViewController* VeltoAppController::CreateRootViewControllerForOrientation(int32_t orientation)
{
    if (orientation == 0)
    {
        ShellAssertionFailure("Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    if (orientation < 1 || orientation > 4)
    {
        ShellAssertionFailure("bad UIInterfaceOrientation provided");
        return nullptr;
    }
    auto& slot = m_ViewControllerForOrientation[static_cast<size_t>(orientation)];
    if (!slot)
        slot = NewRootViewController(orientation);
    return slot.get();
}

kit::ViewController* VeltoAppController::CreateRootViewController()
{
    kit::ViewController* controller = nullptr;
    // Autorotation uses the shared controller in slot 0. Otherwise a fixed one is picked, and a
    // requested orientation of 0 or less is replaced by 3 before clamping.
    if (IsAutorotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = NewRootViewController(0);
        controller = m_ViewControllerForOrientation[0].get();
    }
    else
        controller = CreateRootViewControllerForOrientation(
            ClampOrientationCode(OrientationToApply() > 0 ? OrientationToApply() : 3));
    // Runs only while no orientation has been recorded, as at launch; later changes are recorded
    // by the rotation calls.
    if (m_CurOrientation == 0 && controller != nullptr)
    {
        int32_t orientation = controller->InterfaceOrientation();
        // A controller reporting 0, or 5 and above, counts as 1; a reported 4 is kept.
        if (orientation == 0 || orientation >= 5)
            orientation = 1;
        UpdateAppOrientation(orientation);
    }
    return controller;
}

void VeltoAppController::CreateUI()
{
    if (!m_VeltoView || !m_Window)
    {
        ShellAssertionFailure(!m_VeltoView ? "_veltoView should be inited at this point"
                                           : "_window should be inited at this point");
        return;
    }
    // The controller comes first because the next call hands it the rendering view. That call also
    // sets m_RootView, which the check below relies on.
    m_RootController = CreateRootViewController();
    WillStartWithViewController(m_RootController);
    if (m_RootView == nullptr || m_RootController == nullptr)
    {
        ShellAssertionFailure(m_RootView == nullptr ? "_rootView  should be inited at this point"
                                                    : "_rootController should be inited at this point");
        return;
    }
    m_Window->MakeKeyAndVisible();
    ShowSplashScreen(m_Window.get());
    // The style stays -1 when the Info key is missing or its value is not an integer.
    int32_t style = -1;
    if (const kit::InfoValue* value = kit::Bundle::Main().Find("Velto_LoadingActivityIndicatorStyle");
        value != nullptr && std::holds_alternative<int64_t>(*value))
        style = static_cast<int32_t>(std::get<int64_t>(*value));
    ShowActivityIndicator(m_Window.get(), style);
}

// CreateUI stops before showing the window if m_RootView is still null after this call. The field
// is private, so an override has to call this version to have it set. m_RootView does not own the
// view; m_VeltoView does.
void VeltoAppController::WillStartWithViewController(kit::ViewController* controller)
{
    m_VeltoView->SetContentScaleFactor(ScreenScale(kit::ScreenList::Instance().MainScreen()));
    m_VeltoView->SetAutoresizingMask(18);
    m_RootView = m_VeltoView.get();
    if (controller != nullptr)
        controller->SetView(m_RootView);
}

kit::ViewController* VeltoAppController::TopMostController() const
{
    // The kit presents no controllers over another, so the window's root is
    // the top of the chain.
    return m_Window ? m_Window->RootViewController() : nullptr;
}

void VeltoAppController::ShowGameUI()
{
    HideSplashScreen();
    HideActivityIndicator();
    // A pending request may replace m_RootController, so it is handled before the window receives
    // that controller.
    CheckOrientationRequest();
    if (m_VeltoView)
        m_VeltoView->RecreateGLESSurface();
    m_Window->AddSubview(m_RootView);
    m_Window->SetRootViewController(m_RootController);
    m_Window->BringSubviewToFront(m_RootView);
    ShellFlags().appReady = true;
    // The first frame runs with presenting suppressed: CallbackPresent returns early and doesn't
    // count it. The Repaint that follows, with the flag cleared, runs the first frame that may
    // reach the displays.
    ShellFlags().suppressPresent = true;
    if (!IsPlayerPaused())
        RunEngineFrame();
    ShellFlags().suppressPresent = false;
    Repaint();
}

void VeltoAppController::TransitionToViewController(kit::ViewController* controller)
{
    if (controller == nullptr)
        return;
    WillTransitionToViewController(controller, m_RootController);
    m_Window->SetHidden(true);
    // The old controller gives up the rendering view before the new one takes it, so the one view
    // is never held by both.
    if (m_RootController != nullptr)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    m_Window->SetRootViewController(controller);
    m_RootController = controller;
    controller->SetView(m_RootView);
    m_Window->SetHidden(false);
    controller->ViewWillAppear();
    m_Window->LayoutSubviews();
}

// Sets the orientation directly, without a controller transition: the view gets 0 as the previous
// orientation and its surface size is refreshed from the current bounds.
void VeltoAppController::UpdateAppOrientation(int32_t orientation)
{
    m_CurOrientation = orientation;
    if (m_VeltoView)
    {
        m_VeltoView->WillRotateToOrientation(orientation, 0);
        m_VeltoView->OnUpdateSurfaceSize(m_VeltoView->Bounds().size());
        m_VeltoView->DidRotate();
    }
}

void VeltoAppController::InterfaceWillChangeOrientationTo(int32_t orientation)
{
    const int32_t old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_VeltoView)
        m_VeltoView->WillRotateToOrientation(orientation, old);
}

void VeltoAppController::InterfaceDidChangeOrientationFrom(int32_t)
{
    if (m_VeltoView)
        m_VeltoView->DidRotate();
}

void VeltoAppController::OrientInterface(int32_t orientation)
{
    // An equal orientation is enough to stop only when a fixed controller is in place. If
    // autorotation has turned the interface to 3 and 3 is then requested as fixed, the root is
    // still slot 0, so the switch to slot 3 goes ahead.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    // ShowGameUI handles a pending request before it sets appReady, so that first change skips
    // this call.
    if (ShellFlags().appReady)
        FinishRendering();
    // The system hides and reshows the keyboard around a rotation; it stays
    // active for the scripts meanwhile.
    KeyboardDelegate::StartReorientation();
    // Saved here because the next call overwrites m_CurOrientation.
    const int32_t old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    if (kit::Application* app = kit::Application::Shared())
        app->SetStatusBarOrientation(orientation);
    KeyboardDelegate::FinishReorientation();
}

void VeltoAppController::CheckOrientationRequest()
{
    if (!IsOrientationChangePending())
        return;
    if (IsAutorotationRequested())
    {
        // The second test matters when neither a root controller nor slot 0 exists: the two null
        // pointers compare equal, yet a controller still has to be created.
        if (m_RootController != m_ViewControllerForOrientation[0].get() || !m_ViewControllerForOrientation[0])
            TransitionToViewController(CreateRootViewController());
    }
    else
        OrientInterface(ClampOrientationCode(OrientationToApply()));
    // Cleared last, since the branches above still read the request. Repaint comes through here
    // each time, so a request left pending would be processed again on the next pass.
    ClearOrientationRequest();
}

std::unique_ptr<kit::View> VeltoAppController::CreateSnapshotView()
{
    // The root view is null until WillStartWithViewController has run.
    if (!ShellFlags().iOS8OrLater || m_RootView == nullptr)
        return nullptr;
    return std::make_unique<kit::View>(m_RootView->Bounds());
}

kit::WebViewController* VeltoAppController::ShowWebPage(const std::string& url)
{
    if (!m_Window)
        return nullptr;
    // One page controller is created and reused for later pages, so the close handler is installed
    // once.
    if (!m_WebPage)
    {
        m_WebPage = std::make_unique<kit::WebViewController>(
            []
            {
                // Asks for the engine's state at closing time, so an engine already resumed by
                // other code is left alone.
                if (IsPlayerPaused())
                    VeltoPause(0);
            });
    }
    // The page covers the game: the game waits until it is closed.
    if (!IsPlayerPaused())
        VeltoPause(1);
    // Runs on every call: a second address requested while the engine is already paused skips the
    // pause and is simply loaded.
    m_WebPage->Load(url, *m_Window);
    return m_WebPage.get();
}
