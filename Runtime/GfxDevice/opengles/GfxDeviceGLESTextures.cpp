// GfxDeviceGLES: texture records, uploads with format fallback, texture
// units, sampling parameters and texture copies.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLErrorCheck.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGfxDeviceGLESTexturesSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESTextures";

// Engine texture formats the upload fallback names.
enum : int32_t
{
    kGLESTexAlpha8 = 1,
    kGLESTexARGB4444 = 2,
    kGLESTexRGB24 = 3,
    kGLESTexRGBA32 = 4,
    kGLESTexARGB32 = 5,
    kGLESTexARGBFloat = 6,
    kGLESTexBGR24 = 8,
    kGLESTexRGBA4444 = 13,
    kGLESTexBGRA32 = 14,
    kGLESTexRGBAHalf = 17,
    kGLESTexRGBAFloat = 20,
    kGLESTexBC6H = 24,
};

// Formats outside 0..63 answer false before the caps table is indexed, so a negative or oversized
// format from a caller counts as unsupported instead of reading past the table.
bool GfxDeviceGLESTexturesSupported(int32_t format)
{
    return format >= 0 && format < 64 && GetGraphicsCaps().textureFormatSupported[format];
}
} // namespace

// The returned pointer is borrowed: m_Textures owns the record. The record sits in its own heap
// allocation, so the pointer stays good while other IDs are added, but it dangles once
// ForgetTexture erases this ID.
TextureGLES* GfxDeviceGLES::FindTexture(int32_t textureID)
{
    auto found = m_Textures.find(textureID);
    return found != m_Textures.end() ? found->second.get() : nullptr;
}

// Works in two independent steps: make the record if the ID is new, then make a GL name if the
// record has none and the caller wants one. A record that already has a name comes back untouched
// and its dimension argument is ignored, which is why PrepareTextureUpload compares targets before
// it calls here.
TextureGLES& GfxDeviceGLES::GetOrCreateTexture(int32_t textureID, int32_t dimension, bool generateName)
{
    TextureGLES* texture = FindTexture(textureID);
    if (texture == nullptr)
    {
        auto record = std::make_unique<TextureGLES>();
        // Starting value, which stays in place when the dimension has no valid GL target or when
        // no name is generated here.
        record->target = GL_TEXTURE_2D;
        // The raw pointer is taken before the move below, since record is empty once the map owns
        // the object.
        texture = record.get();
        m_Textures[textureID] = std::move(record);
        // Other threads find the record through the process-wide map.
        TextureIdMap::Register(textureID, texture);
    }
    // Name 0 stands for "no GL object yet". A record made earlier without a name, as
    // RegisterNativeTexture asks for, can still gain one here on a later call.
    if (texture->name == 0 && generateName)
    {
        texture->name = m_Api.GenTexture();
        const uint32_t target = m_Api.GetTextureTarget(dimension, texture->name);
        if (target != kGLInvalidEnum)
            texture->target = target;
    }
    return *texture;
}

// Resets the cached state of each unit that holds this GL name. GL unbinds a deleted texture and
// may hand the same name out again; a stale cache entry would then match the new texture in
// BindTextureUnit and skip a bind that is needed.
void GfxDeviceGLES::ForgetTextureUnitsHolding(uint32_t name)
{
    for (TextureUnitGLES& unit : m_TextureUnits)
        if (unit.name == name)
            unit = TextureUnitGLES{};
}

// Drops the record and, on request, the GL texture behind it. The order matters: the process-wide
// map lets go of the record while it still exists, the unit cache is cleaned while the name is
// still known, and the record is erased last. An unknown ID is ignored.
void GfxDeviceGLES::ForgetTexture(int32_t textureID, bool deleteGLTexture)
{
    auto found = m_Textures.find(textureID);
    if (found == m_Textures.end())
        return;
    TextureIdMap::Unregister(textureID);
    uint32_t name = found->second->name;
    if (name != 0)
        ForgetTextureUnitsHolding(name);
    // Textures marked external are left alive in GL even when deletion is asked for, because the
    // device did not make them.
    if (deleteGLTexture && name != 0 && !found->second->external && m_Api.glDeleteTextures != nullptr)
        m_Api.DeleteTexture(name);
    // Destroys the record, so any pointer or reference obtained earlier for this ID is invalid
    // from here on.
    m_Textures.erase(found);
}

void GfxDeviceGLES::ReleaseTextures()
{
    // ForgetTexture erases the entry it is given, so the loop starts from begin() each time
    // instead of advancing an iterator that the erase has invalidated.
    while (!m_Textures.empty())
        ForgetTexture(m_Textures.begin()->first, true);
    for (uint32_t& sampler : m_BuiltinSamplers)
        if (sampler != 0)
            m_Api.DeleteSampler(sampler);
    // Zero marks a sampler as not created, so BindTextureUnit makes a new one if that kind is
    // asked for again.
    std::fill(std::begin(m_BuiltinSamplers), std::end(m_BuiltinSamplers), 0u);
}

