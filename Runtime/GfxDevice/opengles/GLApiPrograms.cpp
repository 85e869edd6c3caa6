// GLApi's shader, program and framebuffer checks: compile, link and
// completeness, with failure reports carrying the driver's log or the
// attachments, and deletion that keeps the program cache truthful.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGLApiProgramsSource = "Runtime/GfxDevice/opengles/GLApiPrograms";
constexpr uint32_t kGLApiProgramsErrorMode = 1;
} // namespace

// Binds the framebuffer to the draw target, asks GL for its status and puts the earlier draw
// binding back. The result is the same with or without bit 0 of flags; that bit only adds an error
// report listing the attachments.
bool GLApi::CheckFramebuffer(uint32_t framebuffer, uint32_t flags)
{
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // GL_FRAMEBUFFER in this query stands for the draw binding, so it tests the framebuffer bound
    // just above. The read binding is never touched.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && (flags & 1) != 0)
    {
        const char* statusName = "unknown error";
        switch (status)
        {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            statusName = "INCOMPLETE_ATTACHMENT";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            statusName = "INCOMPLETE_MISSING_ATTACHMENT";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
            statusName = "INCOMPLETE_DIMENSIONS";
            break;
        case 0x8CDA:
            statusName = "INCOMPLETE_FORMATS";
            break;
        case 0x8CDB:
            statusName = "INCOMPLETE_DRAW_BUFFER";
            break;
        case 0x8CDC:
            statusName = "INCOMPLETE_READ_BUFFER";
            break;
        case GL_FRAMEBUFFER_UNSUPPORTED:
            statusName = "UNSUPPORTED";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
            statusName = "INCOMPLETE_MULTISAMPLE";
            break;
        case 0x9633:
            statusName = "INCOMPLETE_VIEW_TARGETS_OVR";
            break;
        default:
            break;
        }
        char line[160];
        std::snprintf(line, sizeof(line), "Framebuffer fail: %s\nDetailed description:\n", statusName);
        std::string report = line;
        // Appends one line to the report for an attachment point, reusing the line buffer. It
        // queries the draw target, so the framebuffer under test must still be bound when it runs.
        auto describe = [&](GLenum attachment, const char* format, int32_t index)
        {
            GLint type = GL_NONE;
            GLint name = 0;
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            // An attachment point with no named object is left out of the report.
            if (name == 0)
                return;
            const char* typeName = type == GL_RENDERBUFFER ? "GL_RENDERBUFFER"
                                   : type == GL_TEXTURE    ? "GL_TEXTURE"
                                                           : "GL_NONE";
            // The index decides which arguments are passed and must match the format: 0 or more
            // needs %d, %s, %d as for the colour attachments, while -1 needs %s, %d as for depth
            // and stencil.
            if (index >= 0)
                std::snprintf(line, sizeof(line), format, static_cast<int>(index), typeName, static_cast<int>(name));
            else
                std::snprintf(line, sizeof(line), format, typeName, static_cast<int>(name));
            report += line;
        };
        const int32_t colorAttachments = GetGraphicsCaps().maxRenderTargets;
        for (int32_t i = 0; i < colorAttachments; ++i)
            describe(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i);
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", -1);
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", -1);
        // The report goes through "%s" so that its text is not read as a format string.
        EngineLogFormat(kGLApiProgramsSource, __LINE__, kGLApiProgramsErrorMode, "%s", report.c_str());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Returns 0 when renderbuffers are unavailable. Multisampled storage needs more than one sample,
// device support and the entry point; otherwise the storage is single-sampled whatever samples
// asked for. The renderbuffer binding is 0 afterwards, not what it was before the call.
uint32_t GLApi::CreateRenderbuffer(int32_t samples, int32_t row, int32_t width, int32_t height)
{
    if (glGenRenderbuffers == nullptr)
        return 0;
    const GLenum internalFormat = Translation().FormatDesc(row).internalFormat;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && GetGraphicsCaps().gles.maxAASamples > 1 && glRenderbufferStorageMultisample != nullptr)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Overwrites the caller's name with kUnknownName, so a second call with the same variable does
// nothing.
void GLApi::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kUnknownName || glDeleteRenderbuffers == nullptr)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kUnknownName;
}

// Leaves source bound as the draw framebuffer, because GL_SAMPLES describes the draw binding. The
// caller has to restore the draw binding from savedDraw on each path, and the read binding if it
// changes that too.
int32_t GLApi::SaveBindingsAndQuerySamples(uint32_t source, int32_t& savedDraw, int32_t& savedRead)
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, source);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

