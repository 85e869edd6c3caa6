/*
 * Puts the pixels of one output on the graphics device and tracks which source they came from.
 * OnLoaded starts with the stored baked chain or a placeholder, and ApplyResult later replaces
 * either with generated pixels. Each upload registers m_TexID, sets kDeviceTexture and records an
 * upload state, which later calls read to decide whether anything needs replacing. CPU reads go
 * through m_BakedData, which ApplyResult refills when the owning material is readable. The owner
 * is held as an instance ID and looked up at each use.
 */
#include "Runtime/substance/ProceduralTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/substance/ProceduralMaterial.h"

// 16 is the byte size of the four 32-bit integers transferred below, so it has to change together
// with them.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TextureParameters, "TextureParameters", 16)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, TextureParameters& parameters)
{
    TransferField(transfer, "width", parameters.width);
    TransferField(transfer, "height", parameters.height);
    TransferField(transfer, "mipLevels", parameters.mipLevels);
    TransferField(transfer, "textureFormat", parameters.textureFormat);
}

namespace
{
// Uploaded as format 5, whose bytes run alpha, red, green, blue (see the reordering in
// GetPixels32Data), so this pixel is opaque blue.
const uint8_t kPlaceholderPixel[4] = {255, 0, 0, 255};

// Null before a device exists. Callers test for that and, apart from UploadChain, still carry on
// with their registry and state updates.
GfxDevice* Device()
{
    return IsGfxDeviceCreated() ? CurrentGfxDevice() : nullptr;
}

// Fields 1 and 3 share engine format 4, which GetPixels32Data copies out as plain RGBA bytes.
// Field 0 takes the default branch.
int32_t EngineFormatForFormatField(int32_t format)
{
    switch (format)
    {
    case 1:
    case 3:
        return 4;
    case 2:
        return 32;
    default:
        return 33;
    }
}

// Uploads a mip chain without the largest levels the texture mip limit drops
// (as every texture upload does); the whole chain when none can be dropped.
void UploadChain(TextureID id, const void* data, size_t size, int32_t width, int32_t height, int32_t format,
                 int32_t mips, uint32_t flags)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    // Capped at mips - 1 so that the smallest level remains: a limit of 12 on a 10-level chain
    // becomes 9, and a single-level texture gets 0 and goes up whole.
    const int32_t limit = std::min(GetTextureMipLimit(), mips - 1);
    int64_t offset = 0;
    int32_t w = width;
    int32_t h = height;
    int32_t skipped = 0;
    // With a limit of 1, a 256x256 chain at four bytes per pixel would start 262144 bytes in and
    // go up as 128x128 with one level fewer. Requiring offset to be below size keeps the unsigned
    // subtraction from wrapping; if any test fails, the full chain is sent.
    if (limit > 0 && data != nullptr &&
        SkipMipLevels(limit, static_cast<TextureFormat>(format), mips, offset, w, h, skipped) && skipped > 0 &&
        offset > 0 && static_cast<uint64_t>(offset) < size)
    {
        device->UploadTexture2D(id, kTexDim2D, static_cast<const uint8_t*>(data) + offset,
                                size - static_cast<size_t>(offset), w, h, format, mips - skipped, flags);
        return;
    }
    device->UploadTexture2D(id, kTexDim2D, data, size, width, height, format, mips, flags);
}

