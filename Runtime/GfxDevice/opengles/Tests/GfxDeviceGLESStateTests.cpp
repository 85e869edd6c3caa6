// Blend, depth, stencil and raster records on Mesa, and the clear that forces
// the masks it needs.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

namespace
{
using StatePixelGLES = std::array<uint8_t, 4>;

// Counts the calls of the GL functions a record application makes.
int g_GfxDeviceGLESStateCalls = 0;
template <auto Member, typename Function = std::remove_reference_t<decltype(std::declval<GLApi&>().*Member)>>
struct GfxDeviceGLESStateCounter;
template <auto Member, typename Result, typename... Arguments>
struct GfxDeviceGLESStateCounter<Member, Result (*)(Arguments...)>
{
    static inline Result (*real)(Arguments...) = nullptr;
    static Result Call(Arguments... arguments)
    {
        ++g_GfxDeviceGLESStateCalls;
        return real(arguments...);
    }
    static void Install(GLApi& api)
    {
        real = api.*Member;
        api.*Member = &Call;
    }
};

class GfxDeviceGLESStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64, true));
        device->Clear(7, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        programs.clear();
        gles.Destroy();
        device = nullptr;
        ResetGraphicsCaps();
    }
    // Replaces the fixture's device with one for the renderer, with its own
    // 64 x 64 colour target cleared to blue.
    void Recreate(int32_t renderer)
    {
        programs.clear();
        gles.DestroyDevice();
        device = nullptr;
        ResetGraphicsCaps();
        device = gles.CreateDevice(renderer);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64, true));
        device->Clear(7, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    }
    // Covers the target at depth z (NDC) with one colour.
    void DrawColor(const char* rgba, float z = 0.0f)
    {
        const std::string text = std::string(R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, )") +
                                 std::to_string(z) + R"(, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4()" +
                                 rgba + R"(); }
#endif
)";
        DrawProgram(text);
    }
    // Draws three vertices with a combined GLSL text.
    void DrawProgram(const std::string& text)
    {
        auto output = std::make_unique<GpuProgramCreateOutput>();
        auto parameters = std::make_unique<GpuProgramParameters>();
        output->parameters = parameters.get();
        auto program = std::make_unique<GlslGpuProgramGLES>(device->Api(), text.data(), text.size(), *output);
        ASSERT_TRUE(program->IsSupported());
        const int32_t stream[] = {0xFFFF, 0, -1};
        device->SetGlslProgram(program.get(), parameters.get(), reinterpret_cast<const uint8_t*>(stream),
                               sizeof(stream));
        device->DrawNullGeometry(0, 3, 1);
        programs.push_back({std::move(program), std::move(parameters)});
    }
    StatePixelGLES Pixel(int32_t x, int32_t y)
    {
        StatePixelGLES rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
    struct ProgramGLES
    {
        std::unique_ptr<GlslGpuProgramGLES> program;
        std::unique_ptr<GpuProgramParameters> parameters;
    };
    std::vector<ProgramGLES> programs;
};

const StatePixelGLES kStateRed{255, 0, 0, 255};
const StatePixelGLES kStateGreen{0, 255, 0, 255};
const StatePixelGLES kStateBlue{0, 0, 255, 255};
} // namespace

