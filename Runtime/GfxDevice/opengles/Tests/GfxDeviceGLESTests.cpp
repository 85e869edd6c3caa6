// The GLES device on Mesa's surfaceless EGL: creation per level, caps from the
// driver, contexts, clears, render targets, resolves and read-back.
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/View.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestShell.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
// SetUp installs a callback that captures nothing and reads this at call time, so a test changes
// the shell's answer by assigning here, without installing the callbacks again.
int32_t g_GfxDeviceGLESTestApi = 3;

// Each test starts without a device and makes its own, mostly through Create. The shell callbacks,
// the command line flags and the graphics caps belong to the process rather than to the fixture,
// so SetUp and TearDown put them back around every test.
class GfxDeviceGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetArguments({});
        ShellCallbacks callbacks = GetShellCallbacks();
        // Copied before selectedRenderingApi is replaced below, so that TearDown restores the
        // callbacks exactly as SetUp found them.
        m_SavedCallbacks = callbacks;
        callbacks.selectedRenderingApi = [] { return g_GfxDeviceGLESTestApi; };
        SetShellCallbacks(callbacks);
        g_GfxDeviceGLESTestApi = 3;
    }
    void TearDown() override
    {
        // The device goes first, while the callbacks it was created under are still installed.
        // Resetting the caps comes last, when no device of the fixture relies on them any more.
        device.reset();
        SetShellCallbacks(m_SavedCallbacks);
        SetArguments({});
        ResetGraphicsCaps();
    }
    // Parses a command line made of the given options behind a placeholder program name, which
    // takes the place of argv[0]. An empty list therefore still gives one argument.
    void SetArguments(std::vector<const char*> options)
    {
        // The pointer array handed to the parser lives in this member and not on the stack, so it
        // stays valid after the call, until the next SetArguments rebuilds it.
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        ParseCommandLineFlags(static_cast<int32_t>(m_Arguments.size()), m_Arguments.data());
    }
    // Asks for the ES 3.x renderer whatever the api is; the level comes from the api that the
    // shell reports. With api 2 the same request ends in a level 1 device that calls itself OpenGL
    // ES 2.0.
    GfxDeviceGLES& Create(int32_t api)
    {
        g_GfxDeviceGLESTestApi = api;
        // Deletes the old device before the new one is made. Without this line the reset below
        // would first run the creation, replacing the shell under a living device, and delete the
        // old device only afterwards.
        device.reset();
        device.reset(CreateGfxDeviceGLESOnTestShell(testShell, kGfxRendererOpenGLES3x));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_NE(device, nullptr);
        return *device;
    }
    // The RGBA of pixel (x, y) of the active 64 x 64 target.
    std::array<uint8_t, 4> Pixel(int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }
    // Builds a set-up for one mip level of at most one colour and one depth surface. A null colour
    // gives a count of 0, which makes a depth-only target. The other fields keep their defaults,
    // and tests change mipLevel or a load action on the returned copy.
    RenderTargetSetup Target(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        return setup;
    }

    // Declared before the device so that it is destroyed after it: members go in reverse order,
    // and the device renders in contexts that the shell provides.
    std::unique_ptr<GlesTestShell> testShell;
    std::unique_ptr<GfxDeviceGLES> device;

private:
    ShellCallbacks m_SavedCallbacks;
    std::vector<const char*> m_Arguments;
};
} // namespace

// In every row the expected level is the shell's api less one, for example api 5 gives level 4.
// The clamped row keeps level 2 and differs from the first row just in its label.
TEST_F(GfxDeviceGLESTest, ShellApiChoosesTheLevelAndTheLogLineNamesIt)
{
    struct Case
    {
        int32_t api;
        bool clamped;
        int32_t level;
        const char* label;
    };
    for (const Case& each :
         {Case{3, false, 2, " <OpenGL ES 3.0>"}, Case{4, false, 3, " <OpenGL ES 3.1>"},
          Case{5, false, 4, " <OpenGL ES 3.1 AEP>"}, Case{3, true, 2, " <OpenGL ES 3.0 (no extensions)>"},
          Case{2, false, 1, " <OpenGL ES 2.0>"}})
    {
        // Has to run before Create, since the clamped flag must be in force while the device is
        // being made.
        SetArguments(each.clamped ? std::vector<const char*>{"-force-clamped"} : std::vector<const char*>{});
        // Opened before Create, because the line under test is written during creation.
        ScopedLogCapture capture;
        GfxDeviceGLES& gles = Create(each.api);
        EXPECT_EQ(gles.Level(), each.level) << each.api;
        EXPECT_EQ(GetGraphicsCaps().gles.level, each.level);
        // Create requests the 3.x renderer in all the rows, so the ES 2.0 answer at level 1 shows
        // that the device reports what it became and not what was asked for.
        EXPECT_EQ(gles.GetRenderer(), each.level == 1 ? kGfxRendererOpenGLES20 : kGfxRendererOpenGLES3x);
        const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
        // The version is taken from the caps and not from the row, since the context's version and
        // the device's level are separate: a newer context can serve a lower level. The handle is
        // printed after a cast to int, so on a 64-bit system just its low 32 bits appear, possibly
        // as a negative number.
        const std::string expected =
            "OPENGL LOG: Creating OpenGL ES " + std::to_string(caps.contextMajorVersion) + "." +
            std::to_string(caps.contextMinorVersion) + " graphics device ; Context level " + each.label +
            " ; Context handle " +
            std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(gles.Contexts().CurrentHandle()))) + "\n";
        EXPECT_NE(capture.ConsoleText().find(expected), std::string::npos) << capture.ConsoleText();
        // Ends the row with no device and fresh caps, so that values detected for one level cannot
        // satisfy the checks of the next.
        device.reset();
        ResetGraphicsCaps();
    }
}

TEST_F(GfxDeviceGLESTest, CapsComeFromMesa)
{
    Create(3);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.gles.maxVertexAttribs, 15);
    EXPECT_EQ(caps.maxTextureImageUnits, 32);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // the prefix.
    EXPECT_EQ(caps.driverVersionText.rfind("Mesa ", 0), 0u) << caps.driverVersionText;
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_FALSE(caps.computeShadersSupported);
    // Alpha factors apart from the colour ones are core; per-target blend
    // states are not at ES 3.0.
    EXPECT_TRUE(caps.separateAlphaBlendSupported);
    EXPECT_FALSE(caps.separateBlendPerTargetSupported);
    for (int format = 30; format <= 33; ++format)
        EXPECT_FALSE(caps.textureFormatSupported[format]) << format;
    for (int format = 48; format <= 59; ++format)
        EXPECT_TRUE(caps.textureFormatSupported[format]) << format;
    // The core multisample storage is kept: the suffixed name is not exported.
    EXPECT_EQ(reinterpret_cast<void*>(device->Api().glRenderbufferStorageMultisample),
              GetGLProcAddress("glRenderbufferStorageMultisample"));

    // The HDR default is half-float colour only where it can be rendered.
    EXPECT_EQ(device->ResolveDefaultHDRRenderTextureFormat(false), 2);
    // The caps are a live, writable record that the device consults on each query. Clearing the
    // flag of format 2 after creation is therefore enough to make the HDR choice fall back to the
    // ordinary default.
    GetGraphicsCaps().renderTextureFormatSupported[2] = false;
    EXPECT_EQ(device->ResolveDefaultHDRRenderTextureFormat(false), device->ResolveDefaultRenderTextureFormat(false));

    // Compute shaders came with ES 3.1, so api 4 (level 3) has them where api 3 (level 2) above
    // did not.
    device.reset();
    Create(4);
    EXPECT_TRUE(GetGraphicsCaps().computeShadersSupported);
}

