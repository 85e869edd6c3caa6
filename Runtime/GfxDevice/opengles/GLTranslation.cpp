/*
 * Translates the engine's small integer enums into GL constants. Build must run first for the
 * non-static lookups: it fills the format rows, texture targets, sampler types, label names and
 * framebuffer bindings from the capabilities and API level, while the static methods read fixed
 * tables. A format takes two steps: FormatOf, FormatOfRenderTexture or DepthFormat picks a row
 * number, and FormatDesc returns that row's GL formats, type, flags, layout and size. Plain enum
 * lookups answer kGLInvalidEnum for an index outside their table; format lookups answer -1 or the
 * empty row 0.
 */
#include "Runtime/GfxDevice/opengles/GLTranslation.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif
#ifndef GL_COMPRESSED_RED_GREEN_RGTC2_EXT
#define GL_COMPRESSED_RED_GREEN_RGTC2_EXT 0x8DBD
#endif
#ifndef GL_BUFFER_OBJECT_EXT
// The guard tests the buffer token alone, so these five names are taken to be present or absent
// together.
#define GL_BUFFER_OBJECT_EXT 0x9151
#define GL_SHADER_OBJECT_EXT 0x8B48
#define GL_PROGRAM_OBJECT_EXT 0x8B40
#define GL_VERTEX_ARRAY_OBJECT_EXT 0x9154
#define GL_QUERY_OBJECT_EXT 0x9153
#endif

namespace
{
// Maps a texture format number to a row of m_Formats: 4 gives row 3 (GL_RGBA8), 10 gives row 39
// (DXT1). A 0 selects the empty row. The values must follow the numbering in BuildFormats.
constexpr int8_t kGLTranslationTextureRows[64] = {0,  13, 20, 1,  3,  9,  27, 17, 5,  14, 39, 41, 43, 19, 7,  21,
                                                  22, 23, 24, 25, 27, 0,  28, 26, 47, 48, 45, 46, 0,  0,  50, 54,
                                                  52, 56, 60, 58, 59, 0,  0,  0,  0,  68, 69, 70, 71, 62, 64, 66,
                                                  72, 74, 76, 78, 80, 82, 72, 74, 76, 78, 80, 82, 0,  0,  31, 12};
// The same mapping for render texture formats, with rows of its own choosing: 0 gives row 3 and 2
// gives row 23 (GL_RGBA16F). Entry 21 is -1, which callers receive as it stands.
constexpr int8_t kGLTranslationRenderTextureRows[26] = {3,  0,  23, 0,  17, 19, 18, 0, 11, 0,  16, 27, 25,
                                                        22, 24, 21, 12, 34, 33, 32, 7, -1, 29, 15, 30, 31};
// Depth format 0 means no depth row, 1 the 16-bit row 35, and 2 the depth and stencil row 36.
constexpr int8_t kGLTranslationDepthRows[3] = {0, 35, 36};

// Indexed by the layout number stored in a format row; the four values are the sources for red,
// green, blue and alpha. Layout 7, for instance, returns black with alpha taken from the red
// channel, which lets a one-channel texture act as an alpha texture.
constexpr uint32_t kGLTranslationSwizzles[9][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},   {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
};

// N comes from the array argument, so a table can grow without a separate bound to update. The
// sign is tested before the cast, since a negative index would turn into a huge size_t.
template <size_t N>
uint32_t GLTranslationLookup(const uint32_t (&table)[N], int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kGLInvalidEnum;
}
} // namespace

