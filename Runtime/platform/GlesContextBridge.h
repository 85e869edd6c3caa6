#pragma once
// The OpenGL ES device's way to the shell's rendering contexts: it records the
// shell's main context, binds the main display surface's context, presents
// through the shell and answers validity. The contexts stay the shell's (the
// bridge never creates or destroys one); the blit resources are the GLES back
// end's, kept here between their first use and their release. Main thread only.
#include <cstdint>

namespace kit
{
class GLContext;
}

// The frame statistics handed to the shell with each present; the shell
// passes the record on untouched.
struct VeltoFrameStats
{
    uint64_t timing[9];
    int32_t a[2];
    uint64_t b;
    int32_t c[3];
    uint64_t d;
    int32_t e[8];
};

// The back end's full-screen blit objects: program, vertex and index buffers,
// the "tex" and "uvOffsetAndScale" uniform locations, and the back end's
// blitter that owns them with the copy's device states (opaque here).
struct GLESBlitResources
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t textureLocation = -1;
    int32_t uvOffsetAndScaleLocation = -1;
    void* blitter = nullptr;
};

// Records the shell's main context, has the shell set up the main display's
// rendering, makes the main display surface's context current (the main
// context itself when the display has none), lets the cameras that follow the
// screen recompute their aspect and empties the blit resources. Answers
// whether a main context exists.
bool CreateMainGlesContext();
// Deletes the blit program and buffers through the GLES back end and empties
// the record.
void ReleaseGlesBlitResources();
GLESBlitResources& GlesBlitResourcesRecord();
// The blit resources, built by the GLES back end on first use: variant 0
// (opaque), converting to sRGB when the player renders in linear colour space
// and the device's surfaces are sRGB. Empty while no GLES device can build
// them.
GLESBlitResources& GetGlesBlitResources();
// Takes the main display surface's context when none is recorded yet and makes
// the recorded one current. False when there is no context to make current or
// EGL refuses it.
bool MakeGlesContextCurrent();
void ClearCurrentGlesContext();
// Whether the alpha of the presented back buffer can reach the screen: true
// unless the main screen presents into a target that drops it. Without a
// target (headless, captures only) the answer stays true, so what reads the
// back buffer after a present still finds it opaque.
bool GlesDisplayShowsAlpha();
// This platform never loses a context: always true.
bool IsGlesContextValid();
// Sets contextLost to false (contexts are never lost here); answers true.
bool ResetGlesDevice(bool& contextLost);
// Fills the frame statistics (the frame-timing words are zero: nothing keeps
// them; the rest are the graphics device's counters of this frame) and hands
// them to the shell's present callback. The buffer swap is the shell's.
void PresentGlesFrame();
// The context current on the calling thread, or null.
kit::GLContext* CurrentGlesContext();
// The recorded main context (the shell's display connection asks for it).
kit::GLContext* MainGlesContext();
// Forgets the recorded contexts: the shell calls it before it destroys them.
void ForgetGlesContexts();
