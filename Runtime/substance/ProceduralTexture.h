#pragma once
// ProceduralTexture: one output of a procedural material. Its pixels come from
// kit results applied on the main thread, from baked data stored with the
// asset, or, until either exists, from a one-pixel placeholder. Main thread.
#include <cstdint>
#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/substance/SubstanceJob.h"

class ProceduralMaterial;

struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 64;
};

class ProceduralTexture : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
    VELTO_DECLARE_TRANSFERS()

public:
    // Outside every class ID the engine registers.
    static constexpr int32_t kClassID = 185001;

    enum TextureFlags : uint32_t
    {
        kDeviceTexture = 0x2,
        kReplaceInMaterial = 0x4,
    };
    enum UploadState : int32_t
    {
        kUploadNone = 0,
        kUploadPlaceholder = 1,
        kUploadBaked = 3,
        kUploadGenerated = 4,
    };

    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;

    int32_t GetDataWidth() const override { return m_TextureParameters.width; }
    int32_t GetDataHeight() const override { return m_TextureParameters.height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) override;

    // The format fields: engine format to generate from Format, usage from the
    // lightmap-format field (a stored 3 becomes 4).
    void UpdateFormatFields();
    void ApplyResult(const SubstanceTextureResult& result);
    bool GetPixels32Data(std::vector<uint8_t>& destination);
    void UploadBakedData();
    void UploadPlaceholder();
    void ReplaceReferencesInMaterial();

    SubstanceOutputRecord& Output() { return m_Output; }
    const SubstanceOutputRecord& Output() const { return m_Output; }
    int32_t GetOwnerMaterial() const { return m_OwnerMaterial; }
    void SetOwnerMaterial(int32_t id) { m_OwnerMaterial = id; }
    bool HasGeneratedData() const { return m_HasGeneratedData; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    std::vector<uint8_t>& BakedData() { return m_BakedData; }
    int32_t GetReplacedTextureID() const { return m_ReplacedTextureID; }
    void SetReplacedTextureID(int32_t id) { m_ReplacedTextureID = id; }

    PPtr<ProceduralMaterial> m_SubstanceMaterial;

private:
    int32_t m_OwnerMaterial = 0;
    TextureParameters m_TextureParameters;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    int32_t m_ReplacedTextureID = 0;
    SubstanceOutputRecord m_Output;
    bool m_HasGeneratedData = false;
};

// A new texture made from source for material (0 without one).
ProceduralTexture* CloneProceduralTexture(ProceduralTexture& source, ProceduralMaterial* material);
