/*
 * Finds an installed font file for a family name with bold and italic traits by asking fontconfig,
 * and hands out the shell's fallback family list. FindSystemFont is the entry: it uses the
 * replacement lookup when one is set, otherwise the fontconfig search. A failed search gives a
 * record with empty texts and false traits, not an error.
 */
#include "Runtime/platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

#include "Runtime/platform/ShellInterface.h"

namespace
{
constexpr size_t kSystemFontMaxPath = 255;
SystemFontLookup s_SystemFontLookup = nullptr;

// Reads the first value of the attribute; a missing one becomes an empty string. The text belongs
// to the pattern, so read it before the pattern is destroyed.
core::string SystemFontString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return core::string();
    return core::string(reinterpret_cast<const char*>(value));
}

SystemFontInfo FindSystemFontWithFontconfig(const char* familyName, bool bold, bool italic)
{
    SystemFontInfo info;
    if (familyName == nullptr || familyName[0] == '\0' || !FcInit())
        return info;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return info;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch: the first applies the configuration's
    // rules, the second fills in attributes left unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The match is a pattern of its own, so the query can go now, which also keeps the early
    // return below free of leaks.
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return info;
    // fontconfig always answers something; only a font of the asked family
    // is a match, as the family is the one mandatory attribute.
    const core::string family = SystemFontString(match, FC_FAMILY);
    if (strcasecmp(family.c_str(), familyName) == 0)
    {
        info.familyName = family;
        info.fontName = SystemFontString(match, FC_FULLNAME);
        info.styleName = SystemFontString(match, FC_STYLE);
        const core::string path = SystemFontString(match, FC_FILE);
        // A longer path leaves only filePath empty; the names and traits are still filled, so
        // callers must test filePath itself.
        if (path.size() <= kSystemFontMaxPath)
            info.filePath = path;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // The traits describe the font found, not the request: asking for bold in a family with
        // only a regular face gives false. Oblique counts as italic. If an attribute cannot be
        // read, the regular and roman defaults stand.
        info.bold = weight >= FC_WEIGHT_BOLD;
        info.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return info;
}
} // namespace

SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic)
{
    if (s_SystemFontLookup != nullptr)
        return s_SystemFontLookup(familyName, bold, italic);
    return FindSystemFontWithFontconfig(familyName, bold, italic);
}

const char* const* GetFallbackFontNames()
{
    return FallbackFontNames();
}

void SetSystemFontLookupForTests(SystemFontLookup lookup)
{
    s_SystemFontLookup = lookup;
}