namespace
{
// The bridge callbacks capture nothing, so the contexts they return and the calls they record live
// at namespace scope. The test has to set them up before creating the device and clear them
// afterwards.
kit::GLContext* g_BridgeSelected = nullptr;
std::unique_ptr<kit::GLContext> g_BridgeDisplay;
// One entry per callback in the order of arrival, which lets the test check the sequence as well
// as the fact of each call.
std::vector<std::string> g_BridgeCalls;
} // namespace

TEST_F(GfxDeviceGLESTest, TheDeviceRendersInTheShellsDisplayContextAndLeavesItToTheShell)
{
    std::unique_ptr<kit::GLContext> selected = kit::GLContext::Create(3);
    ASSERT_NE(selected, nullptr);
    g_BridgeSelected = selected.get();
    g_BridgeCalls.clear();
    struct AspectRecorder final : IScreenCameraService
    {
        void ResetScreenCameraAspects() override { g_BridgeCalls.push_back("aspects"); }
    } aspects;
    // Declared after the recorder it registers, so it is destroyed first and the slot is not left
    // holding a recorder that is gone.
    ScopedOwnerService<IScreenCameraService> scopedAspects(ScreenCameraServiceSlot(), &aspects);
    ShellCallbacks callbacks = GetShellCallbacks();
    callbacks.selectedGLESContext = []
    {
        g_BridgeCalls.push_back("selected");
        return g_BridgeSelected;
    };
    // Like the shell, the display's rendering set-up makes the display's own
    // context in the selected context's share group.
    callbacks.initMainDisplayRendering = []
    {
        g_BridgeCalls.push_back("set up display");
        g_BridgeDisplay = kit::GLContext::Create(3, g_BridgeSelected);
    };
    callbacks.mainDisplayGLESContext = []
    {
        g_BridgeCalls.push_back("display");
        return g_BridgeDisplay.get();
    };
    callbacks.notifyPresent = [](const VeltoFrameStats*) { g_BridgeCalls.push_back("present"); };
    SetShellCallbacks(callbacks);

    // Calls the back end's factory directly and not through the test shell, so that the contexts
    // can come from nowhere but the callbacks above.
    device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, 0)));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(g_BridgeDisplay, nullptr);
    // The order carries a dependency: the display's context is created from the selected one, so
    // the selected context is asked for first, the display is set up next, and its context can be
    // fetched only then. The camera aspects follow once that is done.
    EXPECT_EQ(g_BridgeCalls, (std::vector<std::string>{"selected", "set up display", "display", "aspects"}));
    // Two roles are kept apart here. The selected context stays the main one, which others share
    // with, while the device renders in the display's context and takes that one as its master.
    EXPECT_EQ(MainGlesContext(), selected.get());
    EXPECT_EQ(CurrentGlesContext(), g_BridgeDisplay.get());
    EXPECT_EQ(device->Contexts().MasterHandle(), g_BridgeDisplay->NativeHandle());
    device->PresentFrame();
    EXPECT_EQ(g_BridgeCalls.back(), "present");

    // The contexts are the shell's: the device leaves them alive and usable.
    const int live = kit::GLContext::LiveCount();
    // The count was taken just before this, so a context deleted by the device's destructor would
    // show as a lower number.
    device.reset();
    EXPECT_EQ(kit::GLContext::LiveCount(), live);
    EXPECT_TRUE(kit::GLContext::SetCurrent(g_BridgeDisplay.get()));

    // A shell that has no context gets no device.
    ForgetGlesContexts();
    // The shell still reports api 3, which is why the message below names level 2. What is missing
    // is the context alone.
    g_BridgeSelected = nullptr;
    {
        ScopedLogCapture capture;
        EXPECT_EQ(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, 0), nullptr);
        EXPECT_TRUE(capture.Contains("OPENGL LOG: the shell has no rendering context for level 2"));
    }
    // This global would otherwise outlive the test. It is released while the selected context,
    // whose share group it belongs to, still exists.
    g_BridgeDisplay.reset();
}

TEST_F(GfxDeviceGLESTest, EachNativeContextGetsItsOwnRecord)
{
    GfxDeviceGLES& gles = Create(3);
    ASSERT_EQ(gles.Contexts().Count(), 1u);
    void* master = gles.Contexts().MasterHandle();
    // Shares objects with the main context but has a native handle the device has not met yet.
    std::unique_ptr<kit::GLContext> second = kit::GLContext::Create(3, MainGlesContext());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(kit::GLContext::SetCurrent(second.get()));
    // Two steps are needed: the kit has made the context current on the thread, and this call
    // tells the device, which adds a record for the unknown handle.
    gles.SetActiveContext(second->NativeHandle());
    EXPECT_EQ(gles.Contexts().Count(), 2u);
    EXPECT_EQ(gles.Contexts().CurrentHandle(), second->NativeHandle());
    EXPECT_NE(gles.Contexts().Current(), gles.Contexts().Master());
    // Back to the master: the registry keeps both.
    gles.SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    // The value 1 passed above is not a native pointer; SetActiveContext takes it as a request for
    // the master context. Returning to a known context adds no record.
    EXPECT_EQ(gles.Contexts().CurrentHandle(), master);
    EXPECT_EQ(gles.Contexts().Count(), 2u);
    // Destroyed only after the master has become active again, so the device is not left working
    // in a context that has gone.
    second.reset();
}

