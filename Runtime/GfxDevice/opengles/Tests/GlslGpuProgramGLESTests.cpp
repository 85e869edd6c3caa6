// GLSL programs on Mesa: stage split and source patches, attribute locations,
// compile and link failures, reflection of uniforms, and the upload of values
// with the per-program cache (GL calls counted through the entry-point table).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Matrix4x4.h"

namespace
{
// Counting wrappers around the real entry points.
struct GlslProgramTestCalls
{
    // The device's own entry points, saved by SetUp before the wrappers take their places. Each
    // wrapper forwards to its saved pointer, so GL still does the real work while calls are
    // counted or answers changed.
    PFNGLUNIFORM1FVPROC uniform1fv = nullptr;
    PFNGLUNIFORM4FVPROC uniform4fv = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETACTIVEUNIFORMPROC getActiveUniform = nullptr;
    // Counts run on from SetUp, so a test sets them back to zero just before the step it measures.
    int uniform1fvCount = 0;
    std::vector<std::pair<GLint, GLsizei>> uniform4fv4Calls; // location, count
    int useProgramCount = 0;
    // While set, the getShaderiv wrapper answers 0 for the log length, as a driver without an info
    // log would.
    bool hideInfoLog = false;
};
// Global because GL entry points are plain functions with no argument that could carry the
// fixture. SetUp assigns a fresh value, so counts and flags do not pass from one test to the next.
GlslProgramTestCalls g_GlslProgramTestCalls;

void GL_APIENTRY GlslProgramTestUniform1fv(GLint location, GLsizei count, const GLfloat* value)
{
    ++g_GlslProgramTestCalls.uniform1fvCount;
    g_GlslProgramTestCalls.uniform1fv(location, count, value);
}
// Keeps location and count of each call, so a test can tell which uniform went up and whether an
// array went in one piece.
void GL_APIENTRY GlslProgramTestUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    g_GlslProgramTestCalls.uniform4fv4Calls.emplace_back(location, count);
    g_GlslProgramTestCalls.uniform4fv(location, count, value);
}
void GL_APIENTRY GlslProgramTestUseProgram(GLuint program)
{
    ++g_GlslProgramTestCalls.useProgramCount;
    g_GlslProgramTestCalls.useProgram(program);
}
void GL_APIENTRY GlslProgramTestGetShaderiv(GLuint shader, GLenum name, GLint* value)
{
    // The real query runs first, so other names, such as the compile status, keep their true
    // answers and only the log length is overwritten.
    g_GlslProgramTestCalls.getShaderiv(shader, name, value);
    if (g_GlslProgramTestCalls.hideInfoLog && name == GL_INFO_LOG_LENGTH)
        *value = 0;
}
// Reports "_Refused[0]" without its suffix, as some drivers do.
void GL_APIENTRY GlslProgramTestGetActiveUniform(GLuint program, GLuint index, GLsizei capacity, GLsizei* length,
                                                 GLint* size, GLenum* type, GLchar* name)
{
    g_GlslProgramTestCalls.getActiveUniform(program, index, capacity, length, size, type, name);
    // Only this exact name is changed; other arrays keep the name the driver gave them.
    if (std::strcmp(name, "_Refused[0]") == 0)
    {
        // "_Refused" has 8 characters, so the terminator replaces the '[' at index 8. The reported
        // length leaves out the terminator and has to shrink with it.
        name[8] = '\0';
        *length = 8;
    }
}

