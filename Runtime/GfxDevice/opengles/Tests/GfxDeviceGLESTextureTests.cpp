// Textures through the GLES device on Mesa: uploads with format fallback,
// sampling by texture ID, units, copies, storage and read-back conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargets.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/TextureModule.h"

namespace
{
using TexturePixelGLES = std::array<uint8_t, 4>;

// Each test gets its own device and a 64 x 64 target cleared to black. The usual path is Upload to
// fill a texture ID, DrawTexture to cover the target with it, then Pixel or Quadrants to read the
// result. The program and its parameters live between draws, so a later draw reuses them until
// UseCoveringProgram replaces them.
class GfxDeviceGLESTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The image services are set through a free function, outside the device, so TearDown puts
        // an empty set back. They are in place before the device is created and before a test
        // uploads anything.
        InstallTextureImageServices();
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64));
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        // The program was built on this device's GLApi, so it has to go while the device still
        // exists. The raw device pointer is cleared only after gles has destroyed what it points
        // to.
        program.reset();
        gles.Destroy();
        device = nullptr;
        SetGfxImageServices(GfxImageServices());
        // Several tests switch off format flags or features in the caps. Without this reset the
        // next test would start with those changes.
        ResetGraphicsCaps();
    }
    // A program that covers the target with _MainTex, texel for texel at the
    // target's 64 x 64 scale.
    void UseSamplingProgram()
    {
        UseCoveringProgram("uniform sampler2D _MainTex;\n"
                           "void main() { fragColor = texture(_MainTex, gl_FragCoord.xy / 64.0); }\n");
    }
    // A program whose fragment stage (the declarations and main after the
    // precision and the fragColor output) covers the whole target.
    void UseCoveringProgram(const std::string& fragment)
    {
        // One text holds both stages, told apart by VERTEX and FRAGMENT. Vertex IDs 0, 1 and 2
        // give the corners (0, 0), (0, 2) and (2, 0), hence positions (-1, -1), (-1, 3) and (3,
        // -1): a single triangle that contains the whole clip square without needing a vertex
        // buffer.
        const std::string kText = R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out vec4 fragColor;
)" + fragment + R"(
#endif
)";
        program.reset();
        // Output and parameters start empty for each program, so the count of one texture checked
        // below cannot include an entry of the program before. The pointer must be set again
        // because the assignment above has just overwritten it.
        output = GpuProgramCreateOutput{};
        parameters = GpuProgramParameters{};
        output.parameters = &parameters;
        program = std::make_unique<GlslGpuProgramGLES>(device->Api(), kText.data(), kText.size(), output);
        ASSERT_TRUE(program->IsSupported());
        // DrawTexture takes its unit from the first texture entry, so a fragment text must use
        // exactly one sampler. A sampler that is declared but not used may be dropped by the GLSL
        // compiler and fail here.
        ASSERT_EQ(parameters.Textures().size(), 1u);
        std::vector<int32_t> stream{0xFFFF};
        // The stream's length follows the program: one entry is added for each constant buffer.
        // With none it holds 0xFFFF, 0 and -1, which is 12 bytes; each buffer adds 4.
        for (size_t b = 0; b < parameters.ConstantBuffers().size(); ++b)
            stream.push_back(0xFFFF);
        stream.push_back(0);
        stream.push_back(-1);
        device->SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream.data()),
                               stream.size() * sizeof(int32_t));
    }
    // Draws over the whole active target with the given texture. The plain sampling program is
    // built only if no program is set, so a test that needs another shader calls
    // UseCoveringProgram first. The three vertices carry no data, as the vertex stage derives its
    // positions from their IDs.
    void DrawTexture(int32_t textureID)
    {
        if (program == nullptr)
            UseSamplingProgram();
        TextureBinding binding;
        binding.textureID = textureID;
        // The unit comes from the program's own parameters, so the texture lands where the sampler
        // looks for it.
        binding.unit = parameters.Textures()[0].unit;
        device->SetTextures(kShaderStageFragment, 1, &binding);
        device->DrawNullGeometry(0, 3, 1);
    }
    // Uploads a square 2D texture and then sets its sampling to nearest, so each texel shows as a
    // flat block without blending. Mipmaps are announced only for more than one level, and the
    // last argument, mode 2, leaves depth comparison alone.
    void Upload(int32_t textureID, int32_t format, const std::vector<uint8_t>& data, int32_t edge, int32_t mips = 1)
    {
        device->UploadTexture2D(textureID, 2, data.data(), data.size(), edge, edge, format, mips, 0);
        device->SetTextureParams(textureID, 2, 0, 1, 1, mips > 1, 0, 0.0f, 2);
    }
    // Reads one pixel of the active target, counted from the bottom left. On failure the test is
    // marked failed and the zeroed array comes back, so callers compare against a defined value.
    TexturePixelGLES Pixel(int32_t x, int32_t y)
    {
        TexturePixelGLES rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }
    // The colours of the four quadrants: bottom-left, bottom-right,
    // top-left, top-right (the texels of a 2 x 2 texture in memory order).
    std::array<TexturePixelGLES, 4> Quadrants() { return {Pixel(16, 16), Pixel(48, 16), Pixel(16, 48), Pixel(48, 48)}; }
    // Asks GL itself which 2D texture a unit holds, so a test can check the device's bookkeeping
    // against the real state. The starting value -1 is no valid name and shows up if the query
    // writes nothing.
    GLint BindingOnUnit(int32_t unit)
    {
        GLApi& api = device->Api();
        // The unit is switched by raw GL calls that GLApi does not see. Switching back to the unit
        // GLApi has on record keeps that record true for the calls that follow.
        const int32_t active = api.ActiveTextureUnit();
        api.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint name = -1;
        api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        api.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(active));
        return name;
    }

    GlesTestContext gles;
    // Not owned: gles creates and destroys it. It is null outside the span between SetUp and
    // TearDown.
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramCreateOutput output;
    // Both output.parameters and SetGlslProgram receive the address of this member, so it must
    // stay in place for as long as the program is in use.
    GpuProgramParameters parameters;
};

const TexturePixelGLES kTextureRed{255, 0, 0, 255};
const TexturePixelGLES kTextureGreen{0, 255, 0, 255};
const TexturePixelGLES kTextureBlue{0, 0, 255, 255};
const TexturePixelGLES kTextureWhite{255, 255, 255, 255};

// One row of the upload test: the bytes as the engine's format stores them, and the RGBA colours
// the shader must deliver for them, in the order that Quadrants returns.
struct GfxDeviceGLESUploadCase
{
    const char* name;
    int32_t format;
    std::vector<uint8_t> texels; // 2 x 2, bottom row first
    std::array<TexturePixelGLES, 4> expected;
};

// The first five rows describe the same four colours in different layouts, so one expectation fits
// them all. RGB565 is stored low byte first: 0x00, 0xF8 is 0xF800, which sets the five red bits
// and gives 255. Alpha8 has no colour channels, so it samples as black with the stored alpha.
const GfxDeviceGLESUploadCase kGfxDeviceGLESUploadCases[] = {
    {"RGBA32",
     4,
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255},
     {kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}},
    // Converted on the CPU to RGBA32.
    {"ARGB32",
     5,
     {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255},
     {kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}},
    // Uploaded as it is; the texture swizzle puts the channels in place.
    {"BGRA32",
     14,
     {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255},
     {kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}},
    {"RGB24",
     3,
     {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
     {kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}},
    {"RGB565",
     7,
     {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
     {kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}},
    {"Alpha8",
     1,
     {255, 128, 64, 0},
     {TexturePixelGLES{0, 0, 0, 255}, TexturePixelGLES{0, 0, 0, 128}, TexturePixelGLES{0, 0, 0, 64},
      TexturePixelGLES{0, 0, 0, 0}}},
};

// GoogleTest finds this function through the parameter's namespace and uses it to print a failing
// case by name instead of dumping its bytes. It therefore has to stay in the namespace of the
// struct.
void PrintTo(const GfxDeviceGLESUploadCase& test, std::ostream* out)
{
    *out << test.name;
}

class GfxDeviceGLESUploadTest : public GfxDeviceGLESTextureTest,
                                public testing::WithParamInterface<GfxDeviceGLESUploadCase>
{
};
} // namespace