void GLTranslation::Build(const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    BuildFormats(caps, level);

    const bool desktop = IsGLApiLevelDesktop(level);
    // Cube arrays and buffer textures need this exact ES level or desktop GL; at other levels
    // their targets stay invalid, and their sampler types are left out below.
    const bool extensionPack = level == kGLApiLevelES31AEP || desktop;
    m_Targets[kGLTexDim2D] = GL_TEXTURE_2D;
    m_Targets[kGLTexDim3D] = caps.texture3DSupported ? GL_TEXTURE_3D : kGLInvalidEnum;
    m_Targets[kGLTexDimCube] = GL_TEXTURE_CUBE_MAP;
    m_Targets[kGLTexDim2DArray] = caps.texture2DArraySupported ? GL_TEXTURE_2D_ARRAY : kGLInvalidEnum;
    m_Targets[kGLTexDimCubeArray] = extensionPack ? GL_TEXTURE_CUBE_MAP_ARRAY : kGLInvalidEnum;
    m_Targets[kGLTexDimBuffer] = extensionPack ? GL_TEXTURE_BUFFER : kGLInvalidEnum;
    m_Targets[0] = m_Targets[1] = kGLInvalidEnum;

    struct SamplerList
    {
        int32_t dimension;
        // Seven fits the longest list, the 2D one. Shorter lists are padded with zeros by the
        // language, and the loop below skips those.
        uint32_t types[7];
    };
    static constexpr SamplerList kSamplers[] = {
        {kGLTexDim2D,
         {GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_IMAGE_2D, GL_INT_SAMPLER_2D, GL_INT_IMAGE_2D,
          GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_IMAGE_2D}},
        {kGLTexDim3D, {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D}},
        {kGLTexDimCube, {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE}},
        {kGLTexDim2DArray, {GL_SAMPLER_2D_ARRAY}},
        {kGLTexDimCubeArray, {GL_SAMPLER_CUBE_MAP_ARRAY}},
        {kGLTexDimBuffer, {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER}},
    };
    // A repeated Build with fewer capabilities would otherwise keep sampler types from the earlier
    // run.
    m_SamplerDimensions.clear();
    // Relies on m_Targets being filled already: a sampler type is registered only if its dimension
    // has a target. Without 3D textures, GL_SAMPLER_3D is absent and DimensionOfSamplerType
    // answers -1 for it.
    for (const SamplerList& list : kSamplers)
        if (m_Targets[list.dimension] != kGLInvalidEnum)
            for (uint32_t type : list.types)
                if (type != 0)
                    m_SamplerDimensions[type] = list.dimension;

    // The ES 2 extension token for half floats has a different value from the core token, so the
    // two cannot be swapped. BuildFormats makes the same choice for its rows.
    m_HalfType = level == kGLApiLevelES20 ? uint32_t{GL_HALF_FLOAT_OES} : uint32_t{GL_HALF_FLOAT};
    const bool coreDebug = GLHasCoreDebugInterface(caps, level);
    static constexpr uint32_t kCore[5] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY};
    static constexpr uint32_t kExtension[5] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                               GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT};
    // The position in this array is the kind that LabelNamespace takes. Just the first five names
    // depend on the debug interface; the other five are the same in both cases.
    const uint32_t labels[10] = {coreDebug ? kCore[0] : kExtension[0],
                                 coreDebug ? kCore[1] : kExtension[1],
                                 coreDebug ? kCore[2] : kExtension[2],
                                 coreDebug ? kCore[3] : kExtension[3],
                                 coreDebug ? kCore[4] : kExtension[4],
                                 GL_TRANSFORM_FEEDBACK,
                                 GL_SAMPLER,
                                 GL_TEXTURE,
                                 GL_RENDERBUFFER,
                                 GL_FRAMEBUFFER};
    for (int32_t i = 0; i < 10; ++i)
        m_LabelNamespaces[i] = labels[i];
    // ES 2 without framebuffer blit has a single binding point, so both members become
    // GL_FRAMEBUFFER, and binding for reading then also replaces the drawing framebuffer.
    const bool separateBindings = level != kGLApiLevelES20 || gles.hasBlitFramebuffer;
    m_DrawFramebuffer = separateBindings ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_ReadFramebuffer = separateBindings ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// Fills the format table for one context. Row numbers are a contract shared with the three row