// Makes a device with the wrappers in its entry-point table and builds programs into output
// objects the fixture owns. Tests hold their programs in local variables, so these are destroyed
// before TearDown takes away the device whose table they were built with.
class GlslGpuProgramGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the device alone, without a target; a test that draws has to make and bind its own
        // surface.
        device = gles.CreateDevice();
        // A fatal failure in SetUp keeps the test body from running with a null device; TearDown
        // still runs.
        ASSERT_NE(device, nullptr);
        GLApi& api = device->Api();
        // The real pointers must be saved before the entries below are replaced. Saved afterwards,
        // a wrapper would hold its own address and call itself without end.
        g_GlslProgramTestCalls = GlslProgramTestCalls{};
        g_GlslProgramTestCalls.uniform1fv = api.glUniform1fv;
        g_GlslProgramTestCalls.uniform4fv = api.glUniform4fv;
        g_GlslProgramTestCalls.useProgram = api.glUseProgram;
        g_GlslProgramTestCalls.getShaderiv = api.glGetShaderiv;
        g_GlslProgramTestCalls.getActiveUniform = api.glGetActiveUniform;
        // The table is held by reference, so the device itself calls the wrappers from here on.
        api.glUniform1fv = &GlslProgramTestUniform1fv;
        api.glUniform4fv = &GlslProgramTestUniform4fv;
        api.glUseProgram = &GlslProgramTestUseProgram;
        api.glGetShaderiv = &GlslProgramTestGetShaderiv;
        api.glGetActiveUniform = &GlslProgramTestGetActiveUniform;
    }
    void TearDown() override
    {
        gles.Destroy();
        device = nullptr;
        // The caps are reached through a global accessor and outlive the device, so they are reset
        // for the next test.
        ResetGraphicsCaps();
    }
    // Builds one program from a combined text. Every call starts output, parameters and usedNames
    // afresh, so after a second Make they describe the newer program only, even while the earlier
    // one is still alive.
    std::unique_ptr<GlslGpuProgramGLES> Make(const std::string& text, const char* name = "Test")
    {
        output = GpuProgramCreateOutput{};
        parameters = GpuProgramParameters{};
        usedNames.clear();
        // Replacing output above also cleared its pointers, so they are set again before each
        // build.
        output.parameters = &parameters;
        output.usedNames = &usedNames;
        output.shaderName = name;
        return std::make_unique<GlslGpuProgramGLES>(device->Api(), text.data(), text.size(), output);
    }
    // Searches the reflected values by name. The index is the position in the value array, which
    // is how a packed stream refers to an entry. On a miss the result is null and the index stays
    // untouched. The pointer is good until the next Make.
    const ValueParameter* Find(const char* name, int32_t* index = nullptr) const
    {
        const std::vector<ValueParameter>& values = parameters.ValueParameterArray().values;
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(FastPropertyName::GetName(values[i].name), name) == 0)
            {
                if (index != nullptr)
                    *index = static_cast<int32_t>(i);
                return &values[i];
            }
        return nullptr;
    }

    GlesTestContext gles;
    // Owned by gles; this is only a shortcut and is cleared once the context has destroyed the
    // device.
    GfxDeviceGLES* device = nullptr;
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
    std::vector<int32_t> usedNames;
};

// A packed value stream: entries of the global block, then an empty section
// per uniform block, no textures and no buffers.
class GlslProgramTestStream
{
public:
    // Appends one entry: a 32-bit header with the count in the upper half and the index in the
    // lower, then the raw floats. Index 1 with count 20 gives the header 0x00140001, followed by
    // 80 floats for a vec4 array. An index above 16 bits would spill into the count.
    GlslProgramTestStream& Add(int32_t index, int32_t count, const std::vector<float>& values)
    {
        // Combined as unsigned values, so that a large count cannot overflow a signed int in the
        // shift.
        Int(static_cast<int32_t>((static_cast<uint32_t>(count) << 16) | static_cast<uint32_t>(index)));
        for (float each : values)
            Append(&each, 4);
        return *this;
    }
    // Returns the entries with the closing words added and leaves the stream as it was. Int
    // appends only to m_Bytes, so the tail is built there while out keeps a copy of the entries,
    // and the last swap exchanges the two. Without uniform blocks the tail is three words, 12
    // bytes.
    std::vector<uint8_t> Finish(const GpuProgramParameters& parameters)
    {
        std::vector<uint8_t> out = m_Bytes;
        std::swap(out, m_Bytes);
        // Ends the global entries. As a header it would read as index 0xFFFF with count 0, so no
        // real entry may look like that.
        Int(0xFFFF);
        for (size_t i = 0; i < parameters.ConstantBuffers().size(); ++i)
            Int(0xFFFF);
        Int(0);
        Int(-1);
        std::swap(out, m_Bytes);
        return out;
    }

private:
    // Values go in with the machine's own byte order and without padding between them.
    void Int(int32_t value) { Append(&value, 4); }
    void Append(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_Bytes;
};

// Covers the whole target without any vertex attribute: ids 0 to 3 give the corners (-1,-1),
// (-1,1), (1,-1) and (1,1). The colour is whatever _Color holds; red comes from the test's stream.
// The fragment stage declares no float precision, which ES 3 has no default for, so it compiles
// only once the build has added one.
const char* const kGlslProgramTestRed = R"(
#ifdef VERTEX
#version 300 es
uniform vec4 hlslcc_mtx4x4velto_ObjectToWorld[4];
void main()
{
    // Clockwise, the engine's front face.
    vec2 corner = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1)) * 2.0 - 1.0;
    gl_Position = hlslcc_mtx4x4velto_ObjectToWorld[0] * corner.x + hlslcc_mtx4x4velto_ObjectToWorld[1] * corner.y +
        hlslcc_mtx4x4velto_ObjectToWorld[3];
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";
} // namespace

