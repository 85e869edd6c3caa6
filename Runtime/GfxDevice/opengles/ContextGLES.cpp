/*
 * Keeps a separate set of framebuffers, copy programs and one vertex array for each native GL
 * context, and a registry that finds or makes that set when a context becomes current. Framebuffer
 * names dropped while their context is not current are queued as orphans, and go when
 * DeleteOrphanedFramebuffers runs with it current again. Names the shell registered are tracked in
 * a second list, which the dropping methods consult before they give up a cache entry.
 */
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

#include <algorithm>

#include "Platform/kit/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/platform/GlesContextBridge.h"

ContextGLES::ContextGLES(void* nativeHandle, GLApi& api)
    : m_NativeHandle(nativeHandle)
    , m_Api(api)
{
    // The API's current context is this one by now, so the array is tagged
    // with it.
    if (GetGraphicsCaps().gles.level >= kGLApiLevelES30 && m_Api.glGenVertexArrays != nullptr)
        m_VertexArray = m_Api.GenVertexArray();
}

ContextGLES::~ContextGLES()
{
    // The vertex array belongs to this context; it goes with the context, and
    // deleting it from another current context would hit a foreign name.
    if (CurrentNativeGLContextHandle() != m_NativeHandle)
        return;
    m_Api.DeleteVertexArray(m_VertexArray);
    for (GLTextureBlitter& blitter : m_Blitters)
        blitter.Destroy(m_Api);
    for (auto& [key, name] : m_Framebuffers)
        m_OrphanedFramebuffers.push_back(name);
    m_Framebuffers.clear();
    // Deletes the names just collected together with those queued earlier, while this context was
    // not current.
    DeleteOrphanedFramebuffers();
}

GLTextureBlitter& ContextGLES::TextureBlitter(GfxDeviceGLES& device, int32_t alphaMode, bool convertToSRGB)
{
    // The two choices form a two-bit index into the four slots: keeping alpha adds 1 and sRGB
    // conversion adds 2, so both together use slot 3.
    GLTextureBlitter& blitter = m_Blitters[(alphaMode == kBlitAlphaKeep ? 1 : 0) + (convertToSRGB ? 2 : 0)];
    blitter.Init(device, alphaMode, convertToSRGB);
    return blitter;
}

std::vector<uint32_t> ContextGLES::ForgetSurface(const RenderSurfaceBase* surface, bool isCurrent)
{
    std::vector<uint32_t> dropped;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.Uses(surface))
        {
            auto external = std::find(m_ExternalFramebuffers.begin(), m_ExternalFramebuffers.end(), it->second);
            // A name the shell registered loses its cache entry and its external mark, but is not
            // put on the list for deletion.
            if (external == m_ExternalFramebuffers.end())
                dropped.push_back(it->second);
            else
                m_ExternalFramebuffers.erase(external);
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
    // GL deletes names in whichever context is current, so with another one current the same
    // numbers could belong to that context's framebuffers.
    if (isCurrent)
    {
        if (!dropped.empty() && m_Api.glDeleteFramebuffers != nullptr)
            m_Api.glDeleteFramebuffers(static_cast<GLsizei>(dropped.size()), dropped.data());
    }
    else
        m_OrphanedFramebuffers.insert(m_OrphanedFramebuffers.end(), dropped.begin(), dropped.end());
    return dropped;
}

void ContextGLES::DropAllFramebuffers(uint32_t keep)
{
    // The shell's framebuffers are its own to make again: they stay.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        // A keep of 0 protects nothing, as 0 is not a name GL generates.
        if ((keep != 0 && it->second == keep) || std::find(m_ExternalFramebuffers.begin(), m_ExternalFramebuffers.end(),
                                                           it->second) != m_ExternalFramebuffers.end())
        {
            ++it;
            continue;
        }
        m_OrphanedFramebuffers.push_back(it->second);
        it = m_Framebuffers.erase(it);
    }
}

