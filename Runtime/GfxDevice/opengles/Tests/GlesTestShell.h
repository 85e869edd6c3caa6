#pragma once
// The shell's side of the GLES context bridge in GPU tests: one surfaceless
// kit context of the kind the renderer needs (desktop core for renderer 17,
// ES 2 for renderer 8 or the shell API 2, ES 3 otherwise), answered as the
// shell's selected context and as its main display's. The device must go
// before its shell: declare the shell member before the device member.
#include <cstdint>
#include <memory>

#include "Platform/kit/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

class GlesTestShell
{
public:
    explicit GlesTestShell(int32_t renderer)
    {
        if (renderer == kGfxRendererOpenGLCore)
            m_Context = kit::GLContext::CreateDesktopCore();
        else
            m_Context =
                kit::GLContext::Create(renderer == kGfxRendererOpenGLES20 || VeltoSelectedRenderingAPI() == 2 ? 2 : 3);
        s_Context = m_Context.get();
        ShellCallbacks callbacks = GetShellCallbacks();
        m_SavedSelected = callbacks.selectedGLESContext;
        m_SavedMainDisplay = callbacks.mainDisplayGLESContext;
        callbacks.selectedGLESContext = [] { return s_Context; };
        callbacks.mainDisplayGLESContext = [] { return s_Context; };
        SetShellCallbacks(callbacks);
    }
    ~GlesTestShell()
    {
        // Only the two entries this shell set go back: the test may have
        // restored the rest of the table already.
        ShellCallbacks callbacks = GetShellCallbacks();
        callbacks.selectedGLESContext = m_SavedSelected;
        callbacks.mainDisplayGLESContext = m_SavedMainDisplay;
        SetShellCallbacks(callbacks);
        ForgetGlesContexts();
        if (s_Context == m_Context.get())
            s_Context = nullptr;
    }
    GlesTestShell(const GlesTestShell&) = delete;
    GlesTestShell& operator=(const GlesTestShell&) = delete;

    kit::GLContext* Context() const { return m_Context.get(); }

private:
    static inline kit::GLContext* s_Context = nullptr;
    std::unique_ptr<kit::GLContext> m_Context;
    kit::GLContext* (*m_SavedSelected)() = nullptr;
    kit::GLContext* (*m_SavedMainDisplay)() = nullptr;
};

// Replaces the shell with a new one for the renderer and makes the device on
// it. The caller has destroyed its previous device.
inline GfxDeviceGLES* CreateGfxDeviceGLESOnTestShell(std::unique_ptr<GlesTestShell>& shell, int32_t renderer)
{
    shell.reset();
    shell = std::make_unique<GlesTestShell>(renderer);
    return static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(renderer, 0));
}
