/*
 * Starts FreeType on the engine's allocator, finds and opens font faces, and renders single glyphs
 * for the atlas. RenderGlyphBitmap asks the font's face cache for a face that has the character;
 * the cache looks in itself, then in the caches of the fallback fonts, and then for a system font
 * through the registry, which remembers which file holds which family and style. Faces embedded in
 * a font are put into its cache by LoadFontData. The library must be started before a face is
 * opened, and the face caches must be cleared before FontCleanupClass ends it, since ending the
 * library destroys its remaining faces.
 */
#include "Runtime/textrendering/FontFaces.h"

#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/SystemFonts.h"
#include "Runtime/textrendering/Font.h"

namespace TextRendering
{
namespace
{
FT_Library s_FreeTypeLibrary = nullptr;
// Set even when the start failed, so it is not tried again before a cleanup; code that opens faces
// therefore checks the library for null.
bool s_FreeTypeStarted = false;
bool s_FreeTypeRecordFails = false;
OSFontRegistry* s_OSFontRegistry = nullptr;
// One buffer shared by all fonts: converting the next glyph overwrites it.
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapInitialised = false;
std::vector<core::string>* s_OSFallbackNames = nullptr;
std::vector<core::string>* s_SecondFontNames = nullptr;
// The memory record of each library made by InitFreeTypeWithEngineMemory
// (the library keeps its own pointer in a record FreeType does not publish).
std::vector<std::pair<FT_Library, FT_Memory>> s_FreeTypeMemoryRecords;

void* FontAllocate(FT_Memory, long size)
{
    return AllocateLabeled(static_cast<size_t>(size), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__);
}

void FontFree(FT_Memory, void* block)
{
    FreeLabeled(block, kMemFont);
}

// The old size that FreeType passes is not needed by the engine's reallocation.
void* FontReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateLabeled(block, static_cast<size_t>(newSize), 16, kMemFont, kAllocateOptionNone, __FILE__,
                             __LINE__);
}

std::string FontFaceName(const core::string& name)
{
    return std::string(name.c_str(), name.size());
}

// Removes the first occurrence of the suffix; true when it was there.
bool FontRemoveFirst(std::string& name, const char* part)
{
    const size_t at = name.find(part);
    if (at == std::string::npos)
        return false;
    // The part may stand in the middle of the name: removing " Bold" from "Foo Bold Italic" leaves
    // "Foo Italic".
    name.erase(at, std::strlen(part));
    return true;
}
} // namespace

// ---- Library -----------------------------------------------------------------

FT_MemoryRec_ EngineFreeTypeMemory()
{
    FT_MemoryRec_ memory{};
    memory.user = nullptr;
    memory.alloc = &FontAllocate;
    memory.free = &FontFree;
    memory.realloc = &FontReallocate;
    return memory;
}

