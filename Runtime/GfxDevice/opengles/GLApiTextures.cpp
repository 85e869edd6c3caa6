// GLApi's texture and sampler calls.
#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

namespace
{
const char* const kGLApiTexturesSource = "Runtime/GfxDevice/opengles/GLApiTextures";

// Tells the targets whose third coordinate is a layer index. 3D textures are excluded because
// their depth is a real dimension that shrinks with each level.
bool GLApiTexturesIsLayered(int32_t dimension)
{
    return dimension == kGLTexDim2DArray || dimension == kGLTexDimCubeArray;
}

// The smallest edge a block format's chain may reach.
int32_t GLApiTexturesSmallestEdge(int32_t row, uint32_t flags, int32_t dimension)
{
    // The results are powers of two, which the halving loop in AllocateTexture relies on to count
    // levels.
    switch (row)
    {
    case 50:
    case 51:
    case 54:
    case 55:
        return 16;
    case 52:
    case 53:
    case 56:
    case 57:
        // The limit for these rows depends on the shape: 8 for a plain 2D texture, 16 for any
        // other dimension.
        return dimension == kGLTexDim2D ? 8 : 16;
    default:
        return (flags & kGLFormatBlockChainStopsAt4) != 0 ? 4 : 1;
    }
}
} // namespace

// Binds a texture to the active unit and hands back what the unit held before. Each call is paired
// with RestoreAfterWork on the same unit, so the active unit must not change in between.
GLApi::SavedTextureBinding GLApi::BindForWork(uint32_t name, uint32_t target)
{
    // A negative unit cannot index the binding arrays below, so unit 0 is selected first.
    if (m_ActiveTextureUnit < 0)
        SetActiveTextureUnit(0);
    // Has to be read before BindTexture puts the new texture on the unit.
    const SavedTextureBinding saved{m_TextureName[m_ActiveTextureUnit], m_TextureTarget[m_ActiveTextureUnit]};
    BindTexture(name, target);
    return saved;
}

void GLApi::RestoreAfterWork(const SavedTextureBinding& saved)
{
    // With the cache on, a unit that still holds the saved name needs no call;
    // BindTexture makes exactly that test. An empty unit gets name 0 on the
    // target just used, so the worked-on texture does not stay bound there.
    const uint32_t target = saved.name != 0 && saved.target != 0 ? saved.target : m_TextureTarget[m_ActiveTextureUnit];
    // GL_TEXTURE_2D is the last resort when neither the saved binding nor the unit has a target.
    BindTexture(saved.name, target != 0 ? target : GL_TEXTURE_2D);
}

uint32_t GLApi::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

// Drops the level count that AllocateTexture returns. A caller that needs it can use GenTexture
// and AllocateTexture separately.
uint32_t GLApi::CreateTexture(uint32_t target, int32_t row, int32_t mipCount, int32_t width, int32_t height,
                              int32_t depth)
{
    const uint32_t name = GenTexture();
    AllocateTexture(name, target, row, mipCount, width, height, depth);
    return name;
}

