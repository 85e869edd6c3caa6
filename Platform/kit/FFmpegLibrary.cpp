/*
 * Opens the FFmpeg shared libraries and fills one table of function pointers from them. The first
 * call of GetFFmpegLibrary or GetFFmpegLibraryError runs Load under s_Once; later calls read the
 * stored result. Load goes library by library, and callers get the table only when every listed
 * function was found.
 */
#include "Platform/kit/FFmpegLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace kit
{
namespace
{
std::once_flag s_Once;
FFmpegLibrary s_Library;
bool s_Loaded = false;
std::string s_Error;

// Two steps, so that the version macro is expanded before # quotes it: with a major of 58 the name
// ends in .so.58, where one step would give .so.LIBAVUTIL_VERSION_MAJOR.
#define KIT_FFMPEG_STRING2(x) #x
#define KIT_FFMPEG_STRING(x) KIT_FFMPEG_STRING2(x)
// The shared libraries of the headers the kit is built with, each after the
// ones it needs.
constexpr const char* kAvutil = "libavutil.so." KIT_FFMPEG_STRING(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kSwresample = "libswresample.so." KIT_FFMPEG_STRING(LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." KIT_FFMPEG_STRING(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." KIT_FFMPEG_STRING(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." KIT_FFMPEG_STRING(LIBAVFORMAT_VERSION_MAJOR);
#undef KIT_FFMPEG_STRING
#undef KIT_FFMPEG_STRING2

void* Open(const char* name, std::string& error)
{
    // RTLD_LOCAL: the kit's calls go through this table only, so nothing
    // else in the process binds to these libraries by name.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error.empty())
    {
        // Reading dlerror clears its message, so it is called once and the result kept.
        const char* reason = dlerror();
        error = std::string("cannot load ") + name + ": " + (reason != nullptr ? reason : "unknown error");
    }
    return handle;
}

bool Load(FFmpegLibrary& library, std::string& error)
{
    // Filled as a local table, so a failure halfway leaves the caller's table untouched.
    FFmpegLibrary loaded;
    const char* missing = nullptr;
    const char* missingFrom = nullptr;
// Records only the first missing function. The caller's scope must supply handle and libraryName.
#define KIT_FFMPEG_RESOLVE(name)                                                                                       \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handle, #name));                                       \
    if (loaded.name == nullptr && missing == nullptr)                                                                  \
        missing = #name, missingFrom = libraryName;
// The handle is dropped without dlclose, because the resolved pointers are valid only while the
// library stays loaded.
#define KIT_FFMPEG_GROUP(NAME, GROUP)                                                                                  \
    {                                                                                                                  \
        const char* libraryName = NAME;                                                                                \
        void* handle = Open(libraryName, error);                                                                       \
        if (handle == nullptr)                                                                                         \
            return false;                                                                                              \
        GROUP(KIT_FFMPEG_RESOLVE)                                                                                      \
    }
    KIT_FFMPEG_GROUP(kAvutil, KIT_FFMPEG_AVUTIL_FUNCTIONS)
    KIT_FFMPEG_GROUP(kSwresample, KIT_FFMPEG_SWRESAMPLE_FUNCTIONS)
    KIT_FFMPEG_GROUP(kSwscale, KIT_FFMPEG_SWSCALE_FUNCTIONS)
    KIT_FFMPEG_GROUP(kAvcodec, KIT_FFMPEG_AVCODEC_FUNCTIONS)
    KIT_FFMPEG_GROUP(kAvformat, KIT_FFMPEG_AVFORMAT_FUNCTIONS)
#undef KIT_FFMPEG_GROUP
#undef KIT_FFMPEG_RESOLVE
    if (missing != nullptr)
    {
        error = std::string(missingFrom) + " has no " + missing;
        return false;
    }
    library = loaded;
    return true;
}
} // namespace

const FFmpegLibrary* GetFFmpegLibrary()
{
    // Other threads wait here until the load ends, so s_Loaded and the table can be read
    // afterwards without a lock. A failed load also counts as done and is not tried again.
    std::call_once(s_Once,
                   []
                   {
                       s_Loaded = Load(s_Library, s_Error);
                       if (!s_Loaded)
                           std::fprintf(stderr, "kit: movies cannot be decoded: %s\n", s_Error.c_str());
                   });
    return s_Loaded ? &s_Library : nullptr;
}

const std::string& GetFFmpegLibraryError()
{
    // Makes sure the load has been tried; the text is empty when it succeeded.
    GetFFmpegLibrary();
    return s_Error;
}
} // namespace kit
