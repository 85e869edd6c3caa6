#pragma once
// GLApi: the one GL back-end object. It holds the entry-point table (every GL
// call of the back end goes through it), the API level the device targets and
// the driver queries on extensions and version strings. The table is filled
// once, on the thread that owns the GL context, after the context is current.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"

// The GL version the back end targets: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1
// with the extension pack, 5..12 desktop core 3.2 .. 4.5.
enum GLApiLevel : int32_t
{
    kGLApiLevelNone = 0,
    kGLApiLevelES20 = 1,
    kGLApiLevelES30 = 2,
    kGLApiLevelES31 = 3,
    kGLApiLevelES31AEP = 4,
    kGLApiLevelCore32 = 5,
    kGLApiLevelCore45 = 12,
};

inline bool IsGLApiLevelES(int32_t level) { return level >= kGLApiLevelES20 && level <= kGLApiLevelES31AEP; }
inline bool IsGLApiLevelDesktop(int32_t level) { return level >= kGLApiLevelCore32 && level <= kGLApiLevelCore45; }
// " <OpenGL ES 3.0>" and the like; with clamped, the "(no extensions)" form.
// " <OpenGL>" for a level outside 1..12.
const char* GLApiLevelLabel(int32_t level, bool clamped);

// The address of a GL function exported by the running process, or null. The
// process image is opened once (thread-safe) and kept.
void* GetGLProcAddress(const char* name);

class GLApi
{
public:
#define VELTO_GL_DECLARE_ENTRY(Name, Type) Type Name = nullptr;
    VELTO_GL_CORE_ENTRY_POINTS(VELTO_GL_DECLARE_ENTRY)
    VELTO_GL_EXTRA_ENTRY_POINTS(VELTO_GL_DECLARE_ENTRY)
#undef VELTO_GL_DECLARE_ENTRY

    // Fills the table for the requested level: core names, then the fallbacks
    // to suffixed names in their fixed order. Missing functions stay null.
    void LoadEntryPoints(int32_t level);

    // The level extension queries read (the requested level until the caps
    // settle it).
    int32_t GetLevel() const { return m_Level; }
    void SetLevel(int32_t level) { m_Level = level; }

    // False for every name under "-no-extensions". At level 1 the first
    // occurrence in the single string must end at a space or the end; at other
    // levels the indexed list is compared exactly.
    bool HasExtension(const char* name) const;
    // Level 1: the driver's string as it is; otherwise " name" per extension.
    std::string GetExtensionsString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; empty when the driver has none.
    std::string GetDriverString(int32_t which) const;

private:
    // A suffixed name of an extension the driver reported: the process image
    // first, then EGL's lookup (which must not be asked for unreported names,
    // since it hands out stubs for anything).
    static void* LookupExtensionFunction(const char* name);

    int32_t m_Level = kGLApiLevelNone;
};