// Gives the texture storage without contents and returns how many mip levels are usable, which can
// be fewer than mipCount for block formats. The same count comes back when the storage already
// existed and nothing was allocated.
int32_t GLApi::AllocateTexture(uint32_t name, uint32_t target, int32_t row, int32_t mipCount, int32_t width,
                               int32_t height, int32_t depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t dimension = m_Translation.DimensionOfTarget(target);
    const GLFormatDesc& desc = m_Translation.FormatDesc(row);

    int32_t used = mipCount;
    if (mipCount >= 2)
    {
        // The chain ends at the smallest edge, so the levels below it are cut off. With edge 4 the
        // tail is 3, and 10 levels become 10 - 3 + 1 = 8; for a 512 texture the last one is 512 >>
        // 7 = 4 wide. With edge 16 the tail is 5, so 4 levels become 1. Edge 1 cuts nothing.
        const int32_t edge = GLApiTexturesSmallestEdge(row, desc.flags, dimension);
        int32_t tail = 1;
        for (int32_t e = edge; e > 1; e >>= 1)
            ++tail;
        used = mipCount < tail ? 1 : mipCount - tail + 1;
    }

    const SavedTextureBinding saved = BindForWork(name, target);
    // Immutable storage cannot be specified again, so a texture that already has it skips the
    // whole block. Without texture storage support the value stays 0 and allocation goes ahead.
    GLint immutable = 0;
    if (caps.gles.hasTextureStorage)
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == 0)
    {
        // The filter has to fit the level count: a mipmap filter on a texture with one level would
        // make it incomplete unless the maximum level is limited.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, used > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (caps.gles.hasMipLevelControl)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, used - 1);
        const bool volume = dimension == kGLTexDim3D || GLApiTexturesIsLayered(dimension);
        if ((desc.flags & kGLFormatImmutable) != 0)
        {
            // A mipCount of 0 passes through as 0, but glTexStorage needs at least one level.
            const GLsizei levels = std::max(used, 1);
            if (volume)
                glTexStorage3D(target, levels, desc.internalFormat, width, height, depth);
            else
                glTexStorage2D(target, levels, desc.internalFormat, width, height);
        }
        else
        {
            // OpenGL ES 2.0 wants the internal format equal to the external one.
            const GLint internal =
                static_cast<GLint>(m_Level == kGLApiLevelES20 ? desc.externalFormat : desc.internalFormat);
            const bool cube = dimension == kGLTexDimCube;
            // Mutable cube storage is specified face by face, and the six face enums are
            // consecutive. The glTexStorage2D call above covers all faces at once.
            const int32_t faces = cube ? 6 : 1;
            for (int32_t face = 0; face < faces; ++face)
            {
                const GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : target;
                if ((desc.flags & kGLFormatCompressed) != 0)
                {
                    if (!volume)
                        glCompressedTexImage2D(image, 0, desc.internalFormat, width, height, 0, 0, nullptr);
                }
                else if (volume)
                    glTexImage3D(target, 0, internal, width, height, depth, 0, desc.externalFormat, desc.type, nullptr);
                else
                    glTexImage2D(image, 0, internal, width, height, 0, desc.externalFormat, desc.type, nullptr);
            }
            // Only level 0 has been specified so far; generating the chain is what gives the other
            // levels their storage.
            if (mipCount >= 2)
                glGenerateMipmap(target);
        }
    }
    RestoreAfterWork(saved);
    return used;
}

// Uploads one whole level of one face or layer. For cubes face picks the image, for arrays it is
// the layer index, and otherwise it is ignored. Width, height and depth are those of the level
// itself, not of level 0. The size matters only for compressed data, as GL works out the rest from
// format and dimensions.
void GLApi::UploadTextureLevel(uint32_t name, uint32_t target, int32_t face, int32_t row, int32_t level, int32_t width,
                               int32_t height, int32_t depth, size_t size, const void* data)
{
    const GLFormatDesc& desc = m_Translation.FormatDesc(row);
    const int32_t dimension = m_Translation.DimensionOfTarget(target);
    const bool cube = dimension == kGLTexDimCube;
    const bool layered = GLApiTexturesIsLayered(dimension);
    const bool compressed = (desc.flags & kGLFormatCompressed) != 0;
    const GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : target;
    const GLsizei bytes = static_cast<GLsizei>(size);
    const SavedTextureBinding saved = BindForWork(name, target);
    // The data is tightly packed. With GL's default alignment of 4, a row of five 3-byte texels
    // would be read as 16 bytes instead of 15. The setting stays at 1 afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // One layer is written as a slice of depth 1 at z = face. In a cube array that index counts
    // faces, so face 1 of cube 2 is 2 * 6 + 1 = 13. Layered targets are only updated in place, so
    // the level must already have storage.
    if (compressed && layered)
        glCompressedTexSubImage3D(target, level, 0, 0, face, width, height, 1, desc.internalFormat, bytes, data);
    else if (compressed && dimension == kGLTexDim3D && (desc.flags & kGLFormatImmutable) != 0)
        glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.internalFormat, bytes, data);
    else if (!compressed && layered)
        glTexSubImage3D(target, level, 0, 0, face, width, height, 1, desc.externalFormat, desc.type, data);
    else if ((desc.flags & kGLFormatImmutable) != 0)
    {
        // Immutable storage may be filled but not specified again, so these are the Sub variants.
        if (compressed)
            glCompressedTexSubImage2D(image, level, 0, 0, width, height, desc.internalFormat, bytes, data);
        else if (dimension == kGLTexDim3D)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.externalFormat, desc.type, data);
        else
            glTexSubImage2D(image, level, 0, 0, width, height, desc.externalFormat, desc.type, data);
    }
    else
    {
        // Mutable textures have the level specified anew together with its data, so no earlier
        // allocation of that level is needed. The format rule for ES 2.0 is the one in
        // AllocateTexture.
        const GLint internal =
            static_cast<GLint>(m_Level == kGLApiLevelES20 ? desc.externalFormat : desc.internalFormat);
        if (compressed)
            glCompressedTexImage2D(image, level, desc.internalFormat, width, height, 0, bytes, data);
        else if (dimension == kGLTexDim3D)
            glTexImage3D(target, level, internal, width, height, depth, 0, desc.externalFormat, desc.type, data);
        else
            glTexImage2D(image, level, internal, width, height, 0, desc.externalFormat, desc.type, data);
    }
    RestoreAfterWork(saved);
}

