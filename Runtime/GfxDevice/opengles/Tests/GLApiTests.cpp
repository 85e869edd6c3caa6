// The GL layer with the driver's answers injected through the entry-point
// table: extension tests, the error check and capability detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "Runtime/platform/SystemInformation.h"

namespace
{
// The fake driver the tests point the table at.
struct GLApiTestDriver
{
    // Handed out front first, one per call, as glGetError does; an empty queue reads as
    // GL_NO_ERROR.
    std::deque<GLenum> errors;
    // Takes precedence over the queue and is not used up by reading, so a loop that waits for
    // GL_NO_ERROR would not end.
    bool endlessError = false;
    // The answer for GL_EXTENSIONS as one text. It is independent of the list below, so a test has
    // to fill the form that the level it runs at reads, or both.
    std::string extensionString;
    std::vector<std::string> extensions;
    // Counts the glGetStringi calls, which shows whether an extension question went back to the
    // driver.
    int indexedReads = 0;
    // A name that is absent here reads as 0, so a test lists just the limits it cares about.
    std::map<GLenum, GLint> integers;
    std::string vendor = "Mesa";
    std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    std::string version = "OpenGL ES 3.2 Mesa 22.3.6";
};
// GL entry points are plain functions without a user argument, so the fakes reach their state
// through this pointer. They do not check it for null: it has to be set before a call goes through
// the table.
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
    case GL_VENDOR:
        text = &g_GLApiTestDriver->vendor;
        break;
    case GL_RENDERER:
        text = &g_GLApiTestDriver->renderer;
        break;
    case GL_VERSION:
        text = &g_GLApiTestDriver->version;
        break;
    case GL_EXTENSIONS:
        text = &g_GLApiTestDriver->extensionString;
        break;
    default:
        return nullptr;
    }
    // Points into the driver's own string, so the result holds until the test next changes that
    // string.
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

const GLubyte* GL_APIENTRY GLApiTestGetStringi(GLenum, GLuint index)
{
    ++g_GLApiTestDriver->indexedReads;
    // The index is checked: at() throws when a caller reads past the count, instead of returning a
    // stray pointer.
    return reinterpret_cast<const GLubyte*>(g_GLApiTestDriver->extensions.at(index).c_str());
}

void GL_APIENTRY GLApiTestGetIntegerv(GLenum name, GLint* value)
{
    // The count comes from the same vector that glGetStringi indexes, so the two answers cannot
    // disagree and a test need not put GL_NUM_EXTENSIONS in the map.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(g_GLApiTestDriver->extensions.size());
        return;
    }
    // Looked up with find, so that a query does not add an entry to the map the test filled.
    auto found = g_GLApiTestDriver->integers.find(name);
    *value = found != g_GLApiTestDriver->integers.end() ? found->second : 0;
}

// Fixture with a table whose four query entry points lead to the fake driver. The other entry
// points are left for each test to fill in, because a test knows which calls it will reach.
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
        // The parsed flags outlive a test, so each one starts from an empty command line and sets
        // its own switches.
        SetArguments({});
    }
    void TearDown() override
    {
        SetArguments({});
        // Some tests write to the shared caps of GetGraphicsCaps; without the reset their values
        // would leak into the next test.
        ResetGraphicsCaps();
        g_GLApiTestDriver = nullptr;
    }
    void SetArguments(std::vector<const char*> options)
    {
        // The first argument is the program name, so the options start at index 1. The array is a
        // member and stays alive after this call, until the next one replaces it.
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
    // Each API reads its driver's list once, at the first question.
    api.SetLevel(kGLApiLevelES20);
    // The first occurrence is a longer name: the later exact one is not searched.
    driver.extensionString = "GL_OES_texture_3D_foo GL_OES_texture_3D";
    // The search stops at position 0, where the name is followed by "_foo" and not by a space or
    // the end.
    EXPECT_FALSE(api.HasExtension("GL_OES_texture_3D"));
    // The first table has already taken its list, so a changed driver string needs a table that
    // has not asked yet.
    GLApi other;
    other.glGetString = &GLApiTestGetString;
    other.SetLevel(kGLApiLevelES20);
    driver.extensionString = "GL_EXT_a GL_OES_texture_3D";
    EXPECT_TRUE(other.HasExtension("GL_OES_texture_3D"));
    EXPECT_EQ(other.GetExtensionsString(), "GL_EXT_a GL_OES_texture_3D");

    // At this level the list is read entry by entry through glGetStringi, and the table takes it
    // although it already answered questions at the lower level.
    api.SetLevel(kGLApiLevelES30);
    driver.extensions = {"GL_EXT_color_buffer_float", "GL_KHR_debug"};
    EXPECT_TRUE(api.HasExtension("GL_KHR_debug"));
    // The start of a listed name is not a match: "GL_KHR" is asked while the driver lists
    // "GL_KHR_debug".
    EXPECT_FALSE(api.HasExtension("GL_KHR"));
    EXPECT_EQ(driver.indexedReads, 2) << "the second question reads nothing from the driver";
    // The joined list puts a space before each name, so it begins with one, unlike the text an ES
    // 2 driver returns itself.
    EXPECT_EQ(api.GetExtensionsString(), " GL_EXT_color_buffer_float GL_KHR_debug");

    // The list is already held and contains the name, so this passes only if the switch is
    // consulted at each question and not just when the list is read.
    SetArguments({"-no-extensions"});
    EXPECT_FALSE(api.HasExtension("GL_KHR_debug"));
}

TEST_F(GLApiTest, GetGLProcAddressFindsOnlyExportedNames)
{
    // This lookup does not go through the fixture's table: it asks the GL library of the machine,
    // so glClear must be found there.
    EXPECT_EQ(GetGLProcAddress("glFooBarBazEXT"), nullptr);
    EXPECT_NE(GetGLProcAddress("glClear"), nullptr);
}