// The mask keeps usage within four bits, so a larger value cannot spill into neighbouring flags.
uint32_t UploadFlags(int32_t usage, int32_t colorSpace)
{
    return (static_cast<uint32_t>(usage & 0xF) << kTextureUploadLightmapShift) |
           (static_cast<uint32_t>(colorSpace) << kTextureUploadColorSpaceShift);
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(ProceduralTexture, "ProceduralTexture", "", ProceduralTexture::kClassID, kClassFlagsNone)

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

ProceduralTexture::~ProceduralTexture() = default;

// One body serves reading, writing and ID remapping, so the order of the calls is the stored
// layout. ID remapping is concerned with object references alone, which is why the plain values
// are compiled out for it.
template <typename TransferFunction>
void ProceduralTexture::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_SubstanceMaterial", m_SubstanceMaterial);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Two 32-bit IDs travel as one 64-bit field, the stored one in the high half: stored 7 and
        // runtime 9 give 0x0000000700000009. Splitting it again after the transfer picks up a
        // value that was read, and changes nothing when writing. The alpha source pair below works
        // the same way.
        uint64_t textureUID = uint64_t(m_Output.storedUID) << 32 | m_Output.runtimeUID;
        TransferField(transfer, "m_SubstanceTextureUID", textureUID);
        m_Output.runtimeUID = static_cast<uint32_t>(textureUID);
        m_Output.storedUID = static_cast<uint32_t>(textureUID >> 32);
        TransferField(transfer, "Type", m_Output.type);
        TransferField(transfer, "AlphaSource", m_Output.alphaSource);
        uint64_t alphaUID = uint64_t(m_Output.storedAlphaSourceUID) << 32 | m_Output.runtimeAlphaSourceUID;
        TransferField(transfer, "m_AlphaSourceUID", alphaUID);
        m_Output.runtimeAlphaSourceUID = static_cast<uint32_t>(alphaUID);
        m_Output.storedAlphaSourceUID = static_cast<uint32_t>(alphaUID >> 32);
        TransferField(transfer, "AlphaSourceIsGrayscale", m_Output.alphaSourceIsGrayscale);
        TransferField(transfer, "m_AlphaSourceIsInverted", m_Output.alphaSourceIsInverted);
        // The padding belongs to the stored layout, here and after the baked bytes. Without it,
        // later fields would be read from the wrong position whenever the preceding bytes end off
        // a boundary.
        TransferAlign(transfer);
        TransferField(transfer, "m_Mipmaps", m_Output.mipmaps);
        TransferField(transfer, "Format", m_Output.format);
    }
    // Only formats 0-3 exist; anything else (a negative value too) is 0.
    if (static_cast<uint32_t>(m_Output.format) >= 4)
        m_Output.format = 0;
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_TextureSettings", m_TextureSettings);
        TransferField(transfer, "m_BakedData", m_BakedData);
        TransferAlign(transfer);
        TransferField(transfer, "m_BakedParameters", m_BakedParameters);
        TransferField(transfer, "m_TextureParameters", m_TextureParameters);
        TransferField(transfer, "m_LightmapFormat", m_LightmapFormat);
        TransferField(transfer, "m_ColorSpace", m_ColorSpace);
    }
}
VELTO_IMPLEMENT_TRANSFERS(ProceduralTexture)

void ProceduralTexture::UpdateFormatFields()
{
    // engineFormat is not transferred, so it has to be derived again from the format field. The
    // cache code relies on it to work out how many bytes an output's mip chain must have.
    m_Output.engineFormat = EngineFormatForFormatField(m_Output.format);
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
    // Copied after the 3 to 4 change, so usage, which UploadFlags packs for the device, never
    // receives a 3 from here.
    m_Output.usage = m_LightmapFormat;
}

void ProceduralTexture::OnLoaded(int32_t loadMode)
{
    Texture::OnLoaded(loadMode);
    // Generation results are keyed by this ID, and the cache reader skips outputs whose ID is 0.
    m_Output.textureID = GetInstanceID();
    // With bit 2 of the mode clear, the serialized material becomes the owner, but an owner that
    // was already set is kept.
    if ((loadMode & 2) == 0)
    {
        ProceduralMaterial* material = m_SubstanceMaterial;
        if (material != nullptr && m_OwnerMaterial == 0)
            m_OwnerMaterial = material->GetInstanceID();
    }
    // Baked bytes may replace a placeholder but not a generated result. After a baked upload the
    // bytes are gone while the width stays positive, so a repeated call finds kUploadBaked and
    // does nothing.
    if (m_BakedParameters.width > 0)
    {
        if (!m_BakedData.empty() && (m_Output.uploadState == kUploadNone || m_Output.uploadState == kUploadPlaceholder))
            UploadBakedData();
        else if (m_BakedData.empty() && m_Output.uploadState == kUploadNone)
            UploadPlaceholder();
    }
    else if (m_Output.uploadState == kUploadNone)
        UploadPlaceholder();
    UpdateFormatFields();
}