// Binds a texture and a sampler to a unit through a cache that skips repeated work. Sampler kinds
// 0..3 pick one of the shared built-in samplers; another kind, such as the 4 passed by the callers
// here, binds sampler 0, which leaves the texture's own sampling parameters in force.
void GfxDeviceGLES::BindTextureUnit(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKind)
{
    // Units outside the cache array are ignored, since the unit number indexes m_TextureUnits
    // directly.
    if (unit < 0 || unit >= GLApi::kMaxTextureUnits)
        return;
    TextureUnitGLES& cached = m_TextureUnits[unit];
    // Sampler and texture are cached separately: the sampler is rebound when its kind changes,
    // even if the texture on the unit stays the same. Without sampler objects the kind is left
    // unrecorded and the texture's parameters apply.
    if (cached.samplerKind != static_cast<uint32_t>(samplerKind) && GetGraphicsCaps().computeShadersSupported &&
        m_Api.glBindSampler != nullptr)
    {
        uint32_t sampler = 0;
        if (samplerKind >= 0 && samplerKind < 4)
        {
            uint32_t& builtin = m_BuiltinSamplers[samplerKind];
            // Built-in samplers are created on first use and then shared by the units. Bit 0 of
            // the kind gives the first argument and kinds below 2 set the second: kind 0 gives (0,
            // 1), kind 1 gives (1, 1), kind 2 gives (0, 0) and kind 3 gives (1, 0).
            if (builtin == 0)
                builtin = m_Api.CreateSampler((samplerKind & 1) != 0 ? 1 : 0, samplerKind < 2 ? 1 : 0, 0);
            sampler = builtin;
        }
        m_Api.BindSampler(unit, sampler);
        cached.samplerKind = static_cast<uint32_t>(samplerKind);
    }
    // m_UnitsInUse is one past the highest unit bound so far. A unit beyond it gets a real bind
    // even if its cache entry happens to match: with 2 units in use, binding unit 4 raises the
    // count to 5 and goes on to the bind below.
    if (unit >= m_UnitsInUse)
        m_UnitsInUse = unit + 1;
    else if (cached.name == name)
    {
        // The unit is made active even when the bind is skipped, because callers such as
        // SetTextureParams go on to issue calls that act on the active unit's texture.
        m_Api.SetActiveTextureUnit(unit);
        return;
    }
    m_Api.BindTextureOnUnit(unit, name, target);
    cached.name = name;
    cached.target = target;
}

// Binds each listed texture to its unit with sampler kind 4. An ID without a record binds texture
// 0 instead, so the unit does not keep the texture of an earlier draw. The first argument is
// unused.
void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const TextureBinding* bindings)
{
    if (bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        if (const TextureGLES* texture = FindTexture(binding.textureID); texture != nullptr)
        {
            // A shader wrote the texture since the last fetch barrier.
            if (texture->written > m_LastBarrier[3])
                m_PendingBarriers |= GL_TEXTURE_FETCH_BARRIER_BIT;
            BindTextureUnit(texture->name, texture->target, binding.unit, 4);
        }
        else
            BindTextureUnit(0, GL_TEXTURE_2D, binding.unit, 4);
    }
}

// Sets the sampling state stored in the GL texture itself. The texture is created if the ID is
// new, so parameters may arrive before the first upload.
void GfxDeviceGLES::SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap,
                                     int32_t anisotropy, bool hasMipmaps, int32_t, float mipBias,
                                     int32_t shadowSamplingMode)
{
    // The range test relies on the dimension constants being consecutive from 2D to cube array.
    if (dimension < kGLTexDim2D || dimension > kGLTexDimCubeArray || m_Api.glTexParameteri == nullptr)
        return;
    TextureGLES& texture = GetOrCreateTexture(textureID, dimension, true);
    // SetTextureSampling is given a target and no name, so the texture has to be the one bound on
    // the active unit; this call puts it on unit 0 first.
    BindTextureUnit(texture.name, texture.target, 0, 4);
    // Filter 2 is passed on only together with mipmaps. Without them it becomes 1, while 0 and 1
    // go through unchanged. In GL a minification filter that reads mip levels makes a texture
    // without its full chain incomplete.
    if (filter == 2 && !hasMipmaps)
        filter = 1;
    // Shadow sampling mode 0 compares against the depth, 1 reads the raw depth
    // and 2 (no depth-compare texture) leaves comparison as the texture has it.
    m_Api.SetTextureSampling(texture.target, filter, wrap, anisotropy, hasMipmaps, shadowSamplingMode, mipBias, 0);
}

// Points an engine ID at a GL texture made elsewhere. No name is generated because the caller
// supplies it: the pointer argument carries the GL name as an integer and is not an address to
// read from.
void GfxDeviceGLES::RegisterNativeTexture(int32_t textureID, void* nativeTexture, int32_t dimension)
{
    TextureGLES& texture = GetOrCreateTexture(textureID, dimension, false);
    texture.name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeTexture));
    const uint32_t target = m_Api.Translation().Target(dimension);
    // A dimension without a GL target leaves the record's target as it was, which is GL_TEXTURE_2D
    // for a new record.
    if (target != kGLInvalidEnum)
        texture.target = target;
}

bool GfxDeviceGLES::UnregisterNativeTexture(int32_t textureID)
{
    if (FindTexture(textureID) == nullptr)
        return false;
    // The GL texture belongs to whoever registered it.
    ForgetTexture(textureID, false);
    return true;
}

// The reverse of the cast in RegisterNativeTexture: GL name 7 comes back as the pointer value 7.
// Null is returned for an unknown ID, and a record that has no GL name yet gives a zero value too.
void* GfxDeviceGLES::GetNativeTexturePointer(int32_t textureID)
{
    const TextureGLES* texture = FindTexture(textureID);
    return texture != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(texture->name)) : nullptr;
}

// Object kinds of GLApi::SetObjectLabel.
constexpr int32_t kGLLabelBuffer = 0;
constexpr int32_t kGLLabelProgram = 2;
constexpr int32_t kGLLabelTexture = 7;
constexpr int32_t kGLLabelRenderbuffer = 8;

void GfxDeviceGLES::SetTextureName(int32_t textureID, const char* name)
{
    const TextureGLES* texture = FindTexture(textureID);
    if (texture == nullptr || texture->name == 0 || name == nullptr)
        return;
    m_Api.SetObjectLabel(kGLLabelTexture, texture->name, name);
}