// FreeType keeps using the memory record for as long as the library lives, so the template is
// copied into a block of its own, which DoneFreeTypeWithEngineMemory releases. On failure the
// library is null and the result is not zero.
int InitFreeTypeWithEngineMemory(FT_Library* library, const FT_MemoryRec_& memoryTemplate)
{
    *library = nullptr;
    FT_Memory memory = s_FreeTypeRecordFails
                           ? nullptr
                           : static_cast<FT_Memory>(AllocateLabeled(sizeof(FT_MemoryRec_), 16, kMemFont,
                                                                    kAllocateOptionNone, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Unimplemented_Feature;
    }
    *memory = memoryTemplate;
    const FT_Error error = FT_New_Library(memory, library);
    if (error != 0)
    {
        FreeLabeled(memory, kMemFont);
        *library = nullptr;
        return error;
    }
    // FT_New_Library makes a library without modules; until they are added, it has no drivers to
    // open fonts with.
    FT_Add_Default_Modules(*library);
    s_FreeTypeMemoryRecords.emplace_back(*library, memory);
    return 0;
}

int DoneFreeTypeWithEngineMemory(FT_Library library)
{
    if (library == nullptr)
        return 0;
    // The library frees its own blocks through the memory record, so the record must be released
    // after it.
    FT_Done_Library(library);
    for (size_t i = 0; i < s_FreeTypeMemoryRecords.size(); ++i)
    {
        if (s_FreeTypeMemoryRecords[i].first == library)
        {
            FreeLabeled(s_FreeTypeMemoryRecords[i].second, kMemFont);
            s_FreeTypeMemoryRecords.erase(s_FreeTypeMemoryRecords.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return 0;
}

void SetFreeTypeRecordAllocationFailsForTests(bool fails)
{
    s_FreeTypeRecordFails = fails;
}

FT_Library GetFreeTypeLibrary()
{
    return s_FreeTypeLibrary;
}

// May be called repeatedly: each part is set up only if it does not exist yet.
void FontInitializeClass()
{
    if (s_OSFallbackNames == nullptr)
        s_OSFallbackNames = new std::vector<core::string>();
    if (s_SecondFontNames == nullptr)
        s_SecondFontNames = new std::vector<core::string>();
    if (!s_FreeTypeStarted)
    {
        const FT_MemoryRec_ memory = EngineFreeTypeMemory();
        if (InitFreeTypeWithEngineMemory(&s_FreeTypeLibrary, memory) != 0)
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not initialize FreeType");
        s_FreeTypeStarted = true;
    }
    // The rename of CharacterInfo's "width" to "advance" is among the
    // engine's registered renames.
}

// Everything is reset to its initial state, so FontInitializeClass can start again afterwards.
void FontCleanupClass()
{
    if (s_ConversionBitmapInitialised)
    {
        // The buffer was allocated by the library and has to go before it.
        FT_Bitmap_Done(s_FreeTypeLibrary, &s_ConversionBitmap);
        s_ConversionBitmapInitialised = false;
    }
    if (s_FreeTypeStarted)
    {
        DoneFreeTypeWithEngineMemory(s_FreeTypeLibrary);
        s_FreeTypeLibrary = nullptr;
        s_FreeTypeStarted = false;
    }
    delete s_OSFontRegistry;
    s_OSFontRegistry = nullptr;
    delete s_OSFallbackNames;
    s_OSFallbackNames = nullptr;
    delete s_SecondFontNames;
    s_SecondFontNames = nullptr;
}

// The list is filled on first use, and its order is the order of the search: engine names,
// platform names, then the last resort. The reference is valid until FontCleanupClass.
const std::vector<core::string>& GetOSFallbackFontNames()
{
    if (s_OSFallbackNames == nullptr)
        s_OSFallbackNames = new std::vector<core::string>();
    std::vector<core::string>& names = *s_OSFallbackNames;
    if (names.empty())
    {
        static const char* const kEngineFallbacks[] = {
            "Arial",         "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
            "Malgun Gothic", "MS Gothic",        "Nirmala UI"};
        for (const char* name : kEngineFallbacks)
            names.emplace_back(name);
        for (const char* const* platform = GetFallbackFontNames(); platform != nullptr && *platform != nullptr;
             ++platform)
            names.emplace_back(*platform);
        names.emplace_back("LastResort");
    }
    return names;
}

// The result serves twice in RenderGlyphBitmap: as the flags for loading the glyph, and, through
// the bits from 16 up, as the render mode. FT_LOAD_TARGET_MONO carries the mono mode there; the
// other results carry 0, the normal one.
int32_t FontRenderingModeLoadFlags(int32_t mode)
{
    switch (mode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// ---- Registry ----------------------------------------------------------------

OSFontRegistry& GetOSFontRegistry()
{
    if (s_OSFontRegistry == nullptr)
        s_OSFontRegistry = new OSFontRegistry();
    return *s_OSFontRegistry;
}

// Null means the key has not been met yet. An entry with an empty path means it was looked up and
// is known to be missing, so callers must tell the two apart.
const OSFontEntry* OSFontRegistry::Find(const FontFaceKey& key) const
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() ? &it->second : nullptr;
}

// The first entry for a key stays: a later file with the same family and style does not replace
// it.
void OSFontRegistry::AddEntry(const FontFaceKey& key, const std::string& path, int32_t faceIndex)
{
    m_Entries.emplace(key, OSFontEntry{path, faceIndex});
}

// Remembers the miss, so the system is not asked again for this key.
OSFontEntry OSFontRegistry::MarkMissing(const FontFaceKey& key)
{
    m_Entries.emplace(key, OSFontEntry{});
    return OSFontEntry{};
}

// Used when the system answers with another family than the one asked for. If "Foo" is answered by
// bold "Arial", the entry of {"Arial", 1} is copied under "Foo"; if that is unknown too, both keys
// are marked missing.
OSFontEntry OSFontRegistry::AddAlias(const FontFaceKey& key, const std::string& family, bool bold, bool italic)
{
    const FontFaceKey alias{family, (bold ? 1 : 0) | (italic ? 2 : 0)};
    if (const OSFontEntry* entry = Find(alias))
    {
        // Copied first, because the pointer leads into the container that is about to be changed.
        const OSFontEntry copy = *entry;
        m_Entries.emplace(key, copy);
        return copy;
    }
    MarkMissing(alias);
    return MarkMissing(key);
}

void OSFontRegistry::ScanFontFile(const std::string& path)
{
    // Starts at 1 and is replaced by the file's real count when a face is opened: a collection of
    // four sets it to 4 at face 0, and the loop goes on to face 3. An unreadable file ends after
    // one try.
    long faceCount = 1;
    // A file claiming an absurd number of faces is outside input: each face
    // costs an open, so the scan stops at a bound no real collection reaches.
    constexpr long kMaxScannedFaces = 256;
    for (long i = 0; i < faceCount && i < kMaxScannedFaces; ++i)
    {
        std::string family, styleName;
        long styleFlags = 0, faceFlags = 0;
        if (ReadFaceInfo(path.c_str(), static_cast<int32_t>(i), family, styleName, styleFlags, faceFlags, faceCount) &&
            (faceFlags & FT_FACE_FLAG_SCALABLE) != 0)
            AddEntry({family, ConvertFreeTypeStyleFlags(styleFlags)}, path, static_cast<int32_t>(i));
    }
}

// Opens the face just long enough to read it. The names are copied because they belong to the
// face. The face count is set even when the family name is missing and the answer is false, so a
// scan can still reach the next faces.
bool ReadFaceInfo(const char* path, int32_t faceIndex, std::string& family, std::string& styleName, long& styleFlags,
                  long& faceFlags, long& faceCount)
{
    FT_Library library = GetFreeTypeLibrary();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path, faceIndex, &face) != 0)
        return false;
    faceCount = face->num_faces;
    bool answer = false;
    if (face->family_name != nullptr)
    {
        family = face->family_name;
        styleName = face->style_name != nullptr ? face->style_name : "";
        styleFlags = face->style_flags;
        faceFlags = face->face_flags;
        answer = true;
    }
    FT_Done_Face(face);
    return answer;
}

// ---- Face cache ----------------------------------------------------------------

FontFaceCache::~FontFaceCache()
{
    Clear();
}

void FontFaceCache::Clear()
{
    for (auto& entry : m_Faces)
    {
        // A null entry records a face that could not be opened and has nothing to close.
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    }
    m_Faces.clear();
}

// Does not load anything. Null is returned both for an unknown key and for one whose file failed
// to open.
FT_Face FontFaceCache::Peek(const FontFaceKey& key) const
{
    auto it = m_Faces.find(key);
    return it != m_Faces.end() ? it->second : nullptr;
}

// The cache takes over the face and closes it later, so one handle must not be stored under two
// keys. A face that is replaced is closed, unless it is the same one.
void FontFaceCache::Store(const FontFaceKey& key, FT_Face face)
{
    auto it = m_Faces.find(key);
    if (it != m_Faces.end())
    {
        if (it->second != nullptr && it->second != face)
            FT_Done_Face(it->second);
        it->second = face;
        return;
    }
    m_Faces.emplace(key, face);
}

// A key already held is answered even when its face is null, so a file that failed to open is not
// tried again. A face found in a fallback font stays owned by that font's cache and is not stored
// here, which avoids closing it twice.
FT_Face FontFaceCache::GetFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    auto it = m_Faces.find(key);
    if (it != m_Faces.end())
        return it->second;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* fallback = reference.ResolveChecked();
        // A fallback that is not in memory is loaded from storage, provided its instance ID is
        // positive.
        if (fallback == nullptr && reference.GetInstanceID() > 0)
            fallback = ObjectCast<Font>(LoadObjectFromPersistentStorage(reference.GetInstanceID()));
        if (fallback == nullptr || fallback->GetCore().m_FaceCache.get() == this)
            continue;
        const FontFaceCache& other = *fallback->GetCore().m_FaceCache;
        if (other.Has(key))
            return other.Peek(key);
    }
    return LoadOSFace(key);
}

// First settles which file and face index belong to the key, from the registry or by asking the
// system, then opens that face into this cache.
FT_Face FontFaceCache::LoadOSFace(const FontFaceKey& key)
{
    OSFontRegistry& registry = GetOSFontRegistry();
    OSFontEntry entry;
    if (const OSFontEntry* known = registry.Find(key))
    {
        entry = *known;
    }
    else
    {
        const SystemFontInfo answer = FindSystemFont(key.name.c_str(), (key.style & 1) != 0, (key.style & 2) != 0);
        const std::string path(answer.filePath.c_str(), answer.filePath.size());
        const std::string family(answer.familyName.c_str(), answer.familyName.size());
        if (path.empty())
        {
            entry = registry.MarkMissing(key);
        }
        else if (!registry.WasScanned(path))
        {
            // The scan registers all scalable faces of the file, so later requests for its other
            // styles need no system lookup. It has to come before the lookups below, which read
            // what it added.
            registry.ScanFontFile(path);
            registry.MarkScanned(path);
            if (family == key.name)
            {
                if (const OSFontEntry* scanned = registry.Find(key))
                    entry = *scanned;
                else
                    entry = registry.MarkMissing(key);
            }
            else
            {
                entry = registry.AddAlias(key, family, answer.bold, answer.italic);
            }
        }
        else if (family == key.name)
        {
            // The file was scanned earlier and the key was still not found above, so this family
            // has no such style in it.
            entry = registry.MarkMissing(key);
        }
        else
        {
            entry = registry.AddAlias(key, family, answer.bold, answer.italic);
        }
    }
    if (entry.path.empty())
        return nullptr;
    // The null is stored before opening: if the open fails, it stays as the record of that
    // failure.
    m_Faces.emplace(key, nullptr);
    FT_Face face = nullptr;
    FT_Library library = GetFreeTypeLibrary();
    if (library != nullptr && FT_New_Face(library, entry.path.c_str(), entry.faceIndex, &face) == 0)
        m_Faces[key] = face;
    return m_Faces[key];
}

// Glyph index 0 means the face lacks the character. A styled request then falls back to the plain
// face, and RenderGlyphBitmap imitates the style. The recursion goes one level deep, as the second
// call has style 0.
FT_Face FontFaceCache::GetFaceWithCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks,
                                            uint16_t ch)
{
    FT_Face face = GetFace(key, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, ch) != 0)
        return face;
    if (key.style != 0)
        return GetFaceWithCharacter({key.name, 0}, fallbacks, ch);
    return nullptr;
}

