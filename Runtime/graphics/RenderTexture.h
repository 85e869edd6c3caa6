#pragma once
// RenderTexture: a texture the GPU draws into. Its pixels never live on the
// CPU: it carries a description (RenderTextureSpec) and, once created, up to
// three surfaces of the current device: colour, a single-sample resolve
// surface beside anti-aliased colour, and depth. Creation is lazy and checked
// against the device's capabilities; while the texture is created its
// description is fixed and the setters refuse changes (logged with the
// texture's instance ID).
//
// This header also holds the active render target: RenderTexture::SetActive
// and SetRenderTargets bind surfaces (resolving anti-aliased targets being
// left, setting the viewport and the projection flip) and GetActive finds the
// bound texture again through the registry from surfaces to their textures.
// Main thread only; nothing here locks.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/graphics/Texture.h"

struct RenderSurfaceBase;

enum RenderTextureFlags : uint32_t
{
    kMipMap = 0x1,
    kGenerateMips = 0x2,
    kSRGB = 0x4,
    kStereoEye = 0x8,
    kRandomWrite = 0x10,
    kScriptRequested = 0x20,
    kDepthCreationBit = 0x40,
    kFlipAllowed = 0x80,
    kNoAutoResolve = 0x100,
};

// Render-texture format codes (not TextureFormat values): 0..25.
enum RenderTextureFormatCode : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatLast = 25,
};

// Depth-buffer codes: 0 none, 1 16-bit, 2 deeper.
enum RenderTextureDepthCode : int32_t
{
    kRTDepthNone = 0,
    kRTDepth16 = 1,
    kRTDepth24 = 2,
};

inline bool IsDepthRenderTextureFormat(int32_t format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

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

// Bytes a texture of this description takes on the device, one sample.
int64_t EstimateRenderTextureMemory(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                    int32_t depthFormat, int32_t dimension, bool mips);

class TempRenderTexturePool;

class RenderTexture : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(RenderTexture, Texture)
    VELTO_DECLARE_TRANSFERS()

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void Reset() override;
    // Sanitises a loaded description and links the texture into the list of
    // all render textures; surfaces are made later, by Create.
    void OnLoaded(int32_t loadMode) override;
    int64_t GetExtraMemorySize() const override { return GetRuntimeMemorySize(); }
    int64_t GetRuntimeMemorySize() const;

    // Description setters; each is refused (logged) on a created texture,
    // always or only when the value would change.
    bool SetSpec(const RenderTextureSpec& spec);
    const RenderTextureSpec& GetSpec() const { return m_Spec; }
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetMipMap(bool mipMap);
    void SetSRGB(bool srgb);
    void SetAntiAliasing(int32_t samples);
    void SetGenerateMips(bool generate);
    void SetVolumeDepth(int32_t depth);
    void SetDimension(int32_t dimension);
    void SetShadowSamplingMode(int32_t mode);
    // Flag changes that need no new surfaces (the pool's ScriptRequested bit).
    void SetFlag(uint32_t flag, bool set);
    bool MipMapsAllowed(bool requested) const;

    // Makes the device surfaces within the device's limits; true when the
    // texture is (now or already) created. Failures are logged with the
    // texture's ID and leave no surfaces.
    bool Create();
    // The texture after Create, or null when it has no surfaces.
    static RenderTexture* CreateIfNeeded(RenderTexture* texture);
    // A temporary from the pool for a request in the callers' terms
    // (MakeRenderTextureSpec, volume depth 1); null when the pool is null or
    // cannot meet the request.
    static RenderTexture* GetTemporary(TempRenderTexturePool* pool, int32_t width, int32_t height, int32_t depthFormat,
                                       int32_t colorFormat, uint32_t creationFlags, int32_t readWrite,
                                       int32_t antiAliasing);
    // Gives the surfaces back to the device; the description stays. The
    // active texture is reported and the back buffer bound first.
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // Makes the back buffer active, then releases every render texture.
    static void ReleaseAll();

    // Drops the contents of a created texture (colour and its resolve surface,
    // depth); null means the back buffer's.
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    void DiscardContents() { DiscardContents(this, true, true); }
    void ResolveAntiAliasing();
    void ResolveInto(RenderTexture* other);
    // Copies (x, y, width, height) of the current target into the texture at
    // its origin, the rectangle clipped to the texture.
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    void ClipGrabRectangle(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    static void GrabIntoSurface(RenderSurfaceBase* surface, RenderSurfaceBase* depth, int32_t x, int32_t y,
                                int32_t width, int32_t height);

    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    bool IsDepthTextureBound() const { return m_DepthTextureBound; }

    void SetUprightTexelSize(bool upright);
    bool ShouldFlipProjection() const;
    void UpdateTexelSizeAndMipCount(bool mips);

    // Makes the texture's surfaces (mip level only when it has mips) the
    // render target; null, or a texture that cannot be created, binds the
    // back buffer. False when the device refused the setup or there is none.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1, int32_t depthSlice = 0,
                          uint32_t flags = 0);
    // The render texture bound at colour index (or, without a colour
    // surface there, by its depth surface); null for the back buffer.
    static RenderTexture* GetActive(int32_t index = 0);
    // The owner of a colour or depth surface of a created render texture.
    static RenderTexture* FindBySurface(const RenderSurfaceBase* surface);

    void ApplySettings() override;
    int32_t GetShadowSamplingMode() const override { return m_Spec.shadowSamplingMode; }
    bool IsDepthTexture() const override { return IsDepthRenderTextureFormat(m_Spec.colorFormat); }
    int32_t GetDataWidth() const override { return m_Spec.width; }
    int32_t GetDataHeight() const override { return m_Spec.height; }
    int32_t GetElementCount() const override;
    int32_t GetDimension() const override { return m_Spec.dimension; }
    int32_t GetStereoUsage() const override { return m_Spec.stereoUsage; }
    bool IsReadable() const override { return false; }
    void UnloadFromGfxDevice(bool) override {}
    // Nothing lives on the CPU to upload: the surfaces come back on Create.
    void UploadToGfxDevice() override {}
    // Nothing is extracted: the pixels live on the device only.
    bool ExtractImage(ImageBuffer&, int32_t, bool, int32_t) override { return false; }

private:
    template <typename TransferFunction>
    void TransferDescription(TransferFunction& transfer);
    void LinkIntoAllRenderTextures();
    void UnlinkFromAllRenderTextures();
    bool RefuseWhenCreated(const char* message) const;

    RenderTextureSpec m_Spec;
    TextureID m_DepthTexID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolveSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int64_t m_MemorySize = 0;
    RenderTexture* m_NextRenderTexture = nullptr;
    RenderTexture* m_PreviousRenderTexture = nullptr;
    bool m_Linked = false;
    bool m_DepthTextureBound = false;
};

// Binds up to eight colour surfaces (null: the back buffer's) and a depth
// surface (null: the back buffer's). Call flags: 1 leave the viewport, 2
// resolve outgoing anti-aliased targets even when they stay bound, 4 and 8
// colour and depth contents need not be loaded, 0x10 and 0x20 to the device
// (0x20 also skips resolving).
bool SetRenderTargets(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                      uint32_t flags);

// The registry from surfaces to render textures: made and dropped with the
// device (the "RenderTextureRegistry" service of the graphics device).
void CreateRenderTextureSurfaceMap();
void DestroyRenderTextureSurfaceMap();