// The surface must be a RenderSurfaceGLES, since the cast is unchecked. A surface backed by a
// texture labels the texture; otherwise the renderbuffer gets the label, and a surface with
// neither is left alone.
void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || !GetGraphicsCaps().gles.hasObjectLabels)
        return;
    const auto* gl = static_cast<const RenderSurfaceGLES*>(surface);
    if (surface->textureID != 0 && gl->textureName != 0)
        m_Api.SetObjectLabel(kGLLabelTexture, gl->textureName, name);
    else if (gl->renderbufferName != 0)
        m_Api.SetObjectLabel(kGLLabelRenderbuffer, gl->renderbufferName, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // A null buffer becomes null data here, so the one test below covers a missing buffer as well
    // as a buffer without storage.
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->Data() : nullptr;
    if (data == nullptr || data->Name() == 0 || name == nullptr)
        return;
    m_Api.SetObjectLabel(kGLLabelBuffer, data->Name(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind test has to pass before the cast below, because other program kinds are not
    // GlslGpuProgramGLES objects. The null test stands first so that the members are read only on
    // a real program.
    if (program == nullptr || name == nullptr || program->m_ProgramKind != GlslGpuProgramGLES::kProgramKind ||
        !program->IsSupported())
        return;
    const uint32_t glName = static_cast<GlslGpuProgramGLES*>(program)->Program();
    if (glName != 0)
        m_Api.SetObjectLabel(kGLLabelProgram, glName, name);
}

// The tile grid goes together with the texture. If it stayed behind, a new ordinary texture under
// the same ID would be taken for a sparse one by UploadSparseTextureTile.
void GfxDeviceGLES::DeleteTexture(int32_t textureID)
{
    m_SparseTextures.erase(textureID);
    ForgetTexture(textureID, true);
}

// Reserves a 2D texture whose pages are committed later, tile by tile, and returns the tile size
// the device chose. On refusal the default SparseTileSize is returned and no m_SparseTextures
// entry exists, so later tile uploads for this ID do nothing.
SparseTileSize GfxDeviceGLES::CreateSparseTexture(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                  int32_t mipCount)
{
    // The old grid is removed before anything can fail, so a refused re-creation does not leave
    // the previous tile size in use.
    m_SparseTextures.erase(textureID);
    SparseTileSize tile;
    TextureGLES& texture = GetOrCreateTexture(textureID, kGLTexDim2D, true);
    // Storage uses the fallback format, for example RGBA32 for ARGB32. UploadSparseTextureTile
    // sends its data in this stored format without converting it, so tiles must already be laid
    // out that way.
    const int32_t row = m_Api.Translation().FormatOf(UploadFormatOf(format), false);
    texture.format = row;
    texture.internalFormat = m_Api.Translation().FormatDesc(row).internalFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = 1;
    texture.mipCount = std::max(mipCount, 1);
    BindTextureUnit(texture.name, texture.target, 0, 4);
    int32_t tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    if (!m_Api.CreateSparseTexture(texture.target, row, texture.mipCount, width, height, tileWidth, tileHeight,
                                   sparseLevels))
        return tile;
    // Set only after the storage exists. It tells UploadTextureData that a later upload with
    // another size, format or chain needs a new GL texture.
    texture.immutable = true;
    SparseTextureGLES& entry = m_SparseTextures[textureID];
    entry.width = width;
    entry.height = height;
    entry.tileWidth = tileWidth;
    entry.tileHeight = tileHeight;
    entry.format = format;
    tile.x = tileWidth;
    tile.y = tileHeight;
    return tile;
}

// Commits the pages of one tile and fills them, or releases them when data is null. tileX and
// tileY count tiles, not pixels. Requests for an ID without a sparse entry, or for a mip outside
// the chain, are ignored.
void GfxDeviceGLES::UploadSparseTextureTile(int32_t textureID, int32_t tileX, int32_t tileY, int32_t mipLevel,
                                            const void* data, size_t size, int32_t rowBytes)
{
    auto found = m_SparseTextures.find(textureID);
    TextureGLES* texture = FindTexture(textureID);
    if (found == m_SparseTextures.end() || texture == nullptr || texture->name == 0)
        return;
    const SparseTextureGLES& sparse = found->second;
    if (mipLevel < 0 || mipLevel >= texture->mipCount || tileX < 0 || tileY < 0 || sparse.tileWidth <= 0 ||
        sparse.tileHeight <= 0)
        return;
    BindTextureUnit(texture->name, texture->target, 0, 4);
    const int32_t x = tileX * sparse.tileWidth;
    const int32_t y = tileY * sparse.tileHeight;
    // Committing comes before the upload because a page without memory behind it cannot keep the
    // pixels written to it. The last argument is false for null data, which gives the pages back.
    m_Api.CommitTexturePages(texture->target, mipLevel, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1,
                             data != nullptr);
    if (data == nullptr)
        return;
    // Tiles on the right and bottom edges are clipped to the mip. With a 300 pixel wide texture
    // and 128 pixel tiles, tile 2 of mip 0 starts at x = 256 and is min(128, 300 - 256) = 44
    // pixels wide; a tile wholly outside ends with a size of zero or less.
    const int32_t mipWidth = std::max(texture->width >> mipLevel, 1);
    const int32_t mipHeight = std::max(texture->height >> mipLevel, 1);
    const int32_t width = std::min(sparse.tileWidth, mipWidth - x);
    const int32_t height = std::min(sparse.tileHeight, mipHeight - y);
    if (width <= 0 || height <= 0)
        return;
    // The tile's rows are rowBytes apart; a clipped tile reads only the
    // leading pixels of each.
    const uint32_t pixelBytes = m_Api.Translation().FormatDesc(texture->format).blockBytes;
    // The last row needs only its visible pixels, not a full stride. For a 44 x 128 region of
    // 4-byte pixels with 512-byte rows that is 512 * 127 + 44 * 4 = 65200 bytes. The zero test on
    // pixelBytes also protects the division below.
    if (pixelBytes == 0 || rowBytes <= 0 ||
        size <
            static_cast<size_t>(rowBytes) * static_cast<size_t>(height - 1) + static_cast<size_t>(width) * pixelBytes)
        return;
    // GL has to be told about the stride only when rows are not tightly packed: 512-byte rows for
    // 44 pixels of 4 bytes (176 bytes) give a row length of 128 pixels. Core ES 2.0 has no such
    // setting, so it is not touched there.
    const bool rowLength = m_Level != kGLApiLevelES20 && static_cast<uint32_t>(rowBytes) != width * pixelBytes;
    if (rowLength)
        m_Api.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(static_cast<uint32_t>(rowBytes) / pixelBytes));
    m_Api.UpdateTextureRegion(texture->name, texture->target, texture->format, mipLevel, x, y, 0, width, height, 1,
                              size, data);
    // Unpack row length is context state, not texture state. Left set, it would make later uploads
    // read their rows at this tile's spacing.
    if (rowLength)
        m_Api.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (const TextureGLES* texture = FindTexture(surface->textureID); texture != nullptr && texture->name != 0)
        m_Api.GenerateMipmaps(texture->name, texture->target);
}

// Picks the engine format that is really sent to GL for a requested one. Callers compare the
// result with the input: equal means the bytes go up as they are, different means they must be
// decompressed or converted first. Formats without a fallback are returned unchanged, even unknown
// ones, so callers still have to check the translation row.
int32_t GfxDeviceGLES::UploadFormatOf(int32_t format) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLTranslation& translation = m_Api.Translation();
    const int32_t row = translation.FormatOf(format, false);
    // A compressed format the device cannot sample is expanded in software. BC6H holds half-float
    // colour, so it goes to RGBAHalf where that is supported, which keeps values above 1; the rest
    // go to RGBA32.
    if (row > 0 && translation.IsCompressed(row) && !GfxDeviceGLESTexturesSupported(format))
        return format == kGLESTexBC6H && GfxDeviceGLESTexturesSupported(kGLESTexRGBAHalf) ? kGLESTexRGBAHalf
                                                                                          : kGLESTexRGBA32;
    // Alpha8 is the one format that can miss this branch. It does so when the swizzle mode is not
    // 2 and the API is not ES, and is then expanded to RGBA32 by the last return.
    if (caps.gles.textureSwizzle == 2 || format != kGLESTexAlpha8 || IsGLApiLevelES(m_Level))
    {
        switch (format)
        {
        case kGLESTexARGB4444:
            return kGLESTexRGBA4444;
        case kGLESTexARGB32:
            return kGLESTexRGBA32;
        case kGLESTexARGBFloat:
            // Float data steps down in order of precision lost: kept as it is, reordered to
            // RGBAFloat, and cut to 8 bits per channel only when neither float format is
            // available.
            if (GfxDeviceGLESTexturesSupported(kGLESTexARGBFloat))
                return kGLESTexARGBFloat;
            return GfxDeviceGLESTexturesSupported(kGLESTexRGBAFloat) ? kGLESTexRGBAFloat : kGLESTexRGBA32;
        case kGLESTexBGR24:
            return kGLESTexRGB24;
        case kGLESTexBGRA32:
            return GfxDeviceGLESTexturesSupported(kGLESTexBGRA32) ? kGLESTexBGRA32 : kGLESTexRGBA32;
        default:
            return format;
        }
    }
    return kGLESTexRGBA32;
}

