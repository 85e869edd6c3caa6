// Cube maps, 2D arrays and volumes through the OpenGL ES device on Mesa:
// uploaded, sampled by a full-target quad and read back, a cube face copied
// into a 2D texture, and a volume streamed from a side file. ctest label
// "gpu".
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/Tests/TextureGpuTestFixture.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/graphics/TextureCopy.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
const TestClassRegistration s_RegisterTextureVariantGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        Texture2DArray::RegisterClass();
        Texture3D::RegisterClass();
    });

using VariantGpuPixel = TextureGpuPixel;

// Each test fills a texture on the CPU, applies it, draws it over the whole target with
// DrawSampling and compares single pixels. Every draw overwrites the target, so its pixels have to
// be checked before the next one.
class TextureVariantsGpuTest : public TextureGpuFixture
{
protected:
    template <typename T>
    T* NewVariant()
    {
        return NewTextureObject<T>();
    }
    // Covers the 64 x 64 target with the texture: the fragment shader gets
    // uv in [0, 1] across the target and samples with lookup.
    void DrawSampling(const Texture& texture, const std::string& sampler, const std::string& lookup)
    {
        // The vertex shader needs no vertex buffer: IDs 0, 1 and 2 give the corners (-1, -1), (-1,
        // 3) and (3, -1), one triangle that covers the target. The sampler's precision is written
        // out because GLSL ES 3.00 has no default for sampler3D and sampler2DArray.
        const std::string text = "#ifdef VERTEX\n#version 300 es\n"
                                 "void main() { vec2 corner = vec2(float(gl_VertexID & 2), "
                                 "float((gl_VertexID << 1) & 2)); gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0); }\n"
                                 "#endif\n#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                 "precision mediump " +
                                 sampler + ";\nuniform " + sampler +
                                 " _MainTex;\nout vec4 fragColor;\n"
                                 "void main() { vec2 uv = gl_FragCoord.xy / 64.0; fragColor = " +
                                 lookup + "; }\n#endif\n";
        parameters = GpuProgramParameters();
        output = GpuProgramCreateOutput();
        // The program reports its parameters through this pointer, so it is set before the program
        // is built; the texture unit is read from them below.
        output.parameters = &parameters;
        program = std::make_unique<GlslGpuProgramGLES>(device->Api(), text.data(), text.size(), output);
        // A failed ASSERT leaves only this helper, and the calling test still goes on to its pixel
        // checks. The shader text is printed to show which lookup was at fault.
        ASSERT_TRUE(program->IsSupported()) << text;
        const int32_t stream[] = {0xFFFF, 0, -1};
        device->SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream), sizeof(stream));
        // The lookup has to read _MainTex, since a sampler the shader does not use may be dropped
        // and leave no unit to bind to.
        ASSERT_FALSE(parameters.Textures().empty());
        TextureBinding binding;
        binding.textureID = static_cast<int32_t>(texture.GetTextureID());
        binding.unit = parameters.Textures()[0].unit;
        device->SetTextures(kShaderStageFragment, 1, &binding);
        device->DrawNullGeometry(0, 3, 1);
    }
    // glGetError returns a recorded error and clears it, so calling this after the upload and
    // again after the draw tells which of the two failed.
    void ExpectNoGLError() { EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// The count is in texels of four bytes: 16 for a 4 x 4 face writes 64 bytes. The caller makes sure
// the buffer is that large.
void FillRGBA(uint8_t* texels, int32_t count, const VariantGpuPixel& colour)
{
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 4; ++c)
            texels[4 * i + c] = colour[c];
}

// Used by index for faces, slices and planes alike. All six differ, so a mixed-up index shows, and
// the components are only 0 or 255, which pass through normalised sampling unchanged and allow
// exact comparison.
const VariantGpuPixel kVariantFaceColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                                {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
} // namespace