TEST_F(GLApiTest, ErrorCheckLogsEachPendingErrorWithContext)
{
    ScopedLogCapture capture;
    // One check drains the whole queue: both codes are logged in driver order and the call returns
    // false. The file and line passed in are not part of the expected error text.
    driver.errors = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    EXPECT_FALSE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"ctx: GL_INVALID_ENUM: enum argument out of range",
                                                          "ctx: GL_INVALID_VALUE: Numeric argument out of range"}));

    capture.Clear();
    // An unlisted code gets a fixed text, and a null context leaves out the "ctx: " prefix
    // altogether.
    driver.errors = {0x1234};
    EXPECT_FALSE(CheckGLErrors(api, nullptr, "file.cpp", 7));
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Unknown error"});

    capture.Clear();
    // The calls above emptied the queue, so this one sees GL_NO_ERROR at once: true, and no log
    // entry of any severity.
    EXPECT_TRUE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GLApiTest, ErrorCheckStopsOnADriverThatNeverEmptiesItsQueue)
{
    ScopedLogCapture capture;
    // The fake now answers GL_OUT_OF_MEMORY forever, so the check returns only because it has a
    // limit of its own. Without that limit this test would hang rather than fail.
    driver.endlessError = true;
    EXPECT_FALSE(CheckGLErrors(api, "ctx", "file.cpp", 7));
    EXPECT_EQ(capture.Errors().size(), 11u);
    EXPECT_NE(capture.ConsoleText().find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
}

TEST_F(GLApiTest, CapsTakeTheDriverLimitsAndVersionText)
{
    driver.integers = {{GL_MAJOR_VERSION, 3},          {GL_MINOR_VERSION, 2},
                       {GL_MAX_VERTEX_ATTRIBS, 16},    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 80},
                       {GL_MAX_COLOR_ATTACHMENTS, 12}, {GL_MAX_SAMPLES, 4}};
    driver.extensions = {"GL_KHR_texture_compression_astc_ldr", "GL_IMG_texture_compression_pvrtc"};
    GraphicsCaps caps;
    // The level goes in as the request and comes back as the level the context can carry, so it
    // must be a variable that is set before the call.
    int32_t level = kGLApiLevelES30;
    ScopedLogCapture capture;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(level, kGLApiLevelES30);
    // The driver's numbers are upper bounds, not the result: 16 attributes become 15, 80 texture
    // units become 32 and 12 colour attachments become 8.
    EXPECT_EQ(caps.gles.maxVertexAttribs, 15);
    EXPECT_EQ(caps.maxTextureImageUnits, 32);
    EXPECT_EQ(caps.maxRenderTargets, 8);
    // What follows the version number in "OpenGL ES 3.2 Mesa 22.3.6"; the full text is kept
    // separately.
    EXPECT_EQ(caps.driverVersionText, "Mesa 22.3.6");
    // 134 is 2 + 4 + 128, that is bits 1, 2 and 7 of the channel mask.
    EXPECT_EQ(caps.autoFilledVertexChannels, 134u) << "normal, colour and tangent come from default streams";
    EXPECT_EQ(caps.apiFullVersionText, "OpenGL ES 3.2 Mesa 22.3.6");
    EXPECT_EQ(caps.gles.esMajorVersion, 3);
    // Vendor and renderer name Mesa and llvmpipe, so this answer has to come from the GL_IMG_
    // extension in the list.
    EXPECT_TRUE(caps.gles.isPowerVR);
    // The context reports 3.2, but the level was requested as ES 3.0 and stays there, and compute
    // is expected to be off at it.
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
    // The rows read requested, major, minor, expected. A request above the context is lowered: 4
    // on 3.0 gives 2, and 12 on 3.3 gives 6 while 12 on 3.2 gives 5. A request below it is kept
    // and not raised: 2 on 3.2 stays 2.
    for (const Case& each : {Case{4, 3, 0, 2}, Case{3, 3, 1, 3}, Case{4, 3, 2, 4}, Case{2, 3, 2, 2}, Case{12, 4, 5, 12},
                             Case{12, 3, 3, 6}, Case{12, 3, 2, 5}})
    {
        driver.integers = {{GL_MAJOR_VERSION, each.major}, {GL_MINOR_VERSION, each.minor}};
        GraphicsCaps caps;
        int32_t level = each.requested;
        // Overwrites level in place, which is why each row copies its request into a new variable.
        DetectGLCaps(api, caps, level);
        EXPECT_EQ(level, each.expected) << each.requested << " on " << each.major << "." << each.minor;
    }
    // Level 1 never asks the version.
    driver.integers = {{GL_MAJOR_VERSION, 3}, {GL_MINOR_VERSION, 2}};
    GraphicsCaps caps;
    int32_t level = kGLApiLevelES20;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(level, kGLApiLevelES20);
    // The driver says 3.2 here; the 2 belongs to the level and shows that the reported major
    // version was not taken.
    EXPECT_EQ(caps.gles.contextMajorVersion, 2);
}

TEST_F(GLApiTest, VersionTextWithoutTheOpenGLWordGetsIt)
{
    // A desktop driver's text starts with the bare number, while ES texts start with "OpenGL ES".
    driver.version = "4.5 (Core Profile) Mesa 22.3.6";
    driver.integers = {{GL_MAJOR_VERSION, 4}, {GL_MINOR_VERSION, 5}};
    GraphicsCaps caps;
    int32_t level = kGLApiLevelCore45;
    DetectGLCaps(api, caps, level);
    EXPECT_EQ(caps.apiFullVersionText, "OpenGL 4.5 (Core Profile) Mesa 22.3.6");
    // No driver part is taken from a text of this form, although the default ES text of the fake
    // yields "Mesa 22.3.6".
    EXPECT_EQ(caps.driverVersionText, "n/a");
}

// These two do nothing because detection looks at whether the entry points are present; their
// addresses are all the test needs.
void GL_APIENTRY GLApiTestObjectLabel(GLenum, GLuint, GLsizei, const GLchar*) {}
void GL_APIENTRY GLApiTestGetObjectLabel(GLenum, GLuint, GLsizei, GLsizei*, GLchar*) {}