namespace
{
// Bytes of one width x height image of an engine format; 0 when unknown.
int64_t GfxDeviceGLESTexturesImageSize(const GLTranslation& translation, int32_t format, int32_t width, int32_t height)
{
    if (const GfxImageServices& services = GetGfxImageServices(); services.imageSize != nullptr)
        return services.imageSize(width, height, format);
    const int32_t row = translation.FormatOf(format, false);
    // Without the size service, bytes per pixel is the only measure at hand. It does not fit
    // block-compressed formats, so they report 0, which callers treat as an error.
    if (row <= 0 || translation.IsCompressed(row))
        return 0;
    // The multiplication is widened from its first factor: 16384 x 16384 pixels of 16 bytes are
    // 4294967296 bytes, too many for 32 bits.
    return int64_t{width} * height * translation.FormatDesc(row).blockBytes;
}
} // namespace

// The common path of the whole-texture uploads. It settles the format, makes or replaces storage,
// then walks the data layer by layer and level by level, converting where needed. The result
// counts the bytes handed to GL after conversion, not the source bytes; it is 0 when nothing went
// up and partial when a later level failed.
size_t GfxDeviceGLES::UploadTextureData(TextureGLES& texture, int32_t format, const uint8_t* data, size_t size,
                                        const TextureShapeGLES& shape, int32_t mipCount, bool sRGB)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLTranslation& translation = m_Api.Translation();
    const GfxImageServices& services = GetGfxImageServices();
    const int32_t uploadFormat = UploadFormatOf(format);
    // Two translation rows are kept: sourceRow describes the caller's bytes and is used to detect
    // compression, while row describes what GL stores and is the one that carries the sRGB choice.
    const int32_t sourceRow = translation.FormatOf(format, false);
    const int32_t row = translation.FormatOf(uploadFormat, sRGB);
    const int32_t width = shape.width;
    const int32_t height = shape.height;
    if (sourceRow <= 0 || row <= 0 || width <= 0 || height <= 0 || shape.depth <= 0 || shape.layers <= 0)
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: texture format %d cannot be uploaded on this device", static_cast<int>(format));
        return 0;
    }
    // At most one of the two flags is set. A supported compressed format sets neither, an
    // unsupported one sets decompress, and a plain reordering such as ARGB32 to RGBA32 sets
    // convert.
    const bool decompress = translation.IsCompressed(sourceRow) && uploadFormat != format;
    const bool convert = uploadFormat != format && !decompress;
    if (decompress)
    {
        if (services.warnSoftwareDecompression != nullptr)
            services.warnSoftwareDecompression(format);
        if (services.decompressImage == nullptr)
        {
            EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                            "GLES: texture format %d needs software decompression, which is not available",
                            static_cast<int>(format));
            return 0;
        }
    }
    // Like the decompression test above, this runs before any storage is touched, so a missing
    // service leaves an existing texture as it was.
    if (convert && services.convertImage == nullptr)
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: texture format %d needs conversion to format %d, which is not available",
                        static_cast<int>(format), static_cast<int>(uploadFormat));
        return 0;
    }

    // Immutable storage cannot change size, format or chain: a texture
    // re-uploaded with another shape gets a fresh GL texture. The record's
    // depth is the volume's depth, or the layer (face) count.
    const int32_t dimension = translation.DimensionOfTarget(texture.target);
    const bool volume = dimension == kGLTexDim3D;
    const bool layered = dimension == kGLTexDim2DArray || dimension == kGLTexDimCubeArray;
    // A volume 16 slices deep records 16, a cube 6 and an array of two cubes 12. CopyTexture later
    // reads this value back as depth or as layer count, according to the target.
    const int32_t depth = volume ? shape.depth : shape.layers;
    if (texture.immutable && (texture.format != row || texture.width != width || texture.height != height ||
                              texture.mipCount != mipCount || texture.depth != depth))
    {
        // The unit cache must be cleaned while texture.name still holds the old name. Clearing the
        // immutable flag afterwards lets the allocation below run for the new one.
        ForgetTextureUnitsHolding(texture.name);
        m_Api.DeleteTexture(texture.name);
        texture.name = m_Api.GenTexture();
        texture.immutable = false;
    }
    const GLFormatDesc& desc = translation.FormatDesc(row);
    int32_t levels = mipCount;
    // Volumes and layered textures take their levels as sub-images of storage
    // made first, whatever the format's allocation path.
    if (!texture.immutable && ((desc.flags & kGLFormatImmutable) != 0 || volume || layered))
    {
        // The returned level count limits what is uploaded below. A plain cube passes depth 1 here
        // because its target already implies the six faces.
        levels = m_Api.AllocateTexture(texture.name, texture.target, row, mipCount, width, height,
                                       volume || layered ? depth : 1);
        // Volumes and layered textures whose format lacks the immutable flag stay replaceable, so
        // their next upload allocates storage again under the same name.
        texture.immutable = (desc.flags & kGLFormatImmutable) != 0;
    }
    else if (texture.immutable)
        levels = std::min(levels, texture.mipCount);
    // The record is updated only after the comparison above, which needs the old values. mipCount
    // keeps the requested count rather than the allocated one, so repeating the same request
    // matches and reuses the storage.
    texture.format = row;
    texture.internalFormat = desc.internalFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.mipCount = mipCount;

    const uint32_t swizzleLayout = desc.layout;
    // Done before the null-data return, so storage made without data gets its channel mapping as
    // well. The work binding is restored afterwards, so that the unit cache still agrees with GL.
    if (caps.gles.textureSwizzle == 2 && (uploadFormat == kGLESTexAlpha8 || uploadFormat == kGLESTexBGR24 ||
                                          uploadFormat == 9 || uploadFormat == kGLESTexBGRA32))
    {
        const GLApi::SavedTextureBinding saved = m_Api.BindForWork(texture.name, texture.target);
        m_Api.SetTextureSwizzle(texture.target, swizzleLayout);
        m_Api.RestoreAfterWork(saved);
    }
    // Null data is a valid request, used by UploadTexture3D for volumes filled later. It ends here
    // with the record already describing the new shape.
    if (data == nullptr)
        return 0;
    // Dividing the size avoids an overflow in layers * stride. Six faces of 1000 bytes need 6000:
    // with 5999 the quotient is 999 and the upload is refused, with 6000 it is 1000 and passes.
    if (shape.layerStride != 0 && shape.layerStride > size / static_cast<size_t>(shape.layers))
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: texture data of %zu bytes is too short for %d layers of %zu bytes", size,
                        static_cast<int>(shape.layers), shape.layerStride);
        return 0;
    }

    std::vector<uint8_t> scratch;
    size_t uploaded = 0;
    const int32_t uploadPixelBytes = static_cast<int32_t>(desc.blockBytes);
    size_t packedOffset = 0;
    for (int32_t layer = 0; layer < shape.layers; ++layer)
    {
        // A layer (face, slice) holds its whole chain; with a stride it
        // starts at a fixed step and its chain must fit in that step, else
        // the layers follow one another.
        const bool strided = shape.layerStride != 0;
        // With a stride of 1000, layer 2 covers bytes 2000 to 3000 even if its chain is shorter.
        // Without a stride it begins where the last level of layer 1 ended.
        size_t offset = strided ? static_cast<size_t>(layer) * shape.layerStride : packedOffset;
        const size_t layerEnd = strided ? offset + shape.layerStride : size;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            // Each side halves on its own and stops at 1, so an 8 x 2 texture runs 8 x 2, 4 x 1, 2
            // x 1, 1 x 1. Depth shrinks only for volumes; the number of layers is the same on each
            // level.
            const int32_t w = std::max(width >> level, 1);
            const int32_t h = std::max(height >> level, 1);
            const int32_t d = volume ? std::max(shape.depth >> level, 1) : 1;
            // Measured in the source format, since this decides how far to step through the
            // caller's data. The uploaded size is worked out separately below.
            const int64_t sliceBytes = GfxDeviceGLESTexturesImageSize(translation, format, w, h);
            const int64_t levelBytes = sliceBytes * d;
            // Never read past the data the caller handed over.
            if (sliceBytes <= 0 || layerEnd > size || offset > layerEnd ||
                static_cast<uint64_t>(levelBytes) > layerEnd - offset)
            {
                char extent[64];
                if (volume)
                    std::snprintf(extent, sizeof(extent), "%dx%dx%d", static_cast<int>(width), static_cast<int>(height),
                                  static_cast<int>(shape.depth));
                else if (shape.layers > 1)
                    std::snprintf(extent, sizeof(extent), "%dx%d (%d layers)", static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(shape.layers));
                else
                    std::snprintf(extent, sizeof(extent), "%dx%d", static_cast<int>(width), static_cast<int>(height));
                EngineLogFormat(
                    kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                    "GLES: texture data of %zu bytes is too short for a %s texture of format %d with %d mips", size,
                    extent, static_cast<int>(format), static_cast<int>(mipCount));
                return uploaded;
            }
            const uint8_t* levelData = data + offset;
            // The offset moves on before the level can be skipped, so that levels beyond the
            // allocated storage are still stepped over and a packed next layer starts at the right
            // byte.
            offset += static_cast<size_t>(levelBytes);
            if (level >= levels)
                continue;
            const void* source = levelData;
            size_t bytes = static_cast<size_t>(levelBytes);
            // ETC and EAC levels are stored by pixel count, but the API takes
            // whole blocks (a 6 x 6 level: 18 bytes stored, 32 wanted): the
            // blocks the store lacks go up as zeros.
            const int64_t deviceBytes =
                translation.IsCompressed(sourceRow) && !decompress && services.deviceImageSize != nullptr
                    ? services.deviceImageSize(w, h, format) * d
                    : levelBytes;
            if (deviceBytes > levelBytes)
            {
                scratch.assign(static_cast<size_t>(deviceBytes), 0);
                std::memcpy(scratch.data(), levelData, static_cast<size_t>(levelBytes));
                source = scratch.data();
                bytes = static_cast<size_t>(deviceBytes);
            }
            if (decompress || convert)
            {
                // For decompressed or converted data the stored format is uncompressed, so a slice
                // is simply width * height * bytes per pixel, without row padding.
                const size_t sliceOut =
                    static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(uploadPixelBytes);
                bytes = sliceOut * static_cast<size_t>(d);
                scratch.assign(bytes, 0);
                bool done = true;
                // The image services work on one 2D image, so a volume level is processed slice by
                // slice into consecutive parts of the scratch buffer. The first failure stops the
                // loop.
                for (int32_t slice = 0; done && slice < d; ++slice)
                {
                    const uint8_t* sliceData = levelData + static_cast<size_t>(sliceBytes) * slice;
                    uint8_t* sliceScratch = scratch.data() + sliceOut * static_cast<size_t>(slice);
                    if (decompress)
                        done = services.decompressImage(format, w, h, sliceData, static_cast<size_t>(sliceBytes), w, h,
                                                        sliceScratch);
                    else
                        done = services.convertImage(uploadFormat, w, h, w * uploadPixelBytes, sliceScratch, format,
                                                     static_cast<int32_t>(sliceBytes / h), sliceData);
                }
                if (!done)
                {
                    EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                                    "GLES: texture format %d could not be converted for upload",
                                    static_cast<int>(format));
                    // Levels sent before the failure stay in the GL texture, and the returned
                    // count covers just those.
                    return uploaded;
                }
                source = scratch.data();
            }
            m_Api.UploadTextureLevel(texture.name, texture.target, layer, row, level, w, h, d, bytes, source);
            // A refused level leaves the texture incomplete, which samples
            // as black: say which one. The errors its calls queued (the
            // storage's and the level's) are all this upload's.
            if (const GLenum error = m_Api.glGetError != nullptr ? m_Api.glGetError() : GL_NO_ERROR;
                error != GL_NO_ERROR)
            {
                // Remaining queued errors are taken out so they are not blamed on the next level.
                // The limit of 8 ends the loop even if GL keeps reporting errors.
                for (int32_t drained = 0; drained < 8 && m_Api.glGetError() != GL_NO_ERROR; ++drained)
                {
                }
                EngineLogFormat(
                    kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                    "GLES: level %d (%dx%d, layer %d) of a texture of format %d was refused: %s (%zu bytes)",
                    static_cast<int>(level), static_cast<int>(w), static_cast<int>(h), static_cast<int>(layer),
                    static_cast<int>(format), GLErrorText(error), bytes);
                // One refused level does not stop the others; it is only left out of the returned
                // byte count.
                continue;
            }
            uploaded += bytes;
        }
        packedOffset = offset;
    }
    return uploaded;
}

