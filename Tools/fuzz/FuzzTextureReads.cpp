// Stored textures, image bytes handed to a texture and compressed texture
// data: the input is one option byte and the payload. Option bits 0-1: 0 the
// direct read of a stored Texture2D, 1 its other-byte-order read, 2 LoadImage,
// 3 software decompression (then a format byte and width and height bytes).
// Read textures are uploaded and their pixels probed, so a header the reader
// accepts must never lead to reads or writes past the store. Option bit 2
// with mode 0 or 1 reads a stored RenderTexture instead, loads it and creates
// its surfaces on a recording device with a small render-target limit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"
#include "Runtime/graphics/Texture2D.h"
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
}

template <typename TRead>
void FuzzReadAnyTexture(Texture& texture, const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes;
    bytes.Resize(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(bytes);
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

template <typename TRead>
void FuzzReadTexture(Texture2D& texture, const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes;
    bytes.Resize(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(bytes);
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
        texture->LoadImage(data, size, false);
    FuzzProbeTexture(*texture);
    DestroyObject(texture);
    return 0;
}