TEST_P(GfxDeviceGLESUploadTest, UploadedTexelsAreSampledAsTheirColours)
{
    const GfxDeviceGLESUploadCase& test = GetParam();
    // A 2 x 2 texture spreads over 64 x 64 pixels, so each texel fills 32 x 32 of them. Quadrants
    // reads near the middle of each block, away from the edges where a rounding difference could
    // matter.
    Upload(7, test.format, test.texels, 2);
    DrawTexture(7);
    EXPECT_EQ(Quadrants(), test.expected);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(device->GetNativeTexturePointer(7), nullptr);
    device->DeleteTexture(7);
}
// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(GLES, GfxDeviceGLESUploadTest, testing::ValuesIn(kGfxDeviceGLESUploadCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GfxDeviceGLESTextureTest, UploadFallbackFollowsTheCaps)
{
    // UploadFormatOf is asked again after each change to these flags, and its answer must change
    // with them, so the fallback may not be fixed when the device is created.
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(device->UploadFormatOf(5), 4);  // ARGB32 -> RGBA32 always
    EXPECT_EQ(device->UploadFormatOf(8), 3);  // BGR24 -> RGB24
    EXPECT_EQ(device->UploadFormatOf(2), 13); // ARGB4444 -> RGBA4444
    // While the flag for format 45 is set, the format goes up unchanged. The same call gives 4 as
    // soon as the flag is cleared below.
    EXPECT_EQ(device->UploadFormatOf(45), 45);
    // A compressed format the GPU cannot sample is decompressed to RGBA32;
    // BC6H to half floats where the device has them.
    caps.textureFormatSupported[45] = false;
    EXPECT_EQ(device->UploadFormatOf(45), 4);
    caps.textureFormatSupported[24] = false;
    caps.textureFormatSupported[17] = true;
    EXPECT_EQ(device->UploadFormatOf(24), 17);
    // Format 6 arrives at 4 here with both its own flag and that of format 20 cleared, so neither
    // is left as a choice.
    caps.textureFormatSupported[6] = false;
    caps.textureFormatSupported[20] = false;
    EXPECT_EQ(device->UploadFormatOf(6), 4);
}

TEST_F(GfxDeviceGLESTextureTest, SoftwareDecompressedETC2DrawsLikeTheNativeUpload)
{
    // One ETC2 RGB block in individual mode, flipped (top and bottom halves):
    // base colours 0x22/0x88/0x44 and 0xCC/0x44/0xAA, modifier tables 5 and 2,
    // and a different index pattern in every column and row, so that a texel
    // order, flip or table fault changes texels the comparison sees.
    const std::vector<uint8_t> block{0x2C, 0x84, 0x4A, 0xA9, 0xA5, 0xC3, 0x3C, 0x96};
    // Each texel of the 4 x 4 block covers 16 x 16 pixels and is read at its middle: texel (1, 2)
    // comes from pixel (24, 40) and is stored at index 9.
    auto texels = [this]
    {
        std::array<TexturePixelGLES, 16> out{};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                out[size_t(y * 4 + x)] = Pixel(x * 16 + 8, y * 16 + 8);
        return out;
    };
    Upload(11, 45, block, 4);
    DrawTexture(11);
    const std::array<TexturePixelGLES, 16> native = texels();
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The native picture must show at least six different colours. A flat or black picture on both
    // sides would otherwise pass the comparison below without testing the decoder.
    std::set<TexturePixelGLES> distinct(native.begin(), native.end());
    EXPECT_GE(distinct.size(), 6u);

    // Support is taken away only after the native picture has been read. The second upload uses
    // another ID, so the first texture plays no part in the software path.
    GetGraphicsCaps().textureFormatSupported[45] = false;
    ScopedLogCapture capture;
    Upload(12, 45, block, 4);
    // Wipes the native picture from the target. If the second draw did nothing, black would be
    // read and the comparison would fail instead of finding the earlier texels again.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawTexture(12);
    const std::array<TexturePixelGLES, 16> software = texels();
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(software[i], native[i]) << "texel " << i % 4 << ", " << i / 4;
        // The format has no alpha channel, so sampling has to return full alpha for every texel.
        EXPECT_EQ(native[i][3], 255) << i;
    }
    // The whole captured text is compared, so the warning must appear exactly once and with
    // nothing else beside it. The capture starts after the native upload and covers just the
    // software path.
    EXPECT_EQ(capture.ConsoleText(), "WARNING: ETC2 texture format is not supported, decompressing texture\n");
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTextureTest, ReuploadWithAnotherSizeReplacesImmutableStorage)
{
    // Storage made by glTexStorage can be neither resized nor allocated again under the same name.
    // The second upload to ID 3 therefore needs a new GL texture behind the same ID. White here
    // and green afterwards make leftover texels of the first upload visible.
    Upload(3, 4, std::vector<uint8_t>(2 * 2 * 4, 0xFF), 2);
    std::vector<uint8_t> green(4 * 4 * 4, 0);
    // Each step of 4 is one RGBA texel: byte 1 is green and byte 3 is alpha, and the other two
    // stay 0.
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = green[i + 3] = 255;
    Upload(3, 4, green, 4);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DrawTexture(3);
    EXPECT_EQ(Quadrants(),
              (std::array<TexturePixelGLES, 4>{kTextureGreen, kTextureGreen, kTextureGreen, kTextureGreen}));
    // The device's own record must follow the new size too, not just the GL texture.
    const TextureGLES* record = device->FindTexture(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 4);
}

TEST_F(GfxDeviceGLESTextureTest, ShortDataUploadsWhatItHoldsAndLogs)
{
    // 4 x 4 RGBA32 with three levels needs 64 + 16 + 4 bytes; 72 hold the
    // first level only.
    const std::vector<uint8_t> data(72, 0x80);
    ScopedLogCapture capture;
    // After the 64 bytes of level 0 only 8 are left, fewer than the 16 that level 1 needs, so the
    // levels from there on cannot be filled. The call reports this as a single error, not one for
    // each level, and no GL call may fail on the way.
    device->UploadTexture2D(5, 2, data.data(), data.size(), 4, 4, 4, 3, 0);
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("too short for a 4x4 texture of format 4 with 3 mips"), std::string::npos);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An ETC1 chain stores its levels by pixel count: 12 x 12 takes 72 bytes,
// 6 x 6 only 18 (GL wants its four blocks, 32), 3 x 3 and 1 x 1 a block each.
// Each level is one colour: a differential block with no colour change and
// every pixel on modifier +2.
TEST_F(GfxDeviceGLESTextureTest, PixelCountedETCLevelsReachTheDriverAsWholeBlocks)
{
    // The driver must take this format as it is. If it were decompressed on the CPU instead, no
    // compressed level would reach GL and the test would prove nothing about block sizes.
    ASSERT_EQ(device->UploadFormatOf(34), 34);
    // Repeats one block until the size is reached and then cuts to the exact byte count. For 18
    // bytes that is three blocks, 24 bytes, cut to two whole blocks and 2 bytes of a third.
    const auto blocks = [](uint8_t red, uint8_t green, uint8_t blue, size_t bytes)
    {
        std::vector<uint8_t> out;
        while (out.size() < bytes)
            out.insert(out.end(), {red, green, blue, 0x02, 0, 0, 0, 0});
        out.resize(bytes);
        return out;
    };
    std::vector<uint8_t> data = blocks(0xF8, 0, 0, 72);
    // The chain is 72 + 18 + 8 + 8 = 106 bytes. The cut level stands in the middle, so reading a
    // full 32 bytes for it would run into the next levels' data and shift what follows.
    for (const std::vector<uint8_t>& level :
         {blocks(0, 0xF8, 0, 18), blocks(0, 0, 0xF8, 8), blocks(0xF8, 0xF8, 0xF8, 8)})
        data.insert(data.end(), level.begin(), level.end());
    ScopedLogCapture capture;
    Upload(13, 34, data, 12, 4);
    // The first error is streamed only when the expectation fails, and then the list is not empty,
    // so indexing it here is in range.
    EXPECT_TRUE(capture.Errors().empty()) << capture.Errors()[0];
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Left half level 0, right half level 1, both at a texel of the first block.
    UseCoveringProgram("uniform sampler2D _MainTex;\n"
                       "void main() { fragColor = textureLod(_MainTex, vec2(0.25), gl_FragCoord.x < 32.0 ? 0.0 : "
                       "1.0); }\n");
    // DrawTexture keeps the program set just above. The coordinate 0.25 falls on texel 3 of 12 in
    // level 0 and on texel 1 of 6 in level 1. Both lie within the first 4 x 4 block, which is
    // complete in the data of either level.
    DrawTexture(13);
    // Allows each channel to differ by up to 2, so a difference of 2 passes and 3 does not.
    const auto near = [](const TexturePixelGLES& a, const TexturePixelGLES& b)
    {
        for (size_t i = 0; i < 4; ++i)
            if (std::abs(int(a[i]) - int(b[i])) > 2)
                return false;
        return true;
    };
    const TexturePixelGLES levelZero = Pixel(16, 16);
    const TexturePixelGLES levelOne = Pixel(48, 16);
    // The five-bit base 31 expands to 255 and stays there when the modifier adds 2, while a base
    // of 0 becomes 2. Level 0 is therefore 255, 2, 2, and green level 1 is 2, 255, 2.
    EXPECT_TRUE(near(levelZero, TexturePixelGLES{255, 2, 2, 255}))
        << int(levelZero[0]) << " " << int(levelZero[1]) << " " << int(levelZero[2]);
    EXPECT_TRUE(near(levelOne, TexturePixelGLES{2, 255, 2, 255}))
        << int(levelOne[0]) << " " << int(levelOne[1]) << " " << int(levelOne[2]);
    device->DeleteTexture(13);
}

