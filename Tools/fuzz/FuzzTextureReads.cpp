// Stored textures, image bytes handed to a texture and compressed texture
// data: the input is one option byte and the payload. Option bits 0-1: 0 the
// direct read of a stored Texture2D, 1 its other-byte-order read, 2 LoadImage,
// 3 software decompression (then a format byte and width and height bytes).
// Read textures are uploaded and their pixels probed, so a header the reader
// accepts must never lead to reads or writes past the store. Option bit 2
// with mode 0 or 1 reads a stored RenderTexture instead, loads it and creates
// its surfaces on a recording device with a small render-target limit.
// Option bits 3-4 (bit 2 clear, mode 0 or 1) read a stored 2D array (1),
// volume (2) or cube array (3): its mips are rebuilt, its first level
// extracted and every element's every level read back, as the device reads
// them, so a header the reader accepts must describe bytes it holds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/graphics/TextureCopy.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzRegisterTextureClasses()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    RenderTexture::RegisterClass();
    Texture2DArray::RegisterClass();
    Texture3D::RegisterClass();
    CubemapArray::RegisterClass();
}

template <typename TRead>
void FuzzReadAnyTexture(Texture& texture, const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes;
    bytes.Resize(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, bytes.size());
    texture.Transfer(transfer);
    transfer.GetCursor().Finish();
}

// A read description is sanitised, then created within the device's limits
// (every capability on, sizes up to 256) and bound, grabbed and released.
void FuzzRenderTexture(const uint8_t* data, size_t size, bool swapped)
{
    static RecordingGfxDevice* s_Device = nullptr;
    if (s_Device == nullptr)
    {
        s_Device = new RecordingGfxDevice();
        s_Device->m_LogCalls = false;
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 256;
        caps.npotRenderTextureSupport = 2;
        caps.msaaRenderTexturesSupported = true;
        caps.mipmappedRenderTexturesSupported = true;
        caps.cubemapRenderTexturesSupported = true;
        caps.volumeRenderTexturesSupported = true;
        caps.texture3DSupported = true;
        caps.texture2DArraySupported = true;
        caps.depthTexturesSupported = true;
        caps.depthStencilTexturesSupported = true;
        for (bool& supported : caps.renderTextureFormatSupported)
            supported = true;
    }
    SetCurrentGfxDevice(s_Device);
    CreateRenderTextureSurfaceMap();
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (swapped)
        FuzzReadAnyTexture<SwappedBinaryRead>(*texture, data, size, kTransferSwapEndianess);
    else
        FuzzReadAnyTexture<DirectBinaryRead>(*texture, data, size, kTransferNoOptions);
    texture->OnLoaded(0);
    (void)texture->GetRuntimeMemorySize();
    if (texture->Create())
    {
        RenderTexture::SetActive(texture, 3, 0, 0, 0);
        texture->GrabPixels(-5, -5, 1000, 1000);
        RenderTexture::SetActive(nullptr);
    }
    DestroyObject(texture);
    DestroyRenderTextureSurfaceMap();
    SetCurrentGfxDevice(nullptr);
}

// Every level of every element, summed byte by byte: the bytes the device
// would read for the texture's header.
uint32_t FuzzSumBufferLevels(const uint8_t* data, uint64_t dataSize, int32_t width, int32_t height, int32_t elements,
                             uint64_t elementSize, int32_t mips, TextureFormat format, bool volume, int32_t depth)
{
    uint32_t sum = 0;
    if (data == nullptr)
        return 0;
    uint64_t offset = 0;
    for (int32_t element = 0; element < (volume ? 1 : elements); ++element)
    {
        offset = volume ? 0 : static_cast<uint64_t>(element) * elementSize;
        for (int32_t level = 0; level < mips; ++level)
        {
            const int32_t w = width >> level > 1 ? width >> level : 1;
            const int32_t h = height >> level > 1 ? height >> level : 1;
            const int32_t d = volume ? (depth >> level > 1 ? depth >> level : 1) : 1;
            const uint64_t bytes = static_cast<uint64_t>(ComputeTextureSize(w, h, format)) * static_cast<uint64_t>(d);
            for (uint64_t i = 0; i < bytes; ++i)
                sum += data[offset + i];
            offset += bytes;
        }
    }
    (void)dataSize;
    return sum;
}

