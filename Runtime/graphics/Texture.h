#pragma once
// Texture: the abstract asset behind every texture. It owns what all textures
// share: the sampler settings, the device identifier (handed out at
// construction, never reused in a run), the stored colour space and lightmap
// code, texel size and mip count, and the reference to pixels kept in a side
// file. The globals here (the identifier registry, the texture mip limit and
// the anisotropy limits) belong to the main thread; nothing here locks.
// Device calls go through CurrentGfxDevice, which records them for the render
// thread when rendering is threaded.
#include <cstdint>

#include "Runtime/math/Vector2.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/serialize/TypelessData.h"

class ImageBuffer;
class SharedTextureData;
struct AsyncUploadRequest;

using TextureID = int32_t;

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Sampler settings; also the serialized "GLTextureSettings" record.
struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 nearest, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0; // 0 repeat, 1 clamp

    void Reset() { *this = GLTextureSettings(); }
};

template <>
struct SerializeTraits<GLTextureSettings>
{
    static const char* TypeName() { return "GLTextureSettings"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 16;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GLTextureSettings& settings)
{
    TransferField(transfer, "m_FilterMode", settings.m_FilterMode);
    TransferField(transfer, "m_Aniso", settings.m_Aniso);
    TransferField(transfer, "m_MipBias", settings.m_MipBias);
    TransferField(transfer, "m_WrapMode", settings.m_WrapMode);
}

class Texture : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Texture, NamedObject)

    Texture(MemoryLabel label, ObjectCreationMode mode);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;

    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int32_t GetGPUWidth() const { return GetDataWidth(); }
    virtual int32_t GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return m_TexelSize; }
    bool HasMipMap() const { return m_MipCount > 1; }
    int32_t GetMipmapCount() const { return m_MipCount; }
    // 2: not a depth-compare texture.
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNonPowerOfTwoSupported() const { return false; }
    virtual bool CanReloadDeviceData() const { return true; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetElementCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetStereoUsage() const { return 0; }
    virtual void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip)
    {
        (void)request;
        (void)mipsToSkip;
    }
    virtual bool FinishStreamedUpload();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool force) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) = 0;

    // Setters re-apply the settings only when the value changes.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t code);
    void SetColorSpace(int32_t space);
    void StoreColorSpace(int32_t space) { m_ColorSpace = space; }
    void SetMipMapBias(float bias) { m_TextureSettings.m_MipBias = bias; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour space sent to the device: the stored one when the project
    // renders linear, else 0.
    int32_t GetActiveTextureColorSpace() const;
    TextureID GetStoredTextureID() const { return m_TexID; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }

    // Queues the upload of the pixels named by m_StreamData (nothing without a
    // path); the queue's owner installs the submit function.
    void StartStreamedUpload(int32_t depthOrLayers, int32_t mipsToSkip);
    bool IsReloadableFromFile() const;
    bool ReloadFromFileKeepingSettings(const SharedTextureData* imageData, bool readable);

    AsyncUploadRequest* m_AsyncRequest = nullptr;
    uint32_t m_AsyncRequestTag = 0;

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    SharedTextureData* m_TexData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    Vector2f m_TexelSize{1.0f, 1.0f};
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
};

// ---- Identifier registry (main thread) -----------------------------------------

namespace TextureIDRegistry
{
// Keeps an existing entry for the same identifier (first writer wins).
void Register(TextureID id, Texture* texture);
bool Unregister(TextureID id);
void Clear();
} // namespace TextureIDRegistry
Texture* FindTextureByID(TextureID id);

// ---- Global sampler state (main thread) -----------------------------------------

int32_t GetTextureMipLimit();
void SetTextureMipLimit(int32_t limit, bool reloadNow);
// Mode 0 off (limits 1, 1), 1 per texture (1, forced maximum), 2 forced
// (forced minimum, forced maximum); re-applies every texture's settings.
void SetAnisotropicFilteringMode(int32_t mode, bool force = false);
int32_t GetAnisotropicFilteringMode();
// Out-of-range values are logged and kept.
void SetAnisoLimits(int32_t minimum, int32_t maximum);
void GetAnisoLimits(int32_t& minimum, int32_t& maximum);
void ReloadAllTextures(bool unload, bool reload, bool force);

void ApplySamplerSettings(const GLTextureSettings& settings, TextureID id, int32_t dimension, bool hasMips,
                          int32_t colorSpace, int32_t shadowSamplingMode, bool nonPowerOfTwo);
void ClampFilterForTextureFormat(GLTextureSettings& settings, int32_t textureFormat);
void ClampFilterForRenderTextureFormat(GLTextureSettings& settings, int32_t renderTextureFormat);

// Logs an error with the object's instance ID, printf rules.
void TextureLogError(int32_t instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
