/*
 * Looks up libcurl's functions at run time and keeps them in a table of pointers. The header's
 * list macro both declares the entries and drives the lookups here, so the two cannot drift apart.
 * LoadCurlLibrary fills whichever table it is given, while GetCurlLibrary runs it once for the
 * shared one.
 */
#include "Platform/kit/web/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace kit
{
namespace
{
std::once_flag s_CurlLibraryOnce;
CurlLibrary s_CurlLibrary;
bool s_CurlLibraryLoaded = false;
std::string s_CurlLibraryError;
} // namespace

bool LoadCurlLibrary(const char* libraryName, CurlLibrary& library, std::string& error)
{
    library = CurlLibrary{};
    // RTLD_LOCAL: the transport's functions come from this table only, so
    // nothing else in the process binds to libcurl or its libraries by name.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        error = std::string("cannot load ") + libraryName + ": " + (reason != nullptr ? reason : "unknown error");
        return false;
    }
    CurlLibrary loaded;
    const char* missing = nullptr;
// For easy_init this looks up curl_easy_init and casts it to that entry's type. Only the first
// absent name is kept for the error.
#define KIT_CURL_RESOLVE(name)                                                                                         \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handle, "curl_" #name));                               \
    if (loaded.name == nullptr && missing == nullptr)                                                                  \
        missing = "curl_" #name;
    KIT_CURL_FUNCTIONS(KIT_CURL_RESOLVE)
#undef KIT_CURL_RESOLVE
    if (missing != nullptr)
    {
        error = std::string(libraryName) + " has no " + missing;
        // No pointer has been handed out yet, so the handle can be closed. After success it stays
        // open because the table points into the library.
        dlclose(handle);
        return false;
    }
    library = loaded;
    error.clear();
    return true;
}

const CurlLibrary* GetCurlLibrary()
{
    // Threads that arrive during the first load wait for it. A failed load is not tried again.
    std::call_once(s_CurlLibraryOnce,
                   []
                   {
                       s_CurlLibraryLoaded = LoadCurlLibrary(kCurlLibraryName, s_CurlLibrary, s_CurlLibraryError);
                       if (!s_CurlLibraryLoaded)
                           std::fprintf(stderr, "kit: web requests are unavailable: %s\n", s_CurlLibraryError.c_str());
                   });
    return s_CurlLibraryLoaded ? &s_CurlLibrary : nullptr;
}

const std::string& GetCurlLibraryError()
{
    // Makes sure the load has been tried, so the text is settled before it is returned.
    GetCurlLibrary();
    return s_CurlLibraryError;
}
} // namespace kit