void FuzzBufferTexture(int32_t kind, const uint8_t* data, size_t size, bool swapped)
{
    static RecordingGfxDevice* s_Device = nullptr;
    if (s_Device == nullptr)
    {
        s_Device = new RecordingGfxDevice();
        s_Device->m_LogCalls = false;
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.texture3DSupported = true;
    caps.texture2DArraySupported = true;
    caps.cubemapArraySupported = true;
    caps.maxTextureArraySlices = 64;
    caps.maxTextureSize = 256;
    SetCurrentGfxDevice(s_Device);
    const RuntimeClassInfo* info = kind == 1   ? Texture2DArray::GetClassInfoStatic()
                                   : kind == 2 ? Texture3D::GetClassInfoStatic()
                                               : CubemapArray::GetClassInfoStatic();
    auto* texture = static_cast<Texture*>(Object::Produce(info, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (swapped)
        FuzzReadAnyTexture<SwappedBinaryRead>(*texture, data, size, kTransferSwapEndianess);
    else
        FuzzReadAnyTexture<DirectBinaryRead>(*texture, data, size, kTransferNoOptions);
    texture->OnLoaded(0);
    ImageBuffer extracted(4, 4, TextureFormat::RGBA32);
    volatile uint32_t sum = 0;
    if (auto* array = ObjectCast<Texture2DArray>(texture))
    {
        array->RebuildMipMap();
        sum = FuzzSumBufferLevels(array->GetData(), array->GetDataSize(), array->GetDataWidth(), array->GetDataHeight(),
                                  array->GetDepth(), array->GetSliceSize(), array->GetMipmapCount(),
                                  static_cast<TextureFormat>(array->GetTextureFormat()), false, 1);
    }
    else if (auto* volume = ObjectCast<Texture3D>(texture))
    {
        volume->RebuildMipMap();
        sum = FuzzSumBufferLevels(volume->GetData(), volume->GetDataSize(), volume->GetDataWidth(),
                                  volume->GetDataHeight(), 1, 0, volume->GetMipmapCount(),
                                  static_cast<TextureFormat>(volume->GetTextureFormat()), true, volume->GetDepth());
    }
    else if (auto* cubes = ObjectCast<CubemapArray>(texture))
    {
        cubes->RebuildMipMap();
        sum = FuzzSumBufferLevels(cubes->GetData(), cubes->GetDataSize(), cubes->GetDataWidth(), cubes->GetDataWidth(),
                                  cubes->GetElementCount(), cubes->GetFaceSize(), cubes->GetMipmapCount(),
                                  static_cast<TextureFormat>(cubes->GetTextureFormat()), false, 1);
    }
    (void)sum;
    texture->ExtractImage(extracted, 1, false, 0);
    ReadableTextureLevel level;
    GetReadableElementData(*texture, texture->GetElementCount() - 1, texture->GetMipmapCount() - 1, level);
    DestroyObject(texture);
    SetCurrentGfxDevice(nullptr);
    caps = saved;
}

template <typename TRead>
void FuzzReadTexture(Texture2D& texture, const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes;
    bytes.Resize(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, bytes.size());
    texture.Transfer(transfer);
    transfer.GetCursor().Finish();
}

void FuzzProbeTexture(Texture2D& texture)
{
    texture.UploadTexture();
    texture.GetPixel(0, 1, 1);
    texture.GetPixelBilinear(0, 0.5f, 0.5f);
    ColorRGBA32 colors[4];
    texture.GetPixels32(0, 0, 2, 2, 0, colors, 0);
    texture.SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    texture.RebuildMipMap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzRegisterTextureClasses);
    SetMaxDecodedImageSize(1024);
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    const int32_t mode = options & 3;
    if ((options & 4) != 0 && mode < 2)
    {
        FuzzRenderTexture(data, size, mode == 1);
        return 0;
    }
    if (const int32_t kind = (options >> 3) & 3; kind != 0 && mode < 2)
    {
        FuzzBufferTexture(kind, data, size, mode == 1);
        return 0;
    }
    if (mode == 3)
    {
        FuzzInput input(data, size);
        const TextureFormat format = static_cast<TextureFormat>(input.Byte() & 63);
        const int32_t width = 1 + input.Byte() % 64;
        const int32_t height = 1 + input.Byte() % 64;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        SoftwareTextureDecompressor(format, TextureFormat::RGBA32, width, height, input.Data(), input.Size(), width,
                                    height, pixels.data());
        return 0;
    }
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (mode == 0)
        FuzzReadTexture<DirectBinaryRead>(*texture, data, size, kTransferNoOptions);
    else if (mode == 1)
        FuzzReadTexture<SwappedBinaryRead>(*texture, data, size, kTransferSwapEndianess);
    else
        texture->LoadImage(data, size, 0, false);
    FuzzProbeTexture(*texture);
    DestroyObject(texture);
    return 0;
}