void ProceduralTexture::CleanupBeforeDestroy()
{
    UnloadFromGfxDevice(true);
    Texture::CleanupBeforeDestroy();
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    // Makes repeated calls harmless, since the upload paths call this without checking whether
    // anything is on the device.
    if ((m_Output.textureFlags & kDeviceTexture) == 0)
        return;
    if (GfxDevice* device = Device())
        device->DeleteTexture(m_TexID);
    TextureIDRegistry::Unregister(m_TexID);
    // Only the device bit is cleared; a pending kReplaceInMaterial has to survive, because
    // ApplyResult may unload just before it acts on that flag.
    m_Output.textureFlags &= ~kDeviceTexture;
    m_Output.uploadState = kUploadNone;
}

void ProceduralTexture::UploadToGfxDevice()
{
    // A positive baked width marks a texture that has stored pixels. Bytes still in memory are
    // uploaded directly; once UploadBakedData has emptied them, they have to come from the file
    // again.
    if (m_BakedParameters.width <= 0)
        return;
    if (!m_BakedData.empty())
        UploadBakedData();
    else
        ReloadFromFileKeepingSettings(nullptr, false);
}

void ProceduralTexture::UploadBakedData()
{
    // The baked bytes must be the mip chain they claim to be; anything else
    // (damaged or hand-made data) counts as no baked data.
    const int64_t expected =
        ComputeMipChainSize(m_BakedParameters.width, m_BakedParameters.height,
                            static_cast<TextureFormat>(m_BakedParameters.textureFormat), m_BakedParameters.mipLevels);
    // A 4x4 RGBA32 chain of three levels needs (16 + 4 + 1) * 4 = 84 bytes, and any other length
    // is rejected.
    if (expected <= 0 || static_cast<int64_t>(m_BakedData.size()) != expected)
    {
        m_BakedData.clear();
        // A texture that already has something on the device keeps it; the placeholder only fills
        // a gap.
        if (m_Output.uploadState == kUploadNone)
            UploadPlaceholder();
        return;
    }
    UnloadFromGfxDevice(true);
    m_TexelSize = Vector2f(1.0f / m_BakedParameters.width, 1.0f / m_BakedParameters.height);
    UploadChain(m_TexID, m_BakedData.data(), m_BakedData.size(), m_BakedParameters.width, m_BakedParameters.height,
                m_BakedParameters.textureFormat, m_BakedParameters.mipLevels,
                UploadFlags(m_Output.usage, GetActiveTextureColorSpace()));
    TextureIDRegistry::Register(m_TexID, this);
    m_Output.textureFlags |= kDeviceTexture;
    m_Output.uploadState = kUploadBaked;
    m_MipCount = m_BakedParameters.mipLevels;
    ApplySamplerSettings(m_TextureSettings, m_TexID, kTexDim2D, m_BakedParameters.mipLevels != 1,
                         GetActiveTextureColorSpace(), GetShadowSamplingMode(), false);
    // GetDataWidth and GetDataHeight report these values, so they must follow what was uploaded.
    m_TextureParameters = m_BakedParameters;
    // Emptied once the device has the pixels, so GetPixels32Data returns false until a readable
    // result fills it again. m_BakedParameters stays, because UploadToGfxDevice tests its width.
    m_BakedData.clear();
}

void ProceduralTexture::UploadPlaceholder()
{
    // m_TextureParameters is left alone here, so the reported data size does not turn into 1x1
    // while the placeholder is showing.
    UnloadFromGfxDevice(true);
    if (GfxDevice* device = Device())
        device->UploadTexture2D(m_TexID, kTexDim2D, kPlaceholderPixel, sizeof(kPlaceholderPixel), 1, 1, 5, 1,
                                UploadFlags(m_Output.usage, 0));
    TextureIDRegistry::Register(m_TexID, this);
    m_Output.textureFlags |= kDeviceTexture;
    m_Output.uploadState = kUploadPlaceholder;
    m_MipCount = 1;
    ApplySamplerSettings(m_TextureSettings, m_TexID, kTexDim2D, false, 0, GetShadowSamplingMode(), false);
}