// A level the driver refuses (here one wider than its largest texture, which
// nothing before the driver checks) is logged with its format and level, and
// leaves no error behind for the next call to find.
TEST_F(GfxDeviceGLESTextureTest, ALevelTheDriverRefusesIsLoggedWithItsFormatAndLevel)
{
    GLint largest = 0;
    device->Api().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const int32_t width = largest * 2;
    // The data has the full length for the width, so the length check cannot be what reports the
    // error. With a height of 1 it stays small: a limit of 16384 gives a width of 32768 and 131072
    // bytes.
    const std::vector<uint8_t> data(static_cast<size_t>(width) * 4, 0xFF);
    ScopedLogCapture capture;
    device->UploadTexture2D(14, 2, data.data(), data.size(), width, 1, 4, 1, 0);
    ASSERT_EQ(capture.Errors().size(), 1u);
    const std::string expected =
        "GLES: level 0 (" + std::to_string(width) + "x1, layer 0) of a texture of format 4 was refused";
    EXPECT_NE(capture.Errors()[0].find(expected), std::string::npos) << capture.Errors()[0];
    // The refusal raised a GL error inside the upload. The device has to fetch it there, or it
    // would be blamed on whichever call checks for errors next.
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteTexture(14);
}

TEST_F(GfxDeviceGLESTextureTest, DeletedTextureLeavesNoUnitHoldingItsName)
{
    Upload(1, 4, std::vector<uint8_t>(16, 0xFF), 2);
    // The native pointer is the GL name cast to a pointer, not an address. An unknown ID gives
    // null, which reads as name 0.
    const auto nameOf = [&](int32_t id)
    { return static_cast<GLint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id))); };
    const GLint first = nameOf(1);
    TextureBinding bindings[2];
    bindings[0].textureID = 1;
    bindings[0].unit = 0;
    bindings[1].textureID = 1;
    bindings[1].unit = 3;
    device->SetTextures(kShaderStageFragment, 2, bindings);
    // Unit 2 is neither of the two units that hold the texture. The deletion has to deal with
    // units 0 and 3 and still leave 2 active, which is checked below.
    device->Api().SetActiveTextureUnit(2);
    EXPECT_EQ(BindingOnUnit(3), first);

    device->DeleteTexture(1);
    // GL must report no texture on either unit, although the same name was bound twice. Clearing
    // the first unit found would not be enough.
    EXPECT_EQ(BindingOnUnit(0), 0);
    EXPECT_EQ(BindingOnUnit(3), 0);
    EXPECT_EQ(device->Api().ActiveTextureUnit(), 2);
    EXPECT_EQ(device->GetNativeTexturePointer(1), nullptr);

    // GL hands the freed name out again; binding it on unit 3 must reach GL.
    Upload(2, 4, std::vector<uint8_t>(16, 0xFF), 2);
    bindings[1].textureID = 2;
    // Passing the address of the second entry with a count of 1 binds on unit 3 alone. If a stale
    // record still said that the unit holds this name, the bind would look redundant and be
    // skipped, leaving GL with nothing there.
    device->SetTextures(kShaderStageFragment, 1, &bindings[1]);
    EXPECT_EQ(BindingOnUnit(3), nameOf(2));
    // An unknown ID binds nothing on its unit.
    bindings[1].textureID = 99;
    device->SetTextures(kShaderStageFragment, 1, &bindings[1]);
    EXPECT_EQ(BindingOnUnit(3), 0);
}

TEST_F(GfxDeviceGLESTextureTest, NativeTexturesAreRegisteredWithoutOwnership)
{
    GLuint name = 0;
    device->Api().glGenTextures(1, &name);
    device->RegisterNativeTexture(40, reinterpret_cast<void*>(static_cast<uintptr_t>(name)), 2);
    // Registration stores the name under the ID without creating a texture, so the same value has
    // to come back.
    EXPECT_EQ(device->GetNativeTexturePointer(40), reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
    EXPECT_TRUE(device->UnregisterNativeTexture(40));
    // The first removal drops the entry, so a second one finds nothing and reports false.
    EXPECT_FALSE(device->UnregisterNativeTexture(40));
    EXPECT_EQ(device->GetNativeTexturePointer(40), nullptr);
    // The GL texture is still the registrant's to delete.
    device->Api().BindTextureOnUnit(0, name, GL_TEXTURE_2D);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The test generated the name, so it also frees it. Unregistering removed just the device's
    // entry.
    device->Api().DeleteTexture(name);
}

TEST_F(GfxDeviceGLESTextureTest, TextureNamesBecomeObjectLabelsWhereTheCapsHaveThem)
{
    Upload(1, 4, std::vector<uint8_t>(16, 0), 2);
    GLApi& api = device->Api();
    // The label function below is called through a pointer that may be absent where the feature
    // is, so the test stops here without it.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasObjectLabels);
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(1)));
    // Reads the label back from GL itself. The length that GL reports leaves out the terminating
    // zero, so the string is built from exactly the characters of the label.
    auto label = [&]
    {
        char text[32] = {};
        GLsizei length = 0;
        api.glGetObjectLabel(GL_TEXTURE, name, sizeof(text), &length, text);
        return std::string(text, static_cast<size_t>(length));
    };
    device->SetTextureName(1, "Sky");
    EXPECT_EQ(label(), "Sky");
    // With the flag off, naming the texture must not reach GL. The old label therefore remains,
    // and no GL error is raised.
    GetGraphicsCaps().gles.hasObjectLabels = false;
    device->SetTextureName(1, "Ground");
    EXPECT_EQ(label(), "Sky");
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTextureTest, CopyTextureChecksBothTexturesAndTheirFormatGroups)
{
    const std::vector<uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Upload(1, 4, rgba, 2);
    // Format 20 takes 16 bytes a texel and format 4 takes 4. That puts the two textures in
    // different copy groups even though both are 2 x 2.
    Upload(2, 20, std::vector<uint8_t>(2 * 2 * 16, 0), 2);
    Upload(3, 4, std::vector<uint8_t>(16, 0), 2);
    {
        // ID 9 was never uploaded. It serves first as the source and then as the destination, and
        // the third call has two known textures of unlike formats. The errors are checked by
        // index, so these calls and the checks below must keep the same order.
        ScopedLogCapture capture;
        device->CopyTexture(9, 3);
        device->CopyTexture(1, 9);
        device->CopyTexture(1, 2);
        ASSERT_EQ(capture.Errors().size(), 3u);
        EXPECT_NE(
            capture.Errors()[0].find("Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
                                     "RenderTexture that is not created yet?"),
            std::string::npos);
        EXPECT_NE(capture.Errors()[1].find("could not find destination GL texture object"), std::string::npos);
        // 32856 is GL_RGBA8 and 34836 is GL_RGBA32F, printed in decimal.
        EXPECT_NE(capture.Errors()[2].find("Graphics.CopyTexture can only copy between same texture format groups "
                                           "(OpenGL internal formats: src=32856, blockSize=4 ; dst=34836, "
                                           "blockSize=16)"),
                  std::string::npos);
    }
    // The checks above need no copy support, but an actual copy does. Without the feature the test
    // ends here and counts as passed.
    if (!GetGraphicsCaps().gles.hasCopyImage)
        return;
    device->CopyTexture(1, 3);
    // Texture 3 was uploaded as zeros, so the four colours can only have come from the copy.
    DrawTexture(3);
    EXPECT_EQ(Quadrants(), (std::array<TexturePixelGLES, 4>{kTextureRed, kTextureGreen, kTextureBlue, kTextureWhite}));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTextureTest, RenderTexturesAreSampledByTheirTextureID)
{
    // The surface is created with texture ID 21. Drawing by that ID must reach the same GL texture
    // that the clear fills when the surface is the target.
    RenderSurfaceBase* target = device->CreateRenderColorSurface(21, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.color[0] = target;
    setup.colorCount = 1;
    device->ApplyRenderTargets(setup);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    // The fixture's own target comes back before the draw. Sampling a texture while it is also the
    // attachment being drawn to gives undefined results in GL.
    setup.color[0] = gles.Color();
    device->ApplyRenderTargets(setup);
    DrawTexture(21);
    EXPECT_EQ(Pixel(10, 10), kTextureBlue);
    DestroyTestSurfaces(*device, {target});
    // Destroying the surface also removes its texture ID, so no record is left that points to a
    // deleted name.
    EXPECT_EQ(device->FindTexture(21), nullptr);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTextureTest, AllocationStopsBlockChainsAtTheirSmallestEdge)
{
    GLApi& api = device->Api();
    // Asks GL how many levels the immutable storage really has, to compare with the count that
    // AllocateTexture returned. BindForWork and RestoreAfterWork form a pair: the binding it
    // disturbs is put back before the answer is returned.
    const auto immutableLevels = [&](uint32_t name)
    {
        const GLApi::SavedTextureBinding saved = api.BindForWork(name, GL_TEXTURE_2D);
        GLint levels = -1;
        api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        api.RestoreAfterWork(saved);
        return levels;
    };
    uint32_t etc = api.GenTexture();
    // A full chain from 256 down to 1 has nine levels. The expected seven are 256, 128, 64, 32,
    // 16, 8 and 4, ending at the edge of one block.
    EXPECT_EQ(api.AllocateTexture(etc, GL_TEXTURE_2D, 62, 9, 256, 256, 1), 7);
    EXPECT_EQ(immutableLevels(etc), 7);
    // Already immutable: the second allocation only binds and restores.
    EXPECT_EQ(api.AllocateTexture(etc, GL_TEXTURE_2D, 62, 9, 256, 256, 1), 7);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    uint32_t two = api.GenTexture();
    // Two levels are asked for and one is made, although 128 is still far larger than a block. A
    // caller must work with the returned count and not with the one it passed.
    EXPECT_EQ(api.AllocateTexture(two, GL_TEXTURE_2D, 62, 2, 256, 256, 1), 1);
    EXPECT_EQ(immutableLevels(two), 1);
    // PVRTC 2 bits per pixel stops at 16 x 16; llvmpipe cannot store it.
    uint32_t pvrtc = api.GenTexture();
    // From 256 to 16 there are five levels: 256, 128, 64, 32 and 16. The returned count is checked
    // although the driver cannot store the format.
    EXPECT_EQ(api.AllocateTexture(pvrtc, GL_TEXTURE_2D, 50, 9, 256, 256, 1), 5);
    // GL may hold more than one error flag and returns one for each call, so the loop runs until
    // none is left. The errors of the PVRTC allocation would otherwise show up in a later check.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }
    // None of the allocations or queries may leave its texture bound: the active unit is on record
    // as empty, as it was before.
    EXPECT_EQ(api.TextureOnUnit(api.ActiveTextureUnit()), 0u);
    for (uint32_t* name : {&etc, &two, &pvrtc})
        api.DeleteTexture(*name);
}

TEST_F(GfxDeviceGLESTextureTest, TrilinearWithoutMipmapsSamplesBilinear)
{
    Upload(4, 4, std::vector<uint8_t>(16, 0xFF), 2);
    // This replaces the settings made by Upload with filter 2, wrap 0 and no mipmaps. The filter
    // must then become GL_LINEAR, which reads a single level, instead of a mipmap filter, and wrap
    // 0 must give GL_REPEAT.
    device->SetTextureParams(4, 2, 2, 0, 1, false, 0, 0.0f, 2);
    GLApi& api = device->Api();
    const GLApi::SavedTextureBinding saved = api.BindForWork(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(4))), GL_TEXTURE_2D);
    GLint minFilter = 0;
    GLint wrap = 0;
    api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    api.RestoreAfterWork(saved);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
}