TEST_F(TextureVariantsGpuTest, ACubeSamplesItsFacesAndAFaceCopiedInto2DReadsBackItsColour)
{
    Cubemap* cube = NewVariant<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
    // Filter 0 is point sampling, which keeps neighbouring texels from blending into the expected
    // colour.
    cube->GetSettings().m_FilterMode = 0;
    for (int32_t face = 0; face < 6; ++face)
        FillRGBA(cube->GetStore()->GetLevelData(face, 0), 16, kVariantFaceColours[face]);
    // Sends the filled faces to the device, so every face has to be written before this.
    cube->Apply(false, false);
    ExpectNoGLError();
    // Straight along +X and -Y: faces 0 and 3 in the device's face order.
    DrawSampling(*cube, "samplerCube", "texture(_MainTex, vec3(1.0, 0.0, 0.0))");
    // The direction is the same for every pixel, so one pixel stands for the whole target.
    EXPECT_EQ(Pixel(32, 32), kVariantFaceColours[0]);
    DrawSampling(*cube, "samplerCube", "texture(_MainTex, vec3(0.0, -1.0, 0.0))");
    EXPECT_EQ(Pixel(32, 32), kVariantFaceColours[3]);
    ExpectNoGLError();

    Texture2D* flat = NewVariant<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    flat->GetSettings().m_FilterMode = 0;
    // Gives the copy a device texture to write into. The test never fills flat itself, so the blue
    // read back comes from face 2 of the cube.
    flat->Apply(false, false);
    ASSERT_TRUE(CopyTexture(cube, 2, flat, 0));
    DrawSampling(*flat, "sampler2D", "texture(_MainTex, uv)");
    // Pixel 8 falls on texel 0 and pixel 56 on texel 3 (56.5 / 64 * 4 = 3.53), so opposite corners
    // of the copied face are checked.
    EXPECT_EQ(Pixel(8, 8), kVariantFaceColours[2]);
    EXPECT_EQ(Pixel(56, 56), kVariantFaceColours[2]);
    ExpectNoGLError();
}

TEST_F(TextureVariantsGpuTest, AQuadSamplingSliceOneOfAnArrayAndTheMiddleOfAVolumeShowsTheirTexels)
{
    // Arrays and volumes are required of the device here: the test fails without them and is not
    // skipped.
    ASSERT_TRUE(GetGraphicsCaps().texture2DArraySupported);
    ASSERT_GE(GetGraphicsCaps().maxTextureArraySlices, 3);
    Texture2DArray* array = NewVariant<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, static_cast<int32_t>(TextureFormat::RGBA32), false));
    array->GetSettings().m_FilterMode = 0;
    // Slices follow each other at GetSliceSize() bytes. The 12 added further down skips three
    // texels of the 2 x 2 slice, which lands on (1, 1).
    for (int32_t slice = 0; slice < 3; ++slice)
        FillRGBA(array->GetData() + array->GetSliceSize() * slice, 4, kVariantFaceColours[slice]);
    // Slice 1 gets its own texel at (1, 1).
    FillRGBA(array->GetData() + array->GetSliceSize() + 12, 1, kVariantFaceColours[4]);
    array->Apply(false);
    ExpectNoGLError();
    // The third coordinate of an array is the slice number itself, not a fraction as it is for the
    // volume below.
    DrawSampling(*array, "sampler2DArray", "texture(_MainTex, vec3(uv, 1.0))");
    EXPECT_EQ(Pixel(8, 8), kVariantFaceColours[1]);
    // 56.5 / 64 * 2 = 1.77, so this pixel shows texel (1, 1), the one with its own colour.
    EXPECT_EQ(Pixel(56, 56), kVariantFaceColours[4]);
    ExpectNoGLError();

    ASSERT_TRUE(GetGraphicsCaps().texture3DSupported);
    Texture3D* volume = NewVariant<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 4, static_cast<int32_t>(TextureFormat::RGBA32), false));
    volume->GetSettings().m_FilterMode = 0;
    // A plane of 2 x 2 texels takes 16 bytes, and the planes lie one after another.
    for (int32_t plane = 0; plane < 4; ++plane)
        FillRGBA(volume->GetData() + 16 * plane, 4, kVariantFaceColours[plane]);
    // Byte 36 is plane 2, texel (1, 0), so the odd colour is expected at pixel (56, 8), right of
    // the plain one at (8, 8).
    FillRGBA(volume->GetData() + 16 * 2 + 4, 1, kVariantFaceColours[5]);
    volume->Apply(false);
    ExpectNoGLError();
    // Plane 2 of 4 lies at depth 0.625.
    DrawSampling(*volume, "sampler3D", "texture(_MainTex, vec3(uv, 0.625))");
    EXPECT_EQ(Pixel(8, 8), kVariantFaceColours[2]);
    EXPECT_EQ(Pixel(56, 8), kVariantFaceColours[5]);
    ExpectNoGLError();
}