// Gets a record ready whose GL target fits the requested dimension, for the cube, volume and array
// uploads. Null tells the caller to give up: silently when GL texture functions are absent, with a
// logged error when the dimension is unavailable or an external texture is in the way.
TextureGLES* GfxDeviceGLES::PrepareTextureUpload(int32_t textureID, int32_t dimension)
{
    if (m_Api.glGenTextures == nullptr)
        return nullptr;
    const uint32_t target = m_Api.Translation().Target(dimension);
    if (target == kGLInvalidEnum)
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: textures of dimension %d cannot be made on this device", static_cast<int>(dimension));
        return nullptr;
    }
    // A GL texture never changes its target: an ID uploaded before with
    // another dimension gets a new one, unless the texture was made outside
    // the device (it is not the device's to replace).
    if (TextureGLES* existing = FindTexture(textureID);
        existing != nullptr && existing->name != 0 && existing->target != target)
    {
        if (existing->external)
        {
            EngineLogFormat(
                kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                "GLES: texture %d was made outside the device with another dimension and cannot take this upload",
                static_cast<int>(textureID));
            return nullptr;
        }
        // This frees the record that existing points to, so the pointer must not be used
        // afterwards. The call below then builds a new record and name with the right target.
        ForgetTexture(textureID, true);
    }
    TextureGLES& texture = GetOrCreateTexture(textureID, dimension, true);
    // When the texture's last shader write is newer than the recorded barrier, the needed barrier
    // bit is added to the pending set. The barrier itself is not issued here.
    if (texture.written > m_LastBarrier[7])
        m_PendingBarriers |= GL_TEXTURE_UPDATE_BARRIER_BIT;
    return &texture;
}

