#include "Runtime/graphics/Texture3D.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Texture3D, "Texture3D", "", 117, kClassFlagsNone)

namespace
{
constexpr FieldMetaFlags kTexture3DSizeFlags = 16;
constexpr int32_t kTexture3DVersion = 2;
constexpr uint32_t kTexture3DMaxEdge = 2048;
constexpr int64_t kTexture3DMaxBytes = int64_t(1) << 31;

// 0 counts as a power of two: an empty volume is not refused for its size.
bool Texture3DIsPowerOfTwo(int32_t value)
{
    return (value & (value - 1)) == 0;
}
} // namespace

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode)
    : PixelBufferTexture(label, mode)
{
}

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    const InstanceID id = GetInstanceID();
    const int32_t npot = GetGraphicsCaps().npotTextureSupport;
    const bool npotSupported = mipmaps ? npot == 2 : npot > 0;
    if ((!Texture3DIsPowerOfTwo(width) || !Texture3DIsPowerOfTwo(height) || !Texture3DIsPowerOfTwo(depth)) &&
        !npotSupported)
    {
        TextureLogError(id, "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
        return false;
    }
    const auto textureFormat = static_cast<TextureFormat>(format);
    if (!IsValidTextureFormat(textureFormat))
    {
        TextureLogError(id, "Invalid texture format (%d) for Texture3D", format);
        return false;
    }
    if (IsCompressedTextureFormat(textureFormat))
    {
        TextureLogError(id, "Texture3D does not support compressed formats (format %d)", format);
        return false;
    }
    if (static_cast<uint32_t>(width) > kTexture3DMaxEdge || static_cast<uint32_t>(height) > kTexture3DMaxEdge ||
        static_cast<uint32_t>(depth) > kTexture3DMaxEdge)
    {
        TextureLogError(id, "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width,
                        height, depth, static_cast<int32_t>(kTexture3DMaxEdge));
        return false;
    }
    const int32_t mipCount = mipmaps ? ComputeMipCount(width, height, depth) : 1;
    const int64_t size = ComputeVolumeMipChainSize(width, height, depth, textureFormat, mipCount);
    // The sizes are kept only with the buffer they describe: after a refusal
    // the texture keeps its old buffer with its old sizes.
    if (size >= kTexture3DMaxBytes)
    {
        TextureLogError(id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    if (!ReplacePixelBuffer(static_cast<uint64_t>(size), static_cast<uint64_t>(GetBytesPerPixel(textureFormat)), 0xCD))
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_TexelSize = Vector2f(width > 0 ? 1.0f / static_cast<float>(width) : 1.0f,
                           height > 0 ? 1.0f / static_cast<float>(height) : 1.0f);
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (!MipMapRebuildWanted("Rebuilding mipmaps of compressed textures is not supported"))
        return;
    const auto format = static_cast<TextureFormat>(m_Format);
    // The chain builder fills the full volume chain: only a buffer holding it
    // is rebuilt.
    if (m_MipCount != ComputeMipCount(m_Width, m_Height, m_Depth) ||
        static_cast<int64_t>(m_Buffer.GetSize()) <
            ComputeVolumeMipChainSize(m_Width, m_Height, m_Depth, format, m_MipCount))
        return;
    CreateMipMap(m_Buffer.GetData(), m_Width, m_Height, m_Depth, format);
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().texture3DSupported)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->UploadTexture3D(m_TexID, m_Buffer.GetData(), static_cast<size_t>(m_Buffer.GetSize()), m_Width, m_Height,
                            m_Depth, m_Format, m_MipCount, 0);
    // Not readable: the device copy is the only one kept.
    if (!m_IsReadable)
        m_Buffer.Free();
    FinishDeviceUpload();
}

void Texture3D::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t)
{
    FillPixelBlockRequest(request, m_Depth,
                          static_cast<uint64_t>(ComputeVolumeMipChainSize(
                              m_Width, m_Height, m_Depth, static_cast<TextureFormat>(m_Format), m_MipCount)));
}