// Copies or resolves a rectangle, scaling it if the sizes differ, and restores both bindings at
// the end. The intermediate framebuffer is used only for a scaled multisampled source on a device
// without scaled resolves; it must then be single-sampled and cover the source rectangle.
void GLApi::BlitFramebuffer(uint32_t source, int32_t readIndex, uint32_t destination, uint32_t intermediate,
                            const GfxRect& sourceRect, const GfxRect& destinationRect, int32_t bitsIndex)
{
    // The desktop extension's filter for a scaled blit out of a multisampled
    // source.
    constexpr GLenum kScaledResolveFastest = 0x90BA;
    if (glBlitFramebuffer == nullptr)
    {
        ResolveWithoutBlit(source, destination, sourceRect, destinationRect, bitsIndex);
        return;
    }
    GLint savedDraw = 0;
    GLint savedRead = 0;
    const GLint samples = SaveBindingsAndQuerySamples(source, savedDraw, savedRead);
    const bool sameSize = sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
    const bool multisampled = samples > 1;
    // Equal sizes copy texel for texel. Going from 1920x1080 to 960x540 uses the scaled resolve
    // filter with 4 samples and linear filtering with 1.
    const GLenum filter = sameSize ? GL_NEAREST : multisampled ? kScaledResolveFastest : GL_LINEAR;
    const GLbitfield mask = GLTranslation::FramebufferBits(bitsIndex);

    GLint savedReadBuffer = GL_NONE;
    // Read before source is bound, so the value belongs to the framebuffer that was bound for
    // reading on entry.
    glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // A readIndex of 1 leaves the read buffer as it is, both here and in the restore below. The
    // default framebuffer, name 0, uses index 2 whatever other index was passed.
    if (readIndex != 1 && glReadBuffer != nullptr)
        glReadBuffer(GLTranslation::ReadOrDrawBuffer(source == 0 ? 2 : readIndex));
    const GfxRect& s = sourceRect;
    const GfxRect& d = destinationRect;
    // One blit is enough unless the source is multisampled, the sizes differ and the driver cannot
    // do both at once.
    if (sameSize || !multisampled || GetGraphicsCaps().gles.hasScaledMultisampleBlit)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          filter);
    }
    else
    {
        // Two steps replace the scaled resolve. The first resolves at equal size and position, as
        // GL demands of a plain multisample blit; the second scales the single-sampled result,
        // where linear filtering is allowed.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intermediate);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, intermediate);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          GL_LINEAR);
    }
    // The read buffer is state of the framebuffer object, so the old framebuffer has to be bound
    // again before its value is written back.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    if (readIndex != 1 && glReadBuffer != nullptr)
        glReadBuffer(static_cast<GLenum>(savedReadBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
}

void GLApi::ResolveWithoutBlit(uint32_t source, uint32_t destination, const GfxRect& sourceRect,
                               const GfxRect& destinationRect, int32_t bitsIndex)
{
    // GL ES 2 drivers with multisampling but no framebuffer blits resolve the
    // whole read framebuffer into the draw one through the resolve
    // extension: colour only, at the same size and place. Anything else has
    // no path there.
    const bool sameRect = sourceRect.x == destinationRect.x && sourceRect.y == destinationRect.y &&
                          sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
    // Tested before any binding is touched, so this return has nothing to restore.
    if (m_Level != kGLApiLevelES20 || glResolveMultisampleFramebuffer == nullptr ||
        GLTranslation::FramebufferBits(bitsIndex) != GL_COLOR_BUFFER_BIT || !sameRect)
        return;
    GLint savedDraw = 0;
    GLint savedRead = 0;
    const GLint samples = SaveBindingsAndQuerySamples(source, savedDraw, savedRead);
    // The extension refuses a single-sampled read framebuffer.
    if (samples > 1)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glResolveMultisampleFramebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    }
    // The draw binding was changed by the sample query itself, so it is restored even when no
    // resolve took place. The read binding changes only inside the branch above.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
}

// Source and destination share one rectangle, so BlitFramebuffer always takes its single-blit path
// and the 0 passed as intermediate is never bound. Without hasBlitFramebuffer nothing is copied.
void GLApi::CopyFramebuffer(uint32_t source, int32_t readIndex, uint32_t destination, int32_t width, int32_t height,
                            int32_t bitsIndex)
{
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const GfxRect whole{0, 0, width, height};
    BlitFramebuffer(source, readIndex, destination, 0, whole, whole, bitsIndex);
}