void ContextGLES::DropDeviceObjects(bool isCurrent, uint32_t keep)
{
    // This only queues the names, so it can run with any context current; the deletion below needs
    // this one.
    DropAllFramebuffers(keep);
    if (!isCurrent)
        return;
    DeleteOrphanedFramebuffers();
    for (GLTextureBlitter& blitter : m_Blitters)
        blitter.Destroy(m_Api);
    // Where vertex arrays do not exist the name is 0, and there is nothing to make again.
    if (m_VertexArray.name != 0 && !m_VertexArray.IsEmpty())
    {
        m_Api.DeleteVertexArray(m_VertexArray);
        m_VertexArray = m_Api.GenVertexArray();
    }
}

// The context must be current, since a replaced framebuffer of the device's own is deleted on the
// spot instead of being queued.
void ContextGLES::RegisterExternalFramebuffer(const FramebufferKeyGLES& key, uint32_t name)
{
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
    {
        // A framebuffer the device made for the same set goes; one the shell
        // registered before is the shell's to delete.
        auto external = std::find(m_ExternalFramebuffers.begin(), m_ExternalFramebuffers.end(), found->second);
        // The old mark is removed before the new name is added below, so registering the same name
        // again for a key does not pile up marks.
        if (external != m_ExternalFramebuffers.end())
            m_ExternalFramebuffers.erase(external);
        else if (found->second != name && m_Api.glDeleteFramebuffers != nullptr)
            m_Api.glDeleteFramebuffers(1, &found->second);
    }
    m_Framebuffers[key] = name;
    m_ExternalFramebuffers.push_back(name);
}

// Call with this context current; the queue is emptied either way.
void ContextGLES::DeleteOrphanedFramebuffers()
{
    if (!m_OrphanedFramebuffers.empty() && m_Api.glDeleteFramebuffers != nullptr)
        m_Api.glDeleteFramebuffers(static_cast<GLsizei>(m_OrphanedFramebuffers.size()), m_OrphanedFramebuffers.data());
    m_OrphanedFramebuffers.clear();
}

// Visits in handle order without making any context current, so the callback must not assume that
// GL calls reach the context it is given.
void ContextRegistryGLES::ForEach(const std::function<void(ContextGLES&)>& visit)
{
    for (auto& [handle, context] : m_Contexts)
        visit(*context);
}

ContextGLES& ContextRegistryGLES::MakeCurrent(void* nativeHandle, GLApi& api)
{
    // The pointer is tested as well as the handle, because after ForgetCurrent there is no context
    // to return, even for the placeholder handle.
    if (m_Current != nullptr && nativeHandle == m_CurrentHandle)
        return *m_Current;
    auto found = m_Contexts.find(nativeHandle);
    if (found == m_Contexts.end())
    {
        // Has to be read before the emplace, which makes the map non-empty.
        const bool first = m_Contexts.empty();
        // The constructor may generate a vertex array, so the native context must already be
        // current when a new handle arrives here.
        found = m_Contexts.emplace(nativeHandle, std::make_unique<ContextGLES>(nativeHandle, api)).first;
        if (first)
        {
            m_MasterHandle = nativeHandle;
            // The map holds the contexts through unique_ptr, so this raw pointer stays valid as
            // further contexts are added.
            m_Master = found->second.get();
        }
    }
    m_CurrentHandle = nativeHandle;
    m_Current = found->second.get();
    return *m_Current;
}

// Drops just the notion of what is current; the contexts and the master remain, and the next
// MakeCurrent goes through the map again.
void ContextRegistryGLES::ForgetCurrent()
{
    m_CurrentHandle = kNoNativeGLContext;
    m_Current = nullptr;
}

void* CurrentNativeGLContextHandle()
{
    kit::GLContext* current = CurrentGlesContext();
    return current != nullptr ? current->NativeHandle() : kNoNativeGLContext;
}