TEST_F(GLApiTest, FeaturesWithoutADriverRuleFollowTheLevelAndTheEntryPoints)
{
    struct Case
    {
        const char* name;
        int32_t level;
        std::vector<std::string> extensions;
        // Chooses between the stubs above and null pointers in the table, independently of the
        // extension list.
        bool labelEntryPoints;
        // The expected results, in the order in which they are checked below. The fences value is
        // used twice, for fence sync and for rendering to mip levels.
        bool fences, srgbWrite, explicitFlush, polygonMode, objectLabels;
    };
    // Neighbouring rows differ in little, so a failure points at one rule. GL_EXT_map_buffer_range
    // alone turns on the explicit flush at ES 2, ES 3 has it without an extension, and the desktop
    // level has every listed feature with an empty extension list once the label entry points
    // exist.
    const Case cases[] = {
        {"ES2", kGLApiLevelES20, {}, false, false, false, false, false, false},
        {"ES2MapRange", kGLApiLevelES20, {"GL_EXT_map_buffer_range"}, false, false, false, true, false, false},
        {"ES3", kGLApiLevelES30, {}, false, true, false, true, false, false},
        {"ES3WriteControl", kGLApiLevelES30, {"GL_EXT_sRGB_write_control"}, true, true, true, true, false, true},
        {"Desktop", kGLApiLevelCore45, {}, true, true, true, true, true, true},
    };
    for (const Case& each : cases)
    {
        // The version has to be high enough for the row's level, 4.5 for the desktop row and 3.2
        // for the others, or detection would lower the level and test another row.
        driver.integers = {{GL_MAJOR_VERSION, each.level == kGLApiLevelCore45 ? 4 : 3},
                           {GL_MINOR_VERSION, each.level == kGLApiLevelCore45 ? 5 : 2}};
        driver.extensions = each.extensions;
        // Both forms of the list are filled, because ES 2 reads one string and the higher levels
        // read indexed names. The trailing space after each name is harmless to a whole-name
        // search.
        driver.extensionString.clear();
        for (const std::string& name : each.extensions)
            driver.extensionString += name + " ";
        // Set to null explicitly for rows without labels, since the table is shared by all rows
        // and would otherwise keep the pointers of an earlier one.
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

// The rules that depend on the level and one or two extensions together.
TEST_F(GLApiTest, ExtensionRulesFollowTheLevelAndTheClampSwitch)
{
    struct Case
    {
        const char* name;
        int32_t level;
        bool clamped;
        std::vector<std::string> extensions;
        bool msaa, srgb, storage;
        // Expected swizzle support as a grade: 0 without any, 1 with a BGRA extension on ES 2 or
        // at desktop 3.2, 2 with the swizzle extension, on ES 3 or at desktop 4.0.
        int32_t swizzle;
        bool cubeArrays, advancedBlend;
    };
    // Most rules come as a row that satisfies them and a row that lacks one part. On ES 2,
    // multisampling needs the blit extension as well, sRGB needs the PVRTC one as well, and
    // texture storage needs the max-level one. The clamped rows show that the switch removes what
    // an extension added: on ES 2 multisampling is lost, while the clamped ES 3 row keeps it and
    // loses just the advanced blend.
    const Case cases[] = {
        {"ES2", kGLApiLevelES20, false, {}, false, false, false, 0, false, false},
        {"ES2NvMultisample",
         kGLApiLevelES20,
         false,
         {"GL_NV_framebuffer_multisample", "GL_NV_framebuffer_blit"},
         true,
         false,
         false,
         0,
         false,
         false},
        {"ES2NvMultisampleWithoutBlit",
         kGLApiLevelES20,
         false,
         {"GL_NV_framebuffer_multisample"},
         false,
         false,
         false,
         0,
         false,
         false},
        {"ES2NvMultisampleClamped",
         kGLApiLevelES20,
         true,
         {"GL_NV_framebuffer_multisample", "GL_NV_framebuffer_blit"},
         false,
         false,
         false,
         0,
         false,
         false},
        {"ES2Srgb", kGLApiLevelES20, false, {"GL_EXT_sRGB", "GL_EXT_pvrtc_sRGB"}, false, true, false, 0, false, false},
        {"ES2SrgbWithoutPvrtc", kGLApiLevelES20, false, {"GL_EXT_sRGB"}, false, false, false, 0, false, false},
        {"ES2StorageOnAnES2Driver",
         kGLApiLevelES20,
         false,
         {"GL_EXT_texture_storage"},
         false,
         false,
         false,
         0,
         false,
         false},
        {"ES2StorageWithMaxLevel",
         kGLApiLevelES20,
         false,
         {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level"},
         false,
         false,
         true,
         0,
         false,
         false},
        {"ES2Bgra", kGLApiLevelES20, false, {"GL_EXT_texture_format_BGRA8888"}, false, false, false, 1, false, false},
        {"ES2ImgBgra",
         kGLApiLevelES20,
         false,
         {"GL_IMG_texture_format_BGRA8888"},
         false,
         false,
         false,
         1,
         false,
         false},
        {"ES2Swizzle", kGLApiLevelES20, false, {"GL_EXT_texture_swizzle"}, false, false, false, 2, false, false},
        {"ES2SwizzleClamped", kGLApiLevelES20, true, {"GL_EXT_texture_swizzle"}, false, false, false, 0, false, false},
        {"ES3NvAdvancedBlend",
         kGLApiLevelES30,
         false,
         {"GL_NV_blend_equation_advanced"},
         true,
         true,
         true,
         2,
         false,
         true},
        {"ES3AdvancedBlendClamped",
         kGLApiLevelES30,
         true,
         {"GL_KHR_blend_equation_advanced"},
         true,
         true,
         true,
         2,
         false,
         false},
        {"GL32", kGLApiLevelCore32, false, {}, true, true, false, 1, false, false},
        {"GL32CubeArrays",
         kGLApiLevelCore32,
         false,
         {"GL_ARB_texture_cube_map_array"},
         true,
         true,
         false,
         1,
         true,
         false},
        {"GL40", kGLApiLevelCore40, false, {}, true, true, false, 2, true, false},
    };
    for (const Case& each : cases)
    {
        // Set on every pass, in both directions, because a flag left by a clamped row would change
        // the rows after it. The last row is unclamped, so the memory check after the loop runs
        // without the switch too.
        SetArguments(each.clamped ? std::vector<const char*>{"-force-clamped"} : std::vector<const char*>{});
        const bool desktop = IsGLApiLevelDesktop(each.level);
        // The text has to fit the row's level, since the integers below report 3.0 even for the ES
        // 2 rows.
        driver.version = each.level == kGLApiLevelES20 ? "OpenGL ES 2.0 Mesa 22.3.6"
                                                       : (desktop ? "4.0 Mesa 22.3.6" : "OpenGL ES 3.0 Mesa 22.3.6");
        // 4.0, 3.2 or 3.0: just enough for the level of the row. GL_MAX_SAMPLES is the same
        // throughout, so the differences in multisampling come from level and extensions.
        driver.integers = {{GL_MAJOR_VERSION, each.level == kGLApiLevelCore40 ? 4 : 3},
                           {GL_MINOR_VERSION, each.level == kGLApiLevelCore32 ? 2 : 0},
                           {GL_MAX_SAMPLES, 4}};
        driver.extensions = each.extensions;
        driver.extensionString.clear();
        for (const std::string& name : each.extensions)
            driver.extensionString += name + " ";
        // A table of its own: the extension list is read once per table.
        GLApi fresh;
        fresh.glGetError = &GLApiTestGetError;
        fresh.glGetString = &GLApiTestGetString;
        fresh.glGetStringi = &GLApiTestGetStringi;
        fresh.glGetIntegerv = &GLApiTestGetIntegerv;
        fresh.SetLevel(each.level);
        GraphicsCaps caps;
        int32_t level = each.level;
        ScopedLogCapture capture;
        DetectGLCaps(fresh, caps, level);
        // A lowered level would make the expectations below describe another row, so the test
        // stops here instead of reporting a string of misleading failures.
        ASSERT_EQ(level, each.level) << each.name;
        EXPECT_EQ(caps.msaaRenderTexturesSupported, each.msaa) << each.name;
        EXPECT_EQ(caps.srgbSupported, each.srgb) << each.name;
        EXPECT_EQ(caps.gles.hasTextureStorage, each.storage) << each.name;
        EXPECT_EQ(caps.gles.textureSwizzle, each.swizzle) << each.name;
        EXPECT_EQ(caps.cubemapArraySupported, each.cubeArrays) << each.name;
        EXPECT_EQ(caps.advancedBlendSupported, each.advancedBlend) << each.name;
    }
    // The video memory estimate: a quarter of the physical memory rounded up
    // to a power of two.
    GraphicsCaps caps;
    int32_t level = kGLApiLevelES30;
    ScopedLogCapture capture;
    DetectGLCaps(api, caps, level);
    const int32_t physicalMB = GetPhysicalMemoryMB();
    // Without a known memory size there is nothing to compare the estimate with.
    if (physicalMB > 0)
    {
        // With 16000 MB a quarter is 4000, rounded up to 4096. Then 4096 * 4 = 16384 is at least
        // 16000, and 4096 * 2 = 8192 is below it. The two bounds together admit a single power of
        // two.
        const auto quarter = static_cast<uint64_t>(caps.videoMemoryMB);
        EXPECT_GE(quarter * 4, static_cast<uint64_t>(physicalMB));
        EXPECT_LT(quarter * 2, static_cast<uint64_t>(physicalMB));
        // A power of two has one bit set, so clearing its lowest bit leaves 0. Zero would pass as
        // well, but the lower bound above has already ruled it out.
        EXPECT_EQ(quarter & (quarter - 1), 0u);
    }
}

namespace
{
// A driver that refuses framebuffers with one internal format, and counts
// the textures and framebuffers alive.
struct GLApiTestProbeDriver
{
    // Starts at 1 because GL reserves 0 for no object. Textures and framebuffers draw from the
    // same counter, so a name of one kind cannot be mistaken for one of the other.
    GLuint nextName = 1;
    GLuint boundTexture = 0;
    // The texture attached last, whatever the attachment point; the probe driver models a single
    // framebuffer attachment.
    GLuint attached = 0;
    // Compared with the internal format of the attached texture. It has to be set before the
    // probing starts, because 0 is also the format of a texture without storage.
    GLenum refused = 0;
    // Counts creations and is not lowered by deletion, so it still proves that probing took place
    // after everything has been freed.
    int created = 0;
    std::map<GLuint, GLenum> textures; // name -> internal format
    std::vector<GLuint> framebuffers;
};
GLApiTestProbeDriver* g_GLApiTestProbe = nullptr;

void GL_APIENTRY GLApiTestProbeGenTextures(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
    {
        names[i] = g_GLApiTestProbe->nextName++;
        // The entry marks the texture as alive; the format stays 0 until storage is given to it.
        g_GLApiTestProbe->textures[names[i]] = 0;
        ++g_GLApiTestProbe->created;
    }
}
void GL_APIENTRY GLApiTestProbeDeleteTextures(GLsizei count, const GLuint* names)
{
    // Erasing an unknown name or 0 has no effect, as in GL.
    for (GLsizei i = 0; i < count; ++i)
        g_GLApiTestProbe->textures.erase(names[i]);
}
void GL_APIENTRY GLApiTestProbeBindTexture(GLenum, GLuint name)
{
    // One binding for all targets and units, which is enough as long as a texture gets its storage
    // right after it is bound.
    g_GLApiTestProbe->boundTexture = name;
}
void GL_APIENTRY GLApiTestProbeTexStorage2D(GLenum, GLsizei, GLenum internalFormat, GLsizei, GLsizei)
{
    // Indexing creates a missing entry, so giving storage while no texture is bound would leave an
    // entry for name 0 and fail the test's final check for leftovers.
    g_GLApiTestProbe->textures[g_GLApiTestProbe->boundTexture] = internalFormat;
}
void GL_APIENTRY GLApiTestProbeTexImage2D(GLenum, GLint, GLint internalFormat, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                          const void*)
{
    // Records the same thing as the storage call above, so the test does not depend on which of
    // the two ways the code under test uses.
    g_GLApiTestProbe->textures[g_GLApiTestProbe->boundTexture] = static_cast<GLenum>(internalFormat);
}
void GL_APIENTRY GLApiTestProbeGenFramebuffers(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
    {
        names[i] = g_GLApiTestProbe->nextName++;
        g_GLApiTestProbe->framebuffers.push_back(names[i]);
    }
}
void GL_APIENTRY GLApiTestProbeDeleteFramebuffers(GLsizei count, const GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        std::erase(g_GLApiTestProbe->framebuffers, names[i]);
}
void GL_APIENTRY GLApiTestProbeFramebufferTexture2D(GLenum, GLenum, GLenum, GLuint texture, GLint)
{
    g_GLApiTestProbe->attached = texture;
}
GLenum GL_APIENTRY GLApiTestProbeCheckFramebufferStatus(GLenum)
{
    // The status is worked out from the attached texture, so that texture must still exist at this
    // point: looking up a deleted name would add it again and show up as a leftover.
    const GLenum format = g_GLApiTestProbe->textures[g_GLApiTestProbe->attached];
    return format == g_GLApiTestProbe->refused ? GL_FRAMEBUFFER_UNSUPPORTED : GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

TEST_F(GLApiTest, RenderTextureFormatsWhoseFramebufferIsIncompleteAreUnsupported)
{
    GLApiTestProbeDriver probe;
    g_GLApiTestProbe = &probe;
    // Every entry point that detection and probing reach must be set, since the table calls
    // straight through these pointers. Those that matter to the result go to the probe, the others
    // do nothing.
    api.glGenTextures = &GLApiTestProbeGenTextures;
    api.glDeleteTextures = &GLApiTestProbeDeleteTextures;
    api.glBindTexture = &GLApiTestProbeBindTexture;
    api.glActiveTexture = [](GLenum) {};
    api.glTexParameteri = [](GLenum, GLenum, GLint) {};
    // Writes a value, because the caller would otherwise read an uninitialised variable.
    api.glGetTexParameteriv = [](GLenum, GLenum, GLint* value) { *value = 0; };
    api.glTexStorage2D = &GLApiTestProbeTexStorage2D;
    api.glTexImage2D = &GLApiTestProbeTexImage2D;
    api.glGenFramebuffers = &GLApiTestProbeGenFramebuffers;
    api.glDeleteFramebuffers = &GLApiTestProbeDeleteFramebuffers;
    api.glBindFramebuffer = [](GLenum, GLuint) {};
    api.glFramebufferTexture2D = &GLApiTestProbeFramebufferTexture2D;
    api.glCheckFramebufferStatus = &GLApiTestProbeCheckFramebufferStatus;
    driver.integers = {{GL_MAJOR_VERSION, 3}, {GL_MINOR_VERSION, 0}, {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8}};
    api.SetLevel(kGLApiLevelES30);
    // The shared caps are used rather than a local object; the fixture's TearDown resets them.
    GraphicsCaps& caps = GetGraphicsCaps();
    int32_t level = kGLApiLevelES30;
    ScopedLogCapture capture;
    DetectGLCaps(api, caps, level);
    // Has to follow the detection, as the translation tables are built from the caps it filled in,
    // and has to precede the probing and the lambda below, which look formats up in them.
    api.BuildTranslation(caps);
    const GLTranslation& translation = api.Translation();
    auto internalOf = [&](int32_t format)
    { return translation.FormatDesc(translation.FormatOfRenderTexture(format, false)).internalFormat; };
    // The half-float colour format is refused; every probed format that
    // shares its internal format goes with it, the others stay.
    probe.refused = internalOf(2);
    const std::vector<int32_t> probed = {4, 5, 6, 14, 12, 11, 15, 13, 2, 8, 17, 18, 19, 25, 22};
    // The state before probing is kept because probing may only take formats away: one that was
    // unsupported already must not turn up as supported afterwards.
    std::map<int32_t, bool> before;
    for (int32_t format : probed)
        before[format] = caps.renderTextureFormatSupported[format];
    // If format 2 were unsupported from the start, refusing it would prove nothing.
    ASSERT_TRUE(before[2]);
    DetectGLRenderTextureFormats(api, caps);
    for (int32_t format : probed)
        EXPECT_EQ(caps.renderTextureFormatSupported[format], before[format] && internalOf(format) != probe.refused)
            << format;
    // Format 0 is not in the probed list and must survive whatever the driver refuses.
    EXPECT_TRUE(caps.renderTextureFormatSupported[0]);
    // Guards the two checks below, which would also pass if nothing had been created at all.
    EXPECT_GT(probe.created, 0);
    // Every texture and framebuffer made for a probe has to be deleted again, on the refused path
    // as well as on the accepted one.
    EXPECT_TRUE(probe.textures.empty());
    EXPECT_TRUE(probe.framebuffers.empty());
    g_GLApiTestProbe = nullptr;
}

namespace
{
struct GLApiTestCalls
{
    int useProgram = 0;
    // The unit is taken from the fake driver's own state at the time of the bind, so a bind sent
    // while the wrong unit is active shows up in the pair.
    std::vector<std::pair<GLenum, GLuint>> binds; // (active unit, name)
    std::vector<GLenum> activeUnits;
    GLenum active = GL_TEXTURE0;
    // Counts calls and not names.
    int deletes = 0;
    std::vector<GLint> patchVertices;
};
GLApiTestCalls* g_GLApiTestCalls = nullptr;

void GL_APIENTRY GLApiTestUseProgram(GLuint)
{
    ++g_GLApiTestCalls->useProgram;
}
void GL_APIENTRY GLApiTestActiveTexture(GLenum unit)
{
    // Tracks the unit as GL would, so the tests can compare the driver's active unit with the one
    // the cache believes in.
    g_GLApiTestCalls->active = unit;
    g_GLApiTestCalls->activeUnits.push_back(unit);
}
void GL_APIENTRY GLApiTestBindTexture(GLenum, GLuint name)
{
    g_GLApiTestCalls->binds.emplace_back(g_GLApiTestCalls->active, name);
}
void GL_APIENTRY GLApiTestDeleteTextures(GLsizei, const GLuint*)
{
    ++g_GLApiTestCalls->deletes;
}

// Adds counting entry points for programs and textures, and an acquired context, so that the tests
// see which calls the state cache lets through and which it drops.
class GLApiCacheTest : public GLApiTest
{
protected:
    void SetUp() override
    {
        // The base part comes first: it points the driver global at this fixture, and the level
        // and context calls below query that driver.
        GLApiTest::SetUp();
        g_GLApiTestCalls = &calls;
        api.glUseProgram = &GLApiTestUseProgram;
        api.glActiveTexture = &GLApiTestActiveTexture;
        api.glBindTexture = &GLApiTestBindTexture;
        api.glDeleteTextures = &GLApiTestDeleteTextures;
        // AcquireContext sends the whole default state to GL, so these entry points must not be
        // null even though the tests here do not look at them.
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
        // Keeps the unit count small, so walks over all texture units are short and their results
        // can be written out.
        driver.integers = {{GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8}};
        api.SetLevel(kGLApiLevelES30);
        api.AcquireContext();
        // Acquiring the context made calls of its own. They are dropped here, after the acquire,
        // so each test counts only what it causes itself.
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
    // The number is unchanged, so the whole call is skipped, including its flag: the program still
    // counts as using tessellation, as the first call said.
    api.UseProgram(5, false);
    EXPECT_EQ(calls.useProgram, 1);
    EXPECT_TRUE(api.ProgramUsesTessellation());
    api.UseProgram(6, false);
    EXPECT_EQ(calls.useProgram, 2);
}

TEST_F(GLApiCacheTest, PatchVerticesAreSetOncePerCountAndAgainAfterTheStateIsReissued)
{
    api.glPatchParameteri = [](GLenum name, GLint value)
    {
        if (name == 0x8E72)
            g_GLApiTestCalls->patchVertices.push_back(value);
    };
    // Trace: 4 is sent, the second 4 is dropped, 3 is sent and 0 is rejected. The acquire forgets
    // the cached count, so the last 3 is sent although GL was given that value before.
    api.SetPatchVertices(4);
    api.SetPatchVertices(4);
    api.SetPatchVertices(3);
    api.SetPatchVertices(0); // not a patch size
    api.AcquireContext();
    api.SetPatchVertices(3);
    EXPECT_EQ(calls.patchVertices, (std::vector<GLint>{4, 3, 3}));
}

TEST_F(GLApiCacheTest, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveOne)
{
    // Leaves texture 9 on units 0 and 3, texture 4 on unit 5, and unit 5 active because it was
    // bound last.
    api.BindTextureOnUnit(0, 9, GL_TEXTURE_2D);
    api.BindTextureOnUnit(3, 9, GL_TEXTURE_2D);
    api.BindTextureOnUnit(5, 4, GL_TEXTURE_2D);
    calls.binds.clear();
    uint32_t name = 9;
    api.DeleteTexture(name);
    // Only the units that hold the texture are touched: unit 5 gets no bind, and the units that
    // were empty get none either.
    EXPECT_EQ(calls.binds, (std::vector<std::pair<GLenum, GLuint>>{{GL_TEXTURE0, 0}, {GL_TEXTURE3, 0}}));
    // Unbinding has to make units 0 and 3 active in turn, so the previous unit must be restored.
    // The cache and the driver are both checked, since a mismatch would send later binds to the
    // wrong unit.
    EXPECT_EQ(api.ActiveTextureUnit(), 5);
    EXPECT_EQ(calls.active, static_cast<GLenum>(GL_TEXTURE5));
    EXPECT_EQ(calls.deletes, 1);
    // The name is passed by reference and overwritten, which is what makes the second delete below
    // a no-op.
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
    // The cache compares the name alone. A GL texture keeps the target of its first bind, so one
    // name does not legitimately come with two targets.
    api.BindTexture(7, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(calls.binds.size(), 1u);
    api.SetCullMode(3);
    EXPECT_EQ(api.CullMode(), 3);
}

namespace
{
GLenum GL_APIENTRY GLApiTestIncompleteStatus(GLenum)
{
    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
}
void GL_APIENTRY GLApiTestBindFramebuffer(GLenum, GLuint) {}
// Only a depth renderbuffer, name 5, is attached.
void GL_APIENTRY GLApiTestAttachment(GLenum, GLenum attachment, GLenum name, GLint* value)
{
    // Two questions are answered: the object type, and for any other parameter the object name.
    // Depth gives a renderbuffer with name 5, every other attachment gives GL_NONE and 0.
    const bool depth = attachment == GL_DEPTH_ATTACHMENT;
    *value = name == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ? (depth ? GL_RENDERBUFFER : GL_NONE) : (depth ? 5 : 0);
}
} // namespace

TEST_F(GLApiTest, IncompleteFramebufferReportNamesItsAttachments)
{
    // Written straight into the shared caps, because no detection runs in this test.
    GetGraphicsCaps().maxRenderTargets = 4;
    api.glCheckFramebufferStatus = &GLApiTestIncompleteStatus;
    api.glBindFramebuffer = &GLApiTestBindFramebuffer;
    api.glGetFramebufferAttachmentParameteriv = &GLApiTestAttachment;
    ScopedLogCapture capture;
    EXPECT_FALSE(api.CheckFramebuffer(3, 1));
    // Attachments of type GL_NONE are left out of the report, so the depth line is the only one
    // after the heading.
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed "
                                                          "description:\nGL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER "
                                                          "Value:5\n"}));
    // Without flag bit 0 the check is silent.
    capture.Clear();
    EXPECT_FALSE(api.CheckFramebuffer(3, 0));
    EXPECT_TRUE(capture.Errors().empty());
}

namespace
{
// Every call of the wrappers below, as text, in order.
std::vector<std::string>* g_GLApiTestLog = nullptr;
std::string GLApiTestHex(uint32_t value)
{
    char text[16];
    // The # flag writes the 0x prefix for nonzero values only, so zero appears as plain "0" in the
    // expected logs. The longest text, 0xffffffff, takes 11 characters with its terminator and
    // fits.
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}
void GL_APIENTRY GLApiTestLogEnable(GLenum cap)
{
    g_GLApiTestLog->push_back("enable " + GLApiTestHex(cap));
}
void GL_APIENTRY GLApiTestLogDisable(GLenum cap)
{
    g_GLApiTestLog->push_back("disable " + GLApiTestHex(cap));
}
void GL_APIENTRY GLApiTestLogBindSampler(GLuint unit, GLuint sampler)
{
    g_GLApiTestLog->push_back("sampler " + std::to_string(unit) + " " + std::to_string(sampler));
}
void GL_APIENTRY GLApiTestLogPolygonMode(GLenum, GLenum mode)
{
    g_GLApiTestLog->push_back("polygon " + GLApiTestHex(mode));
}
void GL_APIENTRY GLApiTestLogStencilFunc(GLenum face, GLenum function, GLint reference, GLuint mask)
{
    g_GLApiTestLog->push_back("func " + GLApiTestHex(face) + " " + GLApiTestHex(function) + " " +
                              std::to_string(reference) + " " + std::to_string(mask));
}
void GL_APIENTRY GLApiTestLogStencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass)
{
    g_GLApiTestLog->push_back("op " + GLApiTestHex(face) + " " + GLApiTestHex(fail) + " " + GLApiTestHex(depthFail) +
                              " " + GLApiTestHex(pass));
}
void GL_APIENTRY GLApiTestLogStencilMask(GLuint mask)
{
    g_GLApiTestLog->push_back("mask " + std::to_string(mask));
}
void GL_APIENTRY GLApiTestLogBindFramebuffer(GLenum target, GLuint name)
{
    g_GLApiTestLog->push_back("bind " + GLApiTestHex(target) + " " + GLApiTestHex(name));
}
void GL_APIENTRY GLApiTestLogDeleteFramebuffers(GLsizei, const GLuint* names)
{
    g_GLApiTestLog->push_back("delete " + GLApiTestHex(names[0]));
}
void GL_APIENTRY GLApiTestLogBindVertexArray(GLuint name)
{
    g_GLApiTestLog->push_back("vao " + GLApiTestHex(name));
}
// Arrays 1..15 exist in the fake driver.
GLboolean GL_APIENTRY GLApiTestLogIsVertexArray(GLuint name)
{
    // The question itself is logged, so a test can see which number was asked about, not just the
    // answer.
    g_GLApiTestLog->push_back("is " + GLApiTestHex(name));
    return name != 0 && name < 16 ? GL_TRUE : GL_FALSE;
}
void GL_APIENTRY GLApiTestGenVertexArrays(GLsizei, GLuint* names)
{
    // The same number each time, which imitates a driver that reuses a name as soon as it has been
    // deleted.
    names[0] = 9;
}
void GL_APIENTRY GLApiTestLogDeleteVertexArrays(GLsizei, const GLuint* names)
{
    g_GLApiTestLog->push_back("delete vao " + GLApiTestHex(names[0]));
}

// The cache test's driver, with the calls of samplers, polygon modes, clip
// distances, stencil and framebuffers logged. Desktop-like caps: every one of
// those features is there.
class GLApiStateTest : public GLApiCacheTest
{
protected:
    void SetUp() override
    {
        GLApiCacheTest::SetUp();
        // Must be set before the acquire below, because the logging functions write through this
        // pointer without a check.
        g_GLApiTestLog = &log;
        api.glEnable = &GLApiTestLogEnable;
        api.glDisable = &GLApiTestLogDisable;
        api.glBindSampler = &GLApiTestLogBindSampler;
        api.glPolygonMode = &GLApiTestLogPolygonMode;
        api.glStencilFuncSeparate = &GLApiTestLogStencilFunc;
        api.glStencilOpSeparate = &GLApiTestLogStencilOp;
        api.glStencilMask = &GLApiTestLogStencilMask;
        api.glBindFramebuffer = &GLApiTestLogBindFramebuffer;
        api.glDeleteFramebuffers = &GLApiTestLogDeleteFramebuffers;
        // The features are switched on before the translation is built and the context acquired
        // again, so that both see them. The first acquire, in the base SetUp, ran without them.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.gles.hasSamplerObjects = true;
        caps.gles.hasPolygonMode = true;
        caps.gles.hasClipDistance = true;
        caps.gles.hasBlitFramebuffer = true;
        api.BuildTranslation(caps);
        // Handles carry the context they were made in and are compared with this one, so it is set
        // before state is issued.
        api.SetCurrentContext(kContextA);
        api.AcquireContext();
        // Removes the calls of the acquire, so a test's log starts with its own first call.
        log.clear();
    }
    void TearDown() override
    {
        g_GLApiTestLog = nullptr;
        GLApiCacheTest::TearDown();
    }
    // Only the entries that start with prefix.
    std::vector<std::string> Logged(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& each : log)
            if (each.rfind(prefix, 0) == 0)
                found.push_back(each);
        return found;
    }

    // Made-up addresses that serve as distinct tags; handles store them as integers.
    const void* const kContextA = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xA0));
    const void* const kContextB = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xB0));
    std::vector<std::string> log;
};
using Calls = std::vector<std::string>;
} // namespace

