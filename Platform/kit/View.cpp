/*
 * Keeps the list of connected screens and links views into a tree. The list owns its screens,
 * while parent and child views hold plain pointers to each other, which the View destructor
 * unhooks on both sides. A frame or scale change goes through SyncLayer, which copies it to the
 * layer if one exists; a layer made later catches up in GetLayer. A view finds its screen by
 * climbing to the root and asking whether that is a window.
 */
#include "Platform/kit/View.h"

#include <algorithm>

#include "Platform/kit/Device.h"
#include "Platform/kit/NotificationCenter.h"

namespace kit
{
const char* const kScreenDidConnectNotification = "ScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "ScreenDidDisconnectNotification";

ScreenList& ScreenList::Instance()
{
    static ScreenList list;
    if (list.m_Screens.empty())
        list.Reset();
    return list;
}

// Frees the old screens without posting a disconnect, so Screen pointers taken earlier must not be
// used afterwards.
void ScreenList::Reset()
{
    m_Screens.clear();
    const DeviceProfile& device = CurrentDevice();
    m_Screens.push_back(
        std::make_unique<Screen>(Size{device.screenWidth, device.screenHeight}, device.screenScale, true));
}

std::vector<Screen*> ScreenList::Screens() const
{
    std::vector<Screen*> screens;
    for (const auto& screen : m_Screens)
        screens.push_back(screen.get());
    return screens;
}

Screen* ScreenList::Connect(Size points, double scale)
{
    m_Screens.push_back(std::make_unique<Screen>(points, scale, false));
    Screen* screen = m_Screens.back().get();
    NotificationCenter::Default().Post(kScreenDidConnectNotification, screen);
    return screen;
}

void ScreenList::Disconnect(Screen* screen)
{
    // IsMain is asked only once the pointer is found in the list, so a null or unknown screen is
    // ignored.
    auto it = std::find_if(m_Screens.begin(), m_Screens.end(), [&](const auto& s) { return s.get() == screen; });
    if (it == m_Screens.end() || screen->IsMain())
        return;
    // Observers still see the screen; it is freed after the post.
    std::unique_ptr<Screen> keep = std::move(*it);
    // Erased before the post, so an observer that asks for Screens() gets the list without it.
    m_Screens.erase(it);
    NotificationCenter::Default().Post(kScreenDidDisconnectNotification, keep.get());
}

void ScreenList::MoveTo(Screen* screen, size_t index)
{
    auto it = std::find_if(m_Screens.begin(), m_Screens.end(), [&](const auto& s) { return s.get() == screen; });
    if (it == m_Screens.end() || screen->IsMain())
        return;
    std::unique_ptr<Screen> keep = std::move(*it);
    m_Screens.erase(it);
    // The size is taken after the erase: with main and two others, two remain, so index 0 becomes
    // 1 (just behind main) and 9 becomes 2 (the end).
    index = std::clamp<size_t>(index, 1, m_Screens.size());
    m_Screens.insert(m_Screens.begin() + static_cast<long>(index), std::move(keep));
}

View::View(Rect frame)
    : m_Frame(frame)
{
}

View::~View()
{
    RemoveFromSuperview();
    for (View* child : m_Subviews)
        child->m_Superview = nullptr;
}

void View::SetFrame(Rect frame)
{
    const bool resized = frame.width != m_Frame.width || frame.height != m_Frame.height;
    m_Frame = frame;
    // The layer gets the new size first, so LayoutSubviews can already rely on it. A mere move
    // skips the layout.
    SyncLayer();
    if (resized)
        LayoutSubviews();
}

void View::SetContentScaleFactor(double scale)
{
    m_ContentScale = scale;
    SyncLayer();
}

Layer* View::GetLayer()
{
    if (!m_Layer)
    {
        m_Layer = CreateLayer();
        if (m_Layer)
        {
            m_Layer->SetOwner(this);
            SyncLayer();
        }
    }
    return m_Layer.get();
}

void View::SyncLayer()
{
    if (m_Layer)
    {
        m_Layer->SetBounds(Bounds());
        m_Layer->SetContentsScale(m_ContentScale);
    }
}

void View::AddSubview(View* view)
{
    if (view == nullptr || view == this)
        return;
    // Leaving the old parent first keeps a view in one child list, once; adding it again to the
    // same parent moves it to the end.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void View::BringSubviewToFront(View* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

Window* View::GetWindow() const
{
    View* view = const_cast<View*>(this);
    while (view->m_Superview != nullptr)
        view = view->m_Superview;
    // Only windows are roots that know a screen; a detached view has none.
    return view->AsWindow();
}

void Window::SetRootViewController(ViewController* controller)
{
    m_Root = controller;
    if (controller != nullptr && controller->GetView() != nullptr)
    {
        controller->GetView()->SetFrame(Bounds());
        AddSubview(controller->GetView());
    }
}
} // namespace kit