// Tries the font's own names in order, then the system fallbacks, and returns the first face that
// has the character. Null leaves the built-in font to the caller.
FT_Face FontFaceCache::FindFaceForCharacter(const std::vector<core::string>& names,
                                            const std::vector<PPtr<Font>>& fallbacks, int32_t style, uint16_t ch)
{
    for (const core::string& entry : names)
    {
        const std::string name = FontFaceName(entry);
        if (FT_Face face = GetFaceWithCharacter({name, style}, fallbacks, ch))
            return face;
        // A name may carry its style, so "Arial Bold" with style 0 is also tried as "Arial" with
        // style 1.
        std::string reduced = name;
        int32_t reducedStyle = style;
        if (FontRemoveFirst(reduced, " Bold"))
            reducedStyle |= 1;
        if (FontRemoveFirst(reduced, " Italic"))
            reducedStyle |= 2;
        if (reduced == name && reducedStyle == style)
            continue; // the same key again would answer the same
        if (FT_Face face = GetFaceWithCharacter({reduced, reducedStyle}, fallbacks, ch))
            return face;
    }
    for (const core::string& entry : GetOSFallbackFontNames())
    {
        if (FT_Face face = GetFaceWithCharacter({FontFaceName(entry), style}, fallbacks, ch))
            return face;
    }
    return nullptr;
}