TEST_F(GfxDeviceGLESStateTest, EqualDescriptionsShareARecordAndTheCurrentOneCostsNothing)
{
    BlendStateDesc desc;
    desc.targets[0].srcColor = 5;  // source alpha
    desc.targets[0].dstColor = 10; // one minus source alpha
    const DeviceBlendState* blend = device->CreateBlendState(desc);
    EXPECT_EQ(device->CreateBlendState(desc), blend);
    EXPECT_TRUE(blend->blendEnabled);
    EXPECT_EQ(blend->gl[0][0], GL_SRC_ALPHA);
    EXPECT_EQ(blend->gl[0][1], GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(device->CreateBlendState(BlendStateDesc{})->blendEnabled);

    device->SetBlendState(blend);
    GLApi& api = device->Api();
    GfxDeviceGLESStateCounter<&GLApi::glEnable>::Install(api);
    GfxDeviceGLESStateCounter<&GLApi::glDisable>::Install(api);
    GfxDeviceGLESStateCounter<&GLApi::glColorMask>::Install(api);
    GfxDeviceGLESStateCounter<&GLApi::glBlendFuncSeparate>::Install(api);
    GfxDeviceGLESStateCounter<&GLApi::glBlendEquationSeparate>::Install(api);
    g_GfxDeviceGLESStateCalls = 0;
    device->SetBlendState(blend);
    EXPECT_EQ(g_GfxDeviceGLESStateCalls, 0);

    // A first target that writes nothing becomes the shared no-colour record.
    BlendStateDesc silent = desc;
    silent.targets[0].writeMask = 0;
    device->SetBlendState(device->CreateBlendState(silent));
    EXPECT_EQ(device->CurrentBlendState()->desc.targets[0].srcColor, 1);
    EXPECT_EQ(device->CurrentBlendState()->desc.targets[1].writeMask, 0);
}

TEST_F(GfxDeviceGLESStateTest, BlendingMixesWithWhatTheTargetHolds)
{
    BlendStateDesc desc;
    desc.targets[0].srcColor = 5;
    desc.targets[0].dstColor = 10;
    device->SetBlendState(device->CreateBlendState(desc));
    DrawColor("1.0, 0.0, 0.0, 0.5");
    const StatePixelGLES mixed = Pixel(10, 10);
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_EQ(mixed[1], 0);
    EXPECT_NEAR(mixed[2], 127, 1);

    // Without colour writes the target keeps what it holds; a clear still
    // writes, and its forced record stays current.
    BlendStateDesc silent;
    for (BlendTargetDesc& target : silent.targets)
        target.writeMask = 0;
    device->SetBlendState(device->CreateBlendState(silent));
    DrawColor("0.0, 1.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), mixed);
    device->Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(Pixel(10, 10), kStateRed);
    EXPECT_EQ(device->CurrentBlendState()->desc.targets[0].writeMask, 15);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESStateTest, StencilAndDepthSpareWhatTheyMask)
{
    // Mark the left half in the stencil buffer without touching colour.
    BlendStateDesc silent;
    for (BlendTargetDesc& target : silent.targets)
        target.writeMask = 0;
    StencilStateDesc mark;
    mark.enabled = true;
    mark.frontCompare = mark.backCompare = 8; // always
    mark.frontPass = mark.backPass = 2;       // replace
    device->SetBlendState(device->CreateBlendState(silent));
    device->SetStencilState(device->CreateStencilState(mark), 1);
    device->SetScissorRect(GfxRect{0, 0, 32, 64});
    DrawColor("1.0, 1.0, 1.0, 1.0");
    device->DisableScissor();

    StencilStateDesc test;
    test.enabled = true;
    test.frontCompare = test.backCompare = 3; // equal
    test.writeMask = 0;
    device->SetBlendState(device->CreateBlendState(BlendStateDesc{}));
    device->SetStencilState(device->CreateStencilState(test), 1);
    DrawColor("0.0, 1.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), kStateGreen);
    EXPECT_EQ(Pixel(50, 10), kStateBlue);

    // Depth: cleared to 0.25, a draw at depth 0.5 fails "less" and passes
    // "always".
    device->SetStencilState(device->CreateStencilState(StencilStateDesc{}), 0);
    device->Clear(2, ColorRGBAf{}, 0.25f, 0);
    device->SetDepthState(device->CreateDepthState(DepthStateDesc{true, 2}));
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(50, 10), kStateBlue);
    device->SetDepthState(device->CreateDepthState(DepthStateDesc{true, 8}));
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(50, 10), kStateRed);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESStateTest, ForcedCullModeOverridesTheRecordUntilLifted)
{
    // The triangle faces front: culling front faces removes it.
    device->SetRasterState(device->CreateRasterState(RasterStateDesc{2, 0, 0.0f}));
    device->SetForcedCullMode(1);
    EXPECT_EQ(device->CurrentRasterState()->desc.cullMode, 1);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), kStateBlue);
    device->SetForcedCullMode(-1);
    EXPECT_EQ(device->CurrentRasterState()->desc.cullMode, 2);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), kStateRed);
    // Inverted winding makes the same triangle a back face.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    device->SetInvertWinding(true);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), kStateBlue);
    device->SetTransformWinding(true);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(10, 10), kStateRed);
}

// The user backface mode mirrors faces on top of the inversion, and the
// inversion resets of the render loops do not lift it.
TEST_F(GfxDeviceGLESStateTest, UserBackfaceModeMirrorsFacesThroughInversionResets)
{
    device->SetRasterState(device->CreateRasterState(RasterStateDesc{2, 0, 0.0f}));
    struct Step
    {
        const char* what;
        int32_t backfaceMode; // -1: unchanged
        bool invert;
        StatePixelGLES pixel;
    };
    const Step steps[] = {
        {"plain", -1, false, kStateRed},
        {"mode on", 1, false, kStateBlue},
        {"inversion reset keeps the mode", -1, false, kStateBlue},
        {"inversion on top of the mode", -1, true, kStateRed},
        {"mode off leaves the inversion", 0, true, kStateBlue},
        {"both off", -1, false, kStateRed},
    };
    for (const Step& step : steps)
    {
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
        if (step.backfaceMode >= 0)
            device->SetUserBackfaceMode(step.backfaceMode != 0);
        device->SetInvertWinding(step.invert);
        DrawColor("1.0, 0.0, 0.0, 1.0");
        EXPECT_EQ(Pixel(10, 10), step.pixel) << step.what;
    }
}

TEST_F(GfxDeviceGLESStateTest, ClipDistancesFollowTheProgramThatWritesThem)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasClipDistance);
    // The left half of the target lies at negative clip distance.
    DrawProgram(R"(
#ifdef VERTEX
#version 300 es
#extension GL_EXT_clip_cull_distance : require
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
    gl_ClipDistance[0] = corner.x; // HLSLcc_ClipDistances_1
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)");
    EXPECT_EQ(device->Api().ClipDistanceMask(), 1u);
    EXPECT_EQ(Pixel(10, 32), kStateBlue);
    EXPECT_EQ(Pixel(54, 32), kStateRed);
    // A program that writes none switches the distance off again.
    DrawColor("0.0, 1.0, 0.0, 1.0");
    EXPECT_EQ(device->Api().ClipDistanceMask(), 0u);
    EXPECT_EQ(Pixel(10, 32), kStateGreen);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESStateTest, WireframeDrawsOnlyEdgesOnDesktopGL)
{
    // The ES library lacks polygon modes; on desktop GL the entry point comes
    // from the desktop library the program loads.
    EXPECT_FALSE(GetGraphicsCaps().gles.hasPolygonMode);
    device->Api().SetWireframe(true);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(32, 32), kStateRed);

    Recreate(kGfxRendererOpenGLCore);
    ASSERT_NE(device->Api().glPolygonMode, nullptr);
    device->Api().SetWireframe(true);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(32, 32), kStateBlue);
    device->Api().SetWireframe(false);
    DrawColor("1.0, 0.0, 0.0, 1.0");
    EXPECT_EQ(Pixel(32, 32), kStateRed);
    // The device's own wireframe switch does nothing on this back end.
    device->SetWireframe(true);
    EXPECT_FALSE(device->GetWireframe());
    EXPECT_FALSE(device->Api().Wireframe());
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