TEST_F(GfxDeviceGLESTest, ClearOfARenderTargetReadsBack)
{
    GfxDeviceGLES& gles = Create(3);
    // The first argument is a texture ID, then come width, height and, as the fourth, the sample
    // count. Other tests pass 4 there to get a multisampled surface.
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = gles.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    ASSERT_EQ(color->flags & kSurfaceNoTextureBacking, 0u);
    gles.ApplyRenderTargets(Target(color, depth));
    // The first argument is a bit mask in which 1 clears colour and 2 clears depth; 7 contains
    // both bits.
    gles.Clear(7, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    // 0.5 scales to 127.5 in an 8-bit channel and is stored as 128. The two opposite corners show
    // that the clear covered the whole target.
    EXPECT_EQ(Pixel(0, 0), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    EXPECT_EQ(Pixel(63, 63), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    // A scissored clear touches only its rectangle.
    gles.SetScissorRect(GfxRect{0, 0, 8, 8});
    // The rectangle spans pixels 0 to 7 on both axes, so (4, 4) turns red while (20, 20) keeps the
    // first clear's colour.
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    gles.DisableScissor();
    EXPECT_EQ(Pixel(4, 4), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(20, 20), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    // Outside the target there is nothing to read.
    std::array<uint8_t, 4> outside{};
    // The rectangle would end at 68 on a 64-pixel target, and it is refused as a whole rather than
    // clipped. The buffer holds 4 bytes while 8 x 8 RGBA pixels take 256, so the refusal has to
    // come before anything is written.
    EXPECT_FALSE(gles.ReadPixels(60, 60, 8, 8, outside.data()));
    DestroyTestSurfaces(gles, {color, depth});
}

TEST_F(GfxDeviceGLESTest, DestroyingTheActiveTargetReportsAndSwitchesToTheBackBuffer)
{
    GfxDeviceGLES& gles = Create(3);
    // Taken before any set-up has been applied, so this is the surface the device starts with and
    // the one it has to fall back to.
    RenderSurfaceBase* backBuffer = gles.GetActiveRenderColorSurface(0);
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* other = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(color));
    // Opened after the set-up so that just the two destructions are observed. Destroying an
    // inactive surface comes first, because the error list must still be empty at that point.
    ScopedLogCapture log;
    gles.DestroyRenderSurface(other); // not active: nothing to say
    EXPECT_TRUE(log.Errors().empty());
    gles.DestroyRenderSurface(color);
    EXPECT_EQ(log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."), 1u);
    EXPECT_EQ(gles.GetActiveRenderColorSurface(0), backBuffer);
    gles.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the clear went to the back buffer";
}

TEST_F(GfxDeviceGLESTest, GLErrorsOfPluginCodeAreReportedAsThePluginsAndCachedStateIsDropped)
{
    GfxDeviceGLES& gles = Create(3);
    ScopedLogCapture log;
    // The callback is a plain function without captures, so the device reaches it through the data
    // pointer. Errors raised inside are collected by the device around the call and logged under
    // the plug-in's name.
    gles.IssuePluginCallback(
        [](void* data)
        {
            auto& plugged = *static_cast<GfxDeviceGLES*>(data);
            plugged.Api().glEnable(0x1234); // not a capability
            plugged.Api().glBindFramebuffer(GL_FRAMEBUFFER, 0);
        },
        &gles);
    EXPECT_TRUE(log.Contains("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"))
        << log.ConsoleText();
    // The plug-in's framebuffer bind is not trusted to be the device's: the
    // next clear binds the target again and reads back.
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(color));
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    gles.IssuePluginCallback(
        [](void* data) { static_cast<GfxDeviceGLES*>(data)->Api().glBindFramebuffer(GL_FRAMEBUFFER, 0); }, &gles);
    // Had the device taken its target to be still bound, this clear would have gone to framebuffer
    // 0 and the surface would have kept the red of the clear before.
    gles.Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(Pixel(5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // The single error is the one provoked by the first callback. Neither the second callback nor
    // the device's own calls added another.
    EXPECT_EQ(log.Errors().size(), 1u) << log.ConsoleText();
    DestroyTestSurfaces(gles, {color});
}

// Mips are produced when the surface stops being the target, not when it is cleared. Each case
// therefore clears level 0, switches away, and then binds level 1 to look at it.
TEST_F(GfxDeviceGLESTest, AutoMipmappedTargetsGetTheirMipsWhenTheNextSetupIsApplied)
{
    GfxDeviceGLES& gles = Create(3);
    struct Case
    {
        const char* name;
        // The two values differ in bit 0x80, the one that asks for automatic mips.
        uint32_t flags;
        // Red if level 1 was generated from the cleared level 0. Zero is what a level that nothing
        // has written reads as in this test.
        std::array<uint8_t, 4> level1;
    };
    for (const Case& c : {Case{"mips generated automatically", 0x82, {255, 0, 0, 255}},
                          Case{"mips kept as they are", 0x02, {0, 0, 0, 0}}})
    {
        RenderSurfaceBase* color = gles.CreateRenderColorSurface(gles.CreateTextureID(), 64, 64, 1, 1, 2, 0, c.flags);
        RenderSurfaceBase* other = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
        // The counter keeps running across both cases, so each one measures the difference from
        // its own start.
        const int32_t changesBefore = gles.GetFrameStats().GetCounters().renderTargetChanges;
        gles.ApplyRenderTargets(Target(color));
        gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        // This switch is the step that triggers the generation. Binding level 1 without leaving
        // the surface first would test something else.
        gles.ApplyRenderTargets(Target(other));
        RenderTargetSetup level1 = Target(color);
        level1.mipLevel = 1;
        gles.ApplyRenderTargets(level1);
        // Level 1 of a 64 x 64 surface is 32 x 32, so (5, 5) lies inside it.
        EXPECT_EQ(Pixel(5, 5), c.level1) << c.name;
        gles.ApplyRenderTargets(Target(other));
        // Four set-ups were applied since the snapshot, namely the surface, the other one, level 1
        // and the other one again, and each counts as one change.
        EXPECT_EQ(gles.GetFrameStats().GetCounters().renderTargetChanges - changesBefore, 4) << c.name;
        DestroyTestSurfaces(gles, {color, other});
    }
}

TEST_F(GfxDeviceGLESTest, ClearLoadActionAndResolveOfAMultisampledSurface)
{
    GfxDeviceGLES& gles = Create(3);
    RenderSurfaceBase* msaa = gles.CreateRenderColorSurface(0, 64, 64, 4, 1, 2, 0, 0);
    RenderSurfaceBase* resolved = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(msaa));
    gles.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The multisampled surface is still the active target here; a resolve does not need it to be
    // unbound first.
    gles.ResolveColorSurface(msaa, resolved);
    gles.ApplyRenderTargets(Target(resolved));
    EXPECT_EQ(Pixel(32, 32), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // A clear load action clears to black when the target is made active.
    RenderTargetSetup cleared = Target(resolved);
    cleared.colorLoadAction[0] = 1;
    // The surface is already the active target and differs from the current set-up just in its
    // load action, yet the clear must still happen. The green left by the resolve makes a skipped
    // clear visible.
    gles.ApplyRenderTargets(cleared);
    // Alpha is cleared to 0 along with the colour, so the result is transparent black.
    EXPECT_EQ(Pixel(32, 32), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    DestroyTestSurfaces(gles, {msaa, resolved});
}

TEST_F(GfxDeviceGLESTest, BackBufferIsAnOffscreenFramebuffer)
{
    GfxDeviceGLES& gles = Create(3);
    ASSERT_TRUE(gles.CreateBackBuffer(64, 64));
    // Makes the back buffer the active target, so the clear and the read below need no set-up of
    // their own.
    gles.BeginFrame();
    EXPECT_TRUE(gles.IsActiveTargetBackBuffer());
    gles.Clear(7, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(Pixel(10, 10), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    gles.EndFrame();
    gles.PresentFrame();
}

TEST_F(GfxDeviceGLESTest, PresentMakesTheBackBufferOpaqueAndKeepsTheState)
{
    GfxDeviceGLES& gles = Create(3);
    ASSERT_TRUE(gles.CreateBackBuffer(64, 64));
    gles.BeginFrame();
    // Alpha is cleared to 0 so that the 255 expected later can come from the present alone.
    gles.Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 0.0f}, 1.0f, 0);
    RenderSurfaceBase* other = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    // Leaves a different target active and a small scissor on, so the present has to reach the
    // back buffer by itself and then put both back.
    gles.ApplyRenderTargets(Target(other));
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    gles.SetScissorRect(GfxRect{0, 0, 8, 8});
    gles.EndFrame();
    gles.PresentFrame();

    // Only the back buffer's alpha changed, over the whole buffer, whatever
    // the scissor; the active target and the scissor are as they were.
    EXPECT_EQ(Pixel(40, 40), (std::array<uint8_t, 4>{255, 0, 0, 0}));
    EXPECT_EQ(gles.Api().glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    gles.DisableScissor();
    // Makes the back buffer the active target again so that it can be read. Of the two pixels, (2,
    // 2) lies inside the old 8 x 8 scissor and (40, 40) outside, so a present limited by the
    // scissor would leave 0 in the second.
    gles.BeginFrame();
    EXPECT_EQ(Pixel(40, 40), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    // The full colour mask is back: a clear writes every channel again.
    gles.Clear(1, ColorRGBAf{1.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 0);
    // Going from (0, 128, 255, 255) to (255, 255, 0, 0) changes all four channels, so a colour
    // mask left at alpha alone, or at colour alone, would show.
    EXPECT_EQ(Pixel(40, 40), (std::array<uint8_t, 4>{255, 255, 0, 0}));
    gles.EndFrame();
    DestroyTestSurfaces(gles, {other});
}

namespace
{
// A present target that takes every frame and says whether its alpha shows.
class AlphaTarget final : public kit::PresentTarget
{
public:
    explicit AlphaTarget(bool showsAlpha)
        : m_ShowsAlpha(showsAlpha)
    {
    }
    bool Present(kit::GLContext&, unsigned, int, int) override { return true; }
    // The device asks this when presenting, and the answer decides whether it forces the back
    // buffer's alpha to 1.
    bool ShowsAlpha() const override { return m_ShowsAlpha; }

private:
    bool m_ShowsAlpha;
};
} // namespace

TEST_F(GfxDeviceGLESTest, PresentMakesTheBackBufferOpaqueOnlyWhereTheAlphaIsShown)
{
    GfxDeviceGLES& gles = Create(3);
    ASSERT_TRUE(gles.CreateBackBuffer(64, 64));
    kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    ASSERT_NE(screen, nullptr);
    // The screen comes from a process-wide list, so the target found here has to be put back at
    // the end.
    kit::PresentTarget* previous = screen->GetPresentTarget();
    struct Case
    {
        bool showsAlpha;
        uint8_t alphaAfterPresent;
    };
    for (const Case each : {Case{false, 0}, Case{true, 255}})
    {
        // Lives for one pass of the loop. The screen keeps a plain pointer to it, so it has to
        // stay alive until the present of this pass is done.
        AlphaTarget target(each.showsAlpha);
        screen->SetPresentTarget(&target);
        gles.BeginFrame();
        // Cleared with alpha 0, so reading 255 afterwards proves that the present wrote it and
        // reading 0 proves that it left the buffer alone.
        gles.Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 0.0f}, 1.0f, 0);
        gles.EndFrame();
        gles.PresentFrame();
        gles.BeginFrame();
        // The colour is the frame's either way; only a window that shows
        // the alpha gets it forced to 1.
        EXPECT_EQ(Pixel(40, 40), (std::array<uint8_t, 4>{0, 128, 255, each.alphaAfterPresent})) << each.showsAlpha;
        gles.EndFrame();
    }
    // The screen outlives this test while the targets were local to the loop, so a pointer to one
    // of them must not stay registered.
    screen->SetPresentTarget(previous);
}

TEST_F(GfxDeviceGLESTest, SRGBWritesStartOffAndMipLevelsNeedTheCaps)
{
    GfxDeviceGLES& gles = Create(3);
    // ES contexts start with sRGB writes on; the device's state has them off.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasSRGBWriteControl);
    // Asks GL as well as the device, because the tracked value and the real one could differ right
    // after the context is created.
    EXPECT_EQ(gles.Api().glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT), GL_FALSE);
    EXPECT_FALSE(gles.GetSRGBWrite());
    gles.SetSRGBWrite(true);
    EXPECT_TRUE(gles.GetSRGBWrite());
    EXPECT_EQ(gles.Api().glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT), GL_TRUE);
    // Binding the context again re-issues its state with sRGB off: the
    // request is applied anew, not taken as already in force.
    gles.SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    // Handle value 1 selects the master context, which is the one already in use. Even so its
    // state is issued again, and the request made before has to survive that.
    EXPECT_EQ(gles.Api().glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT), GL_TRUE);
    gles.SetSRGBWrite(false);
    EXPECT_EQ(gles.Api().glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT), GL_FALSE);
    // Without control of framebuffer sRGB the request is not reported.
    gles.SetSRGBWrite(true);
    GetGraphicsCaps().gles.hasSRGBWriteControl = false;
    // The request is still on at this point; the getter answers no because it consults the caps as
    // well.
    EXPECT_FALSE(gles.GetSRGBWrite());
    // Put back before writes are switched off, so that the request to switch them off is made with
    // control available.
    GetGraphicsCaps().gles.hasSRGBWriteControl = true;
    gles.SetSRGBWrite(false);

    // Without mip-level rendering a level above 0 draws into level 0.
    GetGraphicsCaps().gles.hasMipLevelRendering = false;
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup = Target(color);
    setup.mipLevel = 1;
    // Opened just before the set-up is applied, since the warning comes from applying it and not
    // from filling in the mip level.
    ScopedLogCapture capture;
    gles.ApplyRenderTargets(setup);
    EXPECT_TRUE(
        capture.Contains("Warning: Rendering to mipmap levels other than zero is not supported on this device"));
    gles.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Level 1 would be 32 x 32, so a readable pixel at (63, 63) shows that level 0 was the one
    // drawn into.
    EXPECT_EQ(Pixel(63, 63), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    DestroyTestSurfaces(gles, {color});
}

// Each round builds a shell for the renderer, makes the device through the general factory, and
// takes both down again. The back end has to be registered before the first round.
TEST_F(GfxDeviceGLESTest, FactoryCreatesTheDeviceForTheGLRenderers)
{
    RegisterGfxDeviceGLES();
    // The shell has to match the renderer, since the device renders in the context the shell
    // supplies.
    testShell = std::make_unique<GlesTestShell>(kGfxRendererOpenGLES3x);
    GfxDevice* made = CreateRealGfxDevice(kGfxRendererOpenGLES3x, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRenderer(), kGfxRendererOpenGLES3x);
    // The factory hands over ownership, so the test deletes the device itself, and does so before
    // the shell whose context it uses.
    delete made;
    ResetGraphicsCaps();
    // Done separately because an assignment from make_unique alone would build the next shell
    // while the old one still existed.
    testShell.reset();
    testShell = std::make_unique<GlesTestShell>(kGfxRendererOpenGLES20);
    made = CreateRealGfxDevice(kGfxRendererOpenGLES20, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRenderer(), kGfxRendererOpenGLES20);
    delete made;

    ResetGraphicsCaps();
    testShell.reset();
    testShell = std::make_unique<GlesTestShell>(kGfxRendererOpenGLCore);
    made = CreateRealGfxDevice(kGfxRendererOpenGLCore, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRenderer(), kGfxRendererOpenGLCore);
    delete made;
}

TEST_F(GfxDeviceGLESTest, DesktopCoreContextGivesLevel12WithCapsFromTheDriver)
{
    ScopedLogCapture capture;
    device.reset(CreateGfxDeviceGLESOnTestShell(testShell, kGfxRendererOpenGLCore));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Level(), kGLApiLevelCore45);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.gles.level, kGLApiLevelCore45);
    // Compared as a whole, driver version included, so this expectation is tied to the Mesa build
    // the tests run on.
    EXPECT_EQ(caps.apiFullVersionText, "OpenGL 4.5 (Core Profile) Mesa 22.3.6");
    EXPECT_FALSE(caps.gles.isES);
    EXPECT_TRUE(caps.gles.hasPolygonMode);
    EXPECT_TRUE(caps.computeShadersSupported);
    // The desktop context samples cube maps across their faces, as ES does.
    EXPECT_TRUE(device->Api().glIsEnabled(0x884F /* seamless cube maps */));
    // Unlike the line for ES devices, the text has no "ES" in either the version or the level. It
    // is written out in full here because this test has one level to check.
    const std::string expected =
        "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; "
        "Context handle " +
        std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(device->Contexts().CurrentHandle()))) + "\n";
    EXPECT_NE(capture.ConsoleText().find(expected), std::string::npos) << capture.ConsoleText();

    // Core profile draws need the context's vertex array, which is
    // made when the context first became current, tagged with it and bound.
    const GLObjectHandle vertexArray = device->Contexts().Current()->VertexArray();
    // Three things are checked: the context's record has a real name, that name is tagged with its
    // owner, and the API wrapper tracks it as bound. The tag matters because vertex array objects
    // are not shared between contexts, so equal numbers in two contexts mean different objects.
    EXPECT_NE(vertexArray.name, 0u);
    EXPECT_EQ(vertexArray.context, reinterpret_cast<uintptr_t>(device->Contexts().CurrentHandle()));
    EXPECT_EQ(device->Api().GetVertexArray(), vertexArray);
    EXPECT_TRUE(device->Api().IsVertexArray(vertexArray));
    // A clear of a target made on the desktop context reads back exactly.
    RenderSurfaceBase* color = device->CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    device->ApplyRenderTargets(Target(color));
    device->Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(Pixel(7, 9), (std::array<uint8_t, 4>{0, 128, 255, 255}));
    // A desktop driver without the float depth clear (before 4.1) clears
    // depth through the double form.
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    device->ApplyRenderTargets(Target(color, depth));
    GLApi& api = device->Api();
    // Kept so that the entry point can be put back right after the one clear that has to manage
    // without it.
    const auto clearDepthf = api.glClearDepthf;
    api.glClearDepthf = nullptr;
    device->Clear(2, ColorRGBAf{}, 0.25f, 0);
    api.glClearDepthf = clearDepthf;
    GLint clearValue = 0;
    api.glGetIntegerv(GL_DEPTH_CLEAR_VALUE, &clearValue);
    // Queried as an integer, GL maps a depth of 1.0 to the largest 32-bit value, so 0.25 comes
    // back as about 536870912. Dividing by 2147483647 gives the fraction again.
    EXPECT_NEAR(static_cast<double>(clearValue) / 2147483647.0, 0.25, 1e-6);
    DestroyTestSurfaces(*device, {color, depth});
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both directions are tried, and each must give no device and a message that names the context's
// API and the level that was wanted.
TEST_F(GfxDeviceGLESTest, ALevelOfTheOtherApiThanTheShellsContextIsRefused)
{
    // The driver's version would be read as the other API's: 3.2 as desktop
    // level 5, 4.5 as ES level 12.
    struct Case
    {
        int32_t shellRenderer;
        int32_t renderer;
        const char* message;
    };
    for (const Case& each :
         {Case{kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore,
               "OPENGL LOG: the shell's rendering context is OpenGL ES, level 12 needs desktop OpenGL"},
          Case{kGfxRendererOpenGLCore, kGfxRendererOpenGLES3x,
               "OPENGL LOG: the shell's rendering context is desktop OpenGL, level 2 needs OpenGL ES"}})
    {
        // Ends the previous shell before the next is built, so that two shells with contexts of
        // different APIs do not exist together.
        testShell.reset();
        testShell = std::make_unique<GlesTestShell>(each.shellRenderer);
        // One capture per case, so the message of the first case cannot satisfy the check of the
        // second.
        ScopedLogCapture capture;
        EXPECT_EQ(CreateGfxDeviceGLES(each.renderer, 0), nullptr);
        EXPECT_TRUE(capture.Contains(each.message)) << each.message;
    }
}

TEST_F(GfxDeviceGLESTest, ContextOlderThanTheRequestedLevelLowersIt)
{
    // In a child process: the driver's version override is read when the
    // display starts, so it must not leak into the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports the level through its exit code. Api 5 asks for level 4, but the context
    // is held at ES 3.0, so 2 is expected; 99 marks a device that could not be made. GL is shut
    // down after the variable is set so that the display starts again and reads it. The child
    // leaves through _Exit, which runs no destructors.
    EXPECT_EXIT(
        {
            setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
            kit::ShutdownGL();
            GfxDevice* made = nullptr;
            g_GfxDeviceGLESTestApi = 5;
            made = CreateGfxDeviceGLESOnTestShell(testShell, kGfxRendererOpenGLES3x);
            std::_Exit(made != nullptr ? static_cast<GfxDeviceGLES*>(made)->Level() : 99);
        },
        testing::ExitedWithCode(2), "");
}

TEST_F(GfxDeviceGLESTest, FramebufferObjectsAreCachedPerContext)
{
    GfxDeviceGLES& gles = Create(3);
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(color));
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // This pointer is used again after the device has moved to the second context and back, so the
    // record has to stay in place while others are added.
    ContextGLES* master = gles.Contexts().Master();
    ASSERT_EQ(master->Framebuffers().size(), 1u);

    // The second context cannot see the master's framebuffer object: it makes
    // its own, and drawing through it reaches the shared texture.
    std::unique_ptr<kit::GLContext> second = kit::GLContext::Create(3, MainGlesContext());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(kit::GLContext::SetCurrent(second.get()));
    gles.SetActiveContext(second->NativeHandle());
    // The same set-up is applied again on purpose: the cached framebuffer belongs to the master,
    // so the new context starts with an empty cache and has to fill it.
    gles.ApplyRenderTargets(Target(color));
    gles.Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    // Blue replaces the red written through the master, which shows that both framebuffers lead to
    // the same storage.
    EXPECT_EQ(Pixel(5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    ContextGLES* other = gles.Contexts().Current();
    EXPECT_EQ(other->Framebuffers().size(), 1u);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Destroyed while the second context is current: the master's object
    // waits for the master to be current again.
    DestroyTestSurfaces(gles, {color});
    // Both caches forget the surface at once, but just the current context can delete its object
    // immediately. A framebuffer name means nothing outside its own context, so the master's is
    // kept as an orphan, and deleting it here could hit an object of the second context.
    EXPECT_TRUE(other->Framebuffers().empty());
    EXPECT_EQ(other->OrphanedFramebufferCount(), 0u);
    EXPECT_TRUE(master->Framebuffers().empty());
    EXPECT_EQ(master->OrphanedFramebufferCount(), 1u);
    gles.SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    // Becoming current again is what makes the master delete its waiting objects, so the count
    // falls to 0 with no further call.
    EXPECT_EQ(master->OrphanedFramebufferCount(), 0u);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    second.reset();
}

TEST_F(GfxDeviceGLESTest, ReadbackIntoAnImageStaysInsideIt)
{
    GfxDeviceGLES& gles = Create(3);
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(color));
    gles.Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    // An 8 x 8 image read at (4, 4): only its upper-right 4 x 4 quarter is
    // inside, the rest of the rectangle would land past the image's memory.
    std::vector<uint8_t> memory(8 * 8 * 4, 0xAB);
    // The view does not own the pixels; it describes the vector's memory with rows of 32 bytes.
    // The vector was filled with 0xAB so that every byte the read leaves alone can be recognised.
    ImageView view(8, 8, 8 * 4, TextureFormat::RGBA32, memory.data());
    GfxReadbackImage target = ReadbackImageOf(view);
    // The first four numbers are the source rectangle and the last two the position in the image.
    // Eight columns from column 4 would end at 12, so just columns and rows 4 to 7 can be filled.
    ASSERT_TRUE(gles.ReadbackImage(&target, 0, 0, 8, 8, 4, 4));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            // Four bytes per pixel and eight pixels per row: pixel (4, 4), the first one written,
            // starts at byte (4 * 8 + 4) * 4 = 144.
            const uint8_t* pixel = memory.data() + (y * 8 + x) * 4;
            const std::array<uint8_t, 4> got{pixel[0], pixel[1], pixel[2], pixel[3]};
            const bool inside = x >= 4 && y >= 4;
            EXPECT_EQ(got, inside ? (std::array<uint8_t, 4>{0, 128, 255, 255})
                                  : (std::array<uint8_t, 4>{0xAB, 0xAB, 0xAB, 0xAB}))
                << x << "," << y;
        }
    // Wholly outside: nothing to do, nothing written.
    EXPECT_TRUE(gles.ReadbackImage(&target, 0, 0, 8, 8, -8, 0));
    // With a width of 8, the position -8 puts the rectangle's right edge at 0, just outside the
    // image. An empty overlap counts as success, unlike the unsupported format below, which
    // returns false.
    EXPECT_EQ(memory[0], 0xAB);

    ScopedLogCapture capture;
    // The same memory under another channel order. The read is refused rather than delivered with
    // its channels in the wrong places, and the message gives the format by its number, 5.
    ImageView other(8, 8, 8 * 4, TextureFormat::ARGB32, memory.data());
    GfxReadbackImage otherTarget = ReadbackImageOf(other);
    EXPECT_FALSE(gles.ReadbackImage(&otherTarget, 0, 0, 8, 8, 0, 0));
    EXPECT_TRUE(
        capture.Contains("ReadbackImage: reading into image format 5 needs pixel conversion, which is not available"));
    DestroyTestSurfaces(gles, {color});
}

