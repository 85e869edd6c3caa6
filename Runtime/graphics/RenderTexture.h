#pragma once
// RenderTexture: a texture the GPU draws into. Its pixels never live on the
// CPU: it carries a description (RenderTextureSpec) and, once created, a
// colour and a depth surface of the current device. While it is created its
// description is fixed. Main thread only.
//
// This is the part temporaries and script captures need: description,
// creation and release of the surfaces, and making one texture (or the back
// buffer) the device's render target. Serialization and anti-aliasing resolve
// belong to the render-target work that is not here yet.
#include <cstdint>

#include "Runtime/graphics/Texture.h"

struct RenderSurfaceBase;

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagStereoEye = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagScriptRequested = 0x20,
    kRTFlagDepthCreationBit = 0x40,
    kRTFlagFlipAllowed = 0x80,
    kRTFlagNoAutoResolve = 0x100,
};

// A render texture's description, copied by value.
struct RenderTextureSpec
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 0; // 0 none, 1 16-bit, 2 deeper
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t stereoUsage = 0; // 1: one texture per eye
    uint32_t flags = 0;
};

class RenderTexture : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(RenderTexture, Texture)

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;

    // Refused (logged, false) while the texture is created.
    bool SetSpec(const RenderTextureSpec& spec);
    const RenderTextureSpec& GetSpec() const { return m_Spec; }
    // Flag changes that need no new surfaces (the pool's ScriptRequested bit).
    void SetFlag(uint32_t flag, bool set);

    // Makes the device surfaces; true when they exist afterwards. Failures
    // (no device, an empty size) are logged with the texture's ID.
    bool Create();
    // Gives the surfaces back to the device; the description stays.
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr; }
    // Drops the colour and depth contents of a created texture.
    void DiscardContents();
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }

    // Makes the texture's surfaces the current device's render target,
    // creating them first; null makes the back buffer the target again. A
    // texture whose surfaces cannot be made is logged and leaves the target
    // as it was (false). Without a device only the choice is kept.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1, int32_t depthSlice = 0,
                          uint32_t flags = 0);
    // The texture made active last, null for the back buffer or once that
    // texture is gone.
    static RenderTexture* GetActive();

    int32_t GetDataWidth() const override { return m_Spec.width; }
    int32_t GetDataHeight() const override { return m_Spec.height; }
    int32_t GetDimension() const override { return m_Spec.dimension; }
    int32_t GetStereoUsage() const override { return m_Spec.stereoUsage; }
    bool IsReadable() const override { return false; }
    void UnloadFromGfxDevice(bool force) override;
    // Nothing lives on the CPU to upload: the surfaces come back on Create.
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) override;

private:
    RenderTextureSpec m_Spec;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
};
