// The dynamic font atlas: glyph requests, rasterising and packing into the
// alpha-8 texture block by block, growth and rebuild, and the notifications
// that every glyph position changed. Main thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/RichText.h"
#include "Runtime/textrendering/TextFrameClock.h"
#include "Runtime/textrendering/TextMeshGenerator.h"

namespace TextRendering
{
namespace
{
constexpr int32_t kFontAtlasFormat = 1; // alpha 8
// Combined with the device's own limit in FontAtlasMaxTextureSize; the growth loop in
// RequestCharacters also uses it to bound the area it tries.
constexpr int32_t kFontAtlasMaxSize = 4096;
// Depth of the text mesh notifications in progress: a request made from inside one can rebuild
// again, and then the callback is left to the outermost request.
int32_t s_FontRebuildNesting = 0;

// Zero and negative values give 1, and the result stops at 2^30 so that it fits 32 bits. For
// example, 72 gives 128.
int32_t FontAtlasNextPowerOfTwo(int64_t value)
{
    int64_t p = 1;
    while (p < value && p < (int64_t(1) << 30))
        p <<= 1;
    return static_cast<int32_t>(p);
}

bool FontAtlasThroughCPUImage()
{
    return GetGraphicsCaps().updatesTexturesThroughCPUImage;
}

int32_t FontAtlasMaxTextureSize()
{
    return std::min(GetGraphicsCaps().maxTextureSize, kFontAtlasMaxSize);
}

// Counts whole blocks only: a 256 x 256 texture with blocks of 128 has 2 * 2 = 4.
int32_t FontAtlasBlockCount(const FontCore& core)
{
    if (core.m_BlockSize <= 0)
        return 0;
    return static_cast<int32_t>(core.m_TextureHeight / uint32_t(core.m_BlockSize) *
                                (core.m_TextureWidth / uint32_t(core.m_BlockSize)));
}

// Blocks are numbered row by row, which relies on the texture width being a multiple of the block
// size. With blocks of 128 in a width of 256, index 3 has offset 384, so x = 128 and y = 128.
void FontAtlasBlockOrigin(const FontCore& core, int32_t& x, int32_t& y)
{
    const int64_t offset = int64_t(core.m_BlockSize) * core.m_BlockIndex;
    x = static_cast<int32_t>(offset % core.m_TextureWidth);
    y = static_cast<int32_t>(core.m_BlockSize * (offset / core.m_TextureWidth));
}
} // namespace

// Corners and placed rectangles are relative to the current block, so they must be dropped
// whenever the block index changes. The index itself is left to the caller.
void Font::ResetAtlasPacker()
{
    FontCore& core = *m_Core;
    core.m_Corners.clear();
    core.m_PlacedRects.clear();
    core.m_Corners.push_back({0, 0});
    core.m_CurrentCorner = 0;
}

bool Font::AtlasRectFits(const AtlasRect& rect) const
{
    const FontCore& core = *m_Core;
    // The sums are made in 64 bits so that a huge glyph cannot wrap round and seem to fit.
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > core.m_BlockSize ||
        int64_t(rect.y) + rect.height > core.m_BlockSize)
        return false;
    // The block itself must lie inside the texture: a growth refused at the
    // maximum size may leave a block that does not.
    int32_t originX = 0, originY = 0;
    FontAtlasBlockOrigin(core, originX, originY);
    if (int64_t(originX) + rect.x + rect.width > core.m_TextureWidth ||
        int64_t(originY) + rect.y + rect.height > core.m_TextureHeight)
        return false;
    // Edges are half open, so touching rectangles do not overlap: one that ends at x = 10 leaves
    // room for another that starts there.
    for (const AtlasRect& p : core.m_PlacedRects)
    {
        if (rect.x < p.x + p.width && rect.y < p.y + p.height && p.x < rect.x + rect.width &&
            p.y < rect.y + rect.height)
            return false;
    }
    return true;
}