TEST(GlslSourceGLESTest, StagesSplitWithTheCommonTextAndTrimmed)
{
    // The "#version" line stands outside both blocks and has to reach each stage. The fragment
    // body also shows which end is trimmed: the tab and line break after it go, the two spaces
    // before it stay.
    const GlslStageTextsGLES texts = SplitGlslStagesGLES(
        "#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n  void main() {}\t\n#endif\n");
    // The block bodies keep the line break after "#ifdef".
    EXPECT_EQ(texts.vertex, "#version 300 es\n\nvoid main() {}");
    EXPECT_EQ(texts.fragment, "#version 300 es\n\n  void main() {}");
    // No stage block: no text, so no stage is compiled.
    EXPECT_TRUE(texts.geometry.empty());
    EXPECT_TRUE(texts.hull.empty());
    EXPECT_TRUE(texts.domain.empty());

    // The two names together must give 0b11, so each contributes its own part to the mask.
    EXPECT_EQ(GlslClipDistanceMaskGLES("HLSLcc_ClipDistances_1 = a; HLSLcc_ClipDistances_2 = b;"), 3u);
    EXPECT_EQ(GlslClipDistanceMaskGLES("no clip"), 0u);
}

// Each name sits alone in a heap block of its own length (no terminator), so
// the sanitizer build reports any read past a short name.
TEST(GlslSourceGLESTest, MatrixShapesComeOnlyFromNamesLongEnoughToHoldThem)
{
    struct ShapeCase
    {
        const char* name;
        bool matrix;
        int32_t first, second;
    };
    // The two digits come back in the order written, so "2x3" gives 2 and 3. That name is also the
    // shortest accepted, 13 characters with nothing after the shape; "hlslcc_mtx4x" is one shorter
    // and refused. "4x1" and "5x4" are long enough but are refused for their digits.
    const ShapeCase kCases[] = {
        {"hlslcc_mtx4x4velto_ObjectToWorld", true, 4, 4},
        {"hlslcc_mtx2x3", true, 2, 3},
        {"hlslcc_mtx4x1", false, 0, 0},
        {"hlslcc_mtx5x4_Bones", false, 0, 0},
        {"hlslcc_mtx4x", false, 0, 0},
        {"hlslcc_mtx4", false, 0, 0},
        {"hlslcc_mtx", false, 0, 0},
        {"_Color", false, 0, 0},
    };
    for (const ShapeCase& c : kCases)
    {
        const size_t length = std::strlen(c.name);
        const std::unique_ptr<char[]> exact(new char[length]);
        std::memcpy(exact.get(), c.name, length);
        int32_t first = 0;
        int32_t second = 0;
        EXPECT_EQ(GlslMatrixNameShapeGLES(std::string_view(exact.get(), length), first, second), c.matrix) << c.name;
        // For a refused name the two outputs are not checked; the zeros in the table only fill the
        // row.
        if (c.matrix)
        {
            EXPECT_EQ(first, c.first) << c.name;
            EXPECT_EQ(second, c.second) << c.name;
        }
    }
}