// Writes a rectangle into existing storage. The target goes to GL as given, and z and depth count
// only for uncompressed 3D textures. For compressed formats GL wants the offsets on block
// boundaries.
void GLApi::UpdateTextureRegion(uint32_t name, uint32_t target, int32_t row, int32_t level, int32_t x, int32_t y,
                                int32_t z, int32_t width, int32_t height, int32_t depth, size_t size, const void* data)
{
    const GLFormatDesc& desc = m_Translation.FormatDesc(row);
    const SavedTextureBinding saved = BindForWork(name, target);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if ((desc.flags & kGLFormatCompressed) != 0)
        glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, static_cast<GLsizei>(size),
                                  data);
    else if (m_Translation.DimensionOfTarget(target) == kGLTexDim3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.externalFormat, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.externalFormat, desc.type, data);
    RestoreAfterWork(saved);
}

// Copies on the GPU without binding either texture, and silently does nothing when image copies
// are unsupported. The offsets x and y are the same for each mip; only the extent shrinks.
void GLApi::CopyTextureRegion(const TextureLocation& source, const TextureLocation& destination, int32_t width,
                              int32_t height, int32_t depth, int32_t layerCount, int32_t mipCount)
{
    if (!GetGraphicsCaps().gles.hasCopyImage || glCopyImageSubData == nullptr)
        return;
    const bool volume = m_Translation.DimensionOfTarget(source.target) == kGLTexDim3D;
    for (int32_t layer = 0; layer < layerCount; ++layer)
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            // Halves per level but never reaches 0: a 256x64 region at mip 7 is 2 wide and max(0,
            // 1) = 1 high. Depth shrinks only for 3D textures, since elsewhere it counts layers.
            const GLsizei w = std::max(width >> mip, 1);
            const GLsizei h = std::max(height >> mip, 1);
            const GLsizei d = volume ? std::max(depth >> mip, 1) : depth;
            glCopyImageSubData(source.name, source.target, source.level + mip, source.x, source.y, source.z + layer,
                               destination.name, destination.target, destination.level + mip, destination.x,
                               destination.y, destination.z + layer, w, h, d);
        }
}

// Level 0 must already hold its image, because the other levels are computed from it.
void GLApi::GenerateMipmaps(uint32_t name, uint32_t target)
{
    const SavedTextureBinding saved = BindForWork(name, target);
    glGenerateMipmap(target);
    RestoreAfterWork(saved);
}

void GLApi::CreateBufferTexture(uint32_t name, int32_t row, uint32_t buffer)
{
    if (glTexBuffer == nullptr)
        return;
    const SavedTextureBinding saved = BindForWork(name, GL_TEXTURE_BUFFER);
    // The texture gets no storage of its own but reads the buffer's, so later writes to the buffer
    // show through it.
    glTexBuffer(GL_TEXTURE_BUFFER, Translation().FormatDesc(row).internalFormat, buffer);
    RestoreAfterWork(saved);
}

// Works on whatever is bound to target on the active unit, so the caller must bind the texture
// first. A wrap or filter value with no GL equivalent leaves the current setting alone.
void GLApi::SetTextureSampling(uint32_t target, int32_t filter, int32_t wrap, int32_t anisotropy, bool hasMipmaps,
                               int32_t compareMode, float mipBias, int32_t decodeMode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLint glWrap = static_cast<GLint>(GLTranslation::Wrap(wrap));
    if (static_cast<uint32_t>(glWrap) != kGLInvalidEnum)
    {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, glWrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, glWrap);
        if (caps.texture3DSupported)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, glWrap);
    }
    const uint32_t mag = GLTranslation::MagFilter(filter);
    const uint32_t min = GLTranslation::MinFilter(filter, hasMipmaps);
    if (mag != kGLInvalidEnum)
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
    if (min != kGLInvalidEnum)
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    // A request of 0 or less changes nothing, and larger ones are capped: 16 on a device with a
    // maximum of 8 sets 8.
    if (anisotropy > 0 && caps.anisotropicFilteringSupported)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
    // Only desktop GL has a per-texture level-of-detail bias.
    if (IsGLApiLevelDesktop(m_Level))
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (caps.shadowSamplersSupported)
    {
        // Mode 0 turns depth comparison on, mode 1 turns it off, and any other value keeps what
        // the texture has.
        if (compareMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (compareMode == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    if (HasExtension("GL_EXT_texture_sRGB_decode") && (decodeMode == 0 || decodeMode == 1))
        glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, decodeMode == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
}

void GLApi::SetTextureSwizzle(uint32_t target, uint32_t layout)
{
    // Four entries are read, in the order red, green, blue, alpha; each names the source for that
    // channel.
    const uint32_t* sources = GLTranslation::SwizzleOf(layout);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int32_t i = 0; i < 4; ++i)
        glTexParameteri(target, names[i], static_cast<GLint>(sources[i]));
}

// Returns 0 when sampler objects are unavailable. Unlike SetTextureSampling it does not test the
// translated values, so filter and wrap must be ones the tables know.
uint32_t GLApi::CreateSampler(int32_t filter, int32_t wrap, int32_t anisotropy)
{
    if (glGenSamplers == nullptr)
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    const GLint glWrap = static_cast<GLint>(GLTranslation::Wrap(wrap));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, glWrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, glWrap);
    if (caps.texture3DSupported)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, glWrap);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLTranslation::MagFilter(filter)));
    // Built as if there were no mipmaps, so the sampler uses the non-mipmapped filter even on a
    // texture that has a chain.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GLTranslation::MinFilter(filter, false)));
    if (anisotropy > 0 && caps.anisotropicFilteringSupported)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
    return sampler;
}

