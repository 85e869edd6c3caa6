#pragma once
// kit::GLContext: an OpenGL ES 2 or 3 (or desktop OpenGL core) rendering
// context on Mesa's EGL, with
// share groups (contexts made from another share its textures, renderbuffers and
// buffers). Contexts are current without a surface (surfaceless, or a 1 x 1
// pbuffer where the display lacks that); a GL layer gives a bound renderbuffer
// its storage and presents it. The EGL display is headless (Mesa surfaceless)
// unless the window back end chose a native display before the first context.
// A context may only be current on one thread; the shell uses them all on the
// main thread.
#include <memory>
#include <string>

namespace kit
{
class GLLayer;
struct ShareGroup;

class GLContext
{
public:
    // api 2 or 3; null when the API is not available (the device profile's
    // maxGLESApi, or EGL refuses). With share, the new context joins its group.
    static std::unique_ptr<GLContext> Create(int api, const GLContext* share = nullptr);
    // A desktop OpenGL core-profile context of the highest version the driver
    // gives (3.2 at least); null when the display has no desktop OpenGL. It may
    // share with ES contexts and they with it. Api() answers 0.
    static std::unique_ptr<GLContext> CreateDesktopCore(const GLContext* share = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int Api() const { return m_Api; }
    bool IsDesktop() const { return m_Desktop; }
    const std::shared_ptr<ShareGroup>& Group() const { return m_Group; }
    void* NativeHandle() const { return m_Context; }

    // Null makes no context current. False when EGL refuses.
    static bool SetCurrent(GLContext* context);
    static GLContext* Current();

    // Gives the renderbuffer bound in this (current) context the layer's storage:
    // the layer's bounds times its scale, RGBA8. Null detaches the bound
    // renderbuffer from its layer. False without a bound renderbuffer.
    bool RenderbufferStorageFromLayer(GLLayer* layer);
    // Presents the layer whose storage the bound renderbuffer holds.
    bool PresentRenderbuffer();

    // Whether the current context has the extension, minus the ones the device
    // profile hides.
    static bool HasExtension(const char* name);
    static int LiveCount();

private:
    GLContext() = default;
    static std::unique_ptr<GLContext> Make(int api, bool desktop, const GLContext* share);
    int m_Api = 0;
    bool m_Desktop = false;
    void* m_Context = nullptr;
    void* m_Surface = nullptr; // the pbuffer, when the display needs one
    std::shared_ptr<ShareGroup> m_Group;
};

// Called by the window back end before any context exists: contexts and
// window surfaces are then made on this native (X11) display.
bool UseNativeDisplay(void* nativeDisplay);
// Releases the EGL display (tests and process end).
void ShutdownGL();
// The EGL display handle (back ends only).
void* EglDisplayHandle();
void* EglConfigHandle();
// Mesa's software rasterisers (swrast, kms_swrast), which draw on this
// process's CPU.
bool EglDriverDrawsInSoftware(void* display);
} // namespace kit
