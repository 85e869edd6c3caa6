/*
 * Keeps all faces of all cubes back to back in one buffer, with m_FaceSize as the stride between
 * them. The buffer comes either from InitTexture, which allocates it for checked sizes, or from
 * TransferFields, which accepts a stored header only after ReadStoredHeader has passed it. Mip
 * rebuilding and upload both rely on that stride agreeing with the width, format and mip count, so
 * these fields have to change together with the buffer.
 */
#include "Runtime/graphics/CubemapArray.h"

#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

// Made by code only: no registered name, and an ID outside the stored range.
VELTO_IMPLEMENT_OBJECT_CLASS(CubemapArray, "[UNREGISTERED]", "", 1480428608, kClassFlagsNone)

namespace
{
constexpr FieldMetaFlags kCubemapArraySizeFlags = 16;
constexpr int64_t kCubemapArrayMaxBytes = int64_t(1) << 31;
constexpr int32_t kCubemapArrayFaces = 6;
} // namespace

CubemapArray::CubemapArray(MemoryLabel label, ObjectCreationMode mode)
    : PixelBufferTexture(label, mode)
{
}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const InstanceID id = GetInstanceID();
    if (!CheckArrayTextureLimits(id, "TextureCubeArray", caps.cubemapArraySupported, format, width, height))
        return false;
    const auto textureFormat = static_cast<TextureFormat>(format);
    // The device limit counts faces, not cubes, and the product is taken in 64 bits so a huge
    // count cannot wrap. With a limit of 2048 slices, 341 cubes (2046 faces) pass and 342 (2052)
    // are refused.
    if (cubemapCount < 1 || int64_t(cubemapCount) * kCubemapArrayFaces > caps.maxTextureArraySlices)
    {
        TextureLogError(id, "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                        caps.maxTextureArraySlices / kCubemapArrayFaces);
        return false;
    }
    const int32_t mipCount = mipmaps ? ComputeMipCount(width, width, 1) : 1;
    const int64_t faceSize = ComputeMipChainSize(width, width, textureFormat, mipCount);
    // Includes every mip level of every face. At 2048x2048 with 4 bytes per pixel and no mips a
    // face is 16 MiB and a cube 96 MiB, so 21 cubes (2016 MiB) fit and 22 (2112 MiB) do not;
    // exactly 2 GiB is refused too.
    const int64_t total = faceSize * cubemapCount * kCubemapArrayFaces;
    // The sizes are kept only with the buffer they describe: after a refusal
    // the texture keeps its old buffer with its old sizes.
    if (total >= kCubemapArrayMaxBytes)
    {
        TextureLogError(id, "TextureCubeArray is too large; only support up to 2GB sizes");
        return false;
    }
    if (!ReplacePixelBuffer(static_cast<uint64_t>(total), 0, 0xFF))
        return false;
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_FaceSize = static_cast<uint64_t>(faceSize);
    m_TexelSize = Vector2f(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(width));
    return true;
}

void CubemapArray::RebuildMipMap()
{
    if (!MipMapRebuildWanted("Rebuilding mipmaps of compressed CubemapArray textures is not supported"))
        return;
    const auto format = static_cast<TextureFormat>(m_Format);
    // CreateMipMap is given no level count, so it runs only when the face holds the full chain. A
    // loaded header may carry fewer levels, and writing the full chain there would run into the
    // next face or past the buffer.
    if (m_CubemapCount <= 0 || m_MipCount != ComputeMipCount(m_Width, m_Width, 1) ||
        static_cast<int64_t>(m_FaceSize) < ComputeMipChainSize(m_Width, m_Width, format, m_MipCount))
        return;
    // Steps by m_FaceSize rather than by the computed chain size, since loaded faces may be larger
    // than their chain.
    for (int32_t face = 0; face < m_CubemapCount * kCubemapArrayFaces; ++face)
        CreateMipMap(m_Buffer.GetData() + static_cast<uint64_t>(face) * m_FaceSize, m_Width, m_Width, 1, format);
}

void CubemapArray::UploadTexture()
{
    if (!GetGraphicsCaps().cubemapArraySupported || !m_Buffer.HasData() || m_FaceSize == 0)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t flags = static_cast<uint32_t>(GetActiveTextureColorSpace()) << 12;
    device->UploadTextureCubeArray(m_TexID, m_Buffer.GetData(), static_cast<size_t>(m_FaceSize), m_Width,
                                   m_CubemapCount, m_Format, m_MipCount, flags);
    FinishDeviceUpload();
}