// Null data is ignored here, unlike in UploadTexture3D, so this call does not make empty storage.
// Failures are logged by UploadTextureData and its byte count is dropped.
void GfxDeviceGLES::UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                                    int32_t height, int32_t format, int32_t mipCount, uint32_t flags)
{
    if (data == nullptr || m_Api.glGenTextures == nullptr)
        return;
    TextureGLES& texture = GetOrCreateTexture(textureID, dimension, true);
    if (texture.written > m_LastBarrier[7])
        m_PendingBarriers |= GL_TEXTURE_UPDATE_BARRIER_BIT;
    // Colour space 1 (sRGB) sits in bits 12..15 of the flags.
    const bool sRGB = ((flags >> 12) & 0xFu) == 1;
    TextureShapeGLES shape;
    shape.width = width;
    shape.height = height;
    UploadTextureData(texture, format, static_cast<const uint8_t*>(data), size, shape, std::max(mipCount, 1), sRGB);
}

// The data holds six faces, each with its whole mip chain, at steps of faceDataSize. A size below
// six such steps is refused by the stride check in UploadTextureData.
void GfxDeviceGLES::UploadTextureCube(int32_t textureID, const void* data, size_t size, int32_t faceDataSize,
                                      int32_t edge, int32_t format, int32_t mipCount, uint32_t flags)
{
    if (data == nullptr || faceDataSize <= 0 || edge <= 0)
        return;
    TextureGLES* texture = PrepareTextureUpload(textureID, kGLTexDimCube);
    if (texture == nullptr)
        return;
    TextureShapeGLES shape;
    shape.width = edge;
    shape.height = edge;
    shape.layers = 6;
    shape.layerStride = static_cast<size_t>(faceDataSize);
    UploadTextureData(*texture, format, static_cast<const uint8_t*>(data), size, shape, std::max(mipCount, 1),
                      ((flags >> 12) & 0xFu) == 1);
}

