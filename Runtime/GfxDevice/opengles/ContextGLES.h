#pragma once
// The native GL contexts a GLES device renders through. The master context is
// made by the device on the platform kit's EGL; every other native context the
// device is pointed at gets its own ContextGLES, because framebuffer and
// vertex-array objects are never shared between contexts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLTextureBlitter.h"

namespace kit
{
class GLContext;
}
class GfxDeviceGLES;
struct RenderSurfaceBase;

// The attachment set a framebuffer object is made for: colour 0 and depth
// surfaces and the mip level drawn into.
struct FramebufferKeyGLES
{
    // Colour surfaces past colorCount stay null.
    int32_t colorCount = 0;
    const RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    const RenderSurfaceBase* depth = nullptr;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    bool operator==(const FramebufferKeyGLES& other) const
    {
        if (colorCount != other.colorCount || depth != other.depth || mipLevel != other.mipLevel ||
            cubeFace != other.cubeFace)
            return false;
        for (int32_t i = 0; i < colorCount; ++i)
            if (color[i] != other.color[i])
                return false;
        return true;
    }
    bool Uses(const RenderSurfaceBase* surface) const
    {
        if (depth == surface)
            return true;
        for (int32_t i = 0; i < colorCount; ++i)
            if (color[i] == surface)
                return true;
        return false;
    }
};
struct FramebufferKeyGLESHash
{
    size_t operator()(const FramebufferKeyGLES& key) const
    {
        size_t hash = std::hash<const void*>()(key.depth) ^ static_cast<size_t>(key.mipLevel) * 31u ^
                      static_cast<size_t>(key.cubeFace + 1) * 131u;
        for (int32_t i = 0; i < key.colorCount; ++i)
            hash = hash * 1000003u ^ std::hash<const void*>()(key.color[i]);
        return hash ^ static_cast<size_t>(key.colorCount);
    }
};
using FramebufferCacheGLES = std::unordered_map<FramebufferKeyGLES, uint32_t, FramebufferKeyGLESHash>;

// The handle value that stands for "no native context".
inline void* const kNoNativeGLContext = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeaddeaddeaddeadull));

class ContextGLES
{
public:
    ContextGLES(void* nativeHandle, GLApi& api);
    ~ContextGLES();
    ContextGLES(const ContextGLES&) = delete;
    ContextGLES& operator=(const ContextGLES&) = delete;

    void* NativeHandle() const { return m_NativeHandle; }
    // The context's own vertex array (made when the context is first current,
    // tagged with it); name 0 where vertex arrays do not exist.
    const GLObjectHandle& VertexArray() const { return m_VertexArray; }

    // Framebuffer objects are never shared between contexts, so each context
    // caches its own.
    FramebufferCacheGLES& Framebuffers() { return m_Framebuffers; }
    // Drops every cached framebuffer that uses the surface. In the current
    // context the objects are deleted at once; another context's names wait
    // until that context is current again (DeleteOrphanedFramebuffers).
    // Answers the deleted or queued names.
    // Names registered as made outside the device (the shell's) leave the
    // cache but are never deleted here.
    std::vector<uint32_t> ForgetSurface(const RenderSurfaceBase* surface, bool isCurrent);
    // Enters a framebuffer the shell made for an attachment set; the shell
    // keeps and deletes it.
    void RegisterExternalFramebuffer(const FramebufferKeyGLES& key, uint32_t name);
    void DeleteOrphanedFramebuffers();
    // Forgets every framebuffer and copy program the context made. In the
    // current context they are deleted and the vertex array is made again;
    // another context's framebuffers wait as orphans. The shell's
    // framebuffers and the one named keep (the back buffer's) stay.
    void DropDeviceObjects(bool isCurrent, uint32_t keep);
    // Erases every cached framebuffer but the shell's and keep; the erased
    // names wait as orphans until the context is current.
    void DropAllFramebuffers(uint32_t keep);
    size_t OrphanedFramebufferCount() const { return m_OrphanedFramebuffers.size(); }
    // The copy program of an alpha mode and sRGB choice, built in this
    // context on first use (the context must be current).
    GLTextureBlitter& TextureBlitter(GfxDeviceGLES& device, int32_t alphaMode, bool convertToSRGB);

private:
    void* m_NativeHandle;
    GLApi& m_Api;
    GLObjectHandle m_VertexArray = GLObjectHandle::Default();
    FramebufferCacheGLES m_Framebuffers;
    std::vector<uint32_t> m_OrphanedFramebuffers;
    std::vector<uint32_t> m_ExternalFramebuffers;
    GLTextureBlitter m_Blitters[4];
};

class ContextRegistryGLES
{
public:
    // Looks the handle up, making a ContextGLES for a new one (the first one is
    // the master), and records it as current.
    ContextGLES& MakeCurrent(void* nativeHandle, GLApi& api);
    void* CurrentHandle() const { return m_CurrentHandle; }
    void* MasterHandle() const { return m_MasterHandle; }
    ContextGLES* Current() const { return m_Current; }
    ContextGLES* Master() const { return m_Master; }
    size_t Count() const { return m_Contexts.size(); }
    bool Empty() const { return m_Contexts.empty(); }
    void ForgetCurrent();
    void ForEach(const std::function<void(ContextGLES&)>& visit);

private:
    std::map<void*, std::unique_ptr<ContextGLES>> m_Contexts;
    void* m_CurrentHandle = kNoNativeGLContext;
    ContextGLES* m_Current = nullptr;
    void* m_MasterHandle = kNoNativeGLContext;
    ContextGLES* m_Master = nullptr;
};

// The native handle of the context current on this thread, or
// kNoNativeGLContext.
void* CurrentNativeGLContextHandle();