TEST(GlslSourceGLESTest, FragmentPatchesGoAfterTheHead)
{
    struct Case
    {
        const char* text;
        int32_t level;
        bool highp;
        bool adreno;
        const char* expected;
    };
    // GLSL wants "#version" first and extensions before other code, so added lines go below them.
    // The highp flag picks highp or mediump, and the Adreno define goes ahead of the precision
    // line. A text that already has a precision statement stays as it is, even when the statement
    // comes after main.
    const Case cases[] = {
        {"#version 300 es\n#extension A : enable\n#extension B : enable\nvoid main(){}", 2, true, false,
         "#version 300 es\n#extension A : enable\n#extension B : enable\nprecision highp float;\nvoid main(){}"},
        {"void main(){}\nprecision mediump float;", 2, true, false, "void main(){}\nprecision mediump float;"},
        {"#version 100\nvoid main(){}", 1, false, false, "#version 100\nprecision mediump float;\nvoid main(){}"},
        {"#version 300 es\nvoid main(){}", 2, true, true,
         "#version 300 es\n#define VELTO_ADRENO_ES3 1\nprecision highp float;\nvoid main(){}"},
        // Desktop levels need no default precision.
        {"#version 150\nvoid main(){}", 5, true, false, "#version 150\nvoid main(){}"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(PatchGlslFragmentGLES(each.text, each.level, each.highp, each.adreno), each.expected) << each.text;
}

TEST_F(GlslGpuProgramGLESTest, AttributesTakeLocationsInTableOrder)
{
    const char* const fragment =
        "#ifdef FRAGMENT\n#version 300 es\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    // The normal is declared first on purpose: location 0 for the vertex and 1 for the normal then
    // cannot come from the order of declaration.
    auto program = Make(std::string("#ifdef VERTEX\n#version 300 es\nin vec4 _glesNormal;\nin vec4 _glesVertex;\n"
                                    "void main() { gl_Position = _glesVertex + _glesNormal; }\n#endif\n") +
                        fragment);
    ASSERT_TRUE(program->IsSupported());
    GLApi& api = device->Api();
    EXPECT_EQ(api.glGetAttribLocation(program->Program(), "_glesVertex"), 0);
    EXPECT_EQ(api.glGetAttribLocation(program->Program(), "_glesNormal"), 1);
    EXPECT_EQ(output.channelMask, 0b11);

    // With the normal alone its location closes up to 0 while the channel mask keeps bit 1.
    // Location and channel are different numbers, and neither can be worked out from the other.
    program = Make(std::string("#ifdef VERTEX\n#version 300 es\nin vec4 in_NORMAL0;\n"
                               "void main() { gl_Position = in_NORMAL0; }\n#endif\n") +
                   fragment);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(api.glGetAttribLocation(program->Program(), "in_NORMAL0"), 0);
    EXPECT_EQ(output.channelMask, 0b10);
}

TEST_F(GlslGpuProgramGLESTest, TooManyAttributesFailTheBuild)
{
    // The case rests on this limit: sixteen attributes are exactly one too many. Under a higher
    // limit the build could succeed and the test would prove nothing.
    ASSERT_EQ(GetGraphicsCaps().gles.maxVertexAttribs, 15);
    std::string vertex = "#ifdef VERTEX\n#version 300 es\n";
    std::string sum = "vec4(0.0)";
    // Uses the first sixteen rows of the attribute table. Each attribute is also added to the
    // position, because a compiler may drop an unused input, which would then not count against
    // the limit.
    for (int row = 0; row < 16; ++row)
    {
        vertex += std::string("in vec4 ") + kGlesAttributeNames[row].name + ";\n";
        sum += std::string(" + ") + kGlesAttributeNames[row].name;
    }
    vertex += "void main() { gl_Position = " + sum + "; }\n#endif\n";
    ScopedLogCapture capture;
    auto program = Make(
        vertex + "#ifdef FRAGMENT\n#version 300 es\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n", "Crowded");
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(capture.Contains("Shader uses too many vertex attributes for this platform (max is 15)"));
    EXPECT_NE(capture.ConsoleText().find("Note: Creation of internal variant of shader 'Crowded' failed.\n"),
              std::string::npos);
}

// Four ways to end up unsupported, each with its own report: a compile error, a compile error
// without a driver log, a link error, and an empty text that logs nothing.
TEST_F(GlslGpuProgramGLESTest, CompileFailuresReportAndLeaveTheProgramUnsupported)
{
    // Only the fragment stage is broken, so the report has to name that stage and not the vertex
    // one, which compiles.
    const std::string broken =
        "#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 300 es\nout vec4 c;\nvoid main() { c = undeclared; }\n#endif\n";
    {
        ScopedLogCapture capture;
        auto program = Make(broken, "Broken");
        EXPECT_FALSE(program->IsSupported());
        const std::string console = capture.ConsoleText();
        EXPECT_NE(console.find("-------- Shader compilation failed\n"), std::string::npos);
        EXPECT_NE(console.find("-------- failed compiling:\nfragment evaluation shader"), std::string::npos) << console;
        EXPECT_NE(console.find("undeclared"), std::string::npos);
        EXPECT_NE(console.find("Note: Creation of internal variant of shader 'Broken' failed.\n"), std::string::npos);
        // The slot must hold the unknown name again rather than the name of the failed shader.
        EXPECT_EQ(program->Shader(2), GLApi::kUnknownName);
    }
    {
        // A driver without an info log: one fixed line, and the shader still goes.
        g_GlslProgramTestCalls.hideInfoLog = true;
        ScopedLogCapture capture;
        auto program = Make(broken);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(capture.Contains("GLSL compilation failed, no infolog provided"));
        EXPECT_EQ(program->Shader(2), GLApi::kUnknownName);
        // SetUp clears the flag only between tests, so it is taken back here for the cases that
        // follow.
        g_GlslProgramTestCalls.hideInfoLog = false;
    }
    {
        // Compiles but does not link: the varying has no writer.
        ScopedLogCapture capture;
        auto program =
            Make("#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                 "#ifdef FRAGMENT\n#version 300 es\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n#endif\n");
        EXPECT_FALSE(program->IsSupported());
        // Fatal, because the next line indexes the first error.
        ASSERT_EQ(capture.Errors().size(), 1u);
        // Searching from position 0 only makes this a test for the prefix. The driver's own words
        // follow it and are not compared.
        EXPECT_EQ(capture.Errors()[0].rfind("-------- GLSL link error: ", 0), 0u) << capture.Errors()[0];
    }
    // An empty text is unsupported without a word.
    ScopedLogCapture capture;
    // The temporary program is gone by the end of this statement, so the check below covers its
    // destruction as well as its build.
    EXPECT_FALSE(Make("")->IsSupported());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GlslGpuProgramGLESTest, DeletingTheBoundProgramResetsTheCache)
{
    auto first = Make(kGlslProgramTestRed);
    auto second = Make(kGlslProgramTestRed);
    GLApi& api = device->Api();
    api.UseProgram(first->Program(), true);
    api.UseProgram(first->Program(), false);
    // Clears the count after both calls above, so that only the next one is measured: the program
    // is already current and must cause no GL call.
    g_GlslProgramTestCalls.useProgramCount = 0;
    api.UseProgram(first->Program(), false);
    EXPECT_EQ(g_GlslProgramTestCalls.useProgramCount, 0);
    // GL may give a deleted program's name to a new one. If the cache still held the old name,
    // binding the new program would be skipped as already done, so the deletion has to unbind and
    // forget it.
    first.reset();
    EXPECT_EQ(api.CurrentProgram(), 0u);
    EXPECT_EQ(g_GlslProgramTestCalls.useProgramCount, 1); // glUseProgram(0)
    api.UseProgram(second->Program(), false);
    EXPECT_EQ(g_GlslProgramTestCalls.useProgramCount, 2);
}

TEST_F(GlslGpuProgramGLESTest, ReflectionShapesNamesAndTextureUnits)
{
    // Opened before the build, because the refused array is reported during reflection.
    ScopedLogCapture capture;
    // Every uniform is read in main, since a linker may drop unused ones from the active list.
    // Most arrays are read at their last element, because the active size may end at the highest
    // one used. The world matrix is read at [0] only, so its 4x4 shape has to come from the name.
    auto program = Make(R"(
#ifdef VERTEX
#version 300 es
uniform vec4 hlslcc_mtx4x4velto_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x3_Bones[8];
uniform vec4 hlslcc_mtx4;
uniform vec4 _Offsets[4];
uniform float _Refused[2];
uniform ivec2 _Counts;
layout(std140) uniform VeltoInstancingProps { vec4 _Tint; };
in vec4 _glesVertex;
void main()
{
    gl_Position = hlslcc_mtx4x4velto_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x3_Bones[7] + hlslcc_mtx4 +
        _Offsets[3] + vec4(_Refused[1]) + vec4(_Counts, 0, 0) + _Tint;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform sampler2D _MainTex;
uniform samplerCube _Cube;
uniform sampler2D _Detail;
out vec4 c;
void main() { c = texture(_MainTex, vec2(0.5)) + texture(_Cube, vec3(1.0)) + texture(_Detail, vec2(0.5)); }
#endif
)");
    ASSERT_TRUE(program->IsSupported());

    // The built-in world matrix goes to its object-matrix slot.
    const ObjectMatrixSlot& world = parameters.ObjectMatrix(kObjectMatrixObjectToWorld);
    EXPECT_GE(world.location, 0);
    EXPECT_EQ(world.rows, 4);
    EXPECT_EQ(world.columns, 4);
    EXPECT_TRUE(world.instanced);
    // The matrix is declared outside any uniform block and keeps the key -1.
    EXPECT_EQ(world.constantBufferKey, -1);

    // The shape prefix is cut off, leaving "_Bones". Its eight vectors hold matrices of four
    // vectors each, so the array size is 2, not 8.
    const ValueParameter* bones = Find("_Bones");
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones->rows, 4);
    EXPECT_EQ(bones->columns, 3);
    EXPECT_EQ(bones->arraySize, 2);
    EXPECT_EQ(bones->flags, kValueParameterMatrix | kValueParameterInstanced);
    // Too short to carry a shape: an ordinary vector.
    const ValueParameter* shortName = Find("hlslcc_mtx4");
    ASSERT_NE(shortName, nullptr);
    EXPECT_EQ(shortName->columns, 4);
    EXPECT_EQ(shortName->flags, 0);
    const ValueParameter* offsets = Find("_Offsets");
    ASSERT_NE(offsets, nullptr);
    EXPECT_EQ(offsets->arraySize, 4);
    const ValueParameter* counts = Find("_Counts");
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->value, 1); // int
    EXPECT_EQ(counts->columns, 2);
    // The wrapper reports this array of two without its "[0]". Reflection leaves it out and logs
    // it, but the program as a whole stays supported.
    EXPECT_EQ(Find("_Refused"), nullptr);
    EXPECT_TRUE(capture.Contains("GLSL: unsupported array parameter '_Refused'"));

    ASSERT_EQ(parameters.ConstantBuffers().size(), 1u);
    const ConstantBufferParameter& block = parameters.ConstantBuffers()[0];
    EXPECT_STREQ(FastPropertyName::GetName(block.name), "VeltoInstancingProps");
    EXPECT_EQ(block.type, 1);
    EXPECT_EQ(block.binding, 0);
    // One vec4 takes 16 bytes under std140.
    EXPECT_EQ(block.size, 16);
    ASSERT_EQ(block.block.values.size(), 1u);
    EXPECT_EQ(block.block.values[0].location, 0); // byte offset in the block

    // Samplers in uniform order take units 0, 1, 2, written into the program.
    ASSERT_EQ(parameters.Textures().size(), 3u);
    GLApi& api = device->Api();
    for (const GpuTextureParameter& texture : parameters.Textures())
    {
        const char* name = FastPropertyName::GetName(texture.name);
        // Starts at -1, so that a query which writes nothing cannot pass for unit 0.
        GLint unit = -1;
        api.glGetUniformiv(program->Program(), api.glGetUniformLocation(program->Program(), name), &unit);
        EXPECT_EQ(unit, texture.unit) << name;
        EXPECT_EQ(texture.dimension, std::strcmp(name, "_Cube") == 0 ? 4 : 2) << name;
    }
    EXPECT_EQ(program->UniformCache().offsets.size(), parameters.ValueParameterArray().values.size() + 1);
}

TEST_F(GlslGpuProgramGLESTest, UnchangedValuesMakeNoCallAndLongArraysAlwaysDo)
{
    auto program = Make(R"(
#ifdef VERTEX
#version 300 es
uniform float _Scale;
uniform vec4 _Points[20];
void main() { gl_Position = _Points[19] * _Scale; }
#endif
#ifdef FRAGMENT
#version 300 es
out vec4 c;
void main() { c = vec4(1.0); }
#endif
)");
    ASSERT_TRUE(program->IsSupported());
    // Stream entries go by position in the reflected array, which need not follow the order of
    // declaration, so both are looked up.
    int32_t scale = -1;
    int32_t points = -1;
    ASSERT_NE(Find("_Scale", &scale), nullptr);
    ASSERT_NE(Find("_Points", &points), nullptr);
    const std::vector<float> twenty(80, 0.25f);

    // Uploads both values and clears the counters first, so each expectation below sees the calls
    // of one upload only.
    auto apply = [&](float value)
    {
        g_GlslProgramTestCalls.uniform1fvCount = 0;
        g_GlslProgramTestCalls.uniform4fv4Calls.clear();
        const std::vector<uint8_t> stream =
            GlslProgramTestStream().Add(scale, 1, {value}).Add(points, 20, twenty).Finish(parameters);
        program->ApplyParameters(parameters, stream.data(), stream.size(), device);
    };
    apply(2.0f);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform1fvCount, 1);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls.size(), 1u);
    // The same values again: the scale matches the cache and is skipped, while the array goes up
    // once more.
    apply(2.0f);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform1fvCount, 0);
    // 80 components are beyond what the cache compares.
    ASSERT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls.size(), 1u);
    // The whole array goes in one call of 20 vectors, not in 20 calls.
    EXPECT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls[0].second, 20);
    apply(3.0f);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform1fvCount, 1);
    // Reads the value back from GL, which shows that it reached the program and not just the
    // cache.
    GLfloat stored = 0.0f;
    const auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(GetGLProcAddress("glGetUniformfv"));
    ASSERT_NE(getUniformfv, nullptr);
    getUniformfv(program->Program(), device->Api().glGetUniformLocation(program->Program(), "_Scale"), &stored);
    EXPECT_EQ(stored, 3.0f);

    // A truncated stream stops without reading past its end.
    const std::vector<uint8_t> stream = GlslProgramTestStream().Add(scale, 1, {5.0f}).Finish(parameters);
    g_GlslProgramTestCalls.uniform1fvCount = 0;
    // Six bytes hold the 4-byte header and half of the float. The value 5 differs from the cached
    // 3, so a count of zero comes from the cut and not from the cache.
    program->ApplyParameters(parameters, stream.data(), 6, device);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform1fvCount, 0);
}