// A shadow map is sampled with depth comparison (mode 0); a raw-depth read of
// the same texture switches comparison off (mode 1); a texture that is no
// depth-compare texture (mode 2) keeps whatever comparison it has.
TEST_F(GfxDeviceGLESTextureTest, ShadowSamplingModeSetsTheCompareMode)
{
    ASSERT_TRUE(GetGraphicsCaps().shadowSamplersSupported);
    Upload(5, 4, std::vector<uint8_t>(16, 0xFF), 2);
    GLApi& api = device->Api();
    const uint32_t name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(5)));
    // Applies one mode and reads back both comparison settings. The other sampling arguments stay
    // the same in every step, so a change in the result comes from the mode. An RGBA texture will
    // do, since GL stores these parameters whatever the format.
    const auto compare = [&](int32_t mode)
    {
        device->SetTextureParams(5, 2, 1, 1, 1, false, 0, 0.0f, mode);
        const GLApi::SavedTextureBinding saved = api.BindForWork(name, GL_TEXTURE_2D);
        GLint compareMode = -1;
        GLint compareFunc = -1;
        api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
        api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &compareFunc);
        api.RestoreAfterWork(saved);
        return std::array<GLint, 2>{compareMode, compareFunc};
    };
    // The order of the steps is the test. Mode 2 comes once after comparison was switched on and
    // once after it was switched off, and must keep both states. The last step shows that
    // comparison can be switched on again.
    const struct
    {
        int32_t mode;
        GLint compareMode;
    } steps[] = {{0, GL_COMPARE_REF_TO_TEXTURE},
                 {2, GL_COMPARE_REF_TO_TEXTURE},
                 {1, GL_NONE},
                 {2, GL_NONE},
                 {0, GL_COMPARE_REF_TO_TEXTURE}};
    for (const auto& step : steps)
    {
        const std::array<GLint, 2> state = compare(step.mode);
        EXPECT_EQ(state[0], step.compareMode) << "mode " << step.mode;
        // The compare function has no effect while comparison is off, so it is checked only in the
        // steps that have it on.
        if (step.compareMode == GL_COMPARE_REF_TO_TEXTURE)
        {
            EXPECT_EQ(state[1], GL_LEQUAL) << "mode " << step.mode;
        }
    }
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The expected bytes are those of one pixel after the test's clear, in the order of the image
// format. Their number also tells the test how large a pixel is.
struct GfxDeviceGLESReadbackCase
{
    const char* name;
    TextureFormat format;
    std::vector<uint8_t> expected;
};
// The clear colour is 0, 0.5, 1 with alpha 1, and 0.5 times 255 is 127.5, stored as 128. ARGB32
// puts the alpha first, and Alpha8 keeps nothing else.
const GfxDeviceGLESReadbackCase kGfxDeviceGLESReadbackCases[] = {
    {"RGBA32", TextureFormat::RGBA32, {0, 128, 255, 255}},
    {"RGB24", TextureFormat::RGB24, {0, 128, 255}},
    {"ARGB32", TextureFormat::ARGB32, {255, 0, 128, 255}},
    {"Alpha8", TextureFormat::Alpha8, {255}},
};
void PrintTo(const GfxDeviceGLESReadbackCase& test, std::ostream* out)
{
    *out << test.name;
}

class GfxDeviceGLESReadbackTest : public GfxDeviceGLESTextureTest,
                                  public testing::WithParamInterface<GfxDeviceGLESReadbackCase>
{
};

TEST_P(GfxDeviceGLESReadbackTest, ReadsTheClearColourInTheImageFormat)
{
    const GfxDeviceGLESReadbackCase& test = GetParam();
    device->Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    const size_t pixelBytes = test.expected.size();
    // A 4 x 4 image filled at (2, 2): the pixels outside keep their bytes.
    std::vector<uint8_t> memory(4 * 4 * pixelBytes + 16, 0xAB);
    // The rows are packed without padding: 4 pixels of RGB24 make a stride of 12 bytes. The memory
    // behind the view is larger than the image by 16 bytes, which still hold the fill value 0xAB.
    ImageView view(4, 4, static_cast<int32_t>(4 * pixelBytes), test.format, memory.data());
    GfxReadbackImage target = ReadbackImageOf(view);
    // Reads the 2 x 2 pixels at (0, 0) of the target into the image at (2, 2). A mistake in the
    // row stride or the offset would overwrite pixels that the loop below expects untouched.
    ASSERT_TRUE(device->ReadbackImage(&target, 0, 0, 2, 2, 2, 2));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            const uint8_t* pixel = memory.data() + (static_cast<size_t>(y) * 4 + x) * pixelBytes;
            const std::vector<uint8_t> got(pixel, pixel + pixelBytes);
            if (x >= 2 && y >= 2)
                EXPECT_EQ(got, test.expected) << x << "," << y;
            else
                EXPECT_EQ(got, std::vector<uint8_t>(pixelBytes, 0xAB)) << x << "," << y;
        }
    EXPECT_EQ(memory.back(), 0xAB);
}
INSTANTIATE_TEST_SUITE_P(GLES, GfxDeviceGLESReadbackTest, testing::ValuesIn(kGfxDeviceGLESReadbackCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GfxDeviceGLESTextureTest, ReadbackRefusesFormatsItCannotFill)
{
    std::vector<uint8_t> memory(64, 0);
    // DXT1 stores blocks of 4 x 4 pixels and has no place for a single pixel's bytes. The
    // read-back has to report false for it.
    ImageView view(4, 4, 16, TextureFormat::DXT1, memory.data());
    GfxReadbackImage target = ReadbackImageOf(view);
    EXPECT_FALSE(device->ReadbackImage(&target, 0, 0, 4, 4, 0, 0));
}

TEST_F(GfxDeviceGLESTextureTest, SurfacesAskingForMoreSamplesThanTheDeviceHasGetItsMaximum)
{
    // The caps may say 0 where there is no multisampling, while a surface has at least one sample.
    // With a maximum of 4 the test asks for 8 and expects 4.
    const int32_t maximum = std::max(GetGraphicsCaps().gles.maxAASamples, 1);
    RenderSurfaceBase* many = device->CreateRenderColorSurface(0, 16, 16, maximum * 2, 1, 2, 0, 0);
    ASSERT_NE(many, nullptr);
    // The surface must report the samples it really got, since later code goes by this field and
    // not by the request.
    EXPECT_EQ(many->samples, maximum);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 16, 16, maximum * 2, 1, 2, 2, 0);
    EXPECT_EQ(depth->samples, maximum);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(*device, {many, depth});
}

