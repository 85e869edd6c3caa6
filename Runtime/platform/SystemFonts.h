#pragma once
// System font lookup of the platform layer: the installed font file that best
// matches a family name and bold / italic traits (fontconfig here), and the
// shell's list of fallback families. Main thread.
//
// Tests replace the lookup by a fixed table (SetSystemFontLookupForTests) so
// that what the text code asks of the platform is theirs to count and answer.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

struct SystemFontInfo
{
    core::string fontName;
    core::string familyName;
    core::string styleName;
    core::string filePath; // empty when nothing matches or the path is over 255 bytes
    bool bold = false;
    bool italic = false;
};

// The best installed match for the family, or an empty record. The family is
// the only mandatory attribute: another family's file is never answered.
SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic);
// The shell's null-terminated fallback family list.
const char* const* GetFallbackFontNames();

using SystemFontLookup = SystemFontInfo (*)(const char* familyName, bool bold, bool italic);
// Null restores the fontconfig lookup.
void SetSystemFontLookupForTests(SystemFontLookup lookup);