void CubemapArray::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t)
{
    const int32_t elements = GetElementCount();
    // Computed from the header fields, not taken from m_FaceSize, which can include spare bytes
    // after a load. The total below treats a negative element count as zero, so the unsigned
    // product cannot become enormous.
    request.sliceSize =
        static_cast<uint64_t>(ComputeMipChainSize(m_Width, m_Width, static_cast<TextureFormat>(m_Format), m_MipCount));
    request.cubemapCount = m_CubemapCount;
    FillPixelBlockRequest(request, elements, request.sliceSize * static_cast<uint64_t>(elements > 0 ? elements : 0));
}

// Decides whether the stored fields can describe a buffer, without changing the object; the caller
// does the assigning or the clearing.
bool CubemapArray::ReadStoredHeader(int32_t width, int32_t cubemapCount, int32_t format, int32_t mipCount,
                                    uint32_t dataSize)
{
    // An empty texture is valid whatever its format and mip count say.
    if (width == 0 && cubemapCount == 0 && dataSize == 0)
        return true;
    const auto textureFormat = static_cast<TextureFormat>(format);
    const char* problem = nullptr;
    // The order matters: the format and size are checked before the mip functions use them. The
    // bound on the cube count also keeps cubemapCount * 6 within int32_t, which GetElementCount
    // depends on.
    if (!IsValidTextureFormat(textureFormat))
        problem = "invalid texture format";
    else if (width < 1 || width > kMaxTextureEdge || cubemapCount < 1 || cubemapCount > INT32_MAX / kCubemapArrayFaces)
        problem = "size out of range";
    else if (mipCount < 1 || mipCount > ComputeMipCount(width, width, 1))
        problem = "mip count out of range";
    else if (int64_t(dataSize) <
             ComputeMipChainSize(width, width, textureFormat, mipCount) * cubemapCount * kCubemapArrayFaces)
        problem = "data size smaller than its faces";
    if (problem == nullptr)
        return true;
    TextureLogError(GetInstanceID(),
                    "TextureCubeArray '%s': stored header refused (%s: width %d, %d cubes, format %d, %d levels, %u "
                    "bytes)",
                    GetName(), problem, width, cubemapCount, format, mipCount, dataSize);
    return false;
}

template <typename TransferFunction>
void CubemapArray::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    // Reading goes into locals, so unchecked values never land in the members. When writing, the
    // same locals carry the current values out.
    int32_t width = m_Width, cubemapCount = m_CubemapCount, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    TransferField(transfer, "m_Width", width, kCubemapArraySizeFlags);
    TransferField(transfer, "m_CubemapCount", cubemapCount, kCubemapArraySizeFlags);
    TransferField(transfer, "m_Format", format, 0);
    TransferField(transfer, "m_MipCount", mipCount, kCubemapArraySizeFlags);
    TransferField(transfer, "m_DataSize", dataSize, kCubemapArraySizeFlags);
    TransferField(transfer, "m_TextureSettings", m_TextureSettings);
    TransferField(transfer, "m_ColorSpace", m_ColorSpace);
    TransferField(transfer, "m_IsReadable", m_IsReadable);
    TransferAlign(transfer);
    if constexpr (kReads)
    {
        DestroyGPUTexture();
        const bool valid = ReadStoredHeader(width, cubemapCount, format, mipCount, dataSize);
        if (valid)
        {
            m_Width = width;
            m_CubemapCount = cubemapCount;
            m_Format = format;
            m_MipCount = mipCount;
            // Counted in faces and widened first. For one cube with 100 stored bytes the stride
            // becomes 100 / 6 = 16, and the last 4 bytes belong to no face.
            const uint64_t elements = static_cast<uint64_t>(cubemapCount) * kCubemapArrayFaces;
            // A size that is not a whole number of faces rounds down.
            m_FaceSize = dataSize != 0 && elements != 0 ? dataSize / elements : 0;
        }
        else
        {
            // A refused header leaves an empty texture instead of the previous sizes, and the zero
            // face size makes UploadTexture return early.
            m_Width = m_CubemapCount = 0;
            m_Format = 5;
            m_MipCount = 1;
            m_FaceSize = 0;
            dataSize = 0;
        }
        m_DataSize = dataSize;
        // The width is 0 for an empty texture, so the fallback avoids a division by zero.
        m_TexelSize = m_Width > 0 ? Vector2f(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Width))
                                  : Vector2f(1.0f, 1.0f);
        // Also called for a refused header, with valid false. If the block itself fails, the sizes
        // are cleared so that none outlives the pixels it described.
        if (!ReadPixelBlock(transfer, dataSize, 0, valid, "TextureCubeArray"))
        {
            m_Width = m_CubemapCount = 0;
            m_Format = 5;
            m_MipCount = 1;
            m_FaceSize = 0;
            m_DataSize = 0;
        }
    }
    else
        WritePixelBlock(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(CubemapArray)
