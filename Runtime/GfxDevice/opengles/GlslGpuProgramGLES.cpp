/*
 * Turns one combined GLSL text into a linked OpenGL program object. The text is split into
 * per-stage sources, which are patched for the driver at hand, compiled, given attribute locations
 * and linked; the linked program is then reflected into the caller's parameter record. The
 * constructor drives this sequence and reports failure through a flag instead of throwing, so a
 * program object can exist without being usable. Creation goes through a factory that needs the
 * shared GLApi pointer to be set first.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGlslProgramSource = "Runtime/GfxDevice/opengles/GlslGpuProgramGLES";
constexpr uint32_t kGlslProgramErrorMode = 1;
GLApi* g_GlslProgramApi = nullptr;

// Text holding only blanks comes back empty, which matters because Build takes an empty stage text
// to mean that the stage is absent.
std::string GlslProgramTrim(const std::string& text)
{
    const char* const blanks = " \n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The end of the leading white space and "#ext..." / "#ver..." lines.
size_t GlslProgramHeadEnd(const std::string& text)
{
    size_t at = 0;
    for (;;)
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
        // For "#version 300 es\nvoid main()" the first pass stops at the newline, index 15; the
        // second skips it, finds "void" and returns 16. Text inserted there follows the
        // directives, as GLSL wants #version ahead of other code.
        if (text.compare(at, 4, "#ext") != 0 && text.compare(at, 4, "#ver") != 0)
            return at;
        const size_t end = text.find_first_of("\n\r", at);
        if (end == std::string::npos)
            return text.size();
        at = end;
    }
}
} // namespace

// Order matters: Build walks this table and hands out locations in sequence, so rows sorted by
// channel give locations that rise with the channel. Each channel has names from two naming
// schemes, and the second member is the bit position in the channel mask.
const GlslAttributeGLES kGlesAttributeNames[18] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

GlslStageTextsGLES SplitGlslStagesGLES(const std::string& combined)
{
    std::string restA;
    std::string restB;
    GlslStageTextsGLES texts;
    texts.vertex = ExtractIfdefBlocks("VERTEX", combined, &restA);
    texts.fragment = ExtractIfdefBlocks("FRAGMENT", restA, &restB);
    // Each call works on what the previous one left over, so the two buffers swap roles every
    // time. After the fifth call the text outside all stage blocks is in restA; adding or removing
    // a stage flips which buffer holds it.
    texts.geometry = ExtractIfdefBlocks("GEOMETRY", restB, &restA);
    texts.domain = ExtractIfdefBlocks("DOMAIN", restA, &restB);
    texts.hull = ExtractIfdefBlocks("HULL", restB, &restA);
    const std::string& common = restA;
    texts.vertex = common + texts.vertex;
    texts.fragment = common + texts.fragment;
    // An optional stage of at most two characters counts as missing and gets no common text.
    // Prefixing it regardless would make it non-empty, and Build would then compile a stage the
    // shader never had.
    for (std::string* optional : {&texts.geometry, &texts.domain, &texts.hull})
        if (optional->size() > 2)
            *optional = common + *optional;
    for (std::string* each : {&texts.vertex, &texts.fragment, &texts.geometry, &texts.domain, &texts.hull})
        *each = GlslProgramTrim(*each);
    return texts;
}

std::string PatchGlslFragmentGLES(const std::string& text, int32_t level, bool fragmentHighp, bool adreno)
{
    std::string patched = text;
    // GLSL ES has no default float precision in fragment shaders, so a source that declares none
    // would fail to compile. Desktop levels are left alone.
    if (IsGLApiLevelES(level) && patched.find("precision highp float") == std::string::npos &&
        patched.find("precision mediump float") == std::string::npos)
    {
        const size_t head = GlslProgramHeadEnd(patched);
        patched.insert(head, fragmentHighp ? "precision highp float;\n" : "precision mediump float;\n");
    }
    // The head end is computed again, and it stops before a precision line inserted above, so the
    // define lands ahead of that line.
    if (adreno)
        patched.insert(GlslProgramHeadEnd(patched), "#define VELTO_ADRENO_ES3 1\n");
    return patched;
}

// The decimal number after each marker is itself a mask, not an index: suffixes 3 and 4 combine to
// 7. Repeats change nothing, and a marker without digits adds 0.
uint32_t GlslClipDistanceMaskGLES(const std::string& vertex)
{
    static const char kMarker[] = "HLSLcc_ClipDistances_";
    constexpr size_t kMarkerLength = sizeof(kMarker) - 1;
    uint32_t mask = 0;
    for (size_t at = vertex.find(kMarker); at != std::string::npos; at = vertex.find(kMarker, at + kMarkerLength))
        mask |= static_cast<uint32_t>(std::atoi(vertex.c_str() + at + kMarkerLength));
    return mask;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GLApi& api, const char* text, size_t length, GpuProgramCreateOutput& output)
    : m_Api(api)
{
    m_ProgramKind = kProgramKind;
    // Stays true on every early return and is cleared only after building, reflection and the
    // texture count check have all passed.
    m_NotSupported = true;
    if (text == nullptr || length == 0)
        return;
    const char* shaderName = output.shaderName != nullptr ? output.shaderName : "<unknown>";
    const GlslStageTextsGLES texts = SplitGlslStagesGLES(std::string(text, length));
    if (GetGraphicsCaps().gles.hasClipDistance)
        m_ClipDistanceMask = GlslClipDistanceMaskGLES(texts.vertex);
    int32_t channelMask = 0;
    if (!Build(texts, channelMask))
    {
        ConsolePrintf("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    output.channelMask = channelMask;
    // Reflection must run even if the caller wants no parameters, because the uniform cache is
    // laid out from the result.
    GpuProgramParameters scratch;
    GpuProgramParameters& parameters = output.parameters != nullptr ? *output.parameters : scratch;
    // The stored parameters describe a block layout (their locations are byte
    // offsets); GL knows only the linked program's uniforms, so the reflected
    // set replaces them. A declared uniform the linker dropped would otherwise
    // keep its offset and be written as a location at every draw.
    parameters = GpuProgramParameters();
    m_Api.UseProgram(m_Program, UsesTessellation());
    Reflect(parameters, output.usedNames);
    m_UniformCache.Layout(parameters);
    if (static_cast<int32_t>(parameters.Textures().size()) > GetGraphicsCaps().maxTextureImageUnits)
    {
        ConsolePrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                      shaderName);
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // Also cleans up after a failed Build, which returns without releasing the shaders it
    // compiled.
    for (uint32_t& shader : m_Shaders)
        if (shader != 0)
            m_Api.DeleteShader(shader);
    if (m_Program != 0)
        m_Api.DeleteProgram(m_Program);
}

bool GlslGpuProgramGLES::Build(const GlslStageTextsGLES& texts, int32_t& channelMask)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (!texts.geometry.empty() && !gles.hasGeometryShaders)
        return false;
    if ((!texts.hull.empty() || !texts.domain.empty()) && !gles.hasTessellationShaders)
        return false;

    if (!texts.vertex.empty())
    {
        const bool samplesTextures =
            texts.vertex.find("texture2D") != std::string::npos || texts.vertex.find("tex2D") != std::string::npos;
        // In this case the vertex stage is not compiled, yet the build carries on to the later
        // checks.
        if (!gles.hasVertexTextures && samplesTextures)
            EngineLogFormat(kGlslProgramSource, __LINE__, kGlslProgramErrorMode,
                            "GLES20: vprog textures are used, but not supported.\n");
        else
        {
            std::string vertex = texts.vertex;
            if (gles.isAdreno)
                vertex.insert(GlslProgramHeadEnd(vertex), "#define VELTO_ADRENO_ES3 1\n");
            if (!gles.hasVertexTextures && gles.isNvidia)
            {
                const size_t external = vertex.find("GL_OES_EGL_image_external");
                if (external != std::string::npos)
                {
                    const size_t directive = vertex.rfind("#extension", external);
                    if (directive != std::string::npos)
                    {
                        const size_t lineEnd = vertex.find('\n', directive);
                        // Erases up to the newline but keeps it, so later lines keep their numbers
                        // in compile messages.
                        vertex.erase(directive, lineEnd == std::string::npos ? std::string::npos : lineEnd - directive);
                    }
                }
            }
            // The slot in m_Shaders and the stage number passed to CompileShader are separate
            // numberings: fragment is slot 2 but stage 4, hull is slot 4 but stage 1.
            m_Shaders[1] = m_Api.CompileShader(0, vertex.c_str());
        }
    }
    if (!texts.fragment.empty())
    {
        const std::string fragment =
            PatchGlslFragmentGLES(texts.fragment, m_Api.GetLevel(), gles.hasFragmentHighp, gles.isAdreno);
        m_Shaders[2] = m_Api.CompileShader(4, fragment.c_str());
    }
    if (!texts.geometry.empty())
        m_Shaders[3] = m_Api.CompileShader(3, texts.geometry.c_str());
    if (!texts.hull.empty())
        m_Shaders[4] = m_Api.CompileShader(1, texts.hull.c_str());
    if (!texts.domain.empty())
        m_Shaders[5] = m_Api.CompileShader(2, texts.domain.c_str());
    // A failed shader's name becomes kUnknownName; the destructor skips it.
    bool compiled = true;
    // Does not stop at the first failure, so every compiled stage is checked.
    for (uint32_t& shader : m_Shaders)
        if (shader != 0 && !m_Api.CheckShader(shader))
            compiled = false;
    if (!compiled)
        return false;

    auto attached = [](uint32_t shader) { return shader == GLApi::kUnknownName ? 0u : shader; };
    // Arguments follow pipeline order (vertex, hull, domain, geometry, fragment), not slot order;
    // 0 stands for no shader.
    m_Program = m_Api.CreateProgramWithShaders(attached(m_Shaders[1]), attached(m_Shaders[4]), attached(m_Shaders[5]),
                                               attached(m_Shaders[3]), attached(m_Shaders[2]));

    int32_t location = 0;
    channelMask = 0;
    // Locations are packed, not equal to channels. A vertex text using only _glesVertex and
    // _glesMultiTexCoord0 binds them to locations 0 and 1, while channelMask becomes 1 | 8 = 9.
    for (const GlslAttributeGLES& attribute : kGlesAttributeNames)
    {
        if (texts.vertex.find(attribute.name) == std::string::npos)
            continue;
        if (location >= gles.maxVertexAttribs)
        {
            EngineLogFormat(kGlslProgramSource, __LINE__, kGlslProgramErrorMode,
                            "Shader uses too many vertex attributes for this platform (max is %i)",
                            static_cast<int>(gles.maxVertexAttribs));
            m_Api.DeleteProgram(m_Program);
            // Zeroed so that the destructor does not delete the program a second time.
            m_Program = 0;
            return false;
        }
        m_Api.glBindAttribLocation(m_Program, static_cast<GLuint>(location), attribute.name);
        channelMask |= 1 << attribute.channel;
        ++location;
    }

    // Must come after the loop above, since attribute bindings take effect only at the next link.
    m_Api.LinkProgram(m_Program);
    if (!m_Api.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }
    m_HasGeometry = !texts.geometry.empty();
    m_HasHull = !texts.hull.empty();
    m_HasDomain = !texts.domain.empty();
    // GL rejects this query for a program without a tessellation control stage, and the value
    // exists only after a successful link. The geometry query below is guarded for the same
    // reason.
    if (m_HasHull)
    {
        GLint vertices = 0;
        m_Api.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (m_HasGeometry)
    {
        GLint input = 0;
        m_Api.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (input)
        {
        case GL_POINTS:
            m_GeometryInput = 5;
            break;
        case GL_LINES:
            m_GeometryInput = 3;
            break;
        case GL_LINE_STRIP:
            m_GeometryInput = 4;
            break;
        case GL_TRIANGLES:
            m_GeometryInput = 0;
            break;
        case GL_TRIANGLE_STRIP:
            m_GeometryInput = 1;
            break;
        // Adjacency inputs end up here and fail the build.
        default:
            EngineLogFormat(kGlslProgramSource, __LINE__, kGlslProgramErrorMode,
                            "GLSL shader program has a geometry shader with unsupported primitive input type");
            m_Api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

// Keeps only the pointer, without taking ownership; a change affects programs created afterwards.
void SetGlslProgramApiGLES(GLApi* api)
{
    g_GlslProgramApi = api;
}

// Returns null only when no GLApi is set. Null source or a failed build still yields an object,
// marked unsupported, which the caller owns. The first argument is ignored, and a null output is
// replaced by a local record whose results are dropped.
GpuProgram* CreateGlslGpuProgramGLES(int32_t, const char* source, GpuProgramCreateOutput* output)
{
    if (g_GlslProgramApi == nullptr)
        return nullptr;
    GpuProgramCreateOutput scratch;
    GpuProgramCreateOutput& record = output != nullptr ? *output : scratch;
    return new GlslGpuProgramGLES(*g_GlslProgramApi, source, source != nullptr ? std::strlen(source) : 0, record);
}