// A volume that is not readable, with its pixels in a side file, keeps no CPU
// buffer; the queued upload fills the device texture.
TEST_F(TextureVariantsGpuTest, AStreamedNonReadableVolumeKeepsNoBufferAndDrawsItsTexels)
{
    // Created only when missing, as the file system is global and another test may have set it up.
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    AsyncReadManager::Initialize();
    InstallAsyncUploadQueueHooks();
    RegisterGraphicsServices();
    // 8 bytes of something else, then 2 x 2 x 2 RGBA32 texels: plane 0 red,
    // plane 1 blue.
    std::vector<uint8_t> texels(32);
    FillRGBA(texels.data(), 4, kVariantFaceColours[0]);
    FillRGBA(texels.data() + 16, 4, kVariantFaceColours[2]);
    const std::string path = testing::TempDir() + "/texturevariants_streamed_volume";
    {
        // The inner scope closes the stream, so all bytes are in the file before the upload reads
        // it.
        std::ofstream file(path, std::ios::binary);
        const char header[8] = {};
        file.write(header, sizeof(header));
        file.write(reinterpret_cast<const char*>(texels.data()), static_cast<std::streamsize>(texels.size()));
    }
    Texture3D* stored = NewVariant<Texture3D>();
    ASSERT_TRUE(stored->InitTexture(2, 2, 2, static_cast<int32_t>(TextureFormat::RGBA32), false));
    stored->SetName("StreamedVolume");
    // Has to come before Apply, which drops the CPU pixels of a texture that is not readable.
    stored->SetIsReadable(false);
    stored->GetSettings().m_FilterMode = 0;
    stored->GetStreamData().path = path.c_str();
    // Skips the header; 32 is 2 x 2 x 2 texels of 4 bytes. Read from 0 instead, everything would
    // shift by two texels and the first texel of plane 1 would come out red, not blue.
    stored->GetStreamData().offset = 8;
    stored->GetStreamData().size = 32;
    // The content builder's form: the pixels live in the side file only.
    stored->Apply(false);
    // With no buffer left, the written object cannot carry the pixels, so whatever is drawn later
    // must come from the side file.
    ASSERT_EQ(stored->GetData(), nullptr);
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    ASSERT_TRUE(writer.AddObject(1, *stored));
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(writer.Write(written));
    SerializedFile* file = new SerializedFile();
    ASSERT_EQ(file->OpenWithReader(new MemoryCacheReader(written), nullptr, 0, 0, -1), SerializedFile::kOpened);
    // A fresh object, so name, depth and stream data can only come from the serialized file. The
    // ID 1 read below is the one given to AddObject.
    Texture3D* streamed = NewVariant<Texture3D>();
    file->ReadObject(1, 0, true, nullptr, nullptr, *streamed);
    file->Release();
    EXPECT_STREQ(streamed->GetName(), "StreamedVolume");
    EXPECT_EQ(streamed->GetDepth(), 2);
    // The loading step the persistent manager runs after reading an object.
    static_cast<Object*>(streamed)->PostReadHook();
    // Without CPU pixels the load does not wait for the queue; the queue's
    // next run (here: waited for) uploads the side file's bytes.
    streamed->OnLoaded(0);
    // The device has the texels while the CPU buffer stays null, which is the point of streaming a
    // texture that is not readable.
    EXPECT_TRUE(streamed->IsUploaded());
    EXPECT_EQ(streamed->GetData(), nullptr);
    EXPECT_TRUE(streamed->FinishStreamedUpload());

    // With two planes the centres lie at 0.25 and 0.75, so this draw shows plane 1, blue, and the
    // next one plane 0, red.
    DrawSampling(*streamed, "sampler3D", "texture(_MainTex, vec3(uv, 0.75))");
    EXPECT_EQ(Pixel(8, 8), kVariantFaceColours[2]);
    DrawSampling(*streamed, "sampler3D", "texture(_MainTex, vec3(uv, 0.25))");
    EXPECT_EQ(Pixel(56, 56), kVariantFaceColours[0]);
    ExpectNoGLError();

    // Runs the queue once more while the hooks are still installed; after that they are replaced
    // by default ones and the services are taken down.
    GetAsyncResourceUploadQueue().Process(device, 1000, 1, 0);
    SetTextureUploadHooks(TextureUploadHooks());
    UnregisterGraphicsServices();
}