// Volumes are uploaded as linear data: the flags argument is unnamed and sRGB is passed as false.
void GfxDeviceGLES::UploadTexture3D(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height,
                                    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    TextureGLES* texture = PrepareTextureUpload(textureID, kGLTexDim3D);
    if (texture == nullptr)
        return;
    // No data makes the storage only (a volume filled later by copies or
    // shaders).
    TextureShapeGLES shape;
    shape.width = width;
    shape.height = height;
    shape.depth = depth;
    UploadTextureData(*texture, format, static_cast<const uint8_t*>(data), data != nullptr ? size : 0, shape,
                      std::max(mipCount, 1), false);
}

// sliceSize is the size of one slice with its chain, not of the whole block. No total is passed
// in, so the caller must supply at least sliceSize * depth bytes.
void GfxDeviceGLES::UploadTexture2DArray(int32_t textureID, const void* data, size_t sliceSize, int32_t width,
                                         int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                         uint32_t flags)
{
    if (data == nullptr || sliceSize == 0 || width <= 0 || height <= 0 || depth <= 0)
        return;
    TextureGLES* texture = PrepareTextureUpload(textureID, kGLTexDim2DArray);
    if (texture == nullptr)
        return;
    // The data holds the slices one after the other, each with its chain.
    TextureShapeGLES shape;
    shape.width = width;
    shape.height = height;
    shape.layers = depth;
    shape.layerStride = sliceSize;
    // If the product would overflow, the size becomes 0. The stride check in UploadTextureData
    // then refuses the data, instead of working with a wrapped total that looks plausible.
    const size_t size = sliceSize <= SIZE_MAX / static_cast<size_t>(depth) ? sliceSize * static_cast<size_t>(depth) : 0;
    UploadTextureData(*texture, format, static_cast<const uint8_t*>(data), size, shape, std::max(mipCount, 1),
                      ((flags >> 12) & 0xFu) == 1);
}

void GfxDeviceGLES::UploadTextureCubeArray(int32_t textureID, const void* data, size_t faceSize, int32_t edge,
                                           int32_t count, int32_t format, int32_t mipCount, uint32_t flags)
{
    // The limit on count keeps count * 6 within int32_t when it is stored as the layer count.
    if (data == nullptr || faceSize == 0 || edge <= 0 || count <= 0 || count > INT32_MAX / 6)
        return;
    TextureGLES* texture = PrepareTextureUpload(textureID, kGLTexDimCubeArray);
    if (texture == nullptr)
        return;
    // Cube after cube, six faces each, every face with its chain; GL counts
    // the faces as layers.
    TextureShapeGLES shape;
    shape.width = edge;
    shape.height = edge;
    // Two cubes give 12 layers, and face 3 of cube 1 is layer 1 * 6 + 3 = 9.
    shape.layers = count * 6;
    shape.layerStride = faceSize;
    const size_t layers = static_cast<size_t>(count) * 6;
    const size_t size = faceSize <= SIZE_MAX / layers ? faceSize * layers : 0;
    UploadTextureData(*texture, format, static_cast<const uint8_t*>(data), size, shape, std::max(mipCount, 1),
                      ((flags >> 12) & 0xFu) == 1);
}