TEST_F(GLApiStateTest, SamplersAreResetToZeroOnEveryUnitThenBoundOnlyWhenTheyChange)
{
    api.AcquireContext();
    // Unit count 8 from the driver: each unit gets sampler 0 once, even
    // though the cache recorded 0 before.
    EXPECT_EQ(Logged("sampler"), (Calls{"sampler 0 0", "sampler 1 0", "sampler 2 0", "sampler 3 0", "sampler 4 0",
                                        "sampler 5 0", "sampler 6 0", "sampler 7 0"}));
    log.clear();
    // Sends nothing: after the reset the cache and GL agree on sampler 0 for every unit. Of the
    // four calls only the change to 9 and the change back to 0 get through.
    api.BindSampler(0, 0);
    api.BindSampler(3, 9);
    api.BindSampler(3, 9);
    api.BindSampler(3, 0);
    EXPECT_EQ(log, (Calls{"sampler 3 9", "sampler 3 0"}));
    EXPECT_EQ(api.SamplerOnUnit(3), 0u);
}

TEST_F(GLApiStateTest, WireframeAndClipDistancesSwitchOnlyWhatChangesAndNeedTheirCaps)
{
    api.SetWireframe(true);
    api.SetWireframe(true);
    api.SetWireframe(false);
    // Each switch is a pair, the enable or disable of 0x2a02 and then the polygon mode. The
    // repeated true adds nothing.
    EXPECT_EQ(log, (Calls{"enable 0x2a02", "polygon 0x1b01", "disable 0x2a02", "polygon 0x1b02"}));

    log.clear();
    api.SetClipDistances(0b101);
    api.SetClipDistances(0b101);
    api.SetClipDistances(0b011);
    // From 0b101 to 0b011 bits 1 and 2 differ, so 0x3001 is enabled and 0x3002 disabled, while
    // plane 0 stays on without a call.
    EXPECT_EQ(log, (Calls{"enable 0x3000", "enable 0x3002", "enable 0x3001", "disable 0x3002"}));
    EXPECT_EQ(api.ClipDistanceMask(), 0b011u);

    // The context re-issue turns both back off.
    log.clear();
    api.AcquireContext();
    EXPECT_EQ(Logged("polygon"), Calls{"polygon 0x1b02"});
    // The mask was 0b011 before the acquire, hence planes 0 and 1 and no others.
    EXPECT_EQ(Logged("disable 0x300"), (Calls{"disable 0x3000", "disable 0x3001"}));

    // ES contexts without the features: nothing reaches GL.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are changed after the context was acquired, so the setters must look at them on
    // each call.
    caps.gles.hasPolygonMode = false;
    caps.gles.hasClipDistance = false;
    log.clear();
    api.SetWireframe(true);
    api.SetClipDistances(1);
    EXPECT_TRUE(log.empty());
    // A refused request is not recorded either; otherwise the cache would claim a mode that GL
    // does not have.
    EXPECT_FALSE(api.Wireframe());
}