namespace
{
// Driver calls the surface and sparse tests count or answer in place of
// Mesa, which has no sparse textures.
struct SurfaceDriverGLES
{
    int deletedTextures = 0;
    // One line for each page commitment, in call order: level, tile origin, size, then commit or
    // release. The second level's 256 x 128 tail, for example, reads "1 0,0 256x128 commit".
    std::vector<std::string> commits;
    GLint sparseLevels = 1;
    PFNGLDELETETEXTURESPROC deleteTextures = nullptr;
    // Null until InstallSparseDriver has run. TearDown takes this as the sign that the sparse
    // functions were replaced and have to be put back.
    PFNGLGETINTERNALFORMATIVPROC internalFormat = nullptr;
    PFNGLTEXPARAMETERIPROC texParameter = nullptr;
    PFNGLGETTEXPARAMETERIVPROC getTexParameter = nullptr;
};
// GL entry points are plain functions without a user argument, so the doubles reach the running
// test's data through this pointer. SetUp sets it and TearDown clears it, and no double may be
// called outside that span.
SurfaceDriverGLES* g_SurfaceDriverGLES = nullptr;

void GL_APIENTRY SurfaceDriverDeleteTextures(GLsizei count, const GLuint* names)
{
    // GL can delete several names in one call, so the count of names is added and not the number
    // of calls. The real function still runs, so the textures do go away.
    g_SurfaceDriverGLES->deletedTextures += count;
    g_SurfaceDriverGLES->deleteTextures(count, names);
}
void GL_APIENTRY SurfaceDriverCommit(GLenum, GLint level, GLint x, GLint y, GLint, GLsizei width, GLsizei height,
                                     GLsizei, GLboolean commit)
{
    // Nothing is passed on to GL. The test checks the requests themselves, while the texture keeps
    // ordinary storage.
    g_SurfaceDriverGLES->commits.push_back(std::to_string(level) + " " + std::to_string(x) + "," + std::to_string(y) +
                                           " " + std::to_string(width) + "x" + std::to_string(height) +
                                           (commit ? " commit" : " release"));
}
void GL_APIENTRY SurfaceDriverInternalFormat(GLenum target, GLenum format, GLenum name, GLsizei count, GLint* value)
{
    if (name == 0x9195 || name == 0x9196) // virtual page size x, y
        *value = 256;
    else
        g_SurfaceDriverGLES->internalFormat(target, format, name, count, value);
}
void GL_APIENTRY SurfaceDriverTexParameter(GLenum target, GLenum name, GLint value)
{
    // The flag is dropped because Mesa does not know it and would raise a GL error that the test's
    // final check would find. Other parameters go through unchanged.
    if (name != 0x91A6) // the sparse flag
        g_SurfaceDriverGLES->texParameter(target, name, value);
}
void GL_APIENTRY SurfaceDriverGetTexParameter(GLenum target, GLenum name, GLint* value)
{
    // The answer comes from the test's data, so the test decides which levels have tiles of their
    // own and which fall into the mip tail.
    if (name == 0x91AA) // sparse level count
        *value = g_SurfaceDriverGLES->sparseLevels;
    else
        g_SurfaceDriverGLES->getTexParameter(target, name, value);
}

class GfxDeviceGLESSurfaceTest : public GfxDeviceGLESTextureTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the function pointers replaced below belong to the
        // device it creates.
        GfxDeviceGLESTextureTest::SetUp();
        g_SurfaceDriverGLES = &driver;
        GLApi& api = device->Api();
        driver.deleteTextures = api.glDeleteTextures;
        api.glDeleteTextures = &SurfaceDriverDeleteTextures;
    }
    void TearDown() override
    {
        GLApi& api = device->Api();
        // The real functions go back before g_SurfaceDriverGLES is cleared and before the base
        // fixture destroys the device. In another order, a texture deleted during the shutdown
        // would call a double with no data behind it.
        api.glDeleteTextures = driver.deleteTextures;
        if (driver.internalFormat != nullptr)
        {
            api.glGetInternalformativ = driver.internalFormat;
            api.glTexParameteri = driver.texParameter;
            api.glGetTexParameteriv = driver.getTexParameter;
            api.glTexPageCommitment = nullptr;
        }
        g_SurfaceDriverGLES = nullptr;
        GfxDeviceGLESTextureTest::TearDown();
    }
    // Called in the middle of a test, so what comes before it still sees the plain driver. Call it
    // once for each test: a second call would save the doubles as the originals, and they would
    // then call themselves without end.
    void InstallSparseDriver()
    {
        GLApi& api = device->Api();
        driver.internalFormat = api.glGetInternalformativ;
        driver.texParameter = api.glTexParameteri;
        driver.getTexParameter = api.glGetTexParameteriv;
        api.glGetInternalformativ = &SurfaceDriverInternalFormat;
        api.glTexParameteri = &SurfaceDriverTexParameter;
        api.glGetTexParameteriv = &SurfaceDriverGetTexParameter;
        api.glTexPageCommitment = &SurfaceDriverCommit;
    }
    // Makes the surface the only colour target. Clear and ReadPixels work on the active target, so
    // this decides what they touch.
    void Target(RenderSurfaceBase* surface)
    {
        RenderTargetSetup setup;
        setup.color[0] = surface;
        setup.colorCount = 1;
        device->ApplyRenderTargets(setup);
    }
    SurfaceDriverGLES driver;
};
} // namespace

