/*
 * Empties the GL error queue through the loaded glGetError and sends one log entry per error,
 * built from the caller's context and the text GLErrorText gives. The result tells the caller
 * whether the queue was empty from the start.
 */
#include "Runtime/GfxDevice/opengles/GLErrorCheck.h"

#include <string>

#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// The test on this limit follows the log call and uses a strict comparison, so the eleventh error
// is still logged before the loop gives up.
constexpr int kGLErrorCheckReportLimit = 10;
constexpr uint32_t kGLErrorCheckAssertMode = 2;
} // namespace

const char* GLErrorText(uint32_t error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM: enum argument out of range";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE: Numeric argument out of range";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION: Operation illegal in current state";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default:
        return "Unknown error";
    }
}

bool CheckGLErrors(const GLApi& api, const char* context, const char* file, int32_t line)
{
    // Without a loaded glGetError nothing can be queried, and the check reports success.
    if (api.glGetError == nullptr)
        return true;
    int logged = 0;
    // glGetError hands out one recorded error and clears it, so a single call could leave older
    // errors to be blamed on a later operation.
    for (GLenum error = api.glGetError(); error != GL_NO_ERROR; error = api.glGetError())
    {
        std::string text;
        if (context != nullptr)
        {
            text = context;
            text += ": ";
        }
        text += GLErrorText(error);
        EngineLog(text.c_str(), 0, file != nullptr ? file : "", line, kGLErrorCheckAssertMode);
        // A driver whose queue never empties must not hang the caller.
        if (++logged > kGLErrorCheckReportLimit)
        {
            ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", kGLErrorCheckReportLimit);
            return false;
        }
    }
    return logged == 0;
}