TEST_F(GLApiStateTest, StencilRecordIsAppliedToBothFacesAndSkippedUntilTheContextIsAcquired)
{
    DeviceStencilState record;
    record.desc.enabled = true;
    // The two masks differ so that a mix-up would show: 0x0F appears as 15 in the func calls and
    // 0xF0 as 240 in the mask call.
    record.desc.readMask = 0x0F;
    record.desc.writeMask = 0xF0;
    // Four entries for the front face, then four for the back: function, pass, fail, depth fail.
    // GL takes them as fail, depth fail, pass, so the front entries REPLACE, KEEP, INCR are logged
    // as 0x1e00 0x1e02 0x1e01. All eight values differ, which exposes any swap.
    const uint16_t gl[8] = {GL_EQUAL, GL_REPLACE, GL_KEEP, GL_INCR, GL_NOTEQUAL, GL_ZERO, GL_INVERT, GL_DECR};
    std::copy(std::begin(gl), std::end(gl), record.gl);
    api.ApplyStencilState(&record, 3);
    EXPECT_EQ(log, (Calls{"enable 0xb90", "func 0x404 0x202 3 15", "op 0x404 0x1e00 0x1e02 0x1e01",
                          "func 0x405 0x205 3 15", "op 0x405 0x150a 0x1e03 0", "mask 240"}));

    // The same record and reference: skipped, with the cache off too.
    log.clear();
    api.ApplyStencilState(&record, 3);
    EXPECT_TRUE(log.empty());
    // The reference is an argument of the func call in GL, so a new reference alone must send that
    // call again for both faces.
    api.ApplyStencilState(&record, 4);
    EXPECT_EQ(Logged("func"), (Calls{"func 0x404 0x202 4 15", "func 0x405 0x205 4 15"}));

    // Re-issuing the context's state puts GL's defaults back, so the record
    // must reach GL again.
    api.AcquireContext();
    log.clear();
    api.ApplyStencilState(&record, 4);
    // The enable, two func calls, two op calls and one mask call, the full set of the first
    // application.
    EXPECT_EQ(log.size(), 6u);

    // A disabled record only switches the test off.
    DeviceStencilState off;
    log.clear();
    api.ApplyStencilState(&off, 4);
    EXPECT_EQ(log, Calls{"disable 0xb90"});
}

