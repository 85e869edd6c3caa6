#include "Runtime/graphics/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderTargets.h"

namespace
{
// An ID, not a pointer: a texture destroyed while active then reads as none.
InstanceID s_ActiveRenderTexture = 0;
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture", "", 84, kClassFlagsNone)

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

RenderTexture::~RenderTexture() = default;

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    Super::CleanupBeforeDestroy();
}

bool RenderTexture::SetSpec(const RenderTextureSpec& spec)
{
    if (IsCreated())
    {
        TextureLogError(GetInstanceID(),
                        "Setting the description of an already created RenderTexture is not supported.");
        return false;
    }
    m_Spec = spec;
    return true;
}

void RenderTexture::SetFlag(uint32_t flag, bool set)
{
    m_Spec.flags = set ? (m_Spec.flags | flag) : (m_Spec.flags & ~flag);
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
    {
        TextureLogError(GetInstanceID(), "RenderTexture.Create failed: no graphics device.");
        return false;
    }
    if (m_Spec.width < 1 || m_Spec.height < 1)
    {
        TextureLogError(GetInstanceID(), "RenderTexture.Create failed: width and height must be larger than 0.");
        return false;
    }
    m_ColorSurface =
        device->CreateRenderColorSurface(m_TexID, m_Spec.width, m_Spec.height, m_Spec.antiAliasing, m_Spec.volumeDepth,
                                         m_Spec.dimension, m_Spec.colorFormat, m_Spec.flags);
    m_DepthSurface = device->CreateRenderDepthSurface(0, m_Spec.width, m_Spec.height, m_Spec.antiAliasing,
                                                      m_Spec.volumeDepth, m_Spec.dimension, m_Spec.depthFormat, 0);
    if (m_ColorSurface == nullptr)
    {
        TextureLogError(GetInstanceID(), "RenderTexture.Create failed: the device made no colour surface.");
        Release();
        return false;
    }
    return true;
}

void RenderTexture::Release()
{
    if (m_ColorSurface == nullptr && m_DepthSurface == nullptr)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
    {
        device->DestroyRenderSurface(m_ColorSurface);
        device->DestroyRenderSurface(m_DepthSurface);
    }
    m_ColorSurface = nullptr;
    m_DepthSurface = nullptr;
}

void RenderTexture::DiscardContents()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    device->DiscardContents(m_ColorSurface);
    if (m_DepthSurface != nullptr)
        device->DiscardContents(m_DepthSurface);
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
    {
        s_ActiveRenderTexture = texture != nullptr ? texture->GetInstanceID() : 0;
        return true;
    }
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = static_cast<int32_t>(flags);
    if (texture != nullptr)
    {
        if (!texture->Create())
            return false;
        setup.color[0] = texture->m_ColorSurface;
        setup.depth = texture->m_DepthSurface;
    }
    else
    {
        setup.color[0] = device->GetBackBufferColorSurface();
        setup.depth = device->GetBackBufferDepthSurface();
    }
    // A device that never stored its back buffer has nothing to bind back.
    if (setup.color[0] != nullptr && !SetRenderTargets(*device, setup))
        return false;
    s_ActiveRenderTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    return true;
}

RenderTexture* RenderTexture::GetActive()
{
    if (s_ActiveRenderTexture == 0)
        return nullptr;
    Object* object = FindInstanceIDInMemory(s_ActiveRenderTexture);
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

void RenderTexture::UnloadFromGfxDevice(bool /*force*/)
{
    Release();
}

bool RenderTexture::ExtractImage(ImageBuffer&, int32_t, bool, int32_t)
{
    TextureLogError(GetInstanceID(), "Reading a RenderTexture's pixels back is not built yet.");
    return false;
}
