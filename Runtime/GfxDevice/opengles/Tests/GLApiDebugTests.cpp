// The GL back end's debug annotations and framebuffer query on Mesa: markers
// in the driver's debug output, object labels read back from GL, and the
// bits of the bound framebuffer on an ES and a desktop core context.
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

namespace
{
struct DebugMessage
{
    GLenum source, type, severity;
    GLuint id;
    std::string text;
};

void GL_APIENTRY CollectDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* user)
{
    auto* messages = static_cast<std::vector<DebugMessage>*>(const_cast<void*>(user));
    messages->push_back(
        DebugMessage{source, type, severity, id,
                     length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message)});
}

class GLApiDebugTest : public testing::Test
{
protected:
    void Create(int32_t renderer = kGfxRendererOpenGLES3x)
    {
        gles.DestroyDevice();
        ResetGraphicsCaps();
        device = gles.CreateDevice(renderer);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64, true));
    }
    void TearDown() override
    {
        gles.Destroy();
        device = nullptr;
        ResetGraphicsCaps();
    }
    std::string Label(int32_t kind, uint32_t name)
    {
        char text[64];
        int32_t length = -1;
        device->Api().GetObjectLabel(kind, name, sizeof(text), &length, text);
        EXPECT_EQ(static_cast<size_t>(length), std::string(text).size());
        return text;
    }
    // What GL itself holds, asked past the wrappers.
    std::string GLLabel(GLenum space, uint32_t name)
    {
        char text[64] = {};
        GLsizei length = 0;
        device->Api().glGetObjectLabel(space, name, sizeof(text), &length, text);
        return std::string(text, static_cast<size_t>(length));
    }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
};
} // namespace

