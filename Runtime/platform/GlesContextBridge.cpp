/*
 * Remembers two contexts borrowed from the shell, the main one and the one to bind, and one record
 * of blit objects. CreateMainGlesContext fills the pointers, MakeGlesContextCurrent binds the
 * recorded one again, and ForgetGlesContexts drops both. The blit record has its own life: it is
 * filled on first use and emptied by a release or by a new main context.
 */
#include "Runtime/platform/GlesContextBridge.h"

#include <cstring>

#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/View.h"
#include "Runtime/math/Color.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
kit::GLContext* g_MainGlesContext = nullptr;
kit::GLContext* g_CurrentGlesContext = nullptr;
GLESBlitResources g_BlitResources;

kit::GLContext* MainDisplayContext()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    kit::GLContext* context = shell.mainDisplayGLESContext != nullptr ? shell.mainDisplayGLESContext() : nullptr;
    // A shell without a display surface (headless tests) renders in its main
    // context.
    return context != nullptr ? context : g_MainGlesContext;
}
} // namespace

bool CreateMainGlesContext()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    g_MainGlesContext = shell.selectedGLESContext != nullptr ? shell.selectedGLESContext() : nullptr;
    if (g_MainGlesContext == nullptr)
        return false;
    if (GetShellCallbacks().initMainDisplayRendering != nullptr)
        GetShellCallbacks().initMainDisplayRendering();
    // Setting up the display may have replaced the shell's contexts: ask again.
    g_CurrentGlesContext = MainDisplayContext();
    if (g_CurrentGlesContext != nullptr)
        kit::GLContext::SetCurrent(g_CurrentGlesContext);
    ScreenCameraServiceSlot().Get().ResetScreenCameraAspects();
    // Only the record is emptied; nothing is deleted here. Its zero program makes the next
    // GetGlesBlitResources build the objects anew.
    g_BlitResources = GLESBlitResources{};
    return g_MainGlesContext != nullptr;
}

GLESBlitResources& GlesBlitResourcesRecord()
{
    return g_BlitResources;
}

GLESBlitResources& GetGlesBlitResources()
{
    // A zero program stands for "not built", so as long as it stays zero every call tries the
    // build again.
    if (g_BlitResources.program == 0)
        ShellGraphicsDeviceServiceSlot().Get().CreateGlesBlitResources(g_BlitResources, 0,
                                                                       QueryActiveColorSpace() == 1);
    return g_BlitResources;
}

void ReleaseGlesBlitResources()
{
    // The names are copied out and the record emptied before the device is called, so a second
    // release finds zeros and does nothing.
    const GLESBlitResources released = g_BlitResources;
    g_BlitResources = GLESBlitResources{};
    if (released.program != 0 || released.vertexBuffer != 0 || released.indexBuffer != 0)
    {
        const uint32_t buffers[2] = {released.vertexBuffer, released.indexBuffer};
        ShellGraphicsDeviceServiceSlot().Get().DeleteGlesBlitObjects(released.program, buffers, 2);
    }
}

bool MakeGlesContextCurrent()
{
    // After ForgetGlesContexts the pointer is null, so the shell is asked again here.
    if (g_CurrentGlesContext == nullptr)
        g_CurrentGlesContext = MainDisplayContext();
    return g_CurrentGlesContext != nullptr && kit::GLContext::SetCurrent(g_CurrentGlesContext);
}

void ClearCurrentGlesContext()
{
    // Unbinds without touching the recorded pointer, so MakeGlesContextCurrent can bind the same
    // context again.
    kit::GLContext::SetCurrent(nullptr);
}

bool GlesDisplayShowsAlpha()
{
    const kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    const kit::PresentTarget* target = screen != nullptr ? screen->GetPresentTarget() : nullptr;
    return target == nullptr || target->ShowsAlpha();
}

bool IsGlesContextValid()
{
    return true;
}

bool ResetGlesDevice(bool& contextLost)
{
    contextLost = false;
    return true;
}

void PresentGlesFrame()
{
    VeltoFrameStats stats;
    // Clearing by memset also zeroes any padding between the members, which the shell receives
    // along with the record.
    std::memset(&stats, 0, sizeof(stats));
    // The device's counters fill the record's 64-bit slots after the seven
    // frame-timing words, and its 32-bit slots after the first, each kind in
    // the device's order.
    uint64_t wide[4] = {};
    int32_t narrow[12] = {};
    ShellGraphicsDeviceServiceSlot().Get().FrameCounters(wide, 4, narrow, 12);
    stats.timing[7] = wide[0];
    stats.timing[8] = wide[1];
    stats.b = wide[2];
    stats.d = wide[3];
    stats.a[1] = narrow[0];
    // The twelve narrow counters are used up as 1 + 3 + 8: index 0 went to a[1], 1 to 3 go to c
    // and 4 to 11 to e. a[0] stays 0.
    std::memcpy(stats.c, &narrow[1], sizeof(stats.c));
    std::memcpy(stats.e, &narrow[4], sizeof(stats.e));
    // The record lives on this stack frame, so the callback has to copy whatever it wants to keep.
    if (GetShellCallbacks().notifyPresent != nullptr)
        GetShellCallbacks().notifyPresent(&stats);
}

kit::GLContext* CurrentGlesContext()
{
    return kit::GLContext::Current();
}

kit::GLContext* MainGlesContext()
{
    return g_MainGlesContext;
}

void ForgetGlesContexts()
{
    // Drops only the pointers; the thread's current binding and the blit record stay as they are.
    g_MainGlesContext = nullptr;
    g_CurrentGlesContext = nullptr;
}