void ProceduralTexture::ApplyResult(const SubstanceTextureResult& result)
{
    int32_t mips = result.mipCount;
    // A count of 0 stands for the full chain: 512x256 gives 10 levels. The cache code reads 0 the
    // same way, so both agree on the byte size.
    if (mips == 0)
        mips = ComputeMipCount(result.width, result.height, 1);
    int32_t format = EngineFormatForKitFormat(result.format);
    if (format < 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Substance output format %d is not supposed to be generated by the Substance engine",
                        static_cast<int>(result.format));
        format = 4;
    }
    // The device texture is reused only when size, level count and format all match the previous
    // result. The first result takes the unload path too, because what is on the device then is a
    // placeholder or baked data.
    if (!m_HasGeneratedData || result.width != m_TextureParameters.width ||
        result.height != m_TextureParameters.height || mips != m_TextureParameters.mipLevels ||
        format != m_TextureParameters.textureFormat)
        UnloadFromGfxDevice(true);
    const int64_t bytes = ComputeMipChainSize(result.width, result.height, static_cast<TextureFormat>(format), mips);
    UploadChain(m_TexID, result.pixels, static_cast<size_t>(bytes), result.width, result.height, format, mips,
                UploadFlags(m_Output.usage, GetActiveTextureColorSpace()));
    m_TexelSize =
        Vector2f(result.width > 0 ? 1.0f / result.width : 1.0f, result.height > 0 ? 1.0f / result.height : 1.0f);
    TextureIDRegistry::Register(m_TexID, this);
    m_Output.textureFlags |= kDeviceTexture;
    m_TextureParameters = {result.width, result.height, mips, format};
    // A result of zero width does not count as data, so the next one starts with a fresh device
    // texture.
    m_HasGeneratedData = result.width != 0;
    m_MipCount = mips;
    ProceduralMaterial* owner = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(m_OwnerMaterial));
    // Keeps a CPU copy for GetPixels32Data. Only the largest level is copied, hence the level
    // count of 1 below: a 64x32 result with mips stores 64 * 32 * 4 = 8192 bytes.
    if (owner != nullptr && format == 4 && owner->IsReadable() && result.pixels != nullptr)
    {
        const size_t size = size_t(result.width) * result.height * 4;
        m_BakedData.assign(static_cast<const uint8_t*>(result.pixels),
                           static_cast<const uint8_t*>(result.pixels) + size);
        m_BakedParameters = {result.width, result.height, 1, format};
    }
    // A clone takes the source texture's place in the material only now that it has generated
    // pixels of its own.
    if ((m_Output.textureFlags & kReplaceInMaterial) != 0)
        ReplaceReferencesInMaterial();
    ApplySamplerSettings(m_TextureSettings, m_TexID, kTexDim2D, mips != 1, GetActiveTextureColorSpace(),
                         GetShadowSamplingMode(), false);
    m_Output.uploadState = kUploadGenerated;
}

void ProceduralTexture::ReplaceReferencesInMaterial()
{
    // Cleared before the lookup so that the swap is attempted once, even if the owner no longer
    // exists.
    m_Output.textureFlags &= ~kReplaceInMaterial;
    ProceduralMaterial* owner = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(m_OwnerMaterial));
    if (owner != nullptr)
        owner->ReplaceTextureReferences(m_ReplacedTextureID, this);
}

