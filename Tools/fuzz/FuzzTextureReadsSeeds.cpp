/*
 * Builds texture objects in memory, stores each one through its own Transfer method and writes the
 * bytes as starting inputs under "texture_reads". Every seed begins with one option byte: for
 * stored objects bit 0 marks the other byte order, while the values 2 and 3 mark image bytes
 * instead. A swapped seed is derived from the direct one with a type tree filled by the same
 * object, so both describe the same values. The section for arrays and volumes edits the shared
 * graphics caps and puts them back at its end.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Stored textures of a few formats and shapes (direct and other byte order),
// and image bytes for LoadImage.
void TextureSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    struct Shape
    {
        const char* name;
        int32_t width, height;
        TextureFormat format;
        uint32_t flags;
    };
    // The 6 by 6 compressed entries do not fill whole 4 by 4 blocks. Six pixels round up to two
    // blocks a side, so at 8 bytes a block the image takes 32 bytes, not the 18 that 36 pixels at
    // half a byte each would suggest.
    const Shape shapes[] = {{"rgba-mips", 8, 8, TextureFormat::RGBA32, kTextureInitMipmaps},
                            {"rgb565-npot", 6, 5, TextureFormat::RGB565, 0},
                            {"dxt1-npot", 6, 6, TextureFormat::DXT1, 0},
                            {"etc1-npot", 6, 6, TextureFormat::ETC1_RGB, 0},
                            {"float", 2, 2, TextureFormat::ARGBFloat, 0}};
    for (const Shape& shape : shapes)
    {
        // The cast is unchecked, so the class info given to Produce must belong to the class named
        // in the cast.
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetName(shape.name);
        // A shape that fails to initialise gives no seed, but its object is still destroyed after
        // this block.
        if (texture->InitTexture(shape.width, shape.height, static_cast<int32_t>(shape.format), shape.flags, 1, -1))
        {
            const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { texture->Transfer(write); });
            WriteSeed("texture_reads", std::string("direct-") + shape.name, Prefixed({0x00}, ToVector(stored)));
            // The tree is filled by the same Transfer that wrote the bytes, so it describes their
            // layout to SwapByTree. The inner scope ends the builder before the tree is used.
            TypeTree tree;
            {
                TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
                texture->Transfer(builder);
            }
            const ByteArray swapped = SwapByTree(tree, stored);
            WriteSeed("texture_reads", std::string("swapped-") + shape.name, Prefixed({0x01}, ToVector(swapped)));
        }
        DestroyObject(texture);
    }
    // Render-texture descriptions (option bit 2): a mipmapped anti-aliased
    // target and a cube, direct and in the other byte order.
    for (int32_t shape = 0; shape < 2; ++shape)
    {
        auto* target = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        target->SetName(shape == 0 ? "target" : "cube");
        // Only the description set through these calls is stored; no pixels are supplied. The cube
        // uses equal sides because cube faces are square.
        target->SetWidth(shape == 0 ? 128 : 64);
        target->SetHeight(shape == 0 ? 32 : 64);
        target->SetAntiAliasing(shape == 0 ? 4 : 1);
        target->SetDimension(shape == 0 ? kTexDim2D : kTexDimCube);
        const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { target->Transfer(write); });
        const char* name = shape == 0 ? "render-texture" : "render-texture-cube";
        WriteSeed("texture_reads", std::string("direct-") + name, Prefixed({0x04}, ToVector(stored)));
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            target->Transfer(builder);
        }
        WriteSeed("texture_reads", std::string("swapped-") + name,
                  Prefixed({0x05}, ToVector(SwapByTree(tree, stored))));
        DestroyObject(target);
    }
    // Buffer textures (option bits 3-4): a mipmapped 2D array, a mipmapped
    // volume and a cube array, direct and in the other byte order.
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // This is a copy, while caps refers to the shared object. Leaving the block before the
        // copy is assigned back would keep the altered limits in force for whatever runs next.
        const GraphicsCaps saved = caps;
        caps.texture2DArraySupported = true;
        caps.cubemapArraySupported = true;
        caps.maxTextureArraySlices = 64;
        caps.maxTextureSize = 256;
        caps.npotTextureSupport = 2;
        auto writeBufferSeeds = [](Texture& texture, const char* name, uint8_t kind)
        {
            const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { texture.Transfer(write); });
            // The kind sits above the three low option bits: kinds 1, 2 and 3 give 0x08, 0x10 and
            // 0x18 here, and 0x09, 0x11 and 0x19 for the swapped seeds.
            WriteSeed("texture_reads", std::string("direct-") + name,
                      Prefixed({static_cast<uint8_t>(kind << 3)}, ToVector(stored)));
            TypeTree tree;
            {
                TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
                texture.Transfer(builder);
            }
            WriteSeed("texture_reads", std::string("swapped-") + name,
                      Prefixed({static_cast<uint8_t>((kind << 3) | 1)}, ToVector(SwapByTree(tree, stored))));
        };
        auto* array = static_cast<Texture2DArray*>(
            Object::Produce(Texture2DArray::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        array->Reset();
        // A full mip chain for 8 by 4 is 8x4, 4x2, 2x1 and 1x1: 43 pixels, or 172 bytes a slice in
        // RGBA32 and 516 for the three slices.
        if (array->InitTexture(8, 4, 3, static_cast<int32_t>(TextureFormat::RGBA32), true))
            writeBufferSeeds(*array, "array-mips", 1);
        DestroyObject(array);
        auto* volume = static_cast<Texture3D*>(
            Object::Produce(Texture3D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        if (volume->InitTexture(4, 4, 4, static_cast<int32_t>(TextureFormat::Alpha8), true))
            writeBufferSeeds(*volume, "volume-mips", 2);
        DestroyObject(volume);
        auto* cubes = static_cast<CubemapArray*>(
            Object::Produce(CubemapArray::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        cubes->Reset();
        if (cubes->InitTexture(4, 4, 2, static_cast<int32_t>(TextureFormat::RGBA32), false))
            writeBufferSeeds(*cubes, "cube-array", 3);
        DestroyObject(cubes);
        caps = saved;
    }
    std::vector<uint8_t> rgba(8 * 8 * 4, 0x80);
    Bytes png;
    // The row length of 32 is 8 pixels of 4 bytes, which matches the 256-byte buffer. Each channel
    // is 0x80, alpha included.
    if (EncodeImageToPNG(ImageView(8, 8, 32, TextureFormat::RGBA32, rgba.data()), png))
        WriteSeed("texture_reads", "load-png", Prefixed({0x02}, png));
    Bytes etc(2 + 1 + 8 * 4);
    // The cast keeps only the low eight bits of the format number, as the input has a single byte
    // for it.
    etc[0] = static_cast<uint8_t>(TextureFormat::ETC2_RGBA8);
    etc[1] = 5;
    etc[2] = 5;
    WriteSeed("texture_reads", "decompress-etc2", Prefixed({0x03}, etc));
}
} // namespace fuzzseeds
