// GLApi's shader and program objects: compile, link, the failure reports with
// the driver's log, and deletion that keeps the program cache truthful.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGLApiProgramsSource = "Runtime/GfxDevice/opengles/GLApiPrograms";
constexpr uint32_t kGLApiProgramsErrorMode = 1;
} // namespace

uint32_t GLShaderStageType(int32_t stage)
{
    static const GLenum kTypes[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    return stage >= 0 && stage < 6 ? kTypes[stage] : 0;
}

const char* GLShaderStageName(int32_t stage)
{
    static const char* const kNames[6] = {"vertex shader", "tessellation control shader",
        "tessellation evaluation shader", "geometry evaluation shader", "fragment evaluation shader",
        "compute evaluation shader"};
    return stage >= 0 && stage < 6 ? kNames[stage] : "unknown shader";
}

uint32_t GLApi::CompileShader(int32_t stage, const char* source)
{
    const GLuint shader = glCreateShader(GLShaderStageType(stage));
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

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

uint32_t GLApi::CreateProgram() { return glCreateProgram(); }

uint32_t GLApi::CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
    uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kUnknownName)
            glAttachShader(program, shader);
    return program;
}

uint32_t GLApi::CreateComputeProgram(uint32_t compute)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compute);
    glLinkProgram(program);
    return program;
}

void GLApi::LinkProgram(uint32_t program) { glLinkProgram(program); }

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
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        m_ProgramUsesTessellation = false;
        glUseProgram(0);
    }
    glDeleteProgram(program);
    program = kUnknownName;
}