TEST_F(GlslGpuProgramGLESTest, CombinedProgramWithoutPrecisionDrawsExactRed)
{
    RenderSurfaceBase* color = device->CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    device->ApplyRenderTargets(setup);
    // Opaque black first, so that red pixels can come only from the draw.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);

    auto program = Make(kGlslProgramTestRed);
    ASSERT_TRUE(program->IsSupported());
    int32_t colorIndex = -1;
    ASSERT_NE(Find("_Color", &colorIndex), nullptr);
    const std::vector<uint8_t> stream =
        GlslProgramTestStream().Add(colorIndex, 1, {1.0f, 0.0f, 0.0f, 1.0f}).Finish(parameters);
    Matrix4x4f identity{};
    for (int i = 0; i < 4; ++i)
        identity.Get(i, i) = 1.0f;
    // The world matrix is not part of the stream; the device keeps it and uploads it with the
    // draw.
    device->StoreWorldTransform(identity);
    device->SetGlslProgram(program.get(), &parameters, stream.data(), stream.size());
    // Cleared after the program is set, so the upload of _Color is not counted and what follows
    // belongs to the draw.
    g_GlslProgramTestCalls.uniform4fv4Calls.clear();
    device->DrawNullGeometry(1, 4, 1);
    // The world matrix went up as four vectors.
    const GLint worldLocation = parameters.ObjectMatrix(kObjectMatrixObjectToWorld).location;
    ASSERT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls.size(), 1u);
    EXPECT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls[0], std::make_pair(worldLocation, GLsizei{4}));
    std::array<uint8_t, 4> rgba{};
    ASSERT_TRUE(device->ReadPixels(32, 32, 1, 1, rgba.data()));
    EXPECT_EQ(rgba, (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // A corner as well as the middle, to show that the quad reaches the edge of the target.
    ASSERT_TRUE(device->ReadPixels(0, 63, 1, 1, rgba.data()));
    EXPECT_EQ(rgba, (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // An unchanged world is not uploaded again.
    device->DrawNullGeometry(1, 4, 1);
    // The list was not cleared after the first draw, so a size of one means that the second added
    // nothing.
    EXPECT_EQ(g_GlslProgramTestCalls.uniform4fv4Calls.size(), 1u);

    // Ownership passes to the device here; a pointer still held by the test would destroy the
    // program twice.
    device->DestroyGpuProgram(program.release());
    EXPECT_EQ(device->CurrentGlslProgram(), nullptr);
    DestroyTestSurfaces(*device, {color});
}