void GLApi::DeleteSampler(uint32_t& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    glDeleteSamplers(1, &name);
    name = kUnknownName;
}

uint32_t GLApi::GetTextureTarget(int32_t dimension, uint32_t) const
{
    // No dimension lists more than one candidate target on this platform, so
    // the plain table answers for every texture name.
    return m_Translation.Target(dimension);
}

// Creates sparse 2D storage for the texture the caller has already bound to target. The tile size
// is filled in even when the size is rejected, but sparseLevels is set only on success.
bool GLApi::CreateSparseTexture(uint32_t target, int32_t row, int32_t mipCount, int32_t width, int32_t height,
                                int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels)
{
    constexpr GLenum kPageSizeX = 0x9195, kPageSizeY = 0x9196, kTextureSparse = 0x91A6, kSparseLevels = 0x91AA;
    if (glTexPageCommitment == nullptr || glGetInternalformativ == nullptr || glTexStorage2D == nullptr)
        return false;
    const GLFormatDesc& desc = m_Translation.FormatDesc(row);
    // If a query writes nothing the size stays 0, and then any non-zero texture size is rejected
    // below.
    GLint tile[2] = {0, 0};
    glGetInternalformativ(target, desc.internalFormat, kPageSizeX, 1, &tile[0]);
    glGetInternalformativ(target, desc.internalFormat, kPageSizeY, 1, &tile[1]);
    tileWidth = tile[0];
    tileHeight = tile[1];
    // A tile size of all bits set takes any size; 0 takes only 0.
    auto fits = [](int32_t size, int32_t tileSize)
    {
        // Both special values are handled before the remainder, which also keeps 0 from being a
        // divisor. With tiles of 128, a width of 1024 fits, while 1000 leaves 104 and does not.
        if (tileSize == -1)
            return true;
        return tileSize == 0 ? size == 0 : size % tileSize == 0;
    };
    if (!fits(width, tileWidth) || !fits(height, tileHeight))
    {
        EngineLogFormat(
            kGLApiTexturesSource, __LINE__, kLogModeError,
            "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to "
            "create texture of size %ix%i",
            static_cast<int>(tileWidth), static_cast<int>(tileHeight), static_cast<int>(width),
            static_cast<int>(height));
        return false;
    }
    // Must come before glTexStorage2D, because the sparse setting can no longer change once the
    // storage is immutable.
    glTexParameteri(target, kTextureSparse, GL_TRUE);
    glTexStorage2D(target, mipCount, desc.internalFormat, width, height);
    GLint levels = 0;
    glGetTexParameteriv(target, kSparseLevels, &levels);
    sparseLevels = levels;
    // Levels from this one on form the mip tail, which is committed as a unit, so one call at its
    // first level backs them all. With width 1024, 11 mips and 4 sparse levels it commits level 4,
    // which is 1024 >> 4 = 64 wide.
    if (levels < mipCount)
        CommitTexturePages(target, levels, 0, 0, 0, std::max(width >> levels, 1), std::max(height >> levels, 1), 1,
                           true);
    return true;
}

// Adds or removes memory behind a region of the texture bound to target. GL expects the offsets to
// be multiples of the tile size, and the extents too unless they reach the edge of the level.
void GLApi::CommitTexturePages(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
                               int32_t height, int32_t depth, bool commit)
{
    if (glTexPageCommitment != nullptr)
        glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}
