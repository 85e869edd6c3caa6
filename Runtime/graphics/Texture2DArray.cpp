/*
 * Builds, loads, mip-maps and uploads a stack of equally sized 2D slices held in one CPU buffer.
 * New sizes come in through InitTexture or a reading transfer, and both check them before the size
 * members change, so that sizes and buffer stay a matching pair. RebuildMipMap and UploadTexture
 * then work from those members, with slice i starting at i times m_SliceSize. After level 0 is
 * edited the rebuild has to run before the upload, because the device gets the levels as they
 * stand in the buffer.
 */
#include "Runtime/graphics/Texture2DArray.h"

#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Texture2DArray, "Texture2DArray", "", 187, kClassFlagsNone)

namespace
{
constexpr FieldMetaFlags kTexture2DArraySizeFlags = 16;
constexpr int64_t kTexture2DArrayMaxBytes = 2147483647;
} // namespace

Texture2DArray::Texture2DArray(MemoryLabel label, ObjectCreationMode mode)
    : PixelBufferTexture(label, mode)
{
}

bool CheckTexture2DArrayLimits(int32_t instanceID, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmaps, int32_t& mipCount, int64_t& sliceSize)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const InstanceID id = instanceID;
    if (!CheckArrayTextureLimits(id, "Texture2DArray", caps.texture2DArraySupported, format, width, height))
        return false;
    const auto textureFormat = static_cast<TextureFormat>(format);
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        TextureLogError(id, "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                        caps.maxTextureArraySlices);
        return false;
    }
    // Both outputs are written only after the format, side and depth checks have passed, so a
    // caller must not use them when the result is false for one of those reasons.
    mipCount = mipmaps ? ComputeMipCount(width, height, 1) : 1;
    sliceSize = ComputeMipChainSize(width, height, textureFormat, mipCount);
    // The product is formed in 64 bits, so it can be compared with the limit without wrapping. Two
    // slices of 16384 x 16384 RGBA32 without mipmaps take 2 * 1073741824 = 2147483648 bytes, one
    // byte over the limit, and are refused even where the device allows those sides.
    if (sliceSize * depth > kTexture2DArrayMaxBytes)
    {
        TextureLogError(id, "Texture2DArray is too large; only support up to 2GB sizes");
        return false;
    }
    return true;
}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    int32_t mipCount = 1;
    int64_t sliceSize = 0;
    // The sizes are kept only with the buffer they describe: after a refusal
    // the texture keeps its old buffer with its old sizes, so no upload ever
    // pairs a buffer with sizes it does not have.
    if (!CheckTexture2DArrayLimits(GetInstanceID(), width, height, depth, format, mipmaps, mipCount, sliceSize))
        return false;
    const int64_t total = sliceSize * depth;
    if (!ReplacePixelBuffer(static_cast<uint64_t>(total), 0, 0xFF))
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_SliceSize = static_cast<uint64_t>(sliceSize);
    // The division needs no zero guard here, since the limit check has already refused empty
    // sides. The loading path has to guard it.
    m_TexelSize = Vector2f(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    return true;
}

void Texture2DArray::RebuildMipMap()
{
    if (!MipMapRebuildWanted("Rebuilding mipmaps of compressed 2DArray textures is not supported"))
        return;
    const auto format = static_cast<TextureFormat>(m_Format);
    // A loaded array may carry a mip count the chain builder does not fill
    // exactly; only full chains inside the slice are rebuilt.
    if (m_MipCount != ComputeMipCount(m_Width, m_Height, 1) ||
        static_cast<int64_t>(m_SliceSize) < ComputeMipChainSize(m_Width, m_Height, format, m_MipCount))
        return;
    // The slice index is widened before the multiplication, because the offset can pass the 32-bit
    // range. With a slice size of 349524 bytes (256 x 256 RGBA32 with 9 levels), slice 3 starts at
    // byte 1048572. CreateMipMap works inside one slice, so the slices never blend into each
    // other.
    for (int32_t slice = 0; slice < m_Depth; ++slice)
        CreateMipMap(m_Buffer.GetData() + static_cast<uint64_t>(slice) * m_SliceSize, m_Width, m_Height, 1, format);
}

void Texture2DArray::UploadTexture()
{
    // A slice size of 0 marks a texture that was loaded empty or refused, so there is nothing to
    // hand over.
    if (!GetGraphicsCaps().texture2DArraySupported || !m_Buffer.HasData() || m_SliceSize == 0)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The colour space code sits from bit 12 upwards, the same position as
    // kTextureUploadColorSpaceShift gives it for 2D textures; a code of 1 becomes 4096.
    const uint32_t flags = static_cast<uint32_t>(GetActiveTextureColorSpace()) << 12;
    device->UploadTexture2DArray(m_TexID, m_Buffer.GetData(), static_cast<size_t>(m_SliceSize), m_Width, m_Height,
                                 m_Depth, m_Format, m_MipCount, flags);
    FinishDeviceUpload();
}