TEST_F(GfxDeviceGLESSurfaceTest, ASharedSurfaceKeepsItsTextureUntilTheLastCopyGoes)
{
    RenderSurfaceBase* original = device->CreateRenderColorSurface(101, 16, 16, 1, 1, 2, 0, 0);
    Target(original);
    device->Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    const uint32_t name = device->FindTexture(101)->name;
    // The copy gets ID 102 but the same GL name, so two IDs share one texture from here on.
    RenderSurfaceBase* copy = CloneRenderSurface(*device, 102, *original);
    ASSERT_NE(device->FindTexture(102), nullptr);
    EXPECT_EQ(device->FindTexture(102)->name, name);

    // The first destruction removes only that surface's own texture ID.
    DestroyTestSurfaces(*device, {original});
    EXPECT_EQ(device->FindTexture(101), nullptr);
    EXPECT_EQ(driver.deletedTextures, 0);
    // Reading the green clear through the copy shows that the texture still exists with its
    // contents, beyond what the zero count of deletions says.
    Target(copy);
    TexturePixelGLES green{};
    ASSERT_TRUE(device->ReadPixels(3, 3, 1, 1, green.data()));
    EXPECT_EQ(green, (TexturePixelGLES{0, 255, 0, 255}));

    DestroyTestSurfaces(*device, {copy});
    EXPECT_EQ(device->FindTexture(102), nullptr);
    EXPECT_EQ(driver.deletedTextures, 1);
    // The copy that was just destroyed was the active target, so the fixture's own surface takes
    // its place before the test ends.
    Target(gles.Color());
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESSurfaceTest, SurfacesOverGLObjectsMadeOutsideTheDevice)
{
    // A wrapped name without a surface: a fresh texture ID, a 1 x 1 record of
    // row 3, and the device never deletes the name.
    GLuint name = 0;
    device->Api().glGenTextures(1, &name);
    const int32_t id = device->WrapExternalSurface(nullptr, name);
    // Wrapping the same name again gives another ID, so an ID stands for one wrapping and not for
    // the GL object.
    EXPECT_NE(device->WrapExternalSurface(nullptr, name), id);
    const TextureGLES* record = device->FindTexture(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, name);
    EXPECT_EQ(record->format, 3);
    EXPECT_EQ(record->width, 1);
    EXPECT_EQ(record->height, 1);
    device->DeleteTexture(id);
    EXPECT_EQ(device->FindTexture(id), nullptr);
    // Deleting the ID removed the record without a call to GL. The test then frees the name
    // through the saved driver function, which the counter does not see.
    EXPECT_EQ(driver.deletedTextures, 0);
    driver.deleteTextures(1, &name);

    // A placeholder keeps only the size and the external mark.
    RenderSurfaceBase* placeholder = device->CreateSurfaceFromNative(
        nullptr, true, 3, 77, 5, GL_RGBA8, kSurfaceNoTextureBacking, NativeSurfaceSizeGLES{20, 10, 4, true});
    EXPECT_EQ(placeholder->width, 20);
    EXPECT_EQ(placeholder->height, 10);
    // Four samples and the value 77 were passed in, yet the placeholder has one sample and texture
    // ID 0.
    EXPECT_EQ(placeholder->samples, 1);
    EXPECT_EQ(placeholder->flags, kSurfaceNoTextureBacking | kSurfaceExternalGLES);
    EXPECT_EQ(placeholder->dimension, 2);
    EXPECT_EQ(placeholder->textureID, 0);
    DestroyTestSurfaces(*device, {placeholder});

    // A renderbuffer made elsewhere becomes a target: samples clamped to the
    // device's, drawn into and read back.
    const uint32_t renderbuffer =
        device->Api().CreateRenderbuffer(1, GLTranslation::RowOfInternalFormat(GL_RGBA8), 64, 64);
    RenderSurfaceBase* surface = device->CreateSurfaceFromNative(nullptr, true, 2, 0, renderbuffer, GL_RGBA8, 0,
                                                                 NativeSurfaceSizeGLES{64, 64, 64, false});
    // The request says 64 samples, and the surface takes the device's maximum instead.
    EXPECT_EQ(surface->samples, GetGraphicsCaps().gles.maxAASamples);
    // The renderbuffer was created with a single sample, whereas the clamped field now says more.
    // Setting it to 1 makes the surface describe the real object before it is bound and read back.
    surface->samples = 1;
    Target(surface);
    device->Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    TexturePixelGLES pixel{};
    ASSERT_TRUE(device->ReadPixels(9, 9, 1, 1, pixel.data()));
    EXPECT_EQ(pixel, (TexturePixelGLES{0, 128, 255, 255}));
    DestroyTestSurfaces(*device, {surface});
    Target(gles.Color());
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESSurfaceTest, SparseTexturesCommitTheirTilesWhereTheDriverHasThem)
{
    // Mesa has no sparse textures: a 1 x 1 tile and nothing registered.
    const SparseTileSize none = device->CreateSparseTexture(201, 512, 256, 4, 2);
    // The 1 x 1 tile is how a caller learns that there is no sparse support. The ID stays
    // unregistered, so the caller must look at the tile size before it uploads tiles.
    EXPECT_EQ(none.x, 1);
    EXPECT_EQ(none.y, 1);
    EXPECT_FALSE(device->IsSparseTexture(201));

    InstallSparseDriver();
    {
        ScopedLogCapture capture;
        // 1000 is three tiles of 256 and 232 over, so the size is refused although 512 fits. The
        // result is the same 1 x 1 tile as without support, but with an error.
        const SparseTileSize refused = device->CreateSparseTexture(202, 1000, 512, 4, 1);
        EXPECT_EQ(refused.x, 1);
        EXPECT_FALSE(device->IsSparseTexture(202));
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Sparse textures on OpenGL must be multiple of tile size. "
                                                             "Tile size for this format is 256x256; trying to create "
                                                             "texture of size 1000x512"});
    }
    // One sparse level of two: the mip tail is committed at once.
    const SparseTileSize tile = device->CreateSparseTexture(203, 512, 256, 4, 2);
    EXPECT_EQ(tile.x, 256);
    EXPECT_EQ(tile.y, 256);
    EXPECT_TRUE(device->IsSparseTexture(203));
    // Level 0 is sparse and gets no pages yet. Level 1 measures 256 x 128 and lies beyond the one
    // sparse level, so its pages are committed during creation.
    EXPECT_EQ(driver.commits, std::vector<std::string>{"1 0,0 256x128 commit"});

    // Unregistered IDs and mips past the count do nothing; a tile of mip 1
    // is clipped to the mip; no data releases the tile.
    driver.commits.clear();
    // The data is exactly one tile: 256 rows with a pitch of 1024 bytes, which is 256 pixels of 4
    // bytes.
    const std::vector<uint8_t> pixels(256 * 256 * 4, 0x7F);
    device->UploadSparseTextureTile(999, 0, 0, 0, pixels.data(), pixels.size(), 1024);
    // The texture has mips 0 and 1, so mip 2 is the first one past the end.
    device->UploadSparseTextureTile(203, 0, 0, 2, pixels.data(), pixels.size(), 1024);
    EXPECT_TRUE(driver.commits.empty());
    // Tile (1, 0) of mip 0 begins at pixel 256, as the tile index is multiplied by the tile size.
    // The call with null data further down names the same tile and releases it.
    device->UploadSparseTextureTile(203, 1, 0, 0, pixels.data(), pixels.size(), 1024);
    device->UploadSparseTextureTile(203, 0, 0, 1, pixels.data(), pixels.size(), 1024);
    device->UploadSparseTextureTile(203, 1, 0, 0, nullptr, 0, 1024);
    EXPECT_EQ(driver.commits,
              (std::vector<std::string>{"0 256,0 256x256 commit", "1 0,0 256x256 commit", "0 256,0 256x256 release"}));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    device->DeleteTexture(203);
    EXPECT_FALSE(device->IsSparseTexture(203));
}

