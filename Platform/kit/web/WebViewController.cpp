/*
 * Puts a web view and a close button over the key window and takes them away again. Load adds both
 * views and hands the URL to LoadRequest, which calls back into the controller before it returns,
 * so the error page is already stored when Load ends. Close undoes Load and then runs the resume
 * function.
 */
#include "Platform/kit/web/WebViewController.h"

#include <atomic>

namespace kit
{
namespace
{
// Relaxed access is enough, because no other data is published through this flag.
std::atomic<bool> s_StatusBarHidden{true};

// Laid out for a 320-point-wide portrait screen.
constexpr Rect kWebViewFrame{0, 16, 320, 432};
// Starts where the web view ends, 16 + 432 = 448, and reaches down to 480; a change to one frame
// needs the other changed too.
constexpr Rect kCloseButtonFrame{0, 448, 320, 32};
} // namespace

bool IsStatusBarHidden()
{
    return s_StatusBarHidden.load(std::memory_order_relaxed);
}

void SetStatusBarHidden(bool hidden)
{
    s_StatusBarHidden.store(hidden, std::memory_order_relaxed);
}

void WebView::LoadRequest(const std::string& url)
{
    m_Url = url;
    if (m_Delegate == nullptr)
        return;
    // Both calls run on the caller's stack, so the delegate has to be set before a page is
    // requested.
    m_Delegate->WebViewDidStartLoad();
    m_Delegate->WebViewDidFailLoad("The web view is not available on this machine.");
}

void Button::SetAction(int controlEvents, std::function<void()> action)
{
    m_Events = controlEvents;
    m_Action = std::move(action);
}

void Button::TouchUpInside()
{
    // The mask picks the events the action was set for; the second test avoids calling an empty
    // std::function, which would throw.
    if ((m_Events & kControlEventTouchUpInside) != 0 && m_Action)
        m_Action();
}

WebViewController::WebViewController(std::function<void()> resume)
    : m_WebView(kWebViewFrame)
    , m_CloseButton(kCloseButtonFrame)
    , m_Resume(std::move(resume))
{
    m_WebView.SetScalesPageToFit(true);
    m_WebView.SetDelegate(this);
    m_CloseButton.SetTitle("Close");
    m_CloseButton.SetClearBackground(true);
    m_CloseButton.SetAction(Button::kControlEventTouchUpInside, [this] { Close(); });
}

WebViewController::~WebViewController()
{
    // The views are members, so they leave the window before their memory goes.
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
}

void WebViewController::Load(const std::string& url, Window& keyWindow)
{
    keyWindow.AddSubview(&m_WebView);
    keyWindow.AddSubview(&m_CloseButton);
    SetStatusBarHidden(false);
    m_WebView.LoadRequest(url);
}

void WebViewController::Close()
{
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
    SetStatusBarHidden(true);
    // Comes last, so the engine resumes with the views gone and the status bar hidden.
    if (m_Resume)
        m_Resume();
}

std::string WebViewController::ErrorPage(const std::string& errorDescription)
{
    // The description may come from outside (a server's text): as markup it
    // could change the page.
    std::string escaped;
    // One pass over the input, so the ampersand of an escape already written is not escaped again.
    for (char c : errorDescription)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + escaped + "</font></center></html>";
}

void WebViewController::WebViewDidFailLoad(const std::string& errorDescription)
{
    m_WebView.LoadHTMLString(ErrorPage(errorDescription));
}
} // namespace kit
