// The translation tables and the format rows they build from the caps.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLTranslation.h"

namespace
{
// An OpenGL ES 3 driver with texture storage, sRGB and swizzle.
GraphicsCaps GLTranslationTestCaps()
{
    GraphicsCaps caps;
    caps.srgbSupported = true;
    caps.texture3DSupported = true;
    caps.texture2DArraySupported = true;
    caps.gles.hasTextureStorage = true;
    caps.gles.textureSwizzle = 2;
    caps.gles.hasPackedDepthStencil = true;
    caps.gles.hasDepth24 = true;
    return caps;
}

GLTranslation GLTranslationBuilt(const GraphicsCaps& caps, int32_t level)
{
    GLTranslation translation;
    translation.Build(caps, level);
    return translation;
}
} // namespace

TEST(GLTranslationTest, FormatLookupsMapToRowsAndTwins)
{
    const GLTranslation translation = GLTranslationBuilt(GLTranslationTestCaps(), kGLApiLevelES30);
    // Formats GL cannot take at all have row 0; render-texture format 21 is
    // no format even of its own.
    EXPECT_EQ(translation.FormatOf(21, false), 0);
    EXPECT_EQ(translation.FormatOfRenderTexture(1, false), 0);
    EXPECT_EQ(translation.FormatOfRenderTexture(21, false), -1);
    EXPECT_EQ(translation.FormatOfRenderTexture(26, false), -1);
    EXPECT_EQ(translation.FormatOf(64, false), -1);
    // sRGB goes through the twin map; a row without a twin stays.
    EXPECT_EQ(translation.FormatOf(4, false), 3);
    EXPECT_EQ(translation.FormatOf(4, true), 4);
    EXPECT_EQ(translation.FormatOf(63, true), 12);
    EXPECT_EQ(translation.FormatOf(48, true), 73);
    EXPECT_EQ(translation.FormatOfRenderTexture(0, true), 4);
    EXPECT_EQ(GLTranslation::SRGBTwin(4), 4);
    EXPECT_EQ(translation.DepthFormat(2), 36);

    const GLFormatDesc& srgb = translation.FormatDesc(4);
    EXPECT_EQ(srgb.internalFormat, static_cast<uint32_t>(GL_SRGB8_ALPHA8));
    EXPECT_EQ(srgb.externalFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(srgb.flags, static_cast<uint32_t>(kGLFormatImmutable));
    const GLFormatDesc& etc2 = translation.FormatDesc(62);
    EXPECT_EQ(etc2.flags,
              static_cast<uint32_t>(kGLFormatCompressed | kGLFormatBlockChainStopsAt4 | kGLFormatImmutable));
    EXPECT_EQ(etc2.blockBytes, 8u);
    EXPECT_TRUE(translation.IsDepthStencil(36));
    EXPECT_FALSE(translation.IsDepthStencil(35));
    EXPECT_TRUE(translation.IsFloat(23));
    EXPECT_TRUE(translation.IsInteger(32));
    EXPECT_EQ(translation.FormatDesc(200).internalFormat, 0u);
}

TEST(GLTranslationTest, RowsFollowTheLevelAndTheCaps)
{
    // OpenGL ES 2.0 without texture storage names sRGB by the extension enum
    // on both sides, halves by the OES type and ETC by ETC1.
    GraphicsCaps caps = GLTranslationTestCaps();
    caps.gles.hasTextureStorage = false;
    caps.gles.textureSwizzle = 0;
    const GLTranslation es2 = GLTranslationBuilt(caps, kGLApiLevelES20);
    EXPECT_EQ(es2.FormatDesc(4).internalFormat, static_cast<uint32_t>(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(es2.FormatDesc(4).externalFormat, static_cast<uint32_t>(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(es2.FormatDesc(3).flags & kGLFormatImmutable, 0u);
    EXPECT_EQ(es2.FormatDesc(23).type, static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    EXPECT_EQ(es2.FormatDesc(60).internalFormat, static_cast<uint32_t>(GL_ETC1_RGB8_OES));
    EXPECT_EQ(es2.FormatDesc(13).internalFormat, static_cast<uint32_t>(GL_ALPHA));
    EXPECT_EQ(es2.FormatDesc(7).internalFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(es2.DrawFramebufferTarget(), static_cast<uint32_t>(GL_FRAMEBUFFER));

    // Swizzle mode: alpha is an R8 texture read through (0, 0, 0, red).
    const GLTranslation es3 = GLTranslationBuilt(GLTranslationTestCaps(), kGLApiLevelES30);
    const GLFormatDesc& alpha = es3.FormatDesc(13);
    EXPECT_EQ(alpha.internalFormat, static_cast<uint32_t>(GL_R8));
    EXPECT_NE(alpha.flags & kGLFormatImmutable, 0u);
    const uint32_t* swizzle = GLTranslation::SwizzleOf(alpha.layout);
    EXPECT_EQ(swizzle[0], static_cast<uint32_t>(GL_ZERO));
    EXPECT_EQ(swizzle[3], static_cast<uint32_t>(GL_RED));
    EXPECT_EQ(es3.FormatDesc(60).internalFormat, static_cast<uint32_t>(GL_COMPRESSED_RGB8_ETC2));
    EXPECT_EQ(es3.DrawFramebufferTarget(), static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));

    // BGRA texture formats: the ES row with storage is BGRA8.
    caps = GLTranslationTestCaps();
    caps.gles.textureSwizzle = 1;
    EXPECT_EQ(GLTranslationBuilt(caps, kGLApiLevelES30).FormatDesc(7).internalFormat,
              static_cast<uint32_t>(GL_BGRA8_EXT));
    EXPECT_EQ(GLTranslationBuilt(caps, kGLApiLevelES30).FormatDesc(7).externalFormat,
              static_cast<uint32_t>(GL_BGRA_EXT));

    // Depth with stencil falls back to 24-bit, then 16-bit depth.
    caps.gles.hasPackedDepthStencil = false;
    EXPECT_EQ(GLTranslationBuilt(caps, kGLApiLevelES30).FormatDesc(36).internalFormat,
              static_cast<uint32_t>(GL_DEPTH_COMPONENT24));
    caps.gles.hasDepth24 = false;
    EXPECT_EQ(GLTranslationBuilt(caps, kGLApiLevelES30).FormatDesc(36).internalFormat,
              static_cast<uint32_t>(GL_DEPTH_COMPONENT16));
    // A driver with non-linear depth stores both 16-bit rows that way.
    caps.gles.depthNonLinear = true;
    const GLTranslation nonLinear = GLTranslationBuilt(caps, kGLApiLevelES30);
    EXPECT_EQ(nonLinear.FormatDesc(35).internalFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT16_NONLINEAR_NV));
    EXPECT_EQ(nonLinear.FormatDesc(36).internalFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT16_NONLINEAR_NV));
    caps.gles.depthNonLinear = false;
    // Vivante keeps S3TC out of immutable storage; sRGB twins fall back to
    // the linear format without sRGB support.
    caps.gles.isVivante = true;
    caps.srgbSupported = false;
    const GLTranslation vivante = GLTranslationBuilt(caps, kGLApiLevelES30);
    EXPECT_EQ(vivante.FormatDesc(39).flags, static_cast<uint32_t>(kGLFormatCompressed));
    EXPECT_EQ(vivante.FormatDesc(40).internalFormat, static_cast<uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
}

struct GLTranslationInternalCase
{
    const char* name;
    uint32_t internalFormat;
    int32_t row;
};
const GLTranslationInternalCase kGLTranslationInternalCases[] = {
    {"RGB8", GL_RGB8, 1},
    {"SRGB8", GL_SRGB8, 2},
    {"SRGB8Alpha8", GL_SRGB8_ALPHA8, 4},
    {"SRGBAlphaExt", GL_SRGB_ALPHA_EXT, 4},
    {"BGRA8", GL_BGRA8_EXT, 7},
    {"Depth24Stencil8", GL_DEPTH24_STENCIL8, 36},
    {"ETC1", GL_ETC1_RGB8_OES, 60},
    {"ETC2", GL_COMPRESSED_RGB8_ETC2, 62},
    {"SignedRG11", GL_COMPRESSED_SIGNED_RG11_EAC, 71},
    {"ASTC6x6", GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 76},
    {"ASTC12x12SRGB", GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 83},
    {"R8Unlisted", GL_R8, 3},
    {"RG8Unlisted", GL_RG8, 3},
    {"SRGBETC2Unlisted", GL_COMPRESSED_SRGB8_ETC2, 3},
};
void PrintTo(const GLTranslationInternalCase& test, std::ostream* out)
{
    *out << test.name;
}

class GLTranslationInternalTest : public testing::TestWithParam<GLTranslationInternalCase>
{
};
TEST_P(GLTranslationInternalTest, MapsBackToItsRow)
{
    EXPECT_EQ(GLTranslation::RowOfInternalFormat(GetParam().internalFormat), GetParam().row);
}
INSTANTIATE_TEST_SUITE_P(GLTranslation, GLTranslationInternalTest, testing::ValuesIn(kGLTranslationInternalCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(GLTranslationTest, TargetsAndSamplerTypesFollowTheSupportedDimensions)
{
    GraphicsCaps caps = GLTranslationTestCaps();
    caps.texture3DSupported = false;
    const GLTranslation es3 = GLTranslationBuilt(caps, kGLApiLevelES30);
    EXPECT_EQ(es3.Target(kGLTexDim3D), kGLInvalidEnum);
    EXPECT_EQ(es3.DimensionOfTarget(GL_TEXTURE_3D), -1);
    EXPECT_EQ(es3.DimensionOfSamplerType(GL_SAMPLER_3D), -1);
    EXPECT_EQ(es3.DimensionOfTarget(GL_TEXTURE_CUBE_MAP), kGLTexDimCube);
    EXPECT_EQ(es3.DimensionOfTarget(GL_SAMPLER_2D_SHADOW), kGLTexDim2D);
    EXPECT_EQ(es3.DimensionOfTarget(GL_TEXTURE_CUBE_MAP_ARRAY), -1);
    EXPECT_EQ(es3.DimensionOfTarget(0x1234), -1);
    const GLTranslation aep = GLTranslationBuilt(GLTranslationTestCaps(), kGLApiLevelES31AEP);
    EXPECT_EQ(aep.DimensionOfTarget(GL_TEXTURE_3D), kGLTexDim3D);
    EXPECT_EQ(aep.DimensionOfSamplerType(GL_SAMPLER_CUBE_MAP_ARRAY), kGLTexDimCubeArray);
    EXPECT_EQ(aep.VertexType(1), static_cast<uint32_t>(GL_HALF_FLOAT));
    EXPECT_EQ(aep.BufferTarget(9), static_cast<uint32_t>(GL_ATOMIC_COUNTER_BUFFER));
}

TEST(GLTranslationTest, ConstantTablesAnswerTheMarkerOutsideTheirRange)
{
    EXPECT_EQ(GLTranslation::Comparison(0), static_cast<uint32_t>(GL_ALWAYS));
    EXPECT_EQ(GLTranslation::Comparison(4), static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(GLTranslation::Comparison(9), kGLInvalidEnum);
    EXPECT_EQ(GLTranslation::BlendFactor(10), static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    // Logical operations have no GL ES equation; advanced ones start at 21.
    EXPECT_EQ(GLTranslation::BlendOperation(4), static_cast<uint32_t>(GL_MAX));
    EXPECT_EQ(GLTranslation::BlendOperation(5), kGLInvalidEnum);
    EXPECT_EQ(GLTranslation::BlendOperation(21), static_cast<uint32_t>(GL_MULTIPLY_KHR));
    EXPECT_EQ(GLTranslation::BlendOperation(35), static_cast<uint32_t>(GL_HSL_LUMINOSITY_KHR));
    EXPECT_EQ(GLTranslation::BlendOperation(36), kGLInvalidEnum);
    EXPECT_EQ(GLTranslation::Topology(2), kGLInvalidEnum);
    EXPECT_EQ(GLTranslation::MinFilter(2, false), kGLInvalidEnum);
    EXPECT_EQ(GLTranslation::MinFilter(2, true), static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(GLTranslation::MagFilter(2), static_cast<uint32_t>(GL_LINEAR));
    EXPECT_EQ(GLTranslation::ReadOrDrawBuffer(10), static_cast<uint32_t>(GL_COLOR_ATTACHMENT7));
    EXPECT_EQ(GLTranslation::MemoryBarrier(12), static_cast<uint32_t>(GL_SHADER_STORAGE_BARRIER_BIT));
    EXPECT_EQ(GLTranslation::SwizzleOf(8)[0], static_cast<uint32_t>(GL_ALPHA));
    EXPECT_EQ(GLTranslation::SwizzleOf(99)[3], static_cast<uint32_t>(GL_ONE));
}