// The builtin textures bound to their names on the device: a quad fetching
// the dither mask and the rotation table shows their texels exactly.
TEST_F(TextureVariantsGpuTest, BuiltinDitherMaskAndRotationTableDrawTheirTexels)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    // Finds the slot by name, then takes the texture ID from the device's builtin state and looks
    // it up. Going through the device also proves that the texture is bound to that slot. An
    // unknown name gives null, caught by the asserts below.
    auto slotTexture = [&](const char* name) -> Texture2D*
    {
        for (int32_t i = 0; i < kBuiltinTextureCount; ++i)
        {
            if (std::string(BuiltinTextureName(i)) == name)
                return ObjectCast<Texture2D>(FindTextureByID(device->GetBuiltinState().textures[i].values[0]));
        }
        return nullptr;
    };
    Texture2D* mask = slotTexture("_DitherMaskLOD2D");
    Texture2D* rotation = slotTexture("velto_RandomRotation16");
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(rotation, nullptr);

    // 4 x 64 over the 64 x 64 target: column x / 16, row y.
    DrawSampling(*mask, "sampler2D",
                 "vec4(vec3(texelFetch(_MainTex, ivec2(int(gl_FragCoord.x) / 16, int(gl_FragCoord.y)), 0).a), 1.0)");
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, pixels.data()));
    // The mask has one byte per texel, four to a row. The shader copies alpha into red, so the
    // first byte of each pixel is compared: pixel (40, 3) against patterns[3 * 4 + 2], index 14.
    const uint8_t* patterns = mask->GetStore()->GetLevelData(0, 0);
    // Mismatches are counted, so a wrong texture gives one failure and not up to 4096.
    int32_t wrong = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            wrong += pixels[static_cast<size_t>((y * 64 + x) * 4)] != patterns[y * 4 + x / 16];
    EXPECT_EQ(wrong, 0);

    // 16 x 16 over the target: 4 x 4 pixels per texel.
    DrawSampling(*rotation, "sampler2D", "texelFetch(_MainTex, ivec2(gl_FragCoord.xy) / 4, 0)");
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, pixels.data()));
    // Four bytes per texel and 16 texels per row: pixel (21, 9) shows texel (5, 2), at byte (2 *
    // 16 + 5) * 4 = 148. All four channels have to match, and texelFetch reads them without
    // filtering.
    const uint8_t* texels = rotation->GetStore()->GetLevelData(0, 0);
    wrong = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            wrong += std::memcmp(&pixels[static_cast<size_t>((y * 64 + x) * 4)], texels + ((y / 4) * 16 + x / 4) * 4,
                                 4) != 0;
    EXPECT_EQ(wrong, 0);
    ExpectNoGLError();
    // The set was made by Create and not by NewVariant, so the test destroys it itself.
    BuiltinTextureSet::Destroy();
}