TEST_F(GLApiStateTest, FramebuffersOfAnotherContextAreNeverBoundByTheirNumber)
{
    // After the reset both bindings hold framebuffer 0 of any context.
    EXPECT_EQ(api.GetFramebuffer(0), GLObjectHandle::Default());
    // The same number under two contexts: GL would take both for framebuffer 5, and only the tag
    // tells them apart.
    const GLObjectHandle ours = GLObjectHandle::Of(5, kContextA);
    const GLObjectHandle theirs = GLObjectHandle::Of(5, kContextB);
    api.BindFramebuffer(0, ours);
    api.BindFramebuffer(0, ours);
    api.BindFramebuffer(1, theirs);
    // Slot 0 is the draw binding, 0x8ca9, and slot 1 the read binding, 0x8ca8. The foreign handle
    // goes out as 0xffffffff, so this context's own framebuffer 5 is not bound by mistake.
    EXPECT_EQ(log, (Calls{"bind 0x8ca9 0x5", "bind 0x8ca8 0xffffffff"}));
    // The cache keeps the handle as it was requested, not the substitute number sent to GL.
    EXPECT_EQ(api.GetFramebuffer(1), theirs);

    // Framebuffer 0 is every context's own: bound once, whatever the tag.
    log.clear();
    api.BindFramebuffer(0, GLObjectHandle::Default());
    // Number 0 with a foreign tag counts as equal to the default handle, so the second bind is
    // recognised as a repeat.
    api.BindFramebuffer(0, GLObjectHandle{0, reinterpret_cast<uintptr_t>(kContextB)});
    EXPECT_EQ(log, Calls{"bind 0x8ca9 0"});
}

