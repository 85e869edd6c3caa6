#include "Runtime/graphics/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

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

void RenderTexture::UnloadFromGfxDevice(bool /*force*/)
{
    Release();
}

bool RenderTexture::ExtractImage(ImageBuffer&, int32_t, bool, int32_t)
{
    TextureLogError(GetInstanceID(), "Reading a RenderTexture's pixels back is not built yet.");
    return false;
}