// The mip skip argument is ignored, so a streamed upload is described with all m_MipCount levels
// of each slice.
void Texture2DArray::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t)
{
    request.sliceSize =
        static_cast<uint64_t>(ComputeMipChainSize(m_Width, m_Height, static_cast<TextureFormat>(m_Format), m_MipCount));
    // The depth is tested before the cast, since a negative value would turn into a huge unsigned
    // byte count.
    FillPixelBlockRequest(request, m_Depth, request.sliceSize * static_cast<uint64_t>(m_Depth > 0 ? m_Depth : 0));
}

bool Texture2DArray::ReadStoredHeader(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                      uint32_t dataSize)
{
    // What a texture without a buffer writes.
    if (width == 0 && height == 0 && depth == 0 && dataSize == 0)
        return true;
    const auto textureFormat = static_cast<TextureFormat>(format);
    const char* problem = nullptr;
    // The order of the tests matters: the format and the sides must be known to be valid before
    // the mip count and chain size are computed from them. A 4 x 4 RGBA32 array of 3 slices with
    // one level needs 3 * 64 = 192 bytes; 191 is refused, while 200 passes because surplus bytes
    // are allowed.
    if (!IsValidTextureFormat(textureFormat))
        problem = "invalid texture format";
    else if (width < 1 || height < 1 || depth < 1 || width > kMaxTextureEdge || height > kMaxTextureEdge)
        problem = "size out of range";
    else if (mipCount < 1 || mipCount > ComputeMipCount(width, height, 1))
        problem = "mip count out of range";
    else if (int64_t(dataSize) < ComputeMipChainSize(width, height, textureFormat, mipCount) * depth)
        problem = "data size smaller than its slices";
    if (problem == nullptr)
        return true;
    TextureLogError(GetInstanceID(),
                    "Texture2DArray '%s': stored header refused (%s: %d x %d x %d, format %d, %d levels, %u bytes)",
                    GetName(), problem, width, height, depth, format, mipCount, dataSize);
    return false;
}

// Serves both directions. The calls below fix the order of the serialized fields, so moving one
// changes the format.
template <typename TransferFunction>
void Texture2DArray::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    // The header goes through local copies, so that a read can check all the values together
    // before any of them reaches the members.
    int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    TransferField(transfer, "m_Width", width, kTexture2DArraySizeFlags);
    TransferField(transfer, "m_Height", height, kTexture2DArraySizeFlags);
    TransferField(transfer, "m_Depth", depth, kTexture2DArraySizeFlags);
    TransferField(transfer, "m_Format", format, 0);
    TransferField(transfer, "m_MipCount", mipCount, kTexture2DArraySizeFlags);
    TransferField(transfer, "m_DataSize", dataSize, kTexture2DArraySizeFlags);
    TransferField(transfer, "m_TextureSettings", m_TextureSettings);
    TransferField(transfer, "m_ColorSpace", m_ColorSpace);
    TransferField(transfer, "m_IsReadable", m_IsReadable);
    TransferAlign(transfer);
    if constexpr (kReads)
    {
        // The device texture belongs to the old pixels and goes before the new header is taken
        // over.
        DestroyGPUTexture();
        const bool valid = ReadStoredHeader(width, height, depth, format, mipCount, dataSize);
        if (valid)
        {
            m_Width = width;
            m_Height = height;
            m_Depth = depth;
            m_Format = format;
            m_MipCount = mipCount;
            // The slice size comes from the stored total, not from the format. The header check
            // ensures that the quotient still covers a whole chain: 200 bytes over 3 slices give
            // 66, which is at least the 64 needed. An empty texture has depth 0 and must not reach
            // the division.
            m_SliceSize = dataSize != 0 && depth != 0 ? dataSize / static_cast<uint32_t>(depth) : 0;
        }
        else
        {
            m_Width = m_Height = m_Depth = 0;
            m_Format = 5;
            m_MipCount = 1;
            m_SliceSize = 0;
            dataSize = 0;
        }
        m_DataSize = dataSize;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / static_cast<float>(m_Width) : 1.0f,
                               m_Height > 0 ? 1.0f / static_cast<float>(m_Height) : 1.0f);
        // The call is made for a refused header too, because the pixel data and the stream fields
        // still follow in the serialized form. If the block itself can't be read, the sizes are
        // cleared again so that they never describe a missing buffer.
        if (!ReadPixelBlock(transfer, dataSize, 0, valid, "Texture2DArray"))
        {
            m_Width = m_Height = m_Depth = 0;
            m_Format = 5;
            m_MipCount = 1;
            m_SliceSize = 0;
            m_DataSize = 0;
        }
    }
    else
        WritePixelBlock(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Texture2DArray)