TEST_F(GLApiStateTest, VertexArraysOfAnotherContextAreNeverBoundByTheirNumber)
{
    api.glBindVertexArray = &GLApiTestLogBindVertexArray;
    api.glIsVertexArray = &GLApiTestLogIsVertexArray;
    api.glGenVertexArrays = &GLApiTestGenVertexArrays;
    api.glDeleteVertexArrays = &GLApiTestLogDeleteVertexArrays;
    // The reset binds the context's own array, with the cache off.
    const GLObjectHandle own = GLObjectHandle::Of(3, kContextA);
    // Binding the same array in two acquires must log it twice, since an acquire cannot rely on
    // what the cache remembers.
    api.AcquireContext(own);
    api.AcquireContext(own);
    EXPECT_EQ(Logged("vao"), (Calls{"vao 0x3", "vao 0x3"}));
    EXPECT_EQ(api.GetVertexArray(), own);

    log.clear();
    const GLObjectHandle ours = api.GenVertexArray();
    // A generated name is tagged with the current context, which is context A from SetUp.
    EXPECT_EQ(ours, GLObjectHandle::Of(9, kContextA));
    const GLObjectHandle theirs = GLObjectHandle::Of(9, kContextB);
    api.BindVertexArray(ours);
    api.BindVertexArray(ours);
    api.BindVertexArray(theirs);
    EXPECT_EQ(api.GetVertexArray(), theirs);
    EXPECT_TRUE(api.IsVertexArray(ours));
    EXPECT_FALSE(api.IsVertexArray(theirs));
    // The repeated bind of ours is missing from the log. The foreign array is replaced by
    // 0xffffffff both in the bind and in the question, and the fake denies that such an array
    // exists.
    EXPECT_EQ(log, (Calls{"vao 0x9", "vao 0xffffffff", "is 0x9", "is 0xffffffff"}));

    // Array 0 is every context's own: bound once, whatever the tag.
    log.clear();
    api.BindVertexArray(GLObjectHandle::Default());
    api.BindVertexArray(GLObjectHandle{0, reinterpret_cast<uintptr_t>(kContextB)});
    EXPECT_EQ(log, Calls{"vao 0"});

    // GL falls back to array 0 when the bound one is deleted: a new array
    // that gets the same number again must still be bound. Another context's
    // array is never deleted by its number.
    log.clear();
    // A copy, because deleting empties the handle it is given.
    GLObjectHandle doomed = ours;
    api.BindVertexArray(doomed);
    api.DeleteVertexArray(doomed);
    EXPECT_TRUE(doomed.IsEmpty());
    // The fake hands out 9 again. If the cache still held the deleted array, this bind would be
    // dropped as a repeat and GL would stay on array 0.
    api.BindVertexArray(api.GenVertexArray());
    GLObjectHandle foreign = theirs;
    api.DeleteVertexArray(foreign);
    EXPECT_EQ(log, (Calls{"vao 0x9", "delete vao 0x9", "vao 0x9", "delete vao 0xffffffff"}));
}

