// The debug annotations of the GL back end (messages into the driver's debug
// output, object labels) and the query of what the bound framebuffer is made
// of.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

#ifndef GL_COVERAGE_SAMPLES_NV
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#endif
#ifndef GL_COVERAGE_BUFFERS_NV
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#endif

// Picks the entry point family for the label calls: true leads to glObjectLabel and
// glGetObjectLabel, false to glLabelObject and glGetObjectLabelMarker. The ES 2.0 level answers
// false even when hasDebugLabel is set.
bool GLHasCoreDebugInterface(const GraphicsCaps& caps, int32_t level)
{
    return caps.gles.hasDebugLabel && level != kGLApiLevelES20;
}

void GLApi::InsertDebugMarker(const char* text)
{
    if (text == nullptr || glDebugMessageInsert == nullptr || !GLHasCoreDebugInterface(GetGraphicsCaps(), m_Level))
        return;
    // A negative length tells GL that the text is null-terminated.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

void GLApi::SetObjectLabel(int32_t kind, uint32_t name, const char* text)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (text == nullptr || !caps.gles.hasObjectLabels)
        return;
    // Label calls take an object namespace rather than the engine's kind, and a kind without one
    // ends here unlabelled.
    const uint32_t space = m_Translation.LabelNamespace(kind);
    if (space == kGLInvalidEnum || space == 0)
        return;
    if (GLHasCoreDebugInterface(caps, m_Level))
    {
        if (glObjectLabel != nullptr)
            glObjectLabel(space, name, -1, text);
    }
    else if (glLabelObject != nullptr)
    {
        // Here a length of 0, not -1, marks null-terminated text, so the two calls must not share
        // the argument.
        glLabelObject(space, name, 0, text);
    }
}

void GLApi::GetObjectLabel(int32_t kind, uint32_t name, int32_t bufferSize, int32_t* length, char* text) const
{
    // Stays 0 on each path that reads no label, so the caller then gets an empty string and a
    // length of 0.
    GLsizei read = 0;
    if (text != nullptr && bufferSize > 0)
    {
        text[0] = '\0';
        const GraphicsCaps& caps = GetGraphicsCaps();
        const uint32_t space = m_Translation.LabelNamespace(kind);
        if (caps.gles.hasObjectLabels && space != kGLInvalidEnum && space != 0)
        {
            if (GLHasCoreDebugInterface(caps, m_Level))
            {
                if (glGetObjectLabel != nullptr)
                    glGetObjectLabel(space, name, bufferSize, &read, text);
            }
            else if (glGetObjectLabelMarker != nullptr)
            {
                glGetObjectLabelMarker(space, name, bufferSize, &read, text);
            }
        }
        // A driver that refused the name leaves the text alone.
        if (read < 0 || read >= bufferSize)
            read = 0;
        // The terminator must land inside the buffer: with bufferSize 16 a length of 15 is kept,
        // while 16 or a negative one was reset to 0, which empties the text.
        text[read] = '\0';
    }
    // Written even when text is null, in which case it reports 0.
    if (length != nullptr)
        *length = read;
}

GLFramebufferBits GLApi::GetFramebufferBits() const
{
    GLFramebufferBits bits;
    if (glGetIntegerv == nullptr)
        return bits;
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto integer = [this](GLenum what)
    {
        // GL leaves the variable untouched when it rejects a query, so the initial 0 becomes the
        // answer.
        GLint value = 0;
        glGetIntegerv(what, &value);
        return static_cast<int32_t>(value);
    };
    bits.red = integer(GL_RED_BITS);
    bits.green = integer(GL_GREEN_BITS);
    bits.blue = integer(GL_BLUE_BITS);
    bits.alpha = integer(GL_ALPHA_BITS);
    bits.depth = integer(GL_DEPTH_BITS);
    bits.stencil = integer(GL_STENCIL_BITS);
    if (caps.gles.maxAASamples > 1)
    {
        // Left at their defaults when the device offers no multisampling.
        bits.samples = integer(GL_SAMPLES);
        bits.sampleBuffers = integer(GL_SAMPLE_BUFFERS);
    }
    // Coverage sampling as the caps detection sees it: the NVIDIA extension,
    // unless the extensions are clamped.
    if (!caps.gles.clamped && HasExtension("GL_NV_coverage_sample"))
    {
        bits.coverageSamples = integer(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = integer(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}
