// The GL layer with the driver's answers injected through the entry-point
// table: extension tests, the error check and capability detection.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorCheck.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/CommandLine.h"

namespace
{
// The fake driver the tests point the table at.
struct GLApiTestDriver
{
    std::deque<GLenum> errors;
    bool endlessError = false;
    std::string extensionString;
    std::vector<std::string> extensions;
    std::map<GLenum, GLint> integers;
    std::string vendor = "Mesa";
    std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    std::string version = "OpenGL ES 3.2 Mesa 22.3.6";
};
GLApiTestDriver* g_GLApiTestDriver = nullptr;

GLenum GL_APIENTRY GLApiTestGetError()
{
    if (g_GLApiTestDriver->endlessError)
        return GL_OUT_OF_MEMORY;
    if (g_GLApiTestDriver->errors.empty())
        return GL_NO_ERROR;
    const GLenum error = g_GLApiTestDriver->errors.front();
    g_GLApiTestDriver->errors.pop_front();
    return error;
}

const GLubyte* GL_APIENTRY GLApiTestGetString(GLenum name)
{
    const std::string* text = nullptr;
    switch (name)
    {
    case GL_VENDOR: text = &g_GLApiTestDriver->vendor; break;
    case GL_RENDERER: text = &g_GLApiTestDriver->renderer; break;
    case GL_VERSION: text = &g_GLApiTestDriver->version; break;
    case GL_EXTENSIONS: text = &g_GLApiTestDriver->extensionString; break;
    default: return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

const GLubyte* GL_APIENTRY GLApiTestGetStringi(GLenum, GLuint index)
{
    return reinterpret_cast<const GLubyte*>(g_GLApiTestDriver->extensions.at(index).c_str());
}

void GL_APIENTRY GLApiTestGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(g_GLApiTestDriver->extensions.size());
        return;
    }
    auto found = g_GLApiTestDriver->integers.find(name);
    *value = found != g_GLApiTestDriver->integers.end() ? found->second : 0;
}

class GLApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_GLApiTestDriver = &driver;
        api.glGetError = &GLApiTestGetError;
        api.glGetString = &GLApiTestGetString;
        api.glGetStringi = &GLApiTestGetStringi;
        api.glGetIntegerv = &GLApiTestGetIntegerv;
        SetArguments({});
    }
    void TearDown() override
    {
        SetArguments({});
        ResetGraphicsCaps();
        g_GLApiTestDriver = nullptr;
    }
    void SetArguments(std::vector<const char*> options)
    {
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        ParseCommandLineFlags(static_cast<int32_t>(m_Arguments.size()), m_Arguments.data());
    }

    GLApiTestDriver driver;
    GLApi api;

private:
    std::vector<const char*> m_Arguments;
};
} // namespace

TEST_F(GLApiTest, HasExtensionMatchesWholeNamesOnly)
{
    api.SetLevel(kGLApiLevelES20);
    // The first occurrence is a longer name: the later exact one is not searched.
    driver.extensionString = "GL_OES_texture_3D_foo GL_OES_texture_3D";
    EXPECT_FALSE(api.HasExtension("GL_OES_texture_3D"));
    driver.extensionString = "GL_EXT_a GL_OES_texture_3D";
    EXPECT_TRUE(api.HasExtension("GL_OES_texture_3D"));
    EXPECT_EQ(api.GetExtensionsString(), "GL_EXT_a GL_OES_texture_3D");

    api.SetLevel(kGLApiLevelES30);
    driver.extensions = {"GL_EXT_color_buffer_float", "GL_KHR_debug"};
    EXPECT_TRUE(api.HasExtension("GL_KHR_debug"));
    EXPECT_FALSE(api.HasExtension("GL_KHR"));
    EXPECT_EQ(api.GetExtensionsString(), " GL_EXT_color_buffer_float GL_KHR_debug");

    SetArguments({"-no-extensions"});
    EXPECT_FALSE(api.HasExtension("GL_KHR_debug"));
}

TEST_F(GLApiTest, GetGLProcAddressFindsOnlyExportedNames)
{
    EXPECT_EQ(GetGLProcAddress("glFooBarBazEXT"), nullptr);
    EXPECT_NE(GetGLProcAddress("glClear"), nullptr);
}

