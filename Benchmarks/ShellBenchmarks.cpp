// Shell benchmarks, headless on llvmpipe with the main surface at 1334 x 750.
//
// DisplayLinkTick: one display-link tick of the real shell on the test host's
// fake clock at interval 1: repaint checks, a recording engine's frame (it
// clears the main surface and presents), the display's present (discards, the
// layer present) and the touch pass. The main screen presents into a pbuffer
// of the same size (blit, swap), as a window would. Items are ticks.
//
// BareEglFrame: the same GL work without the shell: clear a 1334 x 750
// renderbuffer, blit it into the pbuffer and swap. Items are frames.
//
// SurfaceRecreation: the main surface recreated between a 640 x 360 target and
// the system size (target texture, framebuffer and depth renderbuffer made and
// deleted, engine surfaces updated). Items are recreations.
//
// DirectGLObjects: making and deleting the same texture, framebuffer and depth
// renderbuffer with plain GL calls. Items are recreations.
//
// Every case ends its iteration with glFinish, so that llvmpipe's deferred
// work is inside the time; times are wall-clock, since llvmpipe rasterises
// on threads of its own.
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Classes/Tests/StandInShellGraphics.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/test/Host.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/Tests/ShellServiceRecorders.h"

namespace
{
constexpr int kWidth = 1334, kHeight = 750;

// Presents layers into a pbuffer the way the window back end presents into
// its window surface.
class PbufferTarget final : public kit::PresentTarget
{
public:
    PbufferTarget()
    {
        const EGLint attributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
        m_Surface = eglCreatePbufferSurface(kit::EglDisplayHandle(), kit::EglConfigHandle(), attributes);
    }
    ~PbufferTarget() override { eglDestroySurface(kit::EglDisplayHandle(), m_Surface); }
    bool Present(kit::GLContext& context, unsigned readFramebuffer, int width, int height) override
    {
        EGLDisplay display = kit::EglDisplayHandle();
        EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
        EGLContext previous = eglGetCurrentContext();
        eglMakeCurrent(display, m_Surface, m_Surface, context.NativeHandle());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        eglSwapBuffers(display, m_Surface);
        glFinish();
        eglMakeCurrent(display, draw, read, previous);
        return true;
    }
    EGLSurface Surface() const { return m_Surface; }

private:
    EGLSurface m_Surface = EGL_NO_SURFACE;
};

void InstallRecordingEngine()
{
    PlayerEntryTable player;
    player.initScriptRuntime = [](const char*) { return true; };
    player.initEngineNoGraphics = [](const char*, const char*) { return true; };
    player.initEngineGraphics = [] { return true; };
    player.getTargetFrameRate = [] { return 60; };
    player.playerLoop = []
    {
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        glBindFramebuffer(GL_FRAMEBUFFER, main->SurfaceGLES()->systemFramebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        NotifyPresent(nullptr);
    };
    SetPlayerEntryTable(player);
    static StandInShellDevice device;
    static StandInShellSurfaces surfaces;
    ShellGraphicsDeviceServiceSlot().Register(&device);
    ShellRenderSurfaceServiceSlot().Register(&surfaces);
    static ShellServiceRecorders s_Services;
    s_Services.graphicsApis = [](int32_t* out, int32_t)
    {
        out[0] = 11;
        return 1;
    };
    s_Services.Install();
}

struct ShellFixture
{
    std::unique_ptr<kit::test::Host> host;
    std::unique_ptr<PbufferTarget> target;
    ShellFixture()
    {
        InstallRecordingEngine();
        SetShellExitHandler([](int) {});
        host = std::make_unique<kit::test::Host>(std::make_unique<VeltoAppController>());
        InitShell();
        host->Launch();
        target = std::make_unique<PbufferTarget>();
        kit::ScreenList::Instance().MainScreen()->SetPresentTarget(target.get());
    }
    ~ShellFixture()
    {
        kit::ScreenList::Instance().MainScreen()->SetPresentTarget(nullptr);
        target.reset();
        host.reset();
        ResetShellModuleState();
        ResetShellTables();
        ResetShellInterfaceState();
        kit::GLContext::SetCurrent(nullptr);
    }
};

void DisplayLinkTick(benchmark::State& state)
{
    ShellFixture fixture;
    for (auto _ : state)
        fixture.host->AdvancePeriods(1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DisplayLinkTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BareEglFrame(benchmark::State& state)
{
    auto context = kit::GLContext::Create(3);
    PbufferTarget target;
    kit::GLContext::SetCurrent(context.get());
    GLuint renderbuffer = 0, framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    EGLDisplay display = kit::EglDisplayHandle();
    for (auto _ : state)
    {
        eglMakeCurrent(display, target.Surface(), target.Surface(), context->NativeHandle());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        eglSwapBuffers(display, target.Surface());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    kit::GLContext::SetCurrent(nullptr);
}
BENCHMARK(BareEglFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SurfaceRecreation(benchmark::State& state)
{
    ShellFixture fixture;
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ScopedGLESContext scope(main->SurfaceGLES()->context);
    RenderingSurfaceParams params;
    bool small = false;
    for (auto _ : state)
    {
        small = !small;
        params.renderWidth = small ? 640 : 0;
        params.renderHeight = small ? 360 : 0;
        main->RecreateSurface(params);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SurfaceRecreation)->Unit(benchmark::kMicrosecond)->UseRealTime();

void DirectGLObjects(benchmark::State& state)
{
    auto context = kit::GLContext::Create(3);
    kit::GLContext::SetCurrent(context.get());
    GLuint texture = 0, framebuffer = 0, depth = 0, system = 0, systemColor = 0;
    // The system framebuffer the depth buffer hangs on at full size, made once
    // as the shell keeps its own.
    glGenRenderbuffers(1, &systemColor);
    glBindRenderbuffer(GL_RENDERBUFFER, systemColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenFramebuffers(1, &system);
    glBindFramebuffer(GL_FRAMEBUFFER, system);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, systemColor);
    bool small = false;
    for (auto _ : state)
    {
        small = !small;
        const GLsizei w = small ? 640 : kWidth, h = small ? 360 : kHeight;
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        texture = framebuffer = 0;
        if (small)
        {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        }
        else
            glBindFramebuffer(GL_FRAMEBUFFER, system);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &system);
    glDeleteRenderbuffers(1, &systemColor);
    kit::GLContext::SetCurrent(nullptr);
}
BENCHMARK(DirectGLObjects)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
