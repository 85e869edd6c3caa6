#pragma once
// A page shown inside the application: WebViewController puts a full-width
// web view and a "Close" button on the key window, and closing the page takes
// both away, hides the status bar again and resumes the engine.
//
// This machine has no web framework: kit::WebView answers every page load as
// failed ("The web view is not available on this machine."), so the
// controller shows its error page. Nothing in the game shows the controller.
#include <functional>
#include <string>

#include "Platform/kit/View.h"

namespace kit
{
// The status bar's shown state (hidden while the game runs full screen).
bool IsStatusBarHidden();
void SetStatusBarHidden(bool hidden);

class WebViewDelegate
{
public:
    virtual void WebViewDidStartLoad() = 0;
    virtual void WebViewDidFinishLoad() = 0;
    virtual void WebViewDidFailLoad(const std::string& errorDescription) = 0;

protected:
    virtual ~WebViewDelegate() = default;
};

class WebView : public View
{
public:
    explicit WebView(Rect frame)
        : View(frame)
    {
    }
    void SetDelegate(WebViewDelegate* delegate) { m_Delegate = delegate; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    // White, as a page's default background: 0xRRGGBBAA.
    uint32_t BackgroundColor() const { return 0xFFFFFFFFu; }
    // Starts loading url; without a web framework the load fails at once.
    void LoadRequest(const std::string& url);
    void LoadHTMLString(const std::string& html) { m_HTML = html; }
    // The HTML last given to LoadHTMLString.
    const std::string& LoadedHTML() const { return m_HTML; }
    const std::string& RequestedUrl() const { return m_Url; }

private:
    WebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    std::string m_Url;
    std::string m_HTML;
};

class Button : public View
{
public:
    static constexpr int kControlEventTouchUpInside = 64;
    explicit Button(Rect frame)
        : View(frame)
    {
    }
    void SetTitle(const std::string& title) { m_Title = title; }
    const std::string& Title() const { return m_Title; }
    void SetClearBackground(bool clear) { m_ClearBackground = clear; }
    bool HasClearBackground() const { return m_ClearBackground; }
    void SetAction(int controlEvents, std::function<void()> action);
    // Delivers a touch that ended inside the button.
    void TouchUpInside();

private:
    std::string m_Title;
    bool m_ClearBackground = false;
    int m_Events = 0;
    std::function<void()> m_Action;
};

class WebViewController : public ViewController, private WebViewDelegate
{
public:
    // resume: what closing the page calls to let the engine run again.
    explicit WebViewController(std::function<void()> resume);
    ~WebViewController() override;

    // Adds the web view, then the button, to keyWindow, shows the status bar
    // and starts loading url. Again after closing, with the same views.
    void Load(const std::string& url, Window& keyWindow);
    // The close button's action.
    void Close();

    WebView& GetWebView() { return m_WebView; }
    Button& GetCloseButton() { return m_CloseButton; }

    // The page shown for a failed load; the error text is HTML-escaped.
    static std::string ErrorPage(const std::string& errorDescription);

private:
    void WebViewDidStartLoad() override {}
    void WebViewDidFinishLoad() override {}
    void WebViewDidFailLoad(const std::string& errorDescription) override;

    WebView m_WebView;
    Button m_CloseButton;
    std::function<void()> m_Resume;
};
} // namespace kit