namespace
{
// A grab of the active target into a render texture: the target holds a
// picture of four colours split at (32, 32); the render texture, cleared to
// white, should hold the grabbed rectangle at its offset from (x, y).
struct GfxDeviceGLESGrabCase
{
    const char* name;
    int32_t sourceSamples;
    int32_t destinationFormat; // render texture format: 0 RGBA8, 16 R8
    // The rectangle in pixels of the source. It may reach past the edges, and the part outside
    // leaves the destination as it was.
    GfxRect rect;
    int32_t destinationEdge;
};

// In the clipped rows the rectangle starts at -8, so destination pixels 0 to 7 stay white and
// pixel (8, 8) receives source pixel (0, 0). Over the far edges, 64 - 48 = 16 columns and 64 - 40
// = 24 rows are copied. The multisampled rows repeat most of this with a source that has to be
// resolved.
const GfxDeviceGLESGrabCase kGfxDeviceGLESGrabCases[] = {
    {"TexturedWhole", 1, 0, {0, 0, 64, 64}, 64},
    {"TexturedPart", 1, 0, {16, 16, 32, 32}, 32},
    {"TexturedClipped", 1, 0, {-8, -8, 32, 32}, 32},
    {"TexturedOverTheFarEdges", 1, 0, {48, 40, 32, 32}, 32},
    {"TexturedIntoFewerChannels", 1, 16, {16, 16, 32, 32}, 32},
    {"MultisampledWhole", 4, 0, {0, 0, 64, 64}, 64},
    {"MultisampledPart", 4, 0, {16, 16, 32, 32}, 32},
    {"MultisampledClipped", 4, 0, {-8, -8, 32, 32}, 32},
    {"MultisampledIntoFewerChannels", 4, 16, {16, 16, 32, 32}, 32},
};

class GfxDeviceGLESGrabTest : public GfxDeviceGLESTextureTest, public testing::WithParamInterface<GfxDeviceGLESGrabCase>
{
protected:
    void Target(RenderSurfaceBase* surface)
    {
        RenderTargetSetup setup;
        setup.color[0] = surface;
        setup.colorCount = 1;
        device->ApplyRenderTargets(setup);
    }
    // Computes what PaintPicture draws: red at the bottom left, green at the top right and blue in
    // the other two quarters. The two must be changed together, as this is what the test expects
    // of a grabbed pixel.
    static TexturePixelGLES PictureAt(int32_t x, int32_t y)
    {
        if (x < 32 && y < 32)
            return kTextureRed;
        if (x >= 32 && y >= 32)
            return kTextureGreen;
        return kTextureBlue;
    }
    // Clears obey the scissor, so three of them paint the picture without a shader. The scissor is
    // switched off at the end so that it does not cut later work. The surface stays the active
    // target, which makes it the source of the grab that follows.
    void PaintPicture(RenderSurfaceBase* surface)
    {
        Target(surface);
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
        device->SetScissorRect(GfxRect{0, 0, 32, 32});
        device->Clear(1, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        device->SetScissorRect(GfxRect{32, 32, 32, 32});
        device->Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
        device->DisableScissor();
    }
    // Makes the surface the active target before reading it, so a check on which target a call
    // left active has to come first.
    std::vector<uint8_t> ReadAll(RenderSurfaceBase* surface, int32_t edge)
    {
        Target(surface);
        std::vector<uint8_t> pixels(static_cast<size_t>(edge) * edge * 4);
        EXPECT_TRUE(device->ReadPixels(0, 0, edge, edge, pixels.data()));
        return pixels;
    }
};

TEST_P(GfxDeviceGLESGrabTest, CopiesTheRectangleExactlyAtItsOffset)
{
    const GfxDeviceGLESGrabCase& test = GetParam();
    RenderSurfaceBase* source = device->CreateRenderColorSurface(41, 64, 64, test.sourceSamples, 1, 2, 0, 0);
    RenderSurfaceBase* destination = device->CreateRenderColorSurface(42, test.destinationEdge, test.destinationEdge, 1,
                                                                      1, 2, test.destinationFormat, 0);
    // If the device gave fewer samples, the multisampled rows would quietly test the
    // single-sampled path instead.
    ASSERT_EQ(source->samples, test.sourceSamples);
    // The destination is prepared before the source is painted, because a grab reads from whatever
    // target is active and PaintPicture leaves the source so.
    Target(destination);
    device->Clear(1, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    PaintPicture(source);
    {
        ScopedLogCapture capture;
        device->GrabIntoRenderTexture(42, destination, test.rect.x, test.rect.y, test.rect.width, test.rect.height);
        EXPECT_TRUE(capture.Errors().empty());
    }
    // The source stays the target, with its picture.
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), source);
    const bool singleChannel = test.destinationFormat == 16;
    const std::vector<uint8_t> pixels = ReadAll(destination, test.destinationEdge);
    for (int32_t y = 0; y < test.destinationEdge; ++y)
        for (int32_t x = 0; x < test.destinationEdge; ++x)
        {
            const int32_t sx = test.rect.x + x;
            const int32_t sy = test.rect.y + y;
            // A pixel was grabbed if it lies both inside the 64 x 64 source and inside the
            // rectangle. With the rectangle at -8, destination x = 7 maps to -1 and stays white,
            // while x = 8 maps to 0.
            const bool grabbed =
                sx >= 0 && sy >= 0 && sx < 64 && sy < 64 && x < test.rect.width && y < test.rect.height;
            TexturePixelGLES expected = grabbed ? PictureAt(sx, sy) : kTextureWhite;
            // A red-only texture reads back with green and blue 0 and alpha 255. White thus
            // becomes 255, 0, 0, 255 and blue becomes 0, 0, 0, 255.
            if (singleChannel)
                expected = {expected[0], 0, 0, 255};
            const TexturePixelGLES got{
                pixels[(y * test.destinationEdge + x) * 4], pixels[(y * test.destinationEdge + x) * 4 + 1],
                pixels[(y * test.destinationEdge + x) * 4 + 2], pixels[(y * test.destinationEdge + x) * 4 + 3]};
            ASSERT_EQ(got, expected) << x << "," << y;
        }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(*device, {destination, source});
}
INSTANTIATE_TEST_SUITE_P(GLES, GfxDeviceGLESGrabTest, testing::ValuesIn(kGfxDeviceGLESGrabCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GfxDeviceGLESTextureTest, GrabsThatCannotCopyLogAndChangeNothing)
{
    RenderSurfaceBase* destination = device->CreateRenderColorSurface(43, 32, 32, 1, 1, 2, 25, 0);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = destination;
    device->ApplyRenderTargets(setup);
    device->Clear(1, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    // A single-channel multisampled source, with no framebuffer blits to
    // widen it into two channels.
    RenderSurfaceBase* source = device->CreateRenderColorSurface(0, 32, 32, 4, 1, 2, 16, 0);
    setup.color[0] = source;
    device->ApplyRenderTargets(setup);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Describes a surface with texture ID 777, which the device has never registered, so the grab
    // has a surface but finds no texture for it.
    RenderSurfaceGLES missing;
    missing.textureID = 777;
    missing.width = missing.height = 32;
    missing.colorSurface = true;
    // A copy marked as back buffer, which leaves the real destination surface unmarked for the
    // later calls.
    RenderSurfaceGLES backBuffer = *static_cast<RenderSurfaceGLES*>(destination);
    backBuffer.backBuffer = true;
    {
        ScopedLogCapture capture;
        // These three calls must return silently: no destination surface, a back buffer as
        // destination, and a rectangle at (40, 40) that lies wholly outside the 32 x 32 source.
        device->GrabIntoRenderTexture(0, nullptr, 0, 0, 32, 32);
        device->GrabIntoRenderTexture(43, &backBuffer, 0, 0, 32, 32);
        device->GrabIntoRenderTexture(43, destination, 40, 40, 8, 8);
        EXPECT_TRUE(capture.Errors().empty());
        device->GrabIntoRenderTexture(777, &missing, 0, 0, 32, 32);
        // The feature is switched off for just the one call that needs it, and back on before the
        // surfaces are used and destroyed.
        GetGraphicsCaps().gles.hasBlitFramebuffer = false;
        device->GrabIntoRenderTexture(43, destination, 0, 0, 32, 32);
        GetGraphicsCaps().gles.hasBlitFramebuffer = true;
        ASSERT_EQ(capture.Errors().size(), 2u);
        EXPECT_NE(capture.Errors()[0].find("GrabIntoRenderTexture could not find the destination GL texture object"),
                  std::string::npos);
        EXPECT_NE(capture.Errors()[1].find("Unsupported render texture format :31"), std::string::npos)
            << capture.Errors()[1];
    }
    setup.color[0] = destination;
    device->ApplyRenderTargets(setup);
    // White in a texture with two channels reads back as 255, 255, 0. The source was cleared to
    // black, so a grab that had copied anything would have changed this pixel.
    EXPECT_EQ(Pixel(5, 5), (TexturePixelGLES{255, 255, 0, 255}));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(*device, {source, destination});
}
} // namespace

namespace
{
// A texture of layers (cube faces, array slices, volume slices) whose every
// texel has its own colour: red and alpha tell the layer, green the level,
// blue the texel, so a fault in the order of texels, levels or layers shows.
struct GfxDeviceGLESShapeCase
{
    const char* name;
    int32_t dimension; // 3 volume, 4 cube, 5 2D array, 6 cube array
    int32_t layers;    // faces or slices; the volume's depth
    int32_t mips;
    int32_t api;  // the shell's rendering API: cube arrays need 3.1 with the extension pack
    bool sampled; // a cube also drawn through a samplerCube along the six axes
};

const GfxDeviceGLESShapeCase kGfxDeviceGLESShapeCases[] = {
    {"Cube", 4, 6, 2, 3, false},       {"CubeSampledAlongTheAxes", 4, 6, 1, 3, true},
    {"Volume", 3, 2, 1, 3, false},     {"Array", 5, 3, 2, 3, false},
    {"CubeArray", 6, 12, 2, 5, false},
};

void PrintTo(const GfxDeviceGLESShapeCase& test, std::ostream* out)
{
    *out << test.name;
}

// The steps are chosen to fit a byte: layer 11 gives red 230 and alpha 145, level 1 gives green
// 130, and texel 15 gives blue 235. A new case may go up to layer 12, level 2 and 16 texels a
// layer; beyond that values wrap around and colours are no longer what they seem.
TexturePixelGLES ShapeTexelColour(int32_t layer, int32_t level, int32_t texel)
{
    return {static_cast<uint8_t>(10 + layer * 20), static_cast<uint8_t>(20 + level * 110),
            static_cast<uint8_t>(10 + texel * 15), static_cast<uint8_t>(255 - layer * 10)};
}

class GfxDeviceGLESShapeTest : public GfxDeviceGLESTextureTest,
                               public testing::WithParamInterface<GfxDeviceGLESShapeCase>
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESTextureTest::SetUp();
        if (GetParam().api == 3)
            return;
        // The API has to be chosen before a device is created, so the base fixture's device is
        // replaced and a new target made for it. No program exists at this point, so none is left
        // that was built on the old device.
        gles.DestroyDevice();
        gles.SetShellApi(5);
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64));
    }
    // Every texel of one layer and level, read through a framebuffer that
    // has just that layer attached.
    std::vector<uint8_t> ReadLayer(uint32_t name, uint32_t target, int32_t layer, int32_t level, int32_t edge)
    {
        GLApi& api = device->Api();
        // The framebuffer is bound by raw GL calls behind the device's back. Putting the old read
        // binding back keeps later reads of the device on the target it expects.
        GLint savedRead = 0;
        api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The faces of a plain cube are attached through their own 2D targets, which are numbered
        // in a row from positive X. The other shapes take a layer index; in a cube array that
        // index counts faces, so layer 7 is the second face of the second cube.
        if (target == GL_TEXTURE_CUBE_MAP)
            api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                       GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer), name, level);
        else
            api.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
        std::vector<uint8_t> pixels(static_cast<size_t>(edge * edge * 4), 0);
        EXPECT_EQ(api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        api.glReadPixels(0, 0, edge, edge, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
};
} // namespace