// Replaces a rectangle of one mip in a texture that already has a GL name; it creates neither
// record nor storage. The format describes the caller's pixels, which go through the same fallback
// as a full upload, so it should be the format the texture was uploaded with.
void GfxDeviceGLES::UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format)
{
    TextureGLES* texture = FindTexture(textureID);
    if (texture == nullptr || texture->name == 0 || data == nullptr || width <= 0 || height <= 0)
        return;
    const GLTranslation& translation = m_Api.Translation();
    const int32_t uploadFormat = UploadFormatOf(format);
    // The size is checked in the source format before any conversion reads the data. An unknown
    // size, reported as 0, is refused as well.
    const int64_t needed = GfxDeviceGLESTexturesImageSize(translation, format, width, height);
    if (needed <= 0 || static_cast<uint64_t>(needed) > size)
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: sub-image data of %zu bytes is too short for %dx%d pixels of format %d", size,
                        static_cast<int>(width), static_cast<int>(height), static_cast<int>(format));
        return;
    }
    if (uploadFormat == format)
    {
        m_Api.UpdateTextureRegion(texture->name, texture->target, texture->format, mipLevel, x, y, 0, width, height, 1,
                                  static_cast<size_t>(needed), data);
        return;
    }
    const GfxImageServices& services = GetGfxImageServices();
    // The scratch buffer takes its pixel size from the texture's stored format, while the
    // converter writes uploadFormat. The two agree when the texture was uploaded with this same
    // format.
    const int32_t uploadPixelBytes = static_cast<int32_t>(translation.FormatDesc(texture->format).blockBytes);
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * static_cast<size_t>(height) * uploadPixelBytes);
    const int32_t sourceRow = translation.FormatOf(format, false);
    bool done = false;
    // A missing service and a failed conversion both leave done false, so they share the one error
    // below.
    if (translation.IsCompressed(sourceRow))
        done = services.decompressImage != nullptr &&
               services.decompressImage(format, width, height, data, static_cast<size_t>(needed), width, height,
                                        scratch.data());
    else
        done = services.convertImage != nullptr &&
               services.convertImage(uploadFormat, width, height, width * uploadPixelBytes, scratch.data(), format,
                                     static_cast<int32_t>(needed / height), data);
    if (!done)
    {
        EngineLogFormat(kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
                        "GLES: sub-image of format %d could not be converted for upload", static_cast<int>(format));
        return;
    }
    m_Api.UpdateTextureRegion(texture->name, texture->target, texture->format, mipLevel, x, y, 0, width, height, 1,
                              scratch.size(), scratch.data());
}

// Looks up both textures and confirms that a copy between them is possible. The output pointers
// are written even on failure and may then be null, so callers use them only after a true result.
bool GfxDeviceGLES::CopyTextureChecks(TextureGLES*& source, TextureGLES*& destination, int32_t sourceID,
                                      int32_t destinationID)
{
    source = FindTexture(sourceID);
    destination = FindTexture(destinationID);
    if (source == nullptr || source->name == 0)
    {
        EngineLogFormat(
            kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not "
            "created yet?");
        return false;
    }
    if (destination == nullptr || destination->name == 0)
    {
        EngineLogFormat(
            kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
            "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is "
            "not created yet?");
        return false;
    }
    const GLTranslation& translation = m_Api.Translation();
    const uint32_t sourceBlock = translation.FormatDesc(source->format).blockBytes;
    const uint32_t destinationBlock = translation.FormatDesc(destination->format).blockBytes;
    // GL copies raw blocks between images, so the formats may differ as long as their blocks have
    // equal size. A 4-byte format against another 4-byte one passes; a 4-byte one against an
    // 8-byte one is refused.
    if (sourceBlock != destinationBlock)
    {
        EngineLogFormat(
            kGfxDeviceGLESTexturesSource, __LINE__, kLogModeError,
            "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
            "blockSize=%i ; dst=%i, blockSize=%i)",
            static_cast<int>(source->internalFormat), static_cast<int>(sourceBlock),
            static_cast<int>(destination->internalFormat), static_cast<int>(destinationBlock));
        return false;
    }
    return true;
}

// Copies the whole source with its mip chain to the origin of the destination. Extents come from
// the source alone and are not compared with the destination, so the caller has to pick a
// destination large enough.
void GfxDeviceGLES::CopyTexture(int32_t sourceID, int32_t destinationID)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!CopyTextureChecks(source, destination, sourceID, destinationID))
        return;
    // The recorded depth means slices for a volume and layers otherwise. A volume of depth 16 is
    // copied as depth 16 with 1 layer, a cube as depth 1 with 6 layers.
    const bool volume = m_Api.Translation().DimensionOfTarget(destination->target) == kGLTexDim3D;
    m_Api.CopyTextureRegion(GLApi::TextureLocation{source->name, source->target},
                            GLApi::TextureLocation{destination->name, destination->target}, source->width,
                            source->height, volume ? source->depth : 1, volume ? 1 : source->depth, source->mipCount);
}

// Copies one full mip of one layer, face or slice. The extent is that of the source mip with each
// side at least 1: a 256 x 64 source at mip 7 gives 2 x 1. The destination mip must be able to
// hold that size.
void GfxDeviceGLES::CopyTextureSlice(int32_t sourceID, int32_t sourceElement, int32_t sourceMip, int32_t destinationID,
                                     int32_t destinationElement, int32_t destinationMip)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!CopyTextureChecks(source, destination, sourceID, destinationID))
        return;
    m_Api.CopyTextureRegion(
        GLApi::TextureLocation{source->name, source->target, sourceMip, 0, 0, sourceElement},
        GLApi::TextureLocation{destination->name, destination->target, destinationMip, 0, 0, destinationElement},
        std::max(source->width >> sourceMip, 1), std::max(source->height >> sourceMip, 1), 1, 1, 1);
}

// Like CopyTextureSlice, but with a rectangle chosen by the caller. Offsets and size are in pixels
// of the chosen mips and are passed on without clamping, so the rectangle has to fit inside both.
void GfxDeviceGLES::CopyTextureRegion(int32_t sourceID, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                      int32_t sourceY, int32_t width, int32_t height, int32_t destinationID,
                                      int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                      int32_t destinationY)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!CopyTextureChecks(source, destination, sourceID, destinationID))
        return;
    m_Api.CopyTextureRegion(
        GLApi::TextureLocation{source->name, source->target, sourceMip, sourceX, sourceY, sourceElement},
        GLApi::TextureLocation{destination->name, destination->target, destinationMip, destinationX, destinationY,
                               destinationElement},
        width, height, 1, 1, 1);
}