// Succeeds only for format field 1, a readable owner if there is one, and stored bytes in format 4
// or 5. The first two refusals log a warning, while missing or unsuitable bytes return false
// silently. The output is tightly packed RGBA of the largest level.
bool ProceduralTexture::GetPixels32Data(std::vector<uint8_t>& destination)
{
    ProceduralMaterial* owner = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(m_OwnerMaterial));
    const char* name = owner != nullptr ? owner->GetName() : GetName();
    if (m_Output.format != 1)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", name);
        return false;
    }
    if (owner != nullptr && !owner->IsReadable())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "The isReadable property of Substance %s should be set to true in order to use GetPixels32 on "
                        "its texture outputs.",
                        name);
        return false;
    }
    if (m_BakedData.empty() || (m_BakedParameters.textureFormat != 4 && m_BakedParameters.textureFormat != 5))
        return false;
    // Clamping at 0 stops a negative stored dimension from turning into a huge unsigned count; the
    // zero product is then refused.
    const size_t pixels = size_t(std::max(m_BakedParameters.width, 0)) * size_t(std::max(m_BakedParameters.height, 0));
    // Stored bytes are checked against the size they claim before copying.
    if (pixels == 0 || m_BakedData.size() < pixels * 4)
        return false;
    destination.resize(pixels * 4);
    if (m_BakedParameters.textureFormat == 4)
        std::memcpy(destination.data(), m_BakedData.data(), pixels * 4);
    else
        for (size_t i = 0; i < pixels; ++i) // ARGB -> RGBA
        {
            // Alpha moves from first to last: bytes 255, 10, 20, 30 become 10, 20, 30, 255.
            destination[i * 4 + 0] = m_BakedData[i * 4 + 1];
            destination[i * 4 + 1] = m_BakedData[i * 4 + 2];
            destination[i * 4 + 2] = m_BakedData[i * 4 + 3];
            destination[i * 4 + 3] = m_BakedData[i * 4 + 0];
        }
    return true;
}

bool ProceduralTexture::ExtractImage(ImageBuffer& destination, int32_t blitMode, bool, int32_t)
{
    std::vector<uint8_t> pixels;
    if (!GetPixels32Data(pixels))
    {
        TextureLogError(GetInstanceID(), "Texture data not accessible.");
        return false;
    }
    // This view points into the local pixels vector, so it must not be used after the function
    // returns.
    ImageView source(m_BakedParameters.width, m_BakedParameters.height, m_BakedParameters.width * 4,
                     TextureFormat::RGBA32, pixels.data());
    // With equal size and format no conversion is needed. Rows are copied one at a time because
    // the destination may have its own row stride.
    if (destination.GetFormat() == TextureFormat::RGBA32 && destination.GetWidth() == source.GetWidth() &&
        destination.GetHeight() == source.GetHeight())
    {
        for (int32_t y = 0; y < source.GetHeight(); ++y)
            std::memcpy(destination.GetRowPtr(y), source.GetRowPtr(y), size_t(source.GetWidth()) * 4);
        return true;
    }
    destination.RescaleFrom(source, destination.GetWidth(), destination.GetHeight(), destination.GetFormat(),
                            static_cast<BlitMode>(blitMode));
    return true;
}

ProceduralTexture* CloneProceduralTexture(ProceduralTexture& source, ProceduralMaterial* material)
{
    Object* object = Object::Produce(ProceduralTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    ProceduralTexture* texture = ObjectCast<ProceduralTexture>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // Gives the new texture its instance ID and a placeholder. It has no material yet, so the
    // owner must be set afterwards.
    texture->OnLoaded(4);
    const int32_t materialID = material != nullptr ? material->GetInstanceID() : 0;
    texture->SetOwnerMaterial(materialID);
    texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(materialID);
    // These two describe the clone's own device texture. They are saved before the whole record is
    // copied, or the clone would claim the source's upload as its own.
    const uint32_t keepFlags = texture->Output().textureFlags;
    const int32_t keepState = texture->Output().uploadState;
    texture->Output() = source.Output();
    texture->Output().textureID = texture->GetInstanceID();
    // Bits 4 and 8 are dropped and bit 4 is set again, so a clone showing its placeholder goes
    // from 0x2 to 0x6.
    texture->Output().textureFlags = (keepFlags & ~0xCu) | ProceduralTexture::kReplaceInMaterial;
    texture->Output().uploadState = keepState;
    // Names the texture whose references in the material are to be replaced when the clone's first
    // result arrives.
    texture->SetReplacedTextureID(source.GetTextureID());
    texture->SetName(source.GetName());
    texture->SetLightmapFormat(source.GetLightmapFormat());
    texture->SetColorSpace(source.GetStoredColorSpace());
    return texture;
}