// Maps stage indices 0 to 5 to GL enums and gives 0 for others. The order must match the names in
// GLShaderStageName, because CheckShader searches this table backwards to find a name for a GL
// type.
uint32_t GLShaderStageType(int32_t stage)
{
    static const GLenum kTypes[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                     GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
    return stage >= 0 && stage < 6 ? kTypes[stage] : 0;
}

const char* GLShaderStageName(int32_t stage)
{
    static const char* const kNames[6] = {"vertex shader",
                                          "tessellation control shader",
                                          "tessellation evaluation shader",
                                          "geometry evaluation shader",
                                          "fragment evaluation shader",
                                          "compute evaluation shader"};
    return stage >= 0 && stage < 6 ? kNames[stage] : "unknown shader";
}

// Only starts the compile; success is unknown until CheckShader is called on the result. The
// source must be null-terminated, since no length is passed.
uint32_t GLApi::CompileShader(int32_t stage, const char* source)
{
    const GLuint shader = glCreateShader(GLShaderStageType(stage));
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Returns true and keeps the shader if it compiled. Otherwise it logs the reason, deletes the
// shader and sets the caller's variable to kUnknownName, which CreateProgramWithShaders and
// DeleteShader skip.
bool GLApi::CheckShader(uint32_t& shader)
{
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength <= 0)
        EngineLogFormat(kGLApiProgramsSource, __LINE__, kGLApiProgramsErrorMode,
                        "GLSL compilation failed, no infolog provided");
    else
    {
        // One byte more than GL reports, zero-filled, so the text is terminated in any case: a
        // reported length of 120 gives 121 bytes.
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::vector<char> source(static_cast<size_t>(sourceLength) + 1, '\0');
            glGetShaderSource(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            // Stays -1 if the type matches no table entry, and GLShaderStageName then answers
            // "unknown shader".
            int32_t stage = -1;
            for (int32_t each = 0; each < 6; ++each)
                if (GLShaderStageType(each) == static_cast<uint32_t>(type))
                    stage = each;
            ConsolePrintf("-------- Shader compilation failed\n");
            PrintLongText(source.data());
            ConsolePrintf("-------- failed compiling:\n");
            ConsolePrintf("%s", GLShaderStageName(stage));
        }
        ConsolePrintf("%s\n", log.data());
    }
    // Comes last because the log, source and type are all read from the shader object.
    glDeleteShader(shader);
    shader = kUnknownName;
    return false;
}

void GLApi::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == kUnknownName)
        return;
    glDeleteShader(shader);
    shader = kUnknownName;
}

uint32_t GLApi::CreateProgram()
{
    return glCreateProgram();
}

// Attaches the given stages without linking; LinkProgram and then CheckProgram must follow. Stages
// that are 0 or kUnknownName are left out, so vertex 3 and fragment 5 with zeros between them make
// a two-stage program.
uint32_t GLApi::CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                         uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kUnknownName)
            glAttachShader(program, shader);
    return program;
}

// Unlike CreateProgramWithShaders this also links, so the caller goes straight on to CheckProgram.
uint32_t GLApi::CreateComputeProgram(uint32_t compute)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compute);
    glLinkProgram(program);
    return program;
}

void GLApi::LinkProgram(uint32_t program)
{
    glLinkProgram(program);
}

// Returns true and keeps the program if it linked. On failure the log is reported and the program
// goes through DeleteProgram, which leaves kUnknownName in the caller's variable.
bool GLApi::CheckProgram(uint32_t& program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    std::string log;
    if (logLength > 0)
    {
        std::vector<char> text(static_cast<size_t>(logLength) + 1, '\0');
        glGetProgramInfoLog(program, logLength, nullptr, text.data());
        log = text.data();
    }
    // Tests the text rather than the length: a driver that reports length 1 for a lone terminator
    // still ends up in the "no info log" message.
    if (!log.empty())
        EngineLogFormat(kGLApiProgramsSource, __LINE__, kGLApiProgramsErrorMode, "-------- GLSL link error: %s\n\n",
                        log.c_str());
    else
        EngineLogFormat(kGLApiProgramsSource, __LINE__, kGLApiProgramsErrorMode,
                        "-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void GLApi::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == kUnknownName)
        return;
    // GL keeps a deleted program alive while it is in use, so it is unbound first. Clearing the
    // cached name matters as well: if 7 were left there, a later program given the name 7 would
    // look as if it were already current.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        m_ProgramUsesTessellation = false;
        glUseProgram(0);
    }
    glDeleteProgram(program);
    program = kUnknownName;
}