// tables above, SRGBTwin and RowOfInternalFormat: a row may change its contents by capability, but
// moving it means changing all of those together.
void GLTranslation::BuildFormats(const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool storage = gles.hasTextureStorage;
    // This case needs unsized internal formats: ES 2 image uploads want the internal format to
    // equal the external one, whereas texture storage takes sized formats.
    const bool es2NoStorage = level == kGLApiLevelES20 && !storage;
    const bool srgb = caps.srgbSupported;
    const bool desktop = IsGLApiLevelDesktop(level);
    const int32_t bgraMode = gles.textureSwizzle;
    const uint32_t half = level == kGLApiLevelES20 ? uint32_t{GL_HALF_FLOAT_OES} : uint32_t{GL_HALF_FLOAT};
    // Added by row() to whatever flags a format has, marking it for immutable storage when the
    // context offers it.
    const uint32_t store = storage ? uint32_t{kGLFormatImmutable} : 0u;

    GLFormatDesc* f = m_Formats;
    // Clears what an earlier Build left and keeps row 0 at its defaults, which FormatDesc relies
    // on as the answer for an unusable row.
    for (int32_t i = 0; i < kFormatCount; ++i)
        f[i] = GLFormatDesc{};
    // Mind the argument order: flags come last here but sit before layout and bytes in
    // GLFormatDesc. For the plain colour rows bytes is the size of one pixel, such as 4 for
    // GL_RGBA8.
    auto row = [&](int32_t index, uint32_t internal, uint32_t external, uint32_t type, uint32_t layout, uint32_t bytes,
                   uint32_t flags) { f[index] = GLFormatDesc{internal, external, type, flags | store, layout, bytes}; };

    // With sRGB support on ES 2 without storage, internal and external are the same unsized token.
    // Otherwise the internal format is sized and the data is described as plain GL_RGB or GL_RGBA,
    // because the encoding belongs to the texture and not to the upload.
    const uint32_t srgbInternal = es2NoStorage ? GL_SRGB_EXT : GL_SRGB8;
    const uint32_t srgbExternal = es2NoStorage && srgb ? GL_SRGB_EXT : GL_RGB;
    const uint32_t srgbAlphaInternal = es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    const uint32_t srgbAlphaExternal = es2NoStorage && srgb ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    uint32_t bgraInternal = es2NoStorage ? GL_RGBA : GL_RGBA8;
    uint32_t bgraExternal = GL_RGBA;
    // In mode 1 the data is uploaded as BGRA. Desktop GL reorders it into GL_RGBA8, storage needs
    // the sized GL_BGRA8_EXT, and plain ES uploads repeat the unsized token. In the other modes
    // the bytes go up as RGBA, and layout 6 of rows 7 and 8 records that red and blue are
    // exchanged.
    if (bgraMode == 1)
    {
        bgraExternal = GL_BGRA_EXT;
        bgraInternal = desktop ? GL_RGBA8 : (storage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    }

    row(1, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3, 0);
    row(2, srgbInternal, srgbExternal, GL_UNSIGNED_BYTE, 3, 3, 0);
    row(3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 0);
    row(4, srgbAlphaInternal, srgbAlphaExternal, GL_UNSIGNED_BYTE, 4, 4, 0);
    // Rows 5 and 6 store exactly what rows 1 and 2 store; layout 5 is the difference, taking red
    // from the blue channel and blue from the red one.
    row(5, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 5, 3, 0);
    row(6, srgbInternal, srgbExternal, GL_UNSIGNED_BYTE, 5, 3, 0);
    row(7, bgraInternal, bgraExternal, GL_UNSIGNED_BYTE, 6, 4, 0);
    row(8, srgbAlphaInternal, bgraExternal, GL_UNSIGNED_BYTE, 6, 4, 0);
    row(9, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 8, 4, 0);
    row(10, srgbAlphaInternal, srgbAlphaExternal, GL_UNSIGNED_BYTE, 8, 4, 0);
    row(11, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, 0);
    row(12, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 0);
    // Alpha-only data. Mode 2 keeps it in a red texture, and layout 7 moves red to alpha when
    // sampling; otherwise the GL_ALPHA format is used. The row is written directly, so it does not
    // pick up the storage flag from row().
    if (bgraMode == 2)
        f[13] = GLFormatDesc{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 7, 1};
    else
        f[13] = GLFormatDesc{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 7, 1};
    // Stricter than row(): besides storage, this row needs a level other than ES 2 and a nonzero
    // swizzle mode before it is marked immutable.
    if (storage && level != kGLApiLevelES20 && bgraMode != 0)
        f[13].flags |= kGLFormatImmutable;
    row(14, GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, 7, 2, 0);
    row(15, GL_RG16_EXT, GL_RG, GL_UNSIGNED_SHORT, 2, 4, 0);
    row(16, GL_RGBA16_EXT, GL_RGBA, GL_UNSIGNED_SHORT, 4, 8, 0);
    row(17, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3, 2, 0);
    row(18, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 4, 2, 0);
    row(19, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 2, 0);
    row(20, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 6, 2, 0);
    // Same storage as row 19, told apart by layout 6, which exchanges red and blue.
    row(21, GL_R16F, GL_RED, half, 1, 2, kGLFormatHalf);
    row(22, GL_RG16F, GL_RG, half, 2, 4, kGLFormatHalf);
    row(23, GL_RGBA16F, GL_RGBA, half, 4, 8, kGLFormatHalf);
    row(24, GL_R32F, GL_RED, GL_FLOAT, 1, 4, kGLFormatFloat);
    row(25, GL_RG32F, GL_RG, GL_FLOAT, 2, 8, kGLFormatFloat);
    row(26, GL_RGB32F, GL_RGB, GL_FLOAT, 3, 12, kGLFormatFloat);
    row(27, GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 16, kGLFormatFloat);
    // Rows 28 and 29 hold packed floating-point colours but carry neither the float nor the half
    // flag, so IsFloat answers false for them.
    row(28, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 3, 4, 0);
    row(29, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 3, 4, 0);
    row(30, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 4, 8, kGLFormatInteger);
    row(31, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 2, 0);
    row(32, GL_R32I, GL_RED_INTEGER, GL_INT, 1, 4, kGLFormatInteger);
    row(33, GL_RG32I, GL_RG_INTEGER, GL_INT, 2, 8, kGLFormatInteger);
    row(34, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4, 16, kGLFormatInteger);
    const uint32_t depth16 = gles.depthNonLinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    row(35, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 4, 2, kGLFormatDepth);
    // Falls back from packed depth and stencil to 24-bit depth and then to the 16-bit format of
    // row 35. The flags are the same in the three branches, so IsDepthStencil(36) is true
    // whichever was chosen, even when the internal format holds depth alone.
    if (gles.hasPackedDepthStencil)
        row(36, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 3, kGLFormatDepth | kGLFormatStencil);
    else if (gles.hasDepth24)
        row(36, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 4, 3, kGLFormatDepth | kGLFormatStencil);
    else
        row(36, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 4, 3, kGLFormatDepth | kGLFormatStencil);
    // Rows 37 and 38 have no external format or type, so they describe no pixel data for an
    // upload.
    row(37, GL_STENCIL_INDEX8, 0, 0, 4, 1, kGLFormatStencil);
    row(38, GL_COVERAGE_COMPONENT4_NV, 0, 0, 4, 0, 0);

    // Compressed uploads name just the internal format, hence the zeros for external and type.
    // Unlike row(), this adds no storage flag; it has to be part of the flags passed in.
    auto compressed = [&](int32_t index, uint32_t internal, uint32_t layout, uint32_t bytes, uint32_t flags)
    { f[index] = GLFormatDesc{internal, 0, 0, flags, layout, bytes}; };
    // On Vivante GPUs the S3TC rows go without the immutable flag even if storage exists; the
    // other compressed families keep it.
    const uint32_t s3tcFlags = gles.isVivante ? kGLFormatCompressed : kGLFormatCompressed | store;
    const uint32_t blockFlags = kGLFormatCompressed | store;
    const uint32_t etcFlags = kGLFormatCompressed | kGLFormatBlockChainStopsAt4 | store;
    // Without sRGB support both rows of a pair hold the linear format, so the row number from
    // SRGBTwin stays usable: row 40 then equals row 39.
    auto twin = [&](uint32_t srgbFormat, uint32_t linearFormat) { return srgb ? srgbFormat : linearFormat; };
    compressed(39, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 8, s3tcFlags);
    compressed(40, twin(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 3, 8, s3tcFlags);
    compressed(41, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 16, s3tcFlags);
    compressed(42, twin(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 4, 16, s3tcFlags);
    compressed(43, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 16, s3tcFlags);
    compressed(44, twin(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 4, 16, s3tcFlags);
    compressed(45, GL_COMPRESSED_RED_RGTC1_EXT, 1, 8, blockFlags);
    compressed(46, GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 2, 16, blockFlags);
    compressed(47, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 3, 16, blockFlags);
    compressed(48, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 4, 16, blockFlags);
    compressed(49, twin(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT), 4, 16, blockFlags);
    compressed(50, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 3, 32, blockFlags);
    compressed(51, twin(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 3, 32, blockFlags);
    compressed(52, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 3, 32, blockFlags);
    compressed(53, twin(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 3, 32, blockFlags);
    compressed(54, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 4, 32, blockFlags);
    compressed(55, twin(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), 4, 32,
               blockFlags);
    compressed(56, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 4, 32, blockFlags);
    compressed(57, twin(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), 4, 32,
               blockFlags);
    compressed(58, GL_ATC_RGB_AMD, 3, 8, blockFlags);
    compressed(59, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 4, 16, blockFlags);
    // ES 2 puts ETC1 in rows 60 and 61 alike, as ETC1 has no sRGB token; a request for the sRGB
    // twin gets the linear format there.
    compressed(60, level == kGLApiLevelES20 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, 3, 16, etcFlags);
    compressed(61, level == kGLApiLevelES20 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2, 3, 16, etcFlags);
    compressed(62, GL_COMPRESSED_RGB8_ETC2, 3, 8, etcFlags);
    compressed(63, GL_COMPRESSED_SRGB8_ETC2, 3, 8, etcFlags);
    compressed(64, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 4, 8, etcFlags);
    compressed(65, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 4, 8, etcFlags);
    compressed(66, GL_COMPRESSED_RGBA8_ETC2_EAC, 4, 16, etcFlags);
    compressed(67, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 4, 16, etcFlags);
    compressed(68, GL_COMPRESSED_R11_EAC, 1, 8, etcFlags);
    compressed(69, GL_COMPRESSED_SIGNED_R11_EAC, 1, 8, etcFlags);
    compressed(70, GL_COMPRESSED_RG11_EAC, 2, 16, etcFlags);
    compressed(71, GL_COMPRESSED_SIGNED_RG11_EAC, 2, 16, etcFlags);
    // Linear and sRGB alternate, so from row 72 on even rows are linear and odd rows sRGB: entry
    // 5, the sRGB 6x6 format, becomes row 77. SRGBTwin and RowOfInternalFormat depend on this
    // order. An ASTC block takes 16 bytes whatever its footprint.
    static constexpr uint32_t kAstc[12] = {
        GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,
        GL_COMPRESSED_RGBA_ASTC_5x5_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
        GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,
        GL_COMPRESSED_RGBA_ASTC_8x8_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
        GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR,
        GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR};
    for (int32_t i = 0; i < 12; ++i)
        compressed(72 + i, kAstc[i], 4, 16, blockFlags);
}

// Returns -1 for a number outside the table and 0 for a listed format without a row; FormatDesc
// turns both into the empty row. Format 4 with sRGB goes to row 3 and then to its twin, row 4.
int32_t GLTranslation::FormatOf(int32_t textureFormat, bool sRGB) const
{
    if (textureFormat < 0 || textureFormat >= 64)
        return -1;
    const int32_t row = kGLTranslationTextureRows[textureFormat];
    return sRGB ? SRGBTwin(row) : row;
}

int32_t GLTranslation::FormatOfRenderTexture(int32_t renderTextureFormat, bool sRGB) const
{
    if (renderTextureFormat < 0 || renderTextureFormat >= 26)
        return -1;
    // A -1 from the table passes through without a twin lookup. Format 20 with sRGB goes from row
    // 7 to row 8.
    const int32_t row = kGLTranslationRenderTextureRows[renderTextureFormat];
    return sRGB && row >= 0 ? SRGBTwin(row) : row;
}

int32_t GLTranslation::DepthFormat(int32_t depthFormat) const
{
    // Out of range gives 0, the no-depth row, rather than the -1 of the two colour lookups.
    return depthFormat >= 0 && depthFormat < 3 ? kGLTranslationDepthRows[depthFormat] : 0;
}

// Takes any integer, including the -1 of a failed lookup, and then returns the empty row 0. The
// reference points into this object, so a later Build changes what it shows.
const GLFormatDesc& GLTranslation::FormatDesc(int32_t row) const
{
    return row > 0 && row < kFormatCount ? m_Formats[row] : m_Formats[0];
}

// Works because an sRGB row directly follows its linear row. The listed rows are linear ones with
// a twin; the rest come back unchanged, sRGB rows among them, so applying it twice is harmless: 3
// gives 4, and 4 stays 4.
int32_t GLTranslation::SRGBTwin(int32_t row)
{
    switch (row)
    {
    case 1:
    case 3:
    case 5:
    case 7:
    case 9:
    case 39:
    case 41:
    case 43:
    case 48:
    case 50:
    case 52:
    case 54:
    case 56:
    case 60:
    case 62:
    case 64:
    case 66:
    case 72:
    case 74:
    case 76:
    case 78:
    case 80:
    case 82:
        return row + 1;
    default:
        return row;
    }
}

bool GLTranslation::IsDepthStencil(int32_t row) const
{
    const uint32_t flags = FormatDesc(row).flags;
    // Both flags are required: row 35 has depth alone and row 37 stencil alone, so neither counts.
    return (flags & kGLFormatDepth) != 0 && (flags & kGLFormatStencil) != 0;
}

bool GLTranslation::IsFloat(int32_t row) const
{
    return (FormatDesc(row).flags & (kGLFormatFloat | kGLFormatHalf)) != 0;
}

bool GLTranslation::IsInteger(int32_t row) const
{
    return (FormatDesc(row).flags & kGLFormatInteger) != 0;
}

// Goes back from a GL internal format to a row. Where several rows share a format, the first one
// is returned: GL_RGB8 gives 1 and not 5, GL_RGBA4 gives 19 and not 20. The numbers are fixed, so
// this needs no Build.
int32_t GLTranslation::RowOfInternalFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGB8:
        return 1;
    case GL_SRGB8:
        return 2;
    // The sized and the unsized token lead to the same row, since row 4 holds one or the other
    // depending on the context.
    case GL_SRGB8_ALPHA8:
    case GL_SRGB_ALPHA_EXT:
        return 4;
    case GL_BGRA8_EXT:
        return 7;
    case GL_RGB10_A2:
        return 11;
    case GL_RGB565:
        return 17;
    case GL_RGB5_A1:
        return 18;
    case GL_RGBA4:
        return 19;
    case GL_R16F:
        return 21;
    case GL_RG16F:
        return 22;
    case GL_RGBA16F:
        return 23;
    case GL_R32F:
        return 24;
    case GL_RG32F:
        return 25;
    case GL_RGB32F:
        return 26;
    case GL_RGBA32F:
        return 27;
    case GL_RGB9_E5:
        return 28;
    case GL_R11F_G11F_B10F:
        return 29;
    case GL_RGBA16UI:
        return 30;
    case GL_R32I:
        return 32;
    case GL_RG32I:
        return 33;
    case GL_RGBA32I:
        return 34;
    case GL_DEPTH_COMPONENT16:
        return 35;
    case GL_DEPTH24_STENCIL8:
        return 36;
    case GL_STENCIL_INDEX8:
        return 37;
    case GL_ETC1_RGB8_OES:
        return 60;
    case GL_COMPRESSED_RGB8_ETC2:
        return 62;
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
        return 64;
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
        return 66;
    case GL_COMPRESSED_R11_EAC:
        return 68;
    case GL_COMPRESSED_SIGNED_R11_EAC:
        return 69;
    case GL_COMPRESSED_RG11_EAC:
        return 70;
    case GL_COMPRESSED_SIGNED_RG11_EAC:
        return 71;
    default:
        break;
    }
    // The range also spans block sizes without a row here, such as 5x4, so the exact comparison
    // decides; those end at the final return. The 8x8 format matches at i = 3 and gives 72 + 6 =
    // 78.
    if (internalFormat >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR && internalFormat <= GL_COMPRESSED_RGBA_ASTC_12x12_KHR)
    {
        static constexpr uint32_t kLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                                GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                                GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        for (int32_t i = 0; i < 6; ++i)
            if (kLinear[i] == internalFormat)
                return 72 + 2 * i;
    }
    // The sRGB tokens form a separate range, and their rows are the odd ones: 8x8 gives 73 + 6 =
    // 79.
    if (internalFormat >= GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR &&
        internalFormat <= GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR)
    {
        static constexpr uint32_t kSrgb[6] = {
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR};
        for (int32_t i = 0; i < 6; ++i)
            if (kSrgb[i] == internalFormat)
                return 73 + 2 * i;
    }
    // GL_RGBA8 has no case above and arrives here, as does a format that was not recognised, so
    // the result is a valid row and no sign of a match.
    return 3;
}

// kGLInvalidEnum covers two cases: a number outside the dimensions, and a dimension this context
// does not support.
uint32_t GLTranslation::Target(int32_t dimension) const
{
    return dimension >= kGLTexDim2D && dimension <= kGLTexDimBuffer ? m_Targets[dimension] : kGLInvalidEnum;
}

int32_t GLTranslation::DimensionOfTarget(uint32_t value) const
{
    // Unsupported dimensions share the invalid value in m_Targets, so without the second test that
    // value would match the first of them.
    for (int32_t dimension = kGLTexDim2D; dimension <= kGLTexDimBuffer; ++dimension)
        if (m_Targets[dimension] == value && value != kGLInvalidEnum)
            return dimension;
    // The argument may also be a sampler or image type, as GL reports for uniforms:
    // GL_SAMPLER_CUBE gives kGLTexDimCube. An unknown value ends as -1.
    return DimensionOfSamplerType(value);
}

int32_t GLTranslation::DimensionOfSamplerType(uint32_t type) const
{
    auto found = m_SamplerDimensions.find(type);
    return found != m_SamplerDimensions.end() ? found->second : -1;
}

uint32_t GLTranslation::VertexType(int32_t format) const
{
    // Built on every call because the half-float token depends on the API level; the other entries
    // are fixed.
    const uint32_t table[5] = {GL_FLOAT, m_HalfType, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    return GLTranslationLookup(table, format);
}

uint32_t GLTranslation::BufferTarget(int32_t index) const
{
    static constexpr uint32_t kTable[10] = {
        GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER,    GL_ATOMIC_COUNTER_BUFFER};
    return GLTranslationLookup(kTable, index);
}

uint32_t GLTranslation::LabelNamespace(int32_t kind) const
{
    return GLTranslationLookup(m_LabelNamespaces, kind);
}

uint32_t GLTranslation::Comparison(int32_t function)
{
    // Functions 0 and 8 both mean GL_ALWAYS, so a zero function passes every test instead of
    // rejecting.
    static constexpr uint32_t kTable[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return GLTranslationLookup(kTable, function);
}

uint32_t GLTranslation::StencilOperation(int32_t operation)
{
    static constexpr uint32_t kTable[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                           GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return GLTranslationLookup(kTable, operation);
}

uint32_t GLTranslation::BlendFactor(int32_t factor)
{
    // The order is the engine's and does not follow GL's numbering; for example, 4 is
    // GL_ONE_MINUS_DST_COLOR and 10 is GL_ONE_MINUS_SRC_ALPHA.
    static constexpr uint32_t kTable[11] = {GL_ZERO,
                                            GL_ONE,
                                            GL_DST_COLOR,
                                            GL_SRC_COLOR,
                                            GL_ONE_MINUS_DST_COLOR,
                                            GL_SRC_ALPHA,
                                            GL_ONE_MINUS_SRC_COLOR,
                                            GL_DST_ALPHA,
                                            GL_ONE_MINUS_DST_ALPHA,
                                            GL_SRC_ALPHA_SATURATE,
                                            GL_ONE_MINUS_SRC_ALPHA};
    return GLTranslationLookup(kTable, factor);
}

uint32_t GLTranslation::BlendOperation(int32_t operation)
{
    static constexpr uint32_t kBasic[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    static constexpr uint32_t kAdvanced[15] = {
        GL_MULTIPLY_KHR,   GL_SCREEN_KHR,    GL_OVERLAY_KHR,        GL_DARKEN_KHR,    GL_LIGHTEN_KHR,
        GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR,      GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR,
        GL_EXCLUSION_KHR,  GL_HSL_HUE_KHR,   GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    // Operations 0 to 4 are the basic equations, and 21 to 35 the advanced ones, stored from index
    // 0: 21 gives GL_MULTIPLY_KHR. Operation 10 becomes index -11, which the lookup rejects, so
    // the gap needs no test of its own.
    if (operation >= 0 && operation < 5)
        return kBasic[operation];
    // 5..20 are logical operations, which GL ES has no blend equation for.
    return GLTranslationLookup(kAdvanced, operation - 21);
}

uint32_t GLTranslation::Topology(int32_t topology)
{
    // Topology 2 keeps its place with an invalid entry so that lines stay at 3; callers get
    // kGLInvalidEnum for it.
    static constexpr uint32_t kTable[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum,
                                           GL_LINES,     GL_LINE_STRIP,     GL_POINTS};
    return GLTranslationLookup(kTable, topology);
}

uint32_t GLTranslation::MinFilter(int32_t filter, bool mipmaps)
{
    // Filter 2 blends between mip levels, so it has no meaning without mipmaps and returns
    // kGLInvalidEnum there. With mipmaps, filter 1 smooths within the nearest level and 2 across
    // two levels.
    static constexpr uint32_t kPlain[3] = {GL_NEAREST, GL_LINEAR, kGLInvalidEnum};
    static constexpr uint32_t kMipmapped[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                               GL_LINEAR_MIPMAP_LINEAR};
    return mipmaps ? GLTranslationLookup(kMipmapped, filter) : GLTranslationLookup(kPlain, filter);
}

uint32_t GLTranslation::MagFilter(int32_t filter)
{
    // Magnification reads no smaller levels, so filter 2 falls back to GL_LINEAR instead of being
    // invalid.
    static constexpr uint32_t kTable[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    return GLTranslationLookup(kTable, filter);
}

uint32_t GLTranslation::Wrap(int32_t wrap)
{
    static constexpr uint32_t kTable[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
    return GLTranslationLookup(kTable, wrap);
}

uint32_t GLTranslation::FramebufferBits(int32_t index)
{
    // The index picks a ready mask and is not a mask itself. Entry 3 joins colour and depth; no
    // entry joins stencil with another buffer.
    static constexpr uint32_t kTable[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                           GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    return GLTranslationLookup(kTable, index);
}

uint32_t GLTranslation::ReadOrDrawBuffer(int32_t index)
{
    // Colour attachment n sits at index n + 3, so index 10 is attachment 7. Index 1 has no GL
    // buffer.
    static constexpr uint32_t kTable[11] = {GL_NONE,
                                            kGLInvalidEnum,
                                            GL_BACK,
                                            GL_COLOR_ATTACHMENT0,
                                            GL_COLOR_ATTACHMENT1,
                                            GL_COLOR_ATTACHMENT2,
                                            GL_COLOR_ATTACHMENT3,
                                            GL_COLOR_ATTACHMENT4,
                                            GL_COLOR_ATTACHMENT5,
                                            GL_COLOR_ATTACHMENT6,
                                            GL_COLOR_ATTACHMENT7};
    return GLTranslationLookup(kTable, index);
}

uint32_t GLTranslation::MemoryBarrier(int32_t kind)
{
    // One kind gives one barrier bit; a caller that needs several has to combine the results.
    static constexpr uint32_t kTable[13] = {
        GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
        GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
        GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
        GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
        GL_SHADER_STORAGE_BARRIER_BIT};
    return GLTranslationLookup(kTable, kind);
}

const uint32_t* GLTranslation::SwizzleOf(uint32_t layout)
{
    // A layout past the table falls back to entry 0, opaque black. The pointer leads to four
    // constants in static storage, so it stays valid and must not be freed.
    return kGLTranslationSwizzles[layout < 9 ? layout : 0];
}