// Changes just the recorded sizes; the texture keeps its old size until RebuildDynamicTexture
// runs, so a growth must be followed by a rebuild. The shorter side doubles, and the height on a
// tie: 256 x 256, then 256 x 512, then 512 x 512.
void Font::GrowDynamicTexture(int32_t glyphPixels)
{
    FontCore& core = *m_Core;
    if (core.m_TextureWidth < core.m_TextureHeight)
        core.m_TextureWidth *= 2;
    else
        core.m_TextureHeight *= 2;
    // Aims at a block four glyphs wide, without shrinking the present one unless the width demands
    // it: 40 pixels give 160, rounded up to 256.
    const int32_t wanted = std::max(core.m_BlockSize, FontAtlasNextPowerOfTwo(4 * int64_t(std::max(glyphPixels, 0))));
    core.m_BlockSize = std::min(static_cast<int32_t>(core.m_TextureWidth), wanted);
}

// Coordinates are those of the whole texture, and pitch is the number of bytes from one source row
// to the next. Pixels that go to the texture's own image still need an Apply from the caller,
// which lets many glyphs share one.
void Font::WriteAtlasPixels(Texture2D& texture, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                            int32_t width, int32_t height)
{
    const FontCore& core = *m_Core;
    // Nothing is ever written outside the atlas.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > core.m_TextureWidth ||
        int64_t(y) + height > core.m_TextureHeight)
        return;
    // Without a graphics device (a headless run) the glyphs go to the
    // texture's own image when it keeps one, and are dropped otherwise: their
    // metrics are stored all the same, so text still lays out.
    GfxDevice* device = CurrentGfxDevice();
    if (FontAtlasThroughCPUImage() || device == nullptr)
    {
        ImageView image;
        if (!texture.GetWritableImage(image, 0, 0))
            return;
        const ImageView source(width, height, pitch, TextureFormat::Alpha8, const_cast<uint8_t*>(pixels));
        const ImageView target = ImageView::GetSubImage(image, x, y, width, height);
        BlitImage(target, source, BlitMode::Copy);
        return;
    }
    device->UploadTextureSubData2D(texture.GetTextureID(), pixels, size_t(pitch) * size_t(height), 0, x, y, pitch,
                                   height, kFontAtlasFormat);
}

// Empties the atlas at the recorded size. On success the character cache is empty too, so whatever
// is still needed must be requested again. A font that is not dynamic has nothing to rebuild and
// succeeds.
bool Font::RebuildDynamicTexture()
{
    if (!IsDynamic())
        return true;
    FontCore& core = *m_Core;
    const int32_t maxSize = FontAtlasMaxTextureSize();
    // Reached after growth went too far: with a limit of 4096, a full 4096 x 4096 atlas doubles to
    // a height of 8192 and is refused here.
    if (int64_t(core.m_TextureWidth) > maxSize || int64_t(core.m_TextureHeight) > maxSize)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture "
            "(max size %i). Try using less text or a smaller font size.",
            GetName(), maxSize);
        core.m_TextureWidth = core.m_TextureHeight = static_cast<uint32_t>(maxSize);
        // The growth that was refused may have left a block wider than the
        // texture, or an index past its blocks: packing restarts inside it.
        core.m_BlockSize = std::min(core.m_BlockSize, maxSize);
        core.m_BlockIndex = 0;
        ResetAtlasPacker();
        return false;
    }
    // Dropped before the texture is looked up or made, so a failure further down leaves no
    // character pointing into old contents.
    core.m_CharacterRects.clear();
    core.m_CharacterRects.shrink_to_fit();
    core.m_CharacterCache.clear();

    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;
    const bool throughCPU = FontAtlasThroughCPUImage();
    texture->SetIsReadable(throughCPU);
    const int32_t width = static_cast<int32_t>(core.m_TextureWidth);
    const int32_t height = static_cast<int32_t>(core.m_TextureHeight);
    GfxDevice* device = CurrentGfxDevice();
    const int32_t renderer = device != nullptr ? device->GetRenderer() : 0;
    // On these renderers the texture is made anew at each rebuild, even when its size already
    // matches.
    const bool glesOrMetal = renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded() ||
        glesOrMetal || texture->GetStore() == nullptr)
    {
        if (!texture->InitTexture(width, height, kFontAtlasFormat, 0, 1, -1))
            return false;
        if (device != nullptr)
            texture->Apply(false, false);
    }
    // The whole texture is cleared because glyph writes skip the padding around each glyph while
    // the stored UVs include it; old pixels left there would show at the edges of new glyphs.
    std::vector<uint8_t> zero(size_t(width) * size_t(height), 0);
    if (throughCPU)
    {
        WriteAtlasPixels(*texture, zero.data(), width, 0, 0, width, height);
        texture->Apply(false, false);
    }
    else if (device != nullptr)
    {
        WriteAtlasPixels(*texture, zero.data(), width, 0, 0, width, height);
    }
    ResetAtlasPacker();
    core.m_BlockIndex = 0;
    // Blocks are at least eight font sizes wide where the texture allows, and a larger block
    // reached by growth is kept. A font size of 16 gives 128.
    core.m_BlockSize = std::min(width, std::max(core.m_BlockSize, FontAtlasNextPowerOfTwo(8 * int64_t(m_FontSize))));
    return true;
}