TEST_F(GLApiTest, ErrorCheckLogsEachPendingErrorWithContext)
{
    ScopedLogCapture capture;
    driver.errors = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    EXPECT_FALSE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"ctx: GL_INVALID_ENUM: enum argument out of range",
                                    "ctx: GL_INVALID_VALUE: Numeric argument out of range"}));

    capture.Clear();
    driver.errors = {0x1234};
    EXPECT_FALSE(CheckGLErrors(api, nullptr, "file.cpp", 7));
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Unknown error"});

    capture.Clear();
    EXPECT_TRUE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GLApiTest, ErrorCheckStopsOnADriverThatNeverEmptiesItsQueue)
{
    ScopedLogCapture capture;
    driver.endlessError = true;
    EXPECT_FALSE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_EQ(capture.Errors().size(), 11u);
    EXPECT_NE(capture.ConsoleText().find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
}

TEST_F(GLApiTest, CapsTakeTheDriverLimitsAndVersionText)
{
    driver.integers = {{GL_MAJOR_VERSION, 3}, {GL_MINOR_VERSION, 2}, {GL_MAX_VERTEX_ATTRIBS, 16},
        {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 80}, {GL_MAX_COLOR_ATTACHMENTS, 12}, {GL_MAX_SAMPLES, 4}};
    driver.extensions = {"GL_KHR_texture_compression_astc_ldr", "GL_IMG_texture_compression_pvrtc"};
    GraphicsCaps caps;
    int32_t level = kGLApiLevelES30;
    ScopedLogCapture capture;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(level, kGLApiLevelES30);
    EXPECT_EQ(caps.gles.maxVertexAttribs, 15);
    EXPECT_EQ(caps.maxTextureImageUnits, 32);
    EXPECT_EQ(caps.maxRenderTargets, 8);
    EXPECT_EQ(caps.driverVersionText, "Mesa 22.3.6");
    EXPECT_EQ(caps.apiFullVersionText, "OpenGL ES 3.2 Mesa 22.3.6");
    EXPECT_EQ(caps.gles.esMajorVersion, 3);
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_FALSE(caps.computeShadersSupported);
    EXPECT_TRUE(caps.textureFormatSupported[30]);
    EXPECT_TRUE(caps.textureFormatSupported[48]);
    EXPECT_TRUE(caps.textureFormatSupported[41]);

    // Clamped: extension-only formats go, what the level guarantees stays.
    SetArguments({"-force-clamped"});
    GraphicsCaps clamped;
    level = kGLApiLevelES30;
    DetectGLCaps(api, clamped, level);
    EXPECT_FALSE(clamped.textureFormatSupported[30]);
    EXPECT_FALSE(clamped.textureFormatSupported[48]);
    EXPECT_TRUE(clamped.textureFormatSupported[41]);
}

TEST_F(GLApiTest, CapsLevelNeverExceedsTheContextVersion)
{
    struct Case
    {
        int32_t requested, major, minor, expected;
    };
    for (const Case& each : {Case{4, 3, 0, 2}, Case{3, 3, 1, 3}, Case{4, 3, 2, 4}, Case{2, 3, 2, 2}, Case{12, 4, 5, 12},
             Case{12, 3, 3, 6}, Case{12, 3, 2, 5}})
    {
        driver.integers = {{GL_MAJOR_VERSION, each.major}, {GL_MINOR_VERSION, each.minor}};
        GraphicsCaps caps;
        int32_t level = each.requested;
        DetectGLCaps(api, caps, level);
        EXPECT_EQ(level, each.expected) << each.requested << " on " << each.major << "." << each.minor;
    }
    // Level 1 never asks the version.
    driver.integers = {{GL_MAJOR_VERSION, 3}, {GL_MINOR_VERSION, 2}};
    GraphicsCaps caps;
    int32_t level = kGLApiLevelES20;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(level, kGLApiLevelES20);
    EXPECT_EQ(caps.gles.contextMajorVersion, 2);
}

TEST_F(GLApiTest, VersionTextWithoutTheOpenGLWordGetsIt)
{
    driver.version = "4.5 (Core Profile) Mesa 22.3.6";
    driver.integers = {{GL_MAJOR_VERSION, 4}, {GL_MINOR_VERSION, 5}};
    GraphicsCaps caps;
    int32_t level = kGLApiLevelCore45;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(caps.apiFullVersionText, "OpenGL 4.5 (Core Profile) Mesa 22.3.6");
    EXPECT_EQ(caps.driverVersionText, "n/a");
}

void GL_APIENTRY GLApiTestObjectLabel(GLenum, GLuint, GLsizei, const GLchar*) {}
void GL_APIENTRY GLApiTestGetObjectLabel(GLenum, GLuint, GLsizei, GLsizei*, GLchar*) {}

TEST_F(GLApiTest, FeaturesWithoutADriverRuleFollowTheLevelAndTheEntryPoints)
{
    struct Case
    {
        const char* name;
        int32_t level;
        std::vector<std::string> extensions;
        bool labelEntryPoints;
        bool fences, srgbWrite, explicitFlush, polygonMode, objectLabels;
    };
    const Case cases[] = {
        {"ES2", kGLApiLevelES20, {}, false, false, false, false, false, false},
        {"ES2MapRange", kGLApiLevelES20, {"GL_EXT_map_buffer_range"}, false, false, false, true, false, false},
        {"ES3", kGLApiLevelES30, {}, false, true, false, true, false, false},
        {"ES3WriteControl", kGLApiLevelES30, {"GL_EXT_sRGB_write_control"}, true, true, true, true, false, true},
        {"Desktop", kGLApiLevelCore45, {}, true, true, true, true, true, true},
    };
    for (const Case& each : cases)
    {
        driver.integers = {{GL_MAJOR_VERSION, each.level == kGLApiLevelCore45 ? 4 : 3},
            {GL_MINOR_VERSION, each.level == kGLApiLevelCore45 ? 5 : 2}};
        driver.extensions = each.extensions;
        driver.extensionString.clear();
        for (const std::string& name : each.extensions)
            driver.extensionString += name + " ";
        api.glObjectLabel = each.labelEntryPoints ? &GLApiTestObjectLabel : nullptr;
        api.glGetObjectLabel = each.labelEntryPoints ? &GLApiTestGetObjectLabel : nullptr;
        api.SetLevel(each.level);
        GraphicsCaps caps;
        int32_t level = each.level;
        DetectGLCaps(api, caps, level);
        const GraphicsCapsGLES& gles = caps.gles;
        EXPECT_EQ(gles.hasFenceSync, each.fences) << each.name;
        EXPECT_EQ(gles.hasMipLevelRendering, each.fences) << each.name;
        EXPECT_EQ(gles.hasSRGBWriteControl, each.srgbWrite) << each.name;
        EXPECT_EQ(gles.hasExplicitFlush, each.explicitFlush) << each.name;
        EXPECT_EQ(gles.hasPolygonMode, each.polygonMode) << each.name;
        EXPECT_EQ(gles.hasObjectLabels, each.objectLabels) << each.name;
        EXPECT_TRUE(gles.opaqueBackBuffer) << each.name;
    }
}

namespace
{
struct GLApiTestCalls
{
    int useProgram = 0;
    std::vector<std::pair<GLenum, GLuint>> binds; // (active unit, name)
    std::vector<GLenum> activeUnits;
    GLenum active = GL_TEXTURE0;
    int deletes = 0;
};
GLApiTestCalls* g_GLApiTestCalls = nullptr;

void GL_APIENTRY GLApiTestUseProgram(GLuint) { ++g_GLApiTestCalls->useProgram; }
void GL_APIENTRY GLApiTestActiveTexture(GLenum unit)
{
    g_GLApiTestCalls->active = unit;
    g_GLApiTestCalls->activeUnits.push_back(unit);
}
void GL_APIENTRY GLApiTestBindTexture(GLenum, GLuint name)
{
    g_GLApiTestCalls->binds.emplace_back(g_GLApiTestCalls->active, name);
}
void GL_APIENTRY GLApiTestDeleteTextures(GLsizei, const GLuint*) { ++g_GLApiTestCalls->deletes; }

class GLApiCacheTest : public GLApiTest
{
protected:
    void SetUp() override
    {
        GLApiTest::SetUp();
        g_GLApiTestCalls = &calls;
        api.glUseProgram = &GLApiTestUseProgram;
        api.glActiveTexture = &GLApiTestActiveTexture;
        api.glBindTexture = &GLApiTestBindTexture;
        api.glDeleteTextures = &GLApiTestDeleteTextures;
        api.glEnable = [](GLenum) {};
        api.glDisable = [](GLenum) {};
        api.glDepthMask = [](GLboolean) {};
        api.glDepthFunc = [](GLenum) {};
        api.glColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) {};
        api.glBlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
        api.glBlendEquationSeparate = [](GLenum, GLenum) {};
        api.glStencilFuncSeparate = [](GLenum, GLenum, GLint, GLuint) {};
        api.glStencilOpSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
        api.glStencilMask = [](GLuint) {};
        api.glCullFace = [](GLenum) {};
        api.glFrontFace = [](GLenum) {};
        api.glPixelStorei = [](GLenum, GLint) {};
        driver.integers = {{GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8}};
        api.SetLevel(kGLApiLevelES30);
        api.AcquireContext();
        calls = GLApiTestCalls{};
        calls.active = GL_TEXTURE0;
    }
    void TearDown() override
    {
        g_GLApiTestCalls = nullptr;
        GLApiTest::TearDown();
    }
    GLApiTestCalls calls;
};
} // namespace

