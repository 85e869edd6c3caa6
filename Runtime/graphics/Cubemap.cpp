/*
 * Fits the 2D texture's storage to six square faces: creation checks the shape and passes a fixed
 * image count to Texture2D, and mip levels are rebuilt face by face. Pixels reach the device
 * either from the CPU store through UploadTexture or from a file through the request that
 * FillAsyncUploadRequest fills; both paths set wrap mode 1 and mark the cube uploaded. Rebuild
 * mips before uploading a cube that is not readable, because UploadTexture then lets go of the
 * store that the rebuild works on.
 */
#include "Runtime/graphics/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Cubemap, "Cubemap", "", 89, kClassFlagsNone)

namespace
{
constexpr int32_t kCubemapFaces = 6;
// Bits 25-26 of the upload request's sampler word.
constexpr uint32_t kCubemapRequestWrapShift = 25;

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95 is
// 64. The test for a positive value comes first because 0 would pass the bit test.
bool CubemapIsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode)
    : Texture2D(label, mode)
    , m_SourceTextures(kCubemapFaces)
{
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t, int32_t mipCount,
                          void* nativeTexture)
{
    const int32_t npot = GetGraphicsCaps().npotTextureSupport;
    // A mip chain needs support level 2 exactly, while a single level accepts any support above 0.
    // At level 1 a 100x100 cube is accepted with one mip and refused with several.
    const bool npotSupported = mipCount > 1 ? npot == 2 : npot > 0;
    if ((!CubemapIsPowerOfTwo(width) || !CubemapIsPowerOfTwo(height)) && !npotSupported)
    {
        TextureLogError(GetInstanceID(), "NPOT Cubemaps are not supported");
        return false;
    }
    if (width != height)
    {
        TextureLogError(GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kCubemapFaces, mipCount, nativeTexture);
}

void Cubemap::UploadTexture()
{
    SharedTextureData* store = m_TexData;
    const bool square = GetGPUWidth() == GetGPUHeight();
    if (!square || store == nullptr || store->GetImageCount() != kCubemapFaces)
    {
        TextureLogError(0, "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        // The device reads six faces of the image size, each a square of the
        // device width: a store of another shape would be read past its end
        // or as the wrong faces, so it never reaches the device.
        return;
    }
    // The total is formed in 64 bits, so a large face size cannot wrap and slip under the
    // comparison with the store's size. A store without enough bytes returns here, before the cube
    // is registered or marked uploaded.
    const int64_t faceSize = store->GetImageSize();
    const int64_t total = faceSize * kCubemapFaces;
    if (!store->HasBytes() || faceSize <= 0 || static_cast<int64_t>(store->GetDataSize()) < total)
        return;
    // Unsharing may put a different store in m_TexData, so the local pointer is read again before
    // its bytes go to the device.
    UnshareImageData();
    store = m_TexData;
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
    {
        // This extra reference keeps the bytes alive for the device when the cube gives up its own
        // reference at the end of this method.
        store->AddRef();
        const uint32_t flags =
            1u | (static_cast<uint32_t>(GetActiveTextureColorSpace()) << kTextureUploadColorSpaceShift);
        device->UploadTextureCube(m_TexID, store->GetData(), static_cast<size_t>(total), static_cast<int32_t>(faceSize),
                                  GetGPUWidth(), static_cast<int32_t>(store->GetFormat()), m_MipCount, flags);
        // The device drops this reference once it has read the faces.
        device->ReleaseSharedTextureData(store);
    }
    TextureIDRegistry::Register(m_TexID, this);
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_Uploaded = true;
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    // Not readable: the device copy is the only one kept.
    if (!m_IsReadable && m_TexData != nullptr)
    {
        m_TexData->UnrefAndDelete();
        m_TexData = nullptr;
    }
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetEffectiveFormat();
    if (IsCompressedTextureFormat(format))
    {
        TextureLogError(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kCubemapFaces)
    {
        TextureLogError(GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    UnshareImageData();
    // A store that only describes its faces (pixels streamed) has nothing to
    // filter.
    if (!m_TexData->HasBytes())
        return;
    for (int32_t face = 0; face < kCubemapFaces; ++face)
        RebuildStoreMipLevels(*m_TexData, face);
}

// The count of mips to skip is ignored: the request describes the full chain at full width and
// height.
void Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t)
{
    const TextureFormat format = GetEffectiveFormat();
    request.format = static_cast<int32_t>(format);
    request.filePath = m_StreamData.path;
    request.fileOffset = m_StreamData.offset;
    // All six faces are one block of the file.
    request.byteSize = static_cast<uint64_t>(m_CompleteImageSize) * static_cast<uint64_t>(m_ImageCount);
    request.faceSize = static_cast<uint64_t>(m_CompleteImageSize);
    request.imageCount = 1;
    request.width = m_Width;
    request.height = m_Height;
    // The two-bit wrap field is cleared before 1 is written; OR alone would leave an earlier 2 as
    // 3.
    request.flags = (request.flags & ~(3u << kCubemapRequestWrapShift)) | (1u << kCubemapRequestWrapShift);
    m_TextureSettings.m_WrapMode = 1;
    if (HasMipMap())
        request.flags |= kAsyncUploadHasMips;
    m_Uploaded = true;
}

template <typename TransferFunction>
void Cubemap::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_SourceTextures", m_SourceTextures);
}

VELTO_IMPLEMENT_TRANSFERS(Cubemap)