// Returns false only when no remaining block has room, which tells RequestCharacters to grow the
// atlas. A character without a bitmap still succeeds: it is stored with its metrics and takes just
// the padding and spacing.
bool Font::RasterizeAndPackGlyph(uint16_t ch, int32_t size, int32_t style, float scale)
{
    FontCore& core = *m_Core;
    int32_t w = 0, h = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    const uint8_t* rendered = RenderGlyphBitmap(w, h, pitch, vert, advance, ch, size, scale,
                                                style | static_cast<int32_t>(core.m_DefaultStyle));
    // RenderGlyphBitmap may return null after it has set a width or height, so both are cleared
    // before they steer the packing. The advance is kept, as a space needs it.
    if (rendered == nullptr)
        w = h = 0;

    std::vector<uint8_t> buffer;
    bool flipped = false;
    if (w > h)
    {
        // Wide glyphs are stored standing up so blocks fill with fewer gaps.
        buffer.resize(size_t(w) * size_t(h));
        const int32_t newWidth = h, newHeight = w;
        for (int32_t Y = 0; Y < newHeight; ++Y)
            for (int32_t X = 0; X < newWidth; ++X)
                buffer[size_t(Y) * newWidth + X] = rendered[size_t(h - 1 - X) * pitch + (w - 1 - Y)];
        std::swap(w, h);
        pitch = w;
        flipped = true;
        rendered = buffer.data();
    }
    else if (rendered != nullptr && pitch > w)
    {
        // Row padding is squeezed out, so from here on the pitch of a bitmap equals its width, as
        // it does for a turned glyph.
        buffer.resize(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(buffer.data() + size_t(y) * w, rendered + size_t(y) * pitch, size_t(w));
        pitch = w;
        rendered = buffer.data();
    }

    const int32_t padding = core.m_CharacterPadding;
    // The quad is in unscaled units while padding is in texels, hence the division. The height is
    // negative, so it grows by subtraction. With padding 1 and scale 2, a width of 5 becomes 6.
    const float g = static_cast<float>(padding) / scale;
    vert.x -= g;
    vert.y += g;
    vert.width += 2.0f * g;
    vert.height -= 2.0f * g;
    // Spacing is added once, as a gap on the right and below, and stays out of the UVs; padding
    // lies on both sides and is part of them.
    const int32_t W = w + core.m_CharacterSpacing + 2 * padding;
    const int32_t H = h + core.m_CharacterSpacing + 2 * padding;

    auto search = [&](size_t from) -> size_t
    {
        for (size_t i = from; i < core.m_Corners.size(); ++i)
        {
            if (AtlasRectFits({core.m_Corners[i].x, core.m_Corners[i].y, W, H}))
                return i;
        }
        return SIZE_MAX;
    };
    // The search starts at the current corner and wraps to the first one, so every corner of the
    // block is tried before the block is given up.
    size_t found = search(core.m_CurrentCorner);
    if (found == SIZE_MAX && core.m_CurrentCorner != 0)
    {
        core.m_CurrentCorner = 0;
        found = search(0);
    }
    // Packing moves forward only: a block left behind gets no more glyphs until a rebuild. A glyph
    // larger than a block fails in each one and ends here with false.
    while (found == SIZE_MAX)
    {
        if (core.m_BlockIndex + 1 >= FontAtlasBlockCount(core))
            return false;
        core.m_BlockIndex += 1;
        ResetAtlasPacker();
        found = search(0);
    }
    AtlasRect rect{core.m_Corners[found].x, core.m_Corners[found].y, W, H};
    // Slides the glyph left and then up, pixel by pixel, to close gaps between the corner and its
    // neighbours. The loops end at the block edge because negative positions do not fit.
    while (AtlasRectFits({rect.x - 1, rect.y, W, H}))
        --rect.x;
    while (AtlasRectFits({rect.x, rect.y - 1, W, H}))
        --rect.y;

    core.m_PlacedRects.push_back(rect);
    const AtlasCorner used = core.m_Corners[found];
    core.m_Corners.erase(core.m_Corners.begin() + static_cast<std::ptrdiff_t>(found));
    // Keeps the corners sorted and free of duplicates; the binary searches here and below depend
    // on that order.
    auto addCorner = [&](AtlasCorner corner)
    {
        auto it = std::lower_bound(core.m_Corners.begin(), core.m_Corners.end(), corner);
        if (it == core.m_Corners.end() || !(*it == corner))
            core.m_Corners.insert(it, corner);
    };
    if (rect.x + W < core.m_BlockSize)
        addCorner({rect.x + W, rect.y});
    if (rect.y + H < core.m_BlockSize)
        addCorner({rect.x, rect.y + H});
    // The corner after the used one becomes current.
    core.m_CurrentCorner = static_cast<size_t>(std::upper_bound(core.m_Corners.begin(), core.m_Corners.end(), used) -
                                               core.m_Corners.begin());
    if (core.m_CurrentCorner >= core.m_Corners.size())
        core.m_CurrentCorner = 0;

    int32_t originX = 0, originY = 0;
    FontAtlasBlockOrigin(core, originX, originY);
    const int32_t x = rect.x + originX;
    const int32_t y = rect.y + originY;
    if (rendered != nullptr && w > 0 && h > 0)
    {
        if (Texture2D* texture = GetTexture2D())
            WriteAtlasPixels(*texture, rendered, pitch, x + padding, y + padding, w, h);
    }
    const float tw = static_cast<float>(core.m_TextureWidth);
    const float th = static_cast<float>(core.m_TextureHeight);
    // The UV rectangle starts at the far edge in y and has a negative height, like the quad. A 10
    // x 14 glyph with padding 1 at the origin of a 256 x 256 texture gets (0, 0.0625, 0.046875,
    // -0.0625).
    const Rectf uv(x / tw, (y + h + 2 * padding) / th, (w + 2 * padding) / tw, -(h + 2 * padding) / th);
    StoreCharacter(ch, uv, vert, advance, size, style, scale, flipped);
    return true;
}

// Collects the distinct characters first, then places them. When one does not fit, the atlas is
// rebuilt and the pass starts again over all keys, because the rebuild emptied the cache. Returns
// false when a rebuild fails.
bool Font::RequestCharacters(const uint16_t* chars, int32_t count, int32_t size, int32_t style,
                             const std::vector<TextFormatTag>* tags, float scale)
{
    if (!IsDynamic())
        return true;
    FontCore& core = *m_Core;
    if (GetTexture2D() == nullptr && !RebuildDynamicTexture())
        return false;

    std::set<CharacterInfo, CharacterInfoOrder> keys;
    int64_t sum = 0;
    int32_t largest = 0;
    auto addKey = [&](const CharacterInfo& key)
    {
        if (keys.insert(key).second)
        {
            // The squared size stands in for the area of a glyph; the first growth is estimated
            // from this sum.
            sum += int64_t(key.size) * key.size;
            largest = std::max(largest, key.size);
        }
    };
    TextFormatStack stack;
    stack.Init(style, ColorRGBA32(255, 255, 255, 255), size);
    size_t nextTag = 0;
    for (int32_t i = 0; i < count;)
    {
        // Tags must be ordered by start. Their own text is skipped, as it is not drawn: a tag at 3
        // with length 3 moves i to 6, where a tag starting at 6 applies at once.
        while (tags != nullptr && nextTag < tags->size() && (*tags)[nextTag].start <= i)
        {
            stack.Apply((*tags)[nextTag]);
            i += std::max((*tags)[nextTag].length, 0);
            ++nextTag;
        }
        // A closing tag can end the text, so the index is checked again before it is used.
        if (i >= count)
            break;
        CharacterInfo key;
        if (!CharacterToIndex(chars[i], key.index))
        {
            i += 1;
            continue;
        }
        const int32_t topSize = stack.Top().size;
        key.size = std::min(topSize != 0 ? topSize : m_FontSize, kMaxFontSize);
        key.style = stack.Top().style;
        key.scale = scale;
        addKey(key);
        i += 1;
    }

    const int32_t frame = GetTextFrameCount();
    bool rebuilt = false;
    bool failedOnce = false;
    bool glyphAdded = false;
    for (;;)
    {
        bool failed = false;
        for (const CharacterInfo& key : keys)
        {
            const uint16_t ch = static_cast<uint16_t>(int64_t(key.index) + int64_t(core.m_AsciiStartOffset));
            if (ch < 32)
                continue;
            if (TouchCharacter(ch, key.size, key.style, nullptr, scale))
                continue;
            if (RasterizeAndPackGlyph(ch, key.size, key.style, scale))
            {
                glyphAdded = true;
                continue;
            }
            failed = true;
            break;
        }
        if (!failed)
            break;
        if (!failedOnce)
        {
            failedOnce = true;
            int64_t total = 0;
            for (const CharacterInfo& entry : core.m_CharacterCache)
            {
                total += int64_t(entry.size) * entry.size;
                // The rebuild drops every cached character, so those that other text used in this
                // frame join the request.
                if (entry.lastUsedFrame == frame)
                    addKey(entry);
            }
            // Density is the squared size cached per texel. With 32768 cached in 256 x 256 it is
            // 0.5, so a sum of 60000 needs 132000 texels and the atlas grows to 512 x 512. If the
            // present area is enough, nothing grows and the rebuild just drops unused characters.
            const double density =
                total > 0 ? double(total) / (double(core.m_TextureWidth) * double(core.m_TextureHeight)) : 2.0;
            const int64_t needed = static_cast<int64_t>(std::floor(double(sum) / density * 1.1 + 0.5));
            while (int64_t(core.m_TextureWidth) * core.m_TextureHeight < needed &&
                   int64_t(core.m_TextureWidth) * core.m_TextureHeight <=
                       int64_t(kFontAtlasMaxSize) * 2 * kFontAtlasMaxSize)
                GrowDynamicTexture(static_cast<int32_t>(std::floor(largest * scale + 0.5f)));
        }
        else
        {
            // Later failures double one side at a time; RebuildDynamicTexture ends the loop by
            // refusing a size above the limit.
            GrowDynamicTexture(static_cast<int32_t>(std::floor(largest * scale + 0.5f)));
        }
        if (!RebuildDynamicTexture())
            return false;
        rebuilt = true;
    }
    if (glyphAdded && FontAtlasThroughCPUImage())
    {
        if (Texture2D* texture = GetTexture2D())
            texture->Apply(false, false);
    }
    // Sent after all glyphs are placed, so that text meshes find the final positions.
    if (rebuilt)
    {
        ++s_FontRebuildNesting;
        NotifyTextMeshesOfFontRebuild();
        --s_FontRebuildNesting;
        if (s_FontRebuildNesting == 0)
            InvokeTextureRebuiltCallback();
    }
    return true;
}

// Leaves the dynamic atlases empty. Text meshes are told once, after the last font, rather than
// after each.
void RebuildAllDynamicFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(Font::GetClassInfoStatic(), fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->RebuildDynamicTexture();
    NotifyTextMeshesOfFontRebuild();
}
} // namespace TextRendering