// Takes the first usable plain face and converts font units to pixels: an ascender of 1536 with
// 2048 units per EM at 16 pixels gives 12. The outputs are untouched when it returns false.
bool FontFaceCache::GetLineMetrics(const std::vector<core::string>& names, int32_t pixelSize,
                                   const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing)
{
    for (const core::string& entry : names)
    {
        FT_Face face = GetFace({FontFaceName(entry), 0}, fallbacks);
        if (face == nullptr)
            continue;
        // A face without units per EM (damaged or bitmap-only) has no
        // scalable metrics to offer.
        if (face->units_per_EM == 0)
            continue;
        // A height of 0 makes FreeType use the width for both. The size really chosen is read
        // back, as a face with fixed sizes may not match the request.
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(pixelSize, 0)), 0);
        const float ppem = static_cast<float>(face->size != nullptr ? face->size->metrics.y_ppem : 0);
        const float units = static_cast<float>(face->units_per_EM);
        ascent = static_cast<float>(face->ascender) * ppem / units;
        lineSpacing = static_cast<float>(face->height) * ppem / units;
        return true;
    }
    return false;
}

// ---- Font --------------------------------------------------------------------

void Font::LoadFontData()
{
    FontCore& core = *m_Core;
    FT_Library library = GetFreeTypeLibrary();
    if (!core.m_FontData.empty() && core.m_FaceCache->IsEmpty())
    {
        FT_Face face = nullptr;
        const auto* bytes = reinterpret_cast<const FT_Byte*>(core.m_FontData.data());
        const auto size = static_cast<FT_Long>(core.m_FontData.size());
        // FreeType reads from these bytes for as long as the face is open and makes no copy, so
        // the font data must not be changed or moved before the cache is cleared.
        if (library == nullptr || FT_New_Memory_Face(library, bytes, size, 0, &face) != 0)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to load font from memory");
        }
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            // The embedded family goes to the front, so it is searched before the other names.
            if (core.m_FontNames.empty() || FontFaceName(core.m_FontNames.front()) != family)
                core.m_FontNames.insert(core.m_FontNames.begin(), core::string(family.c_str()));
            const int32_t style = ConvertFreeTypeStyleFlags(face->style_flags);
            core.m_FaceCache->Store({family, style}, face);
            // A bold or italic face is also stored as the plain one, because the line metrics and
            // the character fallback ask for style 0. It is opened a second time since the cache
            // closes each entry separately.
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(library, bytes, size, 0, &plain) == 0)
                    core.m_FaceCache->Store({family, 0}, plain);
            }
        }
    }
    if (core.m_Ascent == 0.0f)
    {
        float ascent = 0.0f, lineSpacing = 0.0f;
        bool found =
            core.m_FaceCache->GetLineMetrics(core.m_FontNames, m_FontSize, core.m_FallbackFonts, ascent, lineSpacing);
        if (!found)
            found = core.m_FaceCache->GetLineMetrics(GetOSFallbackFontNames(), m_FontSize, core.m_FallbackFonts, ascent,
                                                     lineSpacing);
        // The last source is the built-in font, whose values are taken over as they are.
        if (!found)
        {
            if (Font* builtin = GetBuiltinFont(); builtin != nullptr && builtin != this)
            {
                ascent = builtin->GetCore().m_Ascent;
                lineSpacing = builtin->m_LineSpacing;
                found = true;
            }
        }
        if (found)
        {
            core.m_Ascent = ascent;
            m_LineSpacing = lineSpacing;
        }
    }
}

