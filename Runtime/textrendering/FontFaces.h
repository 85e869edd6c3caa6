#pragma once
// FreeType faces of dynamic fonts: the per-font face cache, the process-wide
// registry of operating-system font files, the face search for a character
// (own file, faces the fallback fonts already opened, OS fonts by family name
// with the " Bold" / " Italic" conventions and the OS fallback list), and the
// FreeType library started on the engine's memory under the label "Font".
//
// Main thread only; the library handle, the registry and the conversion
// bitmap are process-wide and unguarded. An empty cache slot (no face) is an
// answer too: later lookups of its key never try again.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/BaseObject.h"

namespace TextRendering
{
class Font;

struct FontFaceKey
{
    std::string name;
    int32_t style = 0; // 1 bold, 2 italic

    bool operator<(const FontFaceKey& other) const
    {
        if (name != other.name)
            return name < other.name;
        return static_cast<uint32_t>(style) < static_cast<uint32_t>(other.style);
    }
};

// FreeType style flags hold italic in bit 0 and bold in bit 1; ours the
// other way round.
inline int32_t ConvertFreeTypeStyleFlags(long flags)
{
    return static_cast<int32_t>(((flags & 1) << 1) | ((flags & 2) >> 1));
}

class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    FT_Face GetFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks);
    FT_Face LoadOSFace(const FontFaceKey& key);
    FT_Face GetFaceWithCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks, uint16_t ch);
    FT_Face FindFaceForCharacter(const std::vector<core::string>& names, const std::vector<PPtr<Font>>& fallbacks,
                                 int32_t style, uint16_t ch);
    bool GetLineMetrics(const std::vector<core::string>& names, int32_t pixelSize,
                        const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing);

    bool Has(const FontFaceKey& key) const { return m_Faces.count(key) != 0; }
    FT_Face Peek(const FontFaceKey& key) const;
    void Store(const FontFaceKey& key, FT_Face face);
    bool IsEmpty() const { return m_Faces.empty(); }
    // Closes every face.
    void Clear();

private:
    std::map<FontFaceKey, FT_Face> m_Faces;
};

struct OSFontEntry
{
    std::string path; // empty: no file exists for the key
    int32_t faceIndex = 0;
};

struct SystemFontAnswer;

class OSFontRegistry
{
public:
    const OSFontEntry* Find(const FontFaceKey& key) const;
    void ScanFontFile(const std::string& path);
    void AddEntry(const FontFaceKey& key, const std::string& path, int32_t faceIndex);
    OSFontEntry MarkMissing(const FontFaceKey& key);
    OSFontEntry AddAlias(const FontFaceKey& key, const std::string& family, bool bold, bool italic);
    bool WasScanned(const std::string& path) const { return m_Scanned.count(path) != 0; }
    void MarkScanned(const std::string& path) { m_Scanned.insert(path); }

private:
    std::map<FontFaceKey, OSFontEntry> m_Entries;
    std::set<std::string> m_Scanned;
};

// The registry, created on first use; destroyed by FontCleanupClass.
OSFontRegistry& GetOSFontRegistry();

bool ReadFaceInfo(const char* path, int32_t faceIndex, std::string& family, std::string& styleName, long& styleFlags,
                  long& faceFlags, long& faceCount);

// FreeType load flags of a rendering mode; an unknown mode logs and uses 2.
int32_t FontRenderingModeLoadFlags(int32_t mode);

// ---- The library --------------------------------------------------------------

// The started library, or null (not started, or the start failed).
FT_Library GetFreeTypeLibrary();

// The engine's FreeType start: the memory record (label "Font", 16-byte
// alignment) takes the template's entries, the library is made on it and
// given FreeType's default modules. A failed record allocation logs
// "FT_Init_FreeType: cannot allocate memory manager" and answers 7.
int InitFreeTypeWithEngineMemory(FT_Library* library, const FT_MemoryRec_& memoryTemplate);
// Destroys the library and frees its memory record; null does nothing.
int DoneFreeTypeWithEngineMemory(FT_Library library);
// FreeType's memory callbacks on the engine's allocator (label "Font").
FT_MemoryRec_ EngineFreeTypeMemory();
// Tests: the allocation of the memory record fails while set.
void SetFreeTypeRecordAllocationFailsForTests(bool fails);

// The Font class's start-up and clean-up callbacks.
void FontInitializeClass();
void FontCleanupClass();
} // namespace TextRendering