// glReadPixels refuses a multisampled framebuffer; reads of one see its
// resolved pixels, and the target stays bound for what is drawn next.
TEST_F(GfxDeviceGLESTest, ReadbackOfAMultisampledTargetReadsItsResolvedPixels)
{
    GfxDeviceGLES& gles = Create(3);
    if (GetGraphicsCaps().gles.maxAASamples < 4)
        GTEST_SKIP() << "the context has no 4-sample render targets";
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 16, 16, 4, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    gles.ApplyRenderTargets(Target(color));
    const std::array<uint8_t, 4> first{0, 128, 255, 255};
    const std::array<uint8_t, 4> second{255, 0, 0, 255};
    // Two rounds on the same target: a resolved copy kept from the first read and not refreshed
    // would still give the first colour in the second round.
    for (const auto& wanted : {first, second})
    {
        // Dividing by 255 makes each channel come back exactly, for example 128 / 255 is stored as
        // 128 again, so the comparison needs no tolerance.
        gles.Clear(1, ColorRGBAf{wanted[0] / 255.0f, wanted[1] / 255.0f, wanted[2] / 255.0f, 1.0f}, 1.0f, 0);
        std::vector<uint8_t> memory(4 * 4 * 4, 0xAB);
        ImageView view(4, 4, 4 * 4, TextureFormat::RGBA32, memory.data());
        GfxReadbackImage target = ReadbackImageOf(view);
        // Reads from the middle of the target, so the source offset has to hold through the
        // resolve. The single pixel at (15, 15) further down covers the last corner by the other
        // read path.
        ASSERT_TRUE(gles.ReadbackImage(&target, 6, 6, 4, 4, 0, 0));
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ((std::array<uint8_t, 4>{memory[i * 4], memory[i * 4 + 1], memory[i * 4 + 2], memory[i * 4 + 3]}),
                      wanted)
                << i;
        std::array<uint8_t, 4> pixel{};
        ASSERT_TRUE(gles.ReadPixels(15, 15, 1, 1, pixel.data()));
        EXPECT_EQ(pixel, wanted);
    }
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(gles, {color});
}