TEST_F(GLApiCacheTest, RepeatedProgramIsSkippedAndKeepsItsTessellationFlag)
{
    api.UseProgram(5, true);
    api.UseProgram(5, false);
    EXPECT_EQ(calls.useProgram, 1);
    EXPECT_TRUE(api.ProgramUsesTessellation());
    api.UseProgram(6, false);
    EXPECT_EQ(calls.useProgram, 2);
}

TEST_F(GLApiCacheTest, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveOne)
{
    api.BindTextureOnUnit(0, 9, GL_TEXTURE_2D);
    api.BindTextureOnUnit(3, 9, GL_TEXTURE_2D);
    api.BindTextureOnUnit(5, 4, GL_TEXTURE_2D);
    calls.binds.clear();
    uint32_t name = 9;
    api.DeleteTexture(name);
    EXPECT_EQ(calls.binds, (std::vector<std::pair<GLenum, GLuint>>{{GL_TEXTURE0, 0}, {GL_TEXTURE3, 0}}));
    EXPECT_EQ(api.ActiveTextureUnit(), 5);
    EXPECT_EQ(calls.active, static_cast<GLenum>(GL_TEXTURE5));
    EXPECT_EQ(calls.deletes, 1);
    EXPECT_EQ(name, GLApi::kUnknownName);
    EXPECT_EQ(api.TextureOnUnit(5), 4u);
    // An already deleted name calls nothing.
    api.DeleteTexture(name);
    EXPECT_EQ(calls.deletes, 1);
}

