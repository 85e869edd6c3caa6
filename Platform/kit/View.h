#pragma once
// Logical screens, windows, views, layers and view controllers: the tree the
// shell builds and lays out. Nothing here draws except a view's layer; a GL
// layer (GLLayer.h) holds storage that a context renders into and presents it
// to its screen's native window or capture buffer. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/Geometry.h"

namespace kit
{
class View;
class Window;
class ViewController;
class PresentTarget;

class Screen
{
public:
    Screen(Size points, double scale, bool isMain)
        : m_Bounds{0, 0, points.width, points.height}
        , m_Scale(scale)
        , m_IsMain(isMain)
    {
    }
    Rect Bounds() const { return m_Bounds; }
    double Scale() const { return m_Scale; }
    bool IsMain() const { return m_IsMain; }
    // The mode's size in pixels.
    Size PixelSize() const { return {m_Bounds.width * m_Scale, m_Bounds.height * m_Scale}; }
    void SetBounds(Size points) { m_Bounds = {0, 0, points.width, points.height}; }
    // Where layers on this screen present: the native window, or none (capture only).
    PresentTarget* GetPresentTarget() const { return m_Target; }
    void SetPresentTarget(PresentTarget* target) { m_Target = target; }

private:
    Rect m_Bounds;
    double m_Scale;
    bool m_IsMain;
    PresentTarget* m_Target = nullptr;
};

// The connected screens, main first. Connecting and disconnecting post
// kScreenDidConnectNotification / kScreenDidDisconnectNotification with the
// screen as object.
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;
class ScreenList
{
public:
    static ScreenList& Instance();
    // Recreates the main screen from the device profile and drops the others.
    void Reset();
    Screen* MainScreen() const { return m_Screens.empty() ? nullptr : m_Screens.front().get(); }
    std::vector<Screen*> Screens() const;
    Screen* Connect(Size points, double scale);
    void Disconnect(Screen* screen);
    // Moves a connected screen to another place in the list (main stays first).
    void MoveTo(Screen* screen, size_t index);

private:
    std::vector<std::unique_ptr<Screen>> m_Screens;
};

class Layer
{
public:
    virtual ~Layer() = default;
    Rect Bounds() const { return m_Bounds; }
    void SetBounds(Rect bounds) { m_Bounds = bounds; }
    double ContentsScale() const { return m_Scale; }
    void SetContentsScale(double scale) { m_Scale = scale; }
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    View* Owner() const { return m_Owner; }
    void SetOwner(View* view) { m_Owner = view; }

private:
    Rect m_Bounds;
    double m_Scale = 1.0;
    bool m_Opaque = false;
    View* m_Owner = nullptr;
};

class View
{
public:
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect Frame() const { return m_Frame; }
    Rect Bounds() const { return {0, 0, m_Frame.width, m_Frame.height}; }
    // Changing the size lays the view out.
    void SetFrame(Rect frame);
    double ContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(double scale);
    AffineTransform Transform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    int AutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(int mask) { m_AutoresizingMask = mask; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    // Off (the default), the view takes one finger at a time: a finger put
    // down while another is down is not delivered, nor anything it does later.
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouch = enabled; }

    // The layer, made on first use by CreateLayer.
    Layer* GetLayer();
    View* Superview() const { return m_Superview; }
    const std::vector<View*>& Subviews() const { return m_Subviews; }
    // Not owned; a view added elsewhere moves.
    void AddSubview(View* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View* view);
    Window* GetWindow() const;
    virtual Window* AsWindow() { return nullptr; }

    virtual void LayoutSubviews() {}
    void SetNeedsLayout() { LayoutSubviews(); }

protected:
    virtual std::unique_ptr<Layer> CreateLayer() { return std::make_unique<Layer>(); }

private:
    void SyncLayer();

    Rect m_Frame;
    double m_ContentScale = 1.0;
    AffineTransform m_Transform;
    int m_AutoresizingMask = 0;
    bool m_Hidden = false;
    bool m_MultipleTouch = false;
    std::unique_ptr<Layer> m_Layer;
    View* m_Superview = nullptr;
    std::vector<View*> m_Subviews;
};

class Window : public View
{
public:
    Window(Rect frame, Screen* screen)
        : View(frame)
        , m_Screen(screen)
    {
    }
    Window* AsWindow() override { return this; }
    Screen* GetScreen() const { return m_Screen; }
    void SetScreen(Screen* screen) { m_Screen = screen; }
    ViewController* RootViewController() const { return m_Root; }
    void SetRootViewController(ViewController* controller);
    void MakeKeyAndVisible()
    {
        m_Visible = true;
        SetHidden(false);
    }
    bool IsVisible() const { return m_Visible && !IsHidden(); }

private:
    Screen* m_Screen;
    ViewController* m_Root = nullptr;
    bool m_Visible = false;
};

class ViewController
{
public:
    virtual ~ViewController() = default;
    View* GetView() const { return m_View; }
    void SetView(View* view) { m_View = view; }
    // Orientation codes 1 to 4; 0 before the first one.
    int InterfaceOrientation() const { return m_Orientation; }
    void SetInterfaceOrientation(int orientation) { m_Orientation = orientation; }
    virtual int SupportedInterfaceOrientations() const { return 30; }
    virtual void ViewWillAppear() {}

private:
    View* m_View = nullptr;
    int m_Orientation = 0;
};
} // namespace kit