TEST_F(GLApiDebugTest, AMarkerReachesTheDebugOutputAsAnApplicationNotification)
{
    Create();
    GLApi& api = device->Api();
    ASSERT_TRUE(GLHasCoreDebugInterface(GetGraphicsCaps(), device->Level()));
    std::vector<DebugMessage> messages;
    api.glEnable(GL_DEBUG_OUTPUT);
    api.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    api.glDebugMessageCallback(&CollectDebugMessage, &messages);
    api.InsertDebugMarker("Shadow maps");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].source, static_cast<GLenum>(GL_DEBUG_SOURCE_APPLICATION));
    EXPECT_EQ(messages[0].type, static_cast<GLenum>(GL_DEBUG_TYPE_OTHER));
    EXPECT_EQ(messages[0].severity, static_cast<GLenum>(GL_DEBUG_SEVERITY_NOTIFICATION));
    EXPECT_EQ(messages[0].id, 0u);
    EXPECT_EQ(messages[0].text, "Shadow maps");

    // Without the core debug interface in the caps (the debug-label
    // extension not reported) nothing is sent.
    GetGraphicsCaps().gles.hasDebugLabel = false;
    api.InsertDebugMarker("Not sent");
    api.InsertDebugMarker(nullptr);
    api.glDebugMessageCallback(nullptr, nullptr);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLApiDebugTest, ObjectLabelsOfEveryKindAndTheDeviceNamesReadBackFromGL)
{
    Create();
    GLApi& api = device->Api();
    ASSERT_TRUE(GetGraphicsCaps().gles.hasObjectLabels);
    GLuint buffer = 0, texture = 0, renderbuffer = 0, framebuffer = 0, sampler = 0;
    api.glGenBuffers(1, &buffer);
    api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    api.glGenTextures(1, &texture);
    api.glBindTexture(GL_TEXTURE_2D, texture);
    api.glGenRenderbuffers(1, &renderbuffer);
    api.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    api.glGenFramebuffers(1, &framebuffer);
    // A framebuffer exists once bound; the cache then binds anew.
    api.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    api.ForgetFramebufferBindings();
    api.glGenSamplers(1, &sampler);
    api.glBindSampler(5, sampler);
    const GLuint program = api.glCreateProgram();
    const GLuint shader = api.glCreateShader(GL_FRAGMENT_SHADER);
    struct Case
    {
        int32_t kind;
        GLenum space;
        GLuint name;
        const char* text;
    };
    const Case cases[] = {{0, GL_BUFFER, buffer, "Tower vertices"},
                          {1, GL_SHADER, shader, "Lit fragment"},
                          {2, GL_PROGRAM, program, "Lit"},
                          {6, GL_SAMPLER, sampler, "Clamped"},
                          {7, GL_TEXTURE, texture, "Ground"},
                          {8, GL_RENDERBUFFER, renderbuffer, "Depth"},
                          {9, GL_FRAMEBUFFER, framebuffer, "Probe faces"}};
    for (const Case& each : cases)
    {
        api.SetObjectLabel(each.kind, each.name, each.text);
        EXPECT_EQ(GLLabel(each.space, each.name), each.text) << each.kind;
        EXPECT_EQ(Label(each.kind, each.name), each.text) << each.kind;
    }
    // A label longer than the caller's buffer comes back cut and terminated.
    char shortText[4];
    int32_t length = 0;
    api.GetObjectLabel(7, texture, sizeof(shortText), &length, shortText);
    EXPECT_EQ(std::string(shortText), "Gro");
    EXPECT_EQ(length, 3);
    // An unknown kind labels nothing and reads back empty.
    api.SetObjectLabel(10, texture, "Sky");
    EXPECT_EQ(Label(10, texture), "");
    EXPECT_EQ(GLLabel(GL_TEXTURE, texture), "Ground");
    // Without object labels in the caps nothing is labelled or read.
    GetGraphicsCaps().gles.hasObjectLabels = false;
    api.SetObjectLabel(7, texture, "Sky");
    EXPECT_EQ(Label(7, texture), "");
    GetGraphicsCaps().gles.hasObjectLabels = true;
    EXPECT_EQ(GLLabel(GL_TEXTURE, texture), "Ground");

    // The device's names: a buffer's GL buffer, a colour surface's texture
    // and a depth surface's renderbuffer, a program's GL program.
    const std::vector<uint8_t> contents(64, 0);
    GfxBufferDesc desc{64, kGfxBufferVertex, 0, 0};
    GfxBuffer* vertices = device->CreateBuffer(desc, contents.data(), 0);
    ASSERT_NE(vertices, nullptr);
    device->SetBufferName(vertices, "Ball mesh");
    EXPECT_EQ(GLLabel(GL_BUFFER, static_cast<BufferGLES*>(vertices)->Data()->Name()), "Ball mesh");
    RenderSurfaceBase* color = device->CreateRenderColorSurface(31, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 16, 16, 1, 1, 2, 2, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    device->SetRenderSurfaceName(color, "Reflection");
    device->SetRenderSurfaceName(depth, "Reflection depth");
    const auto* colorGL = static_cast<const RenderSurfaceGLES*>(color);
    const auto* depthGL = static_cast<const RenderSurfaceGLES*>(depth);
    ASSERT_NE(colorGL->textureName, 0u);
    EXPECT_EQ(GLLabel(GL_TEXTURE, colorGL->textureName), "Reflection");
    if (depthGL->textureName == 0)
    {
        EXPECT_EQ(GLLabel(GL_RENDERBUFFER, depthGL->renderbufferName), "Reflection depth");
    }
    const std::string kText = R"(
#ifdef VERTEX
#version 300 es
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
)";
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
    output.parameters = &parameters;
    GlslGpuProgramGLES lit(api, kText.data(), kText.size(), output);
    ASSERT_TRUE(lit.IsSupported());
    device->SetGpuProgramName(&lit, "Velto/Lit");
    EXPECT_EQ(GLLabel(GL_PROGRAM, lit.Program()), "Velto/Lit");
    // A program that did not build is not named.
    lit.m_NotSupported = true;
    device->SetGpuProgramName(&lit, "Broken");
    EXPECT_EQ(GLLabel(GL_PROGRAM, lit.Program()), "Velto/Lit");

    DestroyTestSurfaces(*device, {color, depth});
    device->DeleteBuffer(vertices);
    api.glDeleteShader(shader);
    api.glDeleteProgram(program);
    api.glBindSampler(5, 0);
    api.glDeleteSamplers(1, &sampler);
    api.glDeleteFramebuffers(1, &framebuffer);
    api.glDeleteRenderbuffers(1, &renderbuffer);
    api.glDeleteTextures(1, &texture);
    api.glDeleteBuffers(1, &buffer);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without the core debug interface labels go through the label extension,
// in its own namespaces for buffers, shaders, programs, vertex arrays and
// queries; GL holds the same label either way.
TEST_F(GLApiDebugTest, WithoutTheCoreDebugInterfaceLabelsGoThroughTheLabelExtension)
{
    Create();
    GLApi& api = device->Api();
    // The process image does not export the extension's functions here;
    // the driver reports the extension, so EGL hands them out.
    if (api.glLabelObject == nullptr)
        api.glLabelObject = reinterpret_cast<VeltoGLLabelObjectProc>(eglGetProcAddress("glLabelObjectEXT"));
    if (api.glGetObjectLabelMarker == nullptr)
        api.glGetObjectLabelMarker =
            reinterpret_cast<VeltoGLGetObjectLabelMarkerProc>(eglGetProcAddress("glGetObjectLabelEXT"));
    ASSERT_TRUE(api.HasExtension("GL_EXT_debug_label"));
    ASSERT_NE(api.glLabelObject, nullptr);
    ASSERT_NE(api.glGetObjectLabelMarker, nullptr);
    // Mesa serves both forms from one implementation: without the core
    // functions in the table, only the extension's path can label.
    const auto objectLabel = api.glObjectLabel;
    const auto getObjectLabel = api.glGetObjectLabel;
    api.glObjectLabel = nullptr;
    api.glGetObjectLabel = nullptr;
    GetGraphicsCaps().gles.hasDebugLabel = false;
    api.BuildTranslation(GetGraphicsCaps());
    GLuint buffer = 0;
    api.glGenBuffers(1, &buffer);
    api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    api.SetObjectLabel(0, buffer, "Path points");
    EXPECT_EQ(Label(0, buffer), "Path points");
    api.glObjectLabel = objectLabel;
    api.glGetObjectLabel = getObjectLabel;
    EXPECT_EQ(GLLabel(GL_BUFFER, buffer), "Path points");
    api.glDeleteBuffers(1, &buffer);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The bits of the bound framebuffer: the 8-bit colour target with its depth
// on an ES and a desktop core context, and a multisampled target's samples.
TEST_F(GLApiDebugTest, FramebufferBitsOfTheBoundTargetOnEsAndDesktopCore)
{
    for (const int32_t renderer : {kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        Create(renderer);
        GLApi& api = device->Api();
        ASSERT_GT(GetGraphicsCaps().gles.maxAASamples, 1);
        const GLFramebufferBits bits = api.GetFramebufferBits();
        EXPECT_EQ(bits.red, 8) << renderer;
        EXPECT_EQ(bits.green, 8) << renderer;
        EXPECT_EQ(bits.blue, 8) << renderer;
        EXPECT_EQ(bits.alpha, 8) << renderer;
        EXPECT_GE(bits.depth, 16) << renderer;
        EXPECT_EQ(bits.samples, 0) << renderer;
        EXPECT_EQ(bits.sampleBuffers, 0) << renderer;
        // Mesa has no coverage sampling: those stay unread.
        EXPECT_FALSE(api.HasExtension("GL_NV_coverage_sample"));
        EXPECT_EQ(bits.coverageSamples, 0) << renderer;
        EXPECT_EQ(bits.coverageBuffers, 0) << renderer;
        EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << renderer;

        RenderSurfaceBase* msaa = device->CreateRenderColorSurface(0, 64, 64, 4, 1, 2, 0, 0);
        ASSERT_NE(msaa, nullptr);
        RenderTargetSetup setup;
        setup.color[0] = msaa;
        setup.colorCount = 1;
        device->ApplyRenderTargets(setup);
        const GLFramebufferBits multisampled = api.GetFramebufferBits();
        EXPECT_EQ(multisampled.red, 8) << renderer;
        EXPECT_EQ(multisampled.depth, 0) << renderer << ": no depth surface";
        EXPECT_EQ(multisampled.samples, 4) << renderer;
        EXPECT_EQ(multisampled.sampleBuffers, 1) << renderer;
        // Without multisampling in the caps the samples are not asked.
        GetGraphicsCaps().gles.maxAASamples = 1;
        EXPECT_EQ(api.GetFramebufferBits().samples, 0) << renderer;
        DestroyTestSurfaces(*device, {msaa});
        EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << renderer;
    }
}