TEST_F(GLApiCacheTest, SameNameWithAnotherTargetIsSkippedAndUnknownCullModeOnlyRecorded)
{
    api.SetActiveTextureUnit(2);
    api.BindTexture(7, GL_TEXTURE_2D);
    api.BindTexture(7, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(calls.binds.size(), 1u);
    api.SetCullMode(3);
    EXPECT_EQ(api.CullMode(), 3);
}

namespace
{
GLenum GL_APIENTRY GLApiTestIncompleteStatus(GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT; }
void GL_APIENTRY GLApiTestBindFramebuffer(GLenum, GLuint) {}
// Only a depth renderbuffer, name 5, is attached.
void GL_APIENTRY GLApiTestAttachment(GLenum, GLenum attachment, GLenum name, GLint* value)
{
    const bool depth = attachment == GL_DEPTH_ATTACHMENT;
    *value = name == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ? (depth ? GL_RENDERBUFFER : GL_NONE) : (depth ? 5 : 0);
}
} // namespace

TEST_F(GLApiTest, IncompleteFramebufferReportNamesItsAttachments)
{
    GetGraphicsCaps().maxRenderTargets = 4;
    api.glCheckFramebufferStatus = &GLApiTestIncompleteStatus;
    api.glBindFramebuffer = &GLApiTestBindFramebuffer;
    api.glGetFramebufferAttachmentParameteriv = &GLApiTestAttachment;
    ScopedLogCapture capture;
    EXPECT_FALSE(api.CheckFramebuffer(3, 1));
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed "
                                                          "description:\nGL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER "
                                                          "Value:5\n"}));
    // Without flag bit 0 the check is silent.
    capture.Clear();
    EXPECT_FALSE(api.CheckFramebuffer(3, 0));
    EXPECT_TRUE(capture.Errors().empty());
}