namespace
{
// Counts glBlitFramebuffer calls on top of the driver's.
int g_GfxDeviceGLESBlits = 0;
// A GL entry point has no room for extra data, so the counter and the driver's function are
// globals that the replacement can reach.
PFNGLBLITFRAMEBUFFERPROC g_GfxDeviceGLESRealBlit = nullptr;
void GfxDeviceGLESCountingBlit(GLint x0, GLint y0, GLint x1, GLint y1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                               GLbitfield mask, GLenum filter)
{
    ++g_GfxDeviceGLESBlits;
    g_GfxDeviceGLESRealBlit(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}
// Call this once for each API table. A second call would save the counting function as the real
// one, and the next blit would then call itself without end.
void GfxDeviceGLESCountBlits(GLApi& api)
{
    g_GfxDeviceGLESRealBlit = api.glBlitFramebuffer;
    api.glBlitFramebuffer = &GfxDeviceGLESCountingBlit;
    g_GfxDeviceGLESBlits = 0;
}
} // namespace

TEST_F(GfxDeviceGLESTest, AScaledResolveGoesThroughAnIntermediateWhereTheDriverCannotScale)
{
    GfxDeviceGLES& gles = Create(3);
    // The whole test rests on this: with scaled multisample blits available, one blit could do the
    // work and the counts below would differ.
    ASSERT_FALSE(GetGraphicsCaps().gles.hasScaledMultisampleBlit);
    GfxDeviceGLESCountBlits(gles.Api());
    RenderSurfaceBase* msaa = gles.CreateRenderColorSurface(0, 64, 64, 4, 1, 2, 0, 0);
    RenderSurfaceBase* half = gles.CreateRenderColorSurface(0, 32, 32, 1, 1, 2, 0, 0);
    RenderSurfaceBase* same = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(msaa));
    gles.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);

    // Draw and read bindings are separate in GL, and a blit needs both, so each is recorded for
    // the comparison after the resolves.
    GLint bound[2] = {};
    gles.Api().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound[0]);
    gles.Api().glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound[1]);
    gles.ResolveColorSurface(msaa, half);
    // The first blit resolves 64 x 64 samples into a single-sampled intermediate of the same size,
    // and the second scales that down to 32 x 32.
    EXPECT_EQ(g_GfxDeviceGLESBlits, 2);
    gles.ResolveColorSurface(msaa, same);
    // Source and destination have equal sizes here, so one direct blit is enough and the total
    // goes from 2 to 3.
    EXPECT_EQ(g_GfxDeviceGLESBlits, 3);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The active target stayed bound throughout.
    GLint after[2] = {};
    gles.Api().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &after[0]);
    gles.Api().glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &after[1]);
    EXPECT_EQ(after[0], bound[0]);
    EXPECT_EQ(after[1], bound[1]);
    gles.ApplyRenderTargets(Target(same));
    EXPECT_EQ(Pixel(40, 40), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    gles.ApplyRenderTargets(Target(half));
    EXPECT_EQ(Pixel(16, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // Without blits a copy is nothing.
    GetGraphicsCaps().gles.hasBlitFramebuffer = false;
    // Called directly on the API wrapper, which consults the cap itself. The count staying at 3
    // shows that it returned before reaching the driver.
    gles.Api().CopyFramebuffer(0, 1, 0, 8, 8, 0);
    EXPECT_EQ(g_GfxDeviceGLESBlits, 3);
    GetGraphicsCaps().gles.hasBlitFramebuffer = true;

    // Only multisampled colour surfaces resolve.
    RenderSurfaceBase* depth = gles.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    {
        ScopedLogCapture capture;
        // Two refusals with different reasons: the first source is a depth surface, the second a
        // colour surface with a single sample. Each logs one warning, in this order, and neither
        // reaches a blit.
        gles.ResolveColorSurface(depth, same);
        gles.ResolveColorSurface(same, half);
        const std::vector<std::string> warnings = capture.Warnings();
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_NE(warnings[0].find("RenderTexture: Resolving non-color surfaces."), std::string::npos);
        EXPECT_NE(warnings[1].find("RenderTexture: Resolving NULL buffers."), std::string::npos);
    }
    EXPECT_EQ(g_GfxDeviceGLESBlits, 3);
    DestroyTestSurfaces(gles, {msaa, half, same, depth});
}

TEST_F(GfxDeviceGLESTest, RenderbuffersAreMadeAndDeletedOnce)
{
    GfxDeviceGLES& gles = Create(3);
    // The first argument is the sample count, followed by the device's own format number and the
    // size. The queries below check what the driver made of them.
    uint32_t name = gles.Api().CreateRenderbuffer(4, GLTranslation::kFormatRGBA8, 16, 16);
    ASSERT_NE(name, 0u);
    gles.Api().glBindRenderbuffer(GL_RENDERBUFFER, name);
    GLint samples = 0;
    GLint format = 0;
    const auto query =
        reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVPROC>(GetGLProcAddress("glGetRenderbufferParameteriv"));
    ASSERT_NE(query, nullptr);
    query(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    query(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    // GL may give more samples than were asked for, so 4 is a lower limit and not an exact value.
    EXPECT_GE(samples, 4);
    EXPECT_EQ(format, GL_RGBA8);
    gles.Api().DeleteRenderbuffer(name);
    // The delete takes the name by reference and overwrites it with a marker, and that is how a
    // second delete can tell that there is nothing left to do.
    EXPECT_EQ(name, GLApi::kUnknownName);
    gles.Api().DeleteRenderbuffer(name); // a second delete does nothing
    uint32_t none = 0;
    gles.Api().DeleteRenderbuffer(none);
    // A name of 0 means that no renderbuffer was made, and it is left at 0 rather than turned into
    // the marker.
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTest, SeveralColourTargetsShareOneFramebufferPerCombination)
{
    GfxDeviceGLES& gles = Create(3);
    RenderSurfaceBase* first = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* second = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup both = Target(first);
    both.color[1] = second;
    both.colorCount = 2;
    FramebufferCacheGLES& cache = gles.Contexts().Current()->Framebuffers();
    // The context may already hold framebuffers, so the checks below count from this value. The
    // cache is held by reference and so shows later changes.
    const size_t before = cache.size();
    gles.ApplyRenderTargets(both);
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    gles.ApplyRenderTargets(Target(first));
    // One entry for the pair and one for the first surface alone: the combination is what
    // identifies a framebuffer, not its single surfaces.
    EXPECT_EQ(cache.size(), before + 2);
    // The clear reached both attachments.
    EXPECT_EQ(Pixel(5, 5), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    gles.ApplyRenderTargets(Target(second));
    EXPECT_EQ(Pixel(5, 5), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    // The same pair again finds its framebuffer.
    gles.ApplyRenderTargets(both);
    gles.Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The second surface alone added a third entry, while going back to the pair added none.
    EXPECT_EQ(cache.size(), before + 3);
    // Destroying the second surface drops what uses it and keeps the rest.
    gles.ApplyRenderTargets(Target(first));
    // The first surface is made active beforehand, so the destruction does not touch the current
    // target. Of the three entries, the pair and the second surface alone go, and the one for the
    // first surface remains.
    DestroyTestSurfaces(gles, {second});
    EXPECT_EQ(cache.size(), before + 1);
    // Black comes from the last clear of the pair, so the remaining framebuffer still leads to the
    // first surface's contents.
    EXPECT_EQ(Pixel(5, 5), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    DestroyTestSurfaces(gles, {first});
}

// The shell asks the live device about extensions and its renderer's name;
// without a device, or without the back end's services, every answer is no.
TEST_F(GfxDeviceGLESTest, TheShellAsksTheLiveDeviceAboutExtensionsAndItsName)
{
    // No device exists yet, since Create has not run.
    EXPECT_FALSE(GLESHasExtension("GL_KHR_debug"));
    GfxDeviceGLES& gles = Create(3);
    const std::string all = gles.Api().GetExtensionsString();
    std::string first;
    // Takes the first word of the space-separated list and skips any leading spaces. The test then
    // has an extension that the driver really offers, without naming one in advance.
    for (char c : all)
    {
        if (c != ' ')
            first += c;
        else if (!first.empty())
            break;
    }
    ASSERT_FALSE(first.empty()) << "the driver lists no extension";
    EXPECT_FALSE(GLESHasExtension(first.c_str())) << "the back end's services are not registered yet";
    RegisterGfxDeviceGLESServices();
    EXPECT_TRUE(GLESHasExtension(first.c_str()));
    EXPECT_FALSE(GLESHasExtension("GL_VELTO_no_such_extension"));
    // A null name has to be answered with no rather than be compared.
    EXPECT_FALSE(GLESHasExtension(nullptr));
    // The renderer's name a crash report keeps comes from the same device.
    const core::string renderer = ShellGraphicsDeviceServiceSlot().Get().RendererName();
    EXPECT_FALSE(renderer.empty());
    EXPECT_EQ(renderer, core::string(GetGraphicsCaps().gpuName.c_str()));
    UnregisterGfxDeviceGLESServices();
    EXPECT_FALSE(GLESHasExtension(first.c_str()));
}

// The shell's framebuffer as the back buffer: the engine's clears land in the
// shell's renderbuffer, a framebuffer the shell binds through the device does
// not leave the engine drawing into it, a re-creation over new storage is
// followed, and the device never deletes the shell's GL objects.
TEST_F(GfxDeviceGLESTest, TheShellsFramebufferServesAsTheBackBuffer)
{
    GfxDeviceGLES& gles = Create(3);
    RegisterGfxDeviceGLESServices();
    // A failed ASSERT leaves the test early, so the services are taken back by a destructor and
    // not by a last line that might not be reached. It runs before TearDown deletes the device.
    struct Unregister
    {
        ~Unregister() { UnregisterGfxDeviceGLESServices(); }
    } unregister;
    // A new main surface is the screen's size, and cameras that follow the
    // screen take its aspect.
    struct AspectCounter final : IScreenCameraService
    {
        void ResetScreenCameraAspects() override { ++resets; }
        int32_t resets = 0;
    } aspects;
    ScopedOwnerService<IScreenCameraService> scopedAspects(ScreenCameraServiceSlot(), &aspects);
    GLApi& api = gles.Api();
    // Makes a square framebuffer over its own renderbuffer and leaves it bound for drawing. The
    // bind goes through BindFramebufferGLES, so the device learns of it; target 0 there is the
    // draw binding, which is why the attachment uses the draw target.
    auto makeShellBuffers = [&](GLsizei edge, GLuint& framebuffer, GLuint& color)
    {
        api.glGenRenderbuffers(1, &color);
        api.glBindRenderbuffer(GL_RENDERBUFFER, color);
        api.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, edge, edge);
        api.glGenFramebuffers(1, &framebuffer);
        ASSERT_TRUE(BindFramebufferGLES(0, framebuffer));
        api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    };
    // Reads with plain GL from a framebuffer that the shell owns, because the device's own read
    // works on the active target. Target 1 is the read binding.
    auto shellPixel = [&](GLuint framebuffer, int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(BindFramebufferGLES(1, framebuffer));
        api.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    GLuint framebuffer = 0, color = 0;
    makeShellBuffers(64, framebuffer, color);
    SurfaceDescriptor size{64, 64, 1, 1, 1};
    // A null first argument asks for a new surface. Texture 0 together with a renderbuffer name
    // means that the shell's renderbuffer is the storage.
    RenderSurfaceBase* colorSurface = CreateGLESRenderSurface(nullptr, true, 0, color, GL_RGBA8, size);
    RenderSurfaceBase* depthSurface = CreatePlaceholderSurface(nullptr, false, size);
    ASSERT_NE(colorSurface, nullptr);
    ASSERT_NE(depthSurface, nullptr);
    // Comes before the surfaces are applied, so that the device already knows which framebuffer
    // belongs to them when they become the main ones.
    RegisterSystemFramebufferGLES(colorSurface, depthSurface, framebuffer);
    ApplyRecreatedSurfaces(colorSurface, depthSurface);
    EXPECT_EQ(GetScreenState().width, 64);
    EXPECT_EQ(GetScreenState().height, 64);
    EXPECT_EQ(aspects.resets, 1);

    gles.BeginFrame();
    EXPECT_TRUE(gles.IsActiveTargetBackBuffer());
    // The shell binds a framebuffer of its own between two engine clears.
    GLuint other = 0, otherColor = 0;
    makeShellBuffers(64, other, otherColor);
    // Creating the other buffers has just left the shell's second framebuffer bound. The clear
    // must bind the back buffer again, which the next two reads confirm: red in the first
    // framebuffer, untouched zeros in the second.
    gles.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(shellPixel(framebuffer, 32, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(shellPixel(other, 32, 32), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    gles.EndFrame();
    gles.PresentFrame();

    // A resize: new storage, the same surfaces made again over it.
    GLuint resized = 0, resizedColor = 0;
    makeShellBuffers(32, resized, resizedColor);
    size = SurfaceDescriptor{32, 32, 1, 1, 1};
    // Handing in the existing surfaces has them made again over the new storage. The new
    // framebuffer then has to be registered and applied just as the first one was.
    colorSurface = CreateGLESRenderSurface(colorSurface, true, 0, resizedColor, GL_RGBA8, size);
    depthSurface = CreatePlaceholderSurface(depthSurface, false, size);
    RegisterSystemFramebufferGLES(colorSurface, depthSurface, resized);
    ApplyRecreatedSurfaces(colorSurface, depthSurface);
    EXPECT_EQ(GetScreenState().width, 32);
    EXPECT_EQ(aspects.resets, 2);
    gles.BeginFrame();
    EXPECT_EQ(gles.GetActiveTargetWidth(), 32);
    gles.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(shellPixel(resized, 16, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // The old framebuffer still holds red, so nothing of the frame after the resize was drawn into
    // it.
    EXPECT_EQ(shellPixel(framebuffer, 32, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    gles.EndFrame();

    DestroyRenderSurface(colorSurface);
    DestroyRenderSurface(depthSurface);
    using IsName = GLboolean (*)(GLuint);
    // These queries answer true just for names that exist and have been bound at least once. Every
    // name here was bound when its buffers were made, so a false would mean that it had been
    // deleted.
    auto isFramebuffer = reinterpret_cast<IsName>(eglGetProcAddress("glIsFramebuffer"));
    auto isRenderbuffer = reinterpret_cast<IsName>(eglGetProcAddress("glIsRenderbuffer"));
    ASSERT_NE(isFramebuffer, nullptr);
    ASSERT_NE(isRenderbuffer, nullptr);
    for (GLuint name : {framebuffer, other, resized})
        EXPECT_EQ(isFramebuffer(name), GL_TRUE) << name;
    for (GLuint name : {color, otherColor, resizedColor})
        EXPECT_EQ(isRenderbuffer(name), GL_TRUE) << name;
}

namespace
{
// Counts glInvalidateFramebuffer calls and keeps the last list.
int g_GfxDeviceGLESInvalidations = 0;
std::vector<GLenum> g_GfxDeviceGLESInvalidated;
PFNGLINVALIDATEFRAMEBUFFERPROC g_GfxDeviceGLESRealInvalidate = nullptr;
void GfxDeviceGLESCountingInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    ++g_GfxDeviceGLESInvalidations;
    // Copies the list, since the caller's array need not outlive the call.
    g_GfxDeviceGLESInvalidated.assign(attachments, attachments + count);
    g_GfxDeviceGLESRealInvalidate(target, count, attachments);
}

// The depth of pixel (x, y) of the bound read framebuffer (the driver reads
// depth where it has the depth read-back extensions).
float GfxDeviceGLESReadDepth(GLApi& api, int32_t x, int32_t y)
{
    // Depth-stencil surfaces read back packed: depth in the high 24 bits.
    GLuint packed = 0;
    api.glReadPixels(x, y, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
    // The shift drops the 8 stencil bits, and the rest is divided by the largest 24-bit value. A
    // depth of 0.25 is stored as about 4194304, which divided by 16777215 gives 0.25 again.
    return static_cast<float>(packed >> 8) / static_cast<float>(0xFFFFFF);
}
} // namespace

TEST_F(GfxDeviceGLESTest, DiscardedContentsAreInvalidatedOnceWhenTheTargetChanges)
{
    GfxDeviceGLES& gles = Create(3);
    EXPECT_TRUE(gles.IsReadyToRender());
    ASSERT_TRUE(GetGraphicsCaps().gles.hasInvalidateFramebuffer);
    GLApi& api = gles.Api();
    g_GfxDeviceGLESRealInvalidate = api.glInvalidateFramebuffer;
    // Put in place before any surface is made, so that no invalidation caused by the steps below
    // escapes the count.
    api.glInvalidateFramebuffer = &GfxDeviceGLESCountingInvalidate;
    g_GfxDeviceGLESInvalidations = 0;
    RenderSurfaceBase* first = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = gles.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    RenderSurfaceBase* second = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    gles.ApplyRenderTargets(Target(first, depth));
    gles.ApplyRenderTargets(Target(second));
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 0) << "nothing was discarded";

    // Discarding a surface that is not a target only skips its next load.
    gles.DiscardContents(first);
    // The surface is not bound, so there is no store to skip and just its next load is marked with
    // 2, don't care. That mark is used up when the surface becomes a target again, giving the
    // first invalidation.
    EXPECT_EQ(first->storeAction, 0);
    EXPECT_EQ(first->loadAction, 2);
    gles.ApplyRenderTargets(Target(first, depth));
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 1);
    EXPECT_EQ(g_GfxDeviceGLESInvalidated, (std::vector<GLenum>{GL_COLOR_ATTACHMENT0}));

    // An active target's contents go as the target changes, once.
    gles.DiscardContents(depth);
    // For a surface in use the store is marked as well. Nothing is sent to GL yet, because drawing
    // may still go on until the target changes.
    EXPECT_EQ(depth->storeAction, 1);
    gles.ApplyRenderTargets(Target(second));
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 2);
    // The surface carries depth and stencil, so both attachments go, while the colour that was not
    // discarded stays out of the list.
    EXPECT_EQ(g_GfxDeviceGLESInvalidated, (std::vector<GLenum>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));
    // The mark is cleared once it has been applied, otherwise every later change of target would
    // drop the depth again.
    EXPECT_EQ(depth->storeAction, 0);
    gles.ApplyRenderTargets(Target(first, depth)); // depth's load: don't care
    // The same discard also covered the next load, so coming back to the surface invalidates once
    // more. After that both marks are used up and the two switches below add nothing.
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 3);
    gles.ApplyRenderTargets(Target(second));
    gles.ApplyRenderTargets(Target(first, depth));
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 3) << "each action applies once";
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A frame starts from an undefined back buffer and leaves its depth and
    // stencil behind.
    ASSERT_TRUE(gles.CreateBackBuffer(64, 64));
    gles.BeginFrame();
    // The frame's start drops all three attachments and its end drops depth and stencil, keeping
    // the colour that is going to be presented.
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 4);
    EXPECT_EQ(g_GfxDeviceGLESInvalidated,
              (std::vector<GLenum>{GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));
    gles.EndFrame();
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 5);
    EXPECT_EQ(g_GfxDeviceGLESInvalidated, (std::vector<GLenum>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));
    gles.ApplyRenderTargets(Target(first, depth));
    // Ends a frame while an ordinary target is active. Its depth may still be needed, so the count
    // has to stay at 5.
    gles.EndFrame();
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 5) << "only the back buffer's depth goes at the frame's end";
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Without invalidation support nothing is dropped.
    GetGraphicsCaps().gles.hasInvalidateFramebuffer = false;
    gles.DiscardContents(first);
    // The surface is an active target here, where the store would otherwise be marked as in the
    // depth case above. Without the cap neither mark is set, so none is left waiting for a later
    // change.
    EXPECT_EQ(first->storeAction, 0);
    EXPECT_EQ(first->loadAction, 0);
    gles.ApplyRenderTargets(Target(second));
    EXPECT_EQ(g_GfxDeviceGLESInvalidations, 5);
    GetGraphicsCaps().gles.hasInvalidateFramebuffer = true;
    // Both the cap and the driver's function are put back before the surfaces are destroyed.
    api.glInvalidateFramebuffer = g_GfxDeviceGLESRealInvalidate;
    DestroyTestSurfaces(gles, {first, depth, second});
}

TEST_F(GfxDeviceGLESTest, ResolveDepthIntoTextureCopiesTheActiveDepth)
{
    GfxDeviceGLES& gles = Create(3);
    RenderSurfaceBase* color = gles.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = gles.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    RenderSurfaceBase* copy = gles.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0);
    // The destination is first filled with depth 1.0 through a depth-only target, so a later 0.25
    // can have come from the copy alone.
    gles.ApplyRenderTargets(Target(nullptr, copy));
    gles.Clear(2, ColorRGBAf{}, 1.0f, 0);
    gles.ApplyRenderTargets(Target(color, depth));
    // 3 combines the colour bit and the depth bit, and the depth value used is 0.25.
    gles.Clear(3, ColorRGBAf{}, 0.25f, 0);
    // The depth copied is that of the active target, which is why the colour and depth pair is
    // applied first. The second argument receives it.
    gles.ResolveDepthIntoTexture(color, copy);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The helper reads whatever framebuffer is bound for reading, so the copy has to be made the
    // active target before it is called.
    gles.ApplyRenderTargets(Target(nullptr, copy));
    EXPECT_NEAR(GfxDeviceGLESReadDepth(gles.Api(), 10, 50), 0.25f, 1e-3f);
    EXPECT_EQ(gles.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(gles, {color, depth, copy});
}