// Returns one byte per pixel in memory owned by FreeType or by the shared conversion bitmap, so
// the caller must copy it before the next glyph is rendered. Width and height are in scaled
// pixels; vert and advance have the scale divided out.
const uint8_t* Font::RenderGlyphBitmap(int32_t& width, int32_t& height, int32_t& pitch, Rectf& vert, float& advance,
                                       uint16_t ch, int32_t size, float scale, int32_t style)
{
    width = height = pitch = 0;
    vert = Rectf();
    advance = 0.0f;
    if (size == 0)
        size = m_FontSize;
    FontCore& core = *m_Core;
    FT_Face face = core.m_FaceCache->FindFaceForCharacter(core.m_FontNames, core.m_FallbackFonts, style, ch);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinFont();
        if (builtin != nullptr && builtin != this)
        {
            FontCore& other = builtin->GetCore();
            face = other.m_FaceCache->FindFaceForCharacter(other.m_FontNames, other.m_FallbackFonts, style, ch);
        }
    }
    if (face == nullptr)
        return nullptr;

    FT_Matrix matrix;
    // A style the face lacks is imitated in 16.16 fixed point: 0x14000 stretches by 1.25 for bold,
    // and 0x4000 slants by 0.25 for italic, so a point 8 pixels up moves 2 to the right.
    matrix.xx = ((style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0) ? 0x14000 : 0x10000;
    matrix.xy = ((style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // Set for every glyph, since a face keeps its last transform and is shared between styles.
    FT_Set_Transform(face, &matrix, nullptr);
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: size 16 at scale 2
    // gives 2048.
    const double charSize = static_cast<double>(size) * scale * 64.0;
    // Written as a negated range so that a NaN is refused too, before the cast to an integer.
    if (!(charSize >= 0.0 && charSize < 2147483647.0))
        return nullptr;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(charSize), 72, 72) != 0)
        return nullptr;
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    if (glyph == 0)
        return nullptr;
    const int32_t loadFlags = FontRenderingModeLoadFlags(core.m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((loadFlags >> 16) & 15)) != 0)
        return nullptr;

    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapInitialised)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapInitialised = true;
        }
        // Rows are padded to a multiple of 4 bytes, so a glyph 5 pixels wide gets a pitch of 8;
        // the atlas removes that padding.
        if (FT_Bitmap_Convert(GetFreeTypeLibrary(), bitmap, &s_ConversionBitmap, 4) != 0)
            return nullptr;
        bitmap = &s_ConversionBitmap;
        const int grays = bitmap->num_grays;
        if (grays != 256 && grays > 1)
        {
            // Only each row's width bytes hold this glyph: the padding up to
            // the pitch keeps what an earlier glyph left in the shared bitmap,
            // already scaled. v * 255 / (n - 1) in integers, clamped, so no
            // byte ever leaves the byte range.
            const size_t stride = static_cast<size_t>(std::abs(bitmap->pitch));
            const size_t rowBytes = std::min<size_t>(bitmap->width, stride);
            const uint32_t top = static_cast<uint32_t>(grays - 1);
            for (size_t row = 0; row < bitmap->rows; ++row)
            {
                uint8_t* pixels = bitmap->buffer + row * stride;
                // A mono bitmap has two levels, so 1 becomes 255; with 16 levels, 7 becomes 119.
                for (size_t x = 0; x < rowBytes; ++x)
                    pixels[x] = static_cast<uint8_t>(std::min<uint32_t>(uint32_t(pixels[x]) * 255u / top, 255u));
            }
        }
    }
    width = static_cast<int32_t>(bitmap->width);
    height = static_cast<int32_t>(bitmap->rows);
    pitch = bitmap->pitch;
    // The quad starts at the glyph's top and has a negative height: 10 x 14 pixels at scale 2 give
    // a width of 5 and a height of -7.
    vert = Rectf(slot->bitmap_left / scale, slot->bitmap_top / scale, width / scale, -height / scale);
    // The advance comes in 1/64 pixel and is rounded to a whole unit: 1312 at scale 2 is 10.25,
    // stored as 10.
    advance = std::floor(static_cast<float>(slot->metrics.horiAdvance) / 64.0f / scale + 0.5f);
    // Checked after the metrics are set, so a space returns null but keeps its advance. A negative
    // pitch is refused too, as the atlas reads rows from the top down.
    if (width * height == 0 || pitch <= 0)
        return nullptr;
    return bitmap->buffer;
}
} // namespace TextRendering
