// Stored textures, image bytes handed to a texture and compressed texture
// data: the input is one option byte and the payload. Option bits 0-1: 0 the
// direct read of a stored Texture2D, 1 its other-byte-order read, 2 LoadImage,
// 3 software decompression (then a format byte and width and height bytes).
// Read textures are uploaded and their pixels probed, so a header the reader
// accepts must never lead to reads or writes past the store.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/ImageDecoder.h"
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