TEST_P(GfxDeviceGLESShapeTest, EveryLayerAndLevelReadsBackAsUploaded)
{
    const GfxDeviceGLESShapeCase& test = GetParam();
    constexpr int32_t kEdge = 4;
    const bool volume = test.dimension == 3;
    // Layers one after the other, each with its chain; a volume's levels
    // hold their slices one after the other.
    std::vector<uint8_t> data;
    size_t layerBytes = 0;
    // The volume is a single chain whose levels contain all slices, while the other shapes have
    // one chain for each face or slice.
    const int32_t chains = volume ? 1 : test.layers;
    for (int32_t chain = 0; chain < chains; ++chain)
        for (int32_t level = 0; level < test.mips; ++level)
        {
            const int32_t edge = std::max(kEdge >> level, 1);
            // Only a volume loses slices from level to level. Arrays and cubes keep their layer
            // count and shrink just in width and height.
            const int32_t slices = volume ? std::max(test.layers >> level, 1) : 1;
            for (int32_t slice = 0; slice < slices; ++slice)
                for (int32_t t = 0; t < edge * edge; ++t)
                {
                    const TexturePixelGLES colour = ShapeTexelColour(volume ? slice : chain, level, t);
                    data.insert(data.end(), colour.begin(), colour.end());
                }
            // After the last level of the first chain this holds the bytes of one whole layer.
            // With two levels that is 64 + 16 = 80, so a cube's data comes to 480 bytes.
            if (chain == 0)
                layerBytes = data.size();
        }
    uint32_t target = 0;
    switch (test.dimension)
    {
    case 3:
        device->UploadTexture3D(9, data.data(), data.size(), kEdge, kEdge, test.layers, 4, test.mips, 0);
        target = GL_TEXTURE_3D;
        break;
    case 4:
        device->UploadTextureCube(9, data.data(), data.size(), static_cast<int32_t>(layerBytes), kEdge, 4, test.mips,
                                  0);
        target = GL_TEXTURE_CUBE_MAP;
        break;
    case 5:
        device->UploadTexture2DArray(9, data.data(), layerBytes, kEdge, kEdge, test.layers, 4, test.mips, 0);
        target = GL_TEXTURE_2D_ARRAY;
        break;
    default:
        // The call counts whole cubes while the table counts faces, so 12 layers are passed as 2.
        device->UploadTextureCubeArray(9, data.data(), layerBytes, kEdge, test.layers / 6, 4, test.mips, 0);
        target = GL_TEXTURE_CUBE_MAP_ARRAY;
        break;
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const TextureGLES* record = device->FindTexture(9);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->name, 0u);
    EXPECT_EQ(record->target, target);
    // The record's depth counts faces as well, so it is 6 for a cube and 12 for the array of two
    // cubes.
    EXPECT_EQ(record->depth, test.layers);
    for (int32_t level = 0; level < test.mips; ++level)
    {
        const int32_t edge = std::max(kEdge >> level, 1);
        const int32_t layers = volume ? std::max(test.layers >> level, 1) : test.layers;
        for (int32_t layer = 0; layer < layers; ++layer)
        {
            const std::vector<uint8_t> pixels = ReadLayer(record->name, target, layer, level, edge);
            for (int32_t t = 0; t < edge * edge; ++t)
                ASSERT_EQ((TexturePixelGLES{pixels[t * 4], pixels[t * 4 + 1], pixels[t * 4 + 2], pixels[t * 4 + 3]}),
                          ShapeTexelColour(layer, level, t))
                    << "layer " << layer << " level " << level << " texel " << t;
        }
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    if (test.sampled)
    {
        // Six columns, each sampling along one axis: +X, -X, +Y, -Y, +Z, -Z
        // are faces 0 to 5. An axis meets its face at the centre, which
        // nearest filtering reads from texel (2, 2) of a 4 x 4 face.
        device->SetTextureParams(9, 4, 0, 1, 1, false, 0, 0.0f, 2);
        UseCoveringProgram("uniform samplerCube _MainTex;\n"
                           "const vec3 kAxes[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, "
                           "0.0), vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));\n"
                           "void main() { fragColor = textureLod(_MainTex, kAxes[min(int(gl_FragCoord.x * 6.0 / "
                           "64.0), 5)], 0.0); }\n");
        DrawTexture(9);
        // Each column is a sixth of 64 pixels wide. Face 1 is read at x = 10 + 5 = 15, and 15.5 *
        // 6 / 64 is about 1.45, which selects axis 1. The expected texel is 2 * 4 + 2 = 10.
        for (int32_t face = 0; face < 6; ++face)
            EXPECT_EQ(Pixel(face * 64 / 6 + 5, 32), ShapeTexelColour(face, 0, 2 * kEdge + 2)) << "face " << face;
        EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Data one byte short of the last layer's chain uploads the layers it
    // holds and logs.
    ScopedLogCapture capture;
    data.pop_back();
    // Only the cube and volume calls are given the total size and can notice the missing byte. The
    // array calls take the bytes of one layer and no total, so they are not repeated with the
    // short data.
    if (test.dimension == 4)
        device->UploadTextureCube(9, data.data(), data.size(), static_cast<int32_t>(layerBytes), kEdge, 4, test.mips,
                                  0);
    else if (test.dimension == 3)
        device->UploadTexture3D(9, data.data(), data.size(), kEdge, kEdge, test.layers, 4, test.mips, 0);
    if (test.dimension == 3 || test.dimension == 4)
    {
        ASSERT_EQ(capture.Errors().size(), 1u);
        EXPECT_NE(capture.Errors()[0].find("is too short"), std::string::npos);
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteTexture(9);
}
INSTANTIATE_TEST_SUITE_P(GLES, GfxDeviceGLESShapeTest, testing::ValuesIn(kGfxDeviceGLESShapeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GfxDeviceGLESTextureTest, AnIDUploadedAsAnotherDimensionGetsATextureOfThatTarget)
{
    Upload(4, 4, std::vector<uint8_t>(2 * 2 * 4, 0xFF), 2);
    const std::vector<uint8_t> faces(6 * 2 * 2 * 4, 0x40);
    // A GL texture keeps the target it was first bound to, so the name behind ID 4 cannot become a
    // cube. The device has to put a new GL texture behind the same ID. Six faces of 16 bytes make
    // up the 96 bytes passed.
    device->UploadTextureCube(4, faces.data(), faces.size(), 2 * 2 * 4, 2, 4, 1, 0);
    const TextureGLES* record = device->FindTexture(4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A volume without data gets its storage only.
    device->UploadTexture3D(5, nullptr, 0, 2, 2, 2, 4, 1, 0);
    ASSERT_NE(device->FindTexture(5), nullptr);
    EXPECT_EQ(device->FindTexture(5)->target, static_cast<uint32_t>(GL_TEXTURE_3D));
    EXPECT_NE(device->FindTexture(5)->name, 0u);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A 2D texture made outside the device is not replaced by a cube.
    GLuint name = 0;
    device->Api().glGenTextures(1, &name);
    // The device does not own this name and so may not delete it to make room for another. The
    // upload is refused with one error, and the record keeps both the name and its 2D target.
    const int32_t external = device->WrapExternalSurface(nullptr, name);
    ScopedLogCapture capture;
    device->UploadTextureCube(external, faces.data(), faces.size(), 2 * 2 * 4, 2, 4, 1, 0);
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("made outside the device"), std::string::npos);
    ASSERT_NE(device->FindTexture(external), nullptr);
    EXPECT_EQ(device->FindTexture(external)->name, name);
    EXPECT_EQ(device->FindTexture(external)->target, static_cast<uint32_t>(GL_TEXTURE_2D));
    // This drops only the device's record. The name is still the test's to free, which the raw GL
    // call after it does.
    device->DeleteTexture(external);
    device->Api().glDeleteTextures(1, &name);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