bool Texture3D::ReadStoredHeader(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                 uint32_t dataSize)
{
    if (width == 0 && height == 0 && depth == 0 && dataSize == 0)
        return true;
    const auto textureFormat = static_cast<TextureFormat>(format);
    const char* problem = nullptr;
    if (!IsValidTextureFormat(textureFormat) || IsCompressedTextureFormat(textureFormat))
        problem = "invalid texture format";
    else if (static_cast<uint32_t>(width) > kTexture3DMaxEdge || static_cast<uint32_t>(height) > kTexture3DMaxEdge ||
             static_cast<uint32_t>(depth) > kTexture3DMaxEdge)
        problem = "size out of range";
    else if (mipCount < 1 || mipCount > std::max(ComputeMipCount(width, height, depth), 1))
        problem = "mip count out of range";
    else if (int64_t(dataSize) < ComputeVolumeMipChainSize(width, height, depth, textureFormat, mipCount))
        problem = "data size smaller than its mip chain";
    if (problem == nullptr)
        return true;
    TextureLogError(GetInstanceID(),
                    "Texture3D '%s': stored header refused (%s: %d x %d x %d, format %d, %d levels, %u bytes)",
                    GetName(), problem, width, height, depth, format, mipCount, dataSize);
    return false;
}

template <typename TransferFunction>
void Texture3D::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kTexture3DVersion);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    TransferField(transfer, "m_Width", width, kTexture3DSizeFlags);
    TransferField(transfer, "m_Height", height, kTexture3DSizeFlags);
    TransferField(transfer, "m_Depth", depth, kTexture3DSizeFlags);
    TransferField(transfer, "m_Format", format, 0);
    bool versionOne = false;
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        versionOne = transfer.IsVersionAtMost(1);
    if (versionOne)
    {
        bool mipMap = false;
        TransferField(transfer, "m_MipMap", mipMap);
        mipCount = mipMap ? ComputeMipCount(width, height, depth) : 1;
    }
    else
        TransferField(transfer, "m_MipCount", mipCount, kTexture3DSizeFlags);
    TransferAlign(transfer);
    TransferField(transfer, "m_DataSize", dataSize, kTexture3DSizeFlags);
    TransferField(transfer, "m_TextureSettings", m_TextureSettings);
    TransferField(transfer, "m_IsReadable", m_IsReadable);
    TransferAlign(transfer);
    if constexpr (kReads)
    {
        DestroyGPUTexture();
        const bool valid = ReadStoredHeader(width, height, depth, format, mipCount, dataSize);
        if (valid)
        {
            m_Width = width;
            m_Height = height;
            m_Depth = depth;
            m_Format = format;
            m_MipCount = mipCount;
        }
        else
        {
            m_Width = m_Height = m_Depth = 0;
            m_Format = 5;
            m_MipCount = 1;
            dataSize = 0;
        }
        m_DataSize = dataSize;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / static_cast<float>(m_Width) : 1.0f,
                               m_Height > 0 ? 1.0f / static_cast<float>(m_Height) : 1.0f);
        const uint64_t pixel =
            valid ? static_cast<uint64_t>(GetBytesPerPixel(static_cast<TextureFormat>(m_Format))) : 0;
        if (!ReadPixelBlock(transfer, dataSize, pixel, valid, "Texture3D"))
        {
            m_Width = m_Height = m_Depth = 0;
            m_Format = 5;
            m_MipCount = 1;
            m_DataSize = 0;
        }
    }
    else
        WritePixelBlock(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Texture3D)

Texture3D* CreateTexture3DObject(int32_t loadMode, MemoryLabel label)
{
    auto* texture =
        static_cast<Texture3D*>(Object::Produce(Texture3D::GetClassInfoStatic(), 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded(loadMode);
    return texture;
}
