// The stored form of Texture2D in every transfer back end.
#include "Runtime/graphics/Texture2D.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/TypelessData.h"

namespace
{
constexpr FieldMetaFlags kTexture2DSizeFlags = 16;
constexpr FieldMetaFlags kTexture2DFormatFlags = 1;
constexpr int32_t kTexture2DVersion = 2;
// A 16384 edge has 15 levels; device rounding may add one.
constexpr int32_t kTexture2DMaxLevels = 16;

// Formats 2, 7 and 13 hold 16-bit pixels, format 6 32-bit floats: data of
// the other byte order is turned unit by unit.
void Texture2DSwapPixels(uint8_t* bytes, size_t size, int32_t format)
{
    if (format == 2 || format == 7 || format == 13)
    {
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    else if (format == 6)
    {
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}
} // namespace

template <typename TransferFunction>
void Texture2D::TransferWrite(TransferFunction& transfer)
{
    // Without a store (pixels streamed, or dropped once uploaded) the header
    // is the texture's own, so that a streamed texture keeps its size, format
    // and the place of its pixels when written.
    int32_t width = m_Width, height = m_Height, imageSize = m_CompleteImageSize,
            format = m_TextureFormat >= 0 ? m_TextureFormat : 0, mipCount = m_MipCount, imageCount = m_ImageCount;
    if (m_TexData != nullptr)
    {
        width = m_TexData->GetWidth();
        height = m_TexData->GetHeight();
        imageSize = static_cast<int32_t>(m_TexData->GetImageSize());
        format = static_cast<int32_t>(m_TexData->GetFormat());
        mipCount = m_TexData->GetMipCount();
        imageCount = m_TexData->GetImageCount();
    }
    TransferField(transfer, "m_Width", width, kTexture2DSizeFlags);
    TransferField(transfer, "m_Height", height, kTexture2DSizeFlags);
    TransferField(transfer, "m_CompleteImageSize", imageSize, kTexture2DSizeFlags);
    TransferField(transfer, "m_TextureFormat", format, kTexture2DFormatFlags);
    TransferField(transfer, "m_MipCount", mipCount, kTexture2DSizeFlags);
    TransferField(transfer, "m_IsReadable", m_IsReadable);
    TransferAlign(transfer);
    TransferField(transfer, "m_ImageCount", imageCount, kTexture2DSizeFlags);
    TransferField(transfer, "m_TextureDimension", m_TextureDimension, kTexture2DFormatFlags);
    TransferField(transfer, "m_TextureSettings", m_TextureSettings);
    TransferField(transfer, "m_LightmapFormat", m_LightmapFormat);
    TransferField(transfer, "m_ColorSpace", m_ColorSpace);
    int64_t total = int64_t(imageCount) * imageSize;
    if (m_TexData == nullptr || !m_TexData->HasBytes() || total > static_cast<int64_t>(m_TexData->GetDataSize()))
        total = 0;
    int32_t byteCount = static_cast<int32_t>(total);
    TransferTypeless(transfer, byteCount, "image data", 1);
    TransferTypelessData(transfer, byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
    TransferStreamingInfo(transfer, "m_StreamData", m_StreamData);
}

bool Texture2D::ReadStoredHeader(int32_t width, int32_t height, int32_t imageSize, int32_t format, int32_t mipCount,
                                 int32_t imageCount, int32_t byteCount)
{
    // What a texture without a store writes.
    if (width == 0 && height == 0 && imageSize == 0 && imageCount == 0)
        return true;
    const TextureFormat textureFormat = static_cast<TextureFormat>(format);
    const char* problem = nullptr;
    if (!IsValidTextureFormat(textureFormat))
        problem = "invalid texture format";
    else if (width < 0 || height < 0 || width > kMaxTextureEdge || height > kMaxTextureEdge)
        problem = "size out of range";
    else if (imageCount < 0 || mipCount < 1 || mipCount > kTexture2DMaxLevels)
        problem = "image or mip count out of range";
    else if (int64_t(imageSize) < ComputeMipChainSize(width, height, textureFormat, mipCount))
        problem = "image size smaller than its mip chain";
    else if (int64_t(imageCount) * imageSize + GetBytesPerPixel(textureFormat) > INT32_MAX)
        problem = "image data too large";
    else if (byteCount != 0 && int64_t(byteCount) < int64_t(imageCount) * imageSize)
        problem = "image data shorter than its header";
    if (problem == nullptr)
        return true;
    TextureLogError(GetInstanceID(),
                    "Texture2D '%s': stored header refused (%s: %d x %d, format %d, %d levels, %d images of %d bytes)",
                    GetName(), problem, width, height, format, mipCount, imageCount, imageSize);
    return false;
}

template <typename TTransfer>
void Texture2D::TransferRead(TTransfer& transfer, bool swapped, bool tolerant)
{
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 0;
    bool mipMap = false;
    bool versionOne = false;
    TransferField(transfer, "m_Width", width, kTexture2DSizeFlags);
    TransferField(transfer, "m_Height", height, kTexture2DSizeFlags);
    TransferField(transfer, "m_CompleteImageSize", imageSize, kTexture2DSizeFlags);
    TransferField(transfer, "m_TextureFormat", format, kTexture2DFormatFlags);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        versionOne = transfer.IsVersionAtMost(1);
    if (versionOne)
        TransferField(transfer, "m_MipMap", mipMap);
    else
        TransferField(transfer, "m_MipCount", mipCount, kTexture2DSizeFlags);
    TransferField(transfer, "m_IsReadable", m_IsReadable);
    TransferAlign(transfer);
    TransferField(transfer, "m_ImageCount", imageCount, kTexture2DSizeFlags);
    TransferField(transfer, "m_TextureDimension", m_TextureDimension, kTexture2DFormatFlags);
    TransferField(transfer, "m_TextureSettings", m_TextureSettings);
    TransferField(transfer, "m_LightmapFormat", m_LightmapFormat);
    TransferField(transfer, "m_ColorSpace", m_ColorSpace);
    int32_t byteCount = 0;
    TransferTypeless(transfer, byteCount, "image data", 1);
    if (byteCount < 0)
        byteCount = 0;

    const TextureFormat textureFormat = static_cast<TextureFormat>(format);
    if (versionOne)
    {
        mipCount = mipMap && IsValidTextureFormat(textureFormat)
                       ? ComputeMipCount(ComputeDeviceTextureSize(width, true, textureFormat),
                                         ComputeDeviceTextureSize(height, true, textureFormat), 1)
                       : 1;
    }
    const bool keepBuffer = IsReadable() || (transfer.GetOptions() & kTransferBuiltinResourceFile) != 0;
    const bool valid = ReadStoredHeader(width, height, imageSize, format, mipCount, imageCount, byteCount);

    ReleaseStore();
    if (!valid)
    {
        m_Width = m_Height = m_CompleteImageSize = m_ImageCount = 0;
        m_TextureFormat = -1;
        m_DeviceWidth = m_DeviceHeight = 0;
        m_MipCount = 1;
        TransferTypelessData(transfer, byteCount, nullptr);
        TransferStreamingInfo(transfer, "m_StreamData", m_StreamData);
        m_StreamData = StreamingInfo();
        return;
    }
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = imageSize;
    m_ImageCount = imageCount;
    m_DeviceWidth = ComputeDeviceTextureSize(width, mipCount > 1, textureFormat);
    m_DeviceHeight = ComputeDeviceTextureSize(height, mipCount > 1, textureFormat);
    m_MipCount = mipCount;
    const MemoryLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
    // Pixels not stored inline (streamed, or absent) get a store that only
    // describes the image: a header alone never sizes an allocation.
    (void)keepBuffer;
    const bool allocate = byteCount != 0 && imageCount > 0 && imageSize > 0;
    m_TexData = new SharedTextureData(label, width, height, textureFormat, imageSize, imageCount, mipCount,
                                      allocate ? kSharedTextureAllocate : 0u);
    m_TexelSize = Vector2f(m_DeviceWidth > 0 ? 1.0f / static_cast<float>(m_DeviceWidth) : 1.0f,
                           m_DeviceHeight > 0 ? 1.0f / static_cast<float>(m_DeviceHeight) : 1.0f);
    m_IsPowerOfTwo = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;

    const size_t capacity = m_TexData->HasBytes() ? static_cast<size_t>(int64_t(imageCount) * imageSize) : 0;
    if (static_cast<size_t>(byteCount) <= capacity)
    {
        TransferTypelessData(transfer, byteCount, m_TexData->GetData());
        // Whatever the stored bytes do not cover is cleared, never left as
        // uninitialised memory for the device.
        if (capacity != 0)
            std::memset(m_TexData->GetData() + byteCount, 0, m_TexData->GetDataSize() - static_cast<size_t>(byteCount));
    }
    else
    {
        std::vector<uint8_t> stored(static_cast<size_t>(byteCount));
        TransferTypelessData(transfer, byteCount, stored.data());
        if (capacity != 0)
        {
            std::memcpy(m_TexData->GetData(), stored.data(), capacity);
            std::memset(m_TexData->GetData() + capacity, 0, m_TexData->GetDataSize() - capacity);
        }
    }
    if (swapped && capacity != 0)
        Texture2DSwapPixels(m_TexData->GetData(), capacity, format);
    (void)tolerant;
    TransferStreamingInfo(transfer, "m_StreamData", m_StreamData);
}

template <typename TransferFunction>
void Texture2D::TransferFields(TransferFunction& transfer)
{
    UnshareImageData();
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kTexture2DVersion);
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite> ||
                  std::is_same_v<TransferFunction, TypeTreeBuilder>)
        TransferWrite(transfer);
    else if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead>)
        TransferRead(transfer, false, false);
    else if constexpr (std::is_same_v<TransferFunction, SwappedBinaryRead>)
        TransferRead(transfer, true, false);
    else if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        TransferRead(transfer, transfer.NeedsSwap(), true);
}

VELTO_IMPLEMENT_TRANSFERS(Texture2D)

// Cube maps transfer Texture2D's fields first, from their own unit.
template void Texture2D::TransferFields(DirectBinaryWrite&);
template void Texture2D::TransferFields(DirectBinaryRead&);
template void Texture2D::TransferFields(IDRemapTransfer&);
template void Texture2D::TransferFields(TypeTreeBuilder&);
template void Texture2D::TransferFields(SwappedBinaryRead&);
template void Texture2D::TransferFields(TolerantBinaryRead&);
