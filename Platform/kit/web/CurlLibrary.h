#pragma once
// CurlLibrary: the libcurl functions the web transport calls, taken from the
// shared library when the first request or URL parse needs them instead of
// at program start. libcurl brings about two dozen libraries of its own (TLS,
// LDAP, Kerberos, IDN ...) whose symbol binding was most of the dynamic
// loader's work before main, and a run that never touches the web needs
// none of them.
//
// GetCurlLibrary is thread-safe; the library stays loaded until the process
// ends. The header only supplies types and constants: nothing here links
// against libcurl.
#include <curl/curl.h>

#include <string>

namespace kit
{
// Every libcurl function the kit calls. Each entry has the exact type the
// header declares for curl_<name>.
#define KIT_CURL_FUNCTIONS(X)                                                                                          \
    X(global_init)                                                                                                     \
    X(easy_init)                                                                                                       \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(easy_cleanup)                                                                                                    \
    X(easy_strerror)                                                                                                   \
    X(multi_init)                                                                                                      \
    X(multi_cleanup)                                                                                                   \
    X(multi_add_handle)                                                                                                \
    X(multi_remove_handle)                                                                                             \
    X(multi_perform)                                                                                                   \
    X(multi_poll)                                                                                                      \
    X(multi_wakeup)                                                                                                    \
    X(multi_info_read)                                                                                                 \
    X(slist_append)                                                                                                    \
    X(slist_free_all)                                                                                                  \
    X(url)                                                                                                             \
    X(url_set)                                                                                                         \
    X(url_get)                                                                                                         \
    X(url_cleanup)                                                                                                     \
    X(free)

struct CurlLibrary
{
#define KIT_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
    KIT_CURL_FUNCTIONS(KIT_CURL_ENTRY)
#undef KIT_CURL_ENTRY
};

// The shared library's name the transport loads.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

// Loads libraryName and fills every entry of library; false (library left
// empty) with the loader's text in error when the library or one of the
// functions is missing.
bool LoadCurlLibrary(const char* libraryName, CurlLibrary& library, std::string& error);

// libcurl's table, loaded on the first call; null when it cannot be loaded,
// after one line on standard error that says why (GetCurlLibraryError gives
// the same text).
const CurlLibrary* GetCurlLibrary();
const std::string& GetCurlLibraryError();
} // namespace kit
