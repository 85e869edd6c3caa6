/*
 * Finds the four application folders from environment variables or fallbacks and keeps the answers
 * in one process-wide cache. Each getter takes the cache's mutex, resolves its folder if the flag
 * is unset, and returns a copy of the string. Documents builds on the library folder, so both go
 * through LibraryLocked, which runs with the mutex already held.
 */
#include "Runtime/files/vfs/PlatformFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/core/Strings/PathUtilities.h"

namespace
{
struct FolderCache
{
    // Not recursive: code that holds it must call LibraryLocked, since GetPlatformLibraryPath
    // would lock it again.
    std::mutex lock;
    // Separate flags are needed because an empty string is a possible answer, for instance without
    // HOME, and is cached like any other.
    bool bundleKnown = false;
    bool libraryKnown = false;
    bool cachesKnown = false;
    bool documentsKnown = false;
    core::string bundle;
    core::string library;
    core::string caches;
    core::string documents;
};

FolderCache& Cache()
{
    static FolderCache cache;
    return cache;
}

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so XDG_CACHE_HOME="" still leads to
    // ~/.cache.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

core::string HomeFolder()
{
    const char* home = Environment("HOME");
    return core::string(home != nullptr ? home : "");
}

// The platform's application folders always exist; here they are made on first
// use, with their parents.
void MakeFolderWithParents(const core::string& path)
{
    if (path.empty())
        return;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        return;
    // With only /home/u present, /home/u/.cache/velto3d first recurses to create /home/u/.cache.
    // The size test ends the recursion when removing a component no longer shortens the path.
    const core::string parent = DeleteLastPathComponent(path);
    if (!parent.empty() && parent.size() < path.size())
        MakeFolderWithParents(parent);
    ::mkdir(path.c_str(), 0700);
}

core::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    if (const char* base = Environment(variable))
        return AppendPathComponent(core::string(base), core::string("velto3d"));
    const core::string home = HomeFolder();
    // Without a home the answer is empty; appending would give a path relative to the working
    // directory.
    if (home.empty())
        return core::string();
    return AppendPathComponent(AppendPathComponent(home, core::string(fallbackUnderHome)), core::string("velto3d"));
}

core::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return core::string();
    buffer[length] = '\0';
    return DeleteLastPathComponent(core::string(buffer));
}

core::string LibraryLocked(FolderCache& cache)
{
    if (!cache.libraryKnown)
    {
        const char* overridden = Environment("VELTO_LIBRARY_PATH");
        cache.library = overridden != nullptr ? core::string(overridden) : XdgFolder("XDG_DATA_HOME", ".local/share");
        MakeFolderWithParents(cache.library);
        cache.libraryKnown = true;
    }
    return cache.library;
}
} // namespace

core::string GetPlatformBundlePath()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    if (!cache.bundleKnown)
    {
        const char* overridden = Environment("VELTO_BUNDLE_PATH");
        // Unlike the other three folders, the bundle folder is not created when absent.
        cache.bundle = overridden != nullptr ? core::string(overridden) : ExecutableFolder();
        cache.bundleKnown = true;
    }
    return cache.bundle;
}

core::string GetPlatformLibraryPath()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    return LibraryLocked(cache);
}

core::string GetPlatformCachesPath()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    if (!cache.cachesKnown)
    {
        const char* overridden = Environment("VELTO_CACHES_PATH");
        cache.caches = overridden != nullptr ? core::string(overridden) : XdgFolder("XDG_CACHE_HOME", ".cache");
        MakeFolderWithParents(cache.caches);
        cache.cachesKnown = true;
    }
    return cache.caches;
}

core::string GetPlatformDocumentsPath()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    if (!cache.documentsKnown)
    {
        const char* overridden = Environment("VELTO_DOCUMENTS_PATH");
        if (overridden != nullptr)
        {
            cache.documents = overridden;
        }
        else
        {
            // Resolves, creates and caches the library folder too; with an override for documents
            // it is left untouched.
            const core::string library = LibraryLocked(cache);
            cache.documents = library.empty() ? library : AppendPathComponent(library, core::string("Documents"));
        }
        MakeFolderWithParents(cache.documents);
        cache.documentsKnown = true;
    }
    return cache.documents;
}

void ResetPlatformFoldersForTests()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // Clearing the flags is enough, as the next query overwrites the strings. Documents must be
    // forgotten along with library because it may derive from it.
    cache.bundleKnown = false;
    cache.libraryKnown = false;
    cache.cachesKnown = false;
    cache.documentsKnown = false;
}