TEST_F(GLApiStateTest, DeletingABoundFramebufferBindsItsFallbackFirst)
{
    GLObjectHandle bound = GLObjectHandle::Of(7, kContextA);
    api.BindFramebuffer(0, bound);
    api.BindFramebuffer(1, bound);
    log.clear();
    // Its own fallback stands for framebuffer 0.
    api.DeleteFramebuffer(bound, bound);
    // Both bindings leave the framebuffer before it is deleted, so the cache and GL agree on what
    // is bound afterwards.
    EXPECT_EQ(log, (Calls{"bind 0x8ca9 0", "bind 0x8ca8 0", "delete 0x7"}));
    EXPECT_TRUE(bound.IsEmpty());

    // Another context's name is not deleted here (GL ignores the unknown
    // name); an empty handle and framebuffer 0 call nothing.
    log.clear();
    GLObjectHandle theirs = GLObjectHandle::Of(7, kContextB);
    api.DeleteFramebuffer(theirs, GLObjectHandle::Default());
    GLObjectHandle none = GLObjectHandle::Default();
    // The handle was emptied by the first delete, so this call has nothing left to send.
    api.DeleteFramebuffer(bound, none);
    api.DeleteFramebuffer(none, none);
    EXPECT_EQ(log, Calls{"delete 0xffffffff"});
}

TEST_F(GLApiStateTest, WithoutBlitsAnES2DriverResolvesColourThroughItsExtensionAndRestoresBindings)
{
    api.glBlitFramebuffer = nullptr;
    api.glResolveMultisampleFramebuffer = []() { g_GLApiTestLog->push_back("resolve"); };
    // What the driver reports as bound before the call. The values differ from each other and from
    // 5 and 7, so the restoring binds can be recognised in the log.
    driver.integers[GL_DRAW_FRAMEBUFFER_BINDING] = 3;
    driver.integers[GL_READ_FRAMEBUFFER_BINDING] = 4;
    driver.integers[GL_SAMPLES] = 4;
    api.SetLevel(kGLApiLevelES20);
    const GfxRect whole{0, 0, 32, 32};
    api.BlitFramebuffer(5, 1, 7, 0, whole, whole, 0);
    // The source is first bound for drawing, because GL_SAMPLES describes the draw framebuffer.
    // Then the target 7 is bound for drawing and the source 5 for reading, the resolve runs, and
    // the reported bindings 4 and 3 are put back.
    EXPECT_EQ(log, (Calls{"bind 0x8ca9 0x5", "bind 0x8ca9 0x7", "bind 0x8ca8 0x5", "resolve", "bind 0x8ca8 0x4",
                          "bind 0x8ca9 0x3"}));

    // Nothing the extension cannot do: depth, a moved or scaled rectangle, a
    // single-sampled source, or another level.
    struct Case
    {
        const char* name;
        int32_t level;
        int32_t samples;
        GfxRect destination;
        int32_t bits;
    };
    // Each row changes one thing in the call that worked above, so a resolve in any row points at
    // the condition that was not checked.
    const Case cases[] = {
        {"depth", kGLApiLevelES20, 4, whole, 1},
        {"scaled", kGLApiLevelES20, 4, GfxRect{0, 0, 16, 16}, 0},
        {"moved", kGLApiLevelES20, 4, GfxRect{8, 0, 32, 32}, 0},
        {"single-sampled", kGLApiLevelES20, 1, whole, 0},
        {"ES 3", kGLApiLevelES30, 4, whole, 0},
    };
    for (const Case& each : cases)
    {
        log.clear();
        api.SetLevel(each.level);
        driver.integers[GL_SAMPLES] = each.samples;
        api.BlitFramebuffer(5, 1, 7, 0, whole, each.destination, each.bits);
        // Only the resolve is ruled out; binds are allowed, since finding out the sample count
        // already needs one.
        EXPECT_TRUE(Logged("resolve").empty()) << each.name;
    }
}
