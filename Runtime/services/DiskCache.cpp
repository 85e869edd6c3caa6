/*
 * Keeps cache entries on disk under one root, each a directory with an "__info" text file.
 * DiskCacheInstance makes the single DiskCache, whose CacheFolder indexes the entries on a thread,
 * orders them by time and evicts the oldest first when room is needed. Bundle loaders reach this
 * through the function table that InstallDiskCacheHooks fills. Entries are deleted through
 * DiskCacheDeleteBelow, which refuses paths outside the root. The instance lock is not recursive
 * and is held while the cache is made or destroyed, so code run from there must not call
 * DiskCacheInstance.
 */
#include "Runtime/services/DiskCache.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Sha1HexString.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
constexpr const char kDiskCacheRootName[] = "VeltoCache";
constexpr const char kDiskCacheSharedName[] = "Shared";
constexpr const char kDiskCacheInfoName[] = "__info";
constexpr int kDiskCacheTempAttempts = 100;
// An "__info" larger than this is not one of ours.
constexpr off_t kDiskCacheInfoMaxBytes = 1 << 20;

std::mutex& DiskCacheInstanceLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
DiskCache* s_DiskCache = nullptr;

// Directory creation under the cache root is serialised process-wide.
std::mutex& DiskCacheCreateLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

int64_t DiskCacheNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

core::string DiskCacheJoin(const core::string& a, const char* b)
{
    core::string result(a);
    result += "/";
    result += b;
    return result;
}

// Uses lstat, not stat: a symbolic link to a directory is no directory here, which the indexing
// and deleting code relies on.
bool DiskCacheIsDirectory(const core::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A dangling symbolic link counts as existing, because lstat looks at the link itself. Together
// with DiskCacheIsDirectory this tells a linked folder from a missing one.
bool DiskCachePathExists(const core::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Makes each missing level from the top down. For "/a/b" the prefixes are "", "/a" and "/a/b"; the
// empty one before the leading slash is skipped.
bool DiskCacheMakeDirectories(const core::string& path)
{
    std::lock_guard<std::mutex> lock(DiskCacheCreateLock());
    core::string partial;
    size_t at = 0;
    while (at <= path.size())
    {
        size_t next = at;
        while (next < path.size() && path[next] != '/')
            ++next;
        partial = path.substr(0, next);
        if (!partial.empty() && !DiskCacheIsDirectory(partial))
        {
            // EEXIST is let through because another process may have made the level in between;
            // the check after the loop decides whether the whole path is a directory.
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
        at = next + 1;
    }
    return DiskCacheIsDirectory(path);
}

// A name that stays inside the directory it is joined to.
bool DiskCacheNameIsConfined(const core::string& name)
{
    if (!name.empty() && name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = start;
        while (end < name.size() && name[end] != '/')
            ++end;
        // Only a whole ".." component is refused: "a/../b" fails, "a..b" passes. An empty name
        // passes too, and callers use it for the directory itself.
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

// Deeper trees than this are not ours (entries and temporary folders are flat).
constexpr int kDiskCacheDeleteMaxDepth = 32;

// Empties the open directory (the descriptor is taken over and closed): files
// and symbolic links are unlinked, never followed; subdirectories are opened
// without following links and emptied first. False when something stayed.
bool DiskCacheRemoveContents(int descriptor, int depth)
{
    // On success the stream owns the descriptor and closedir closes it; only a failed fdopendir
    // leaves it to be closed by hand.
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr)
    {
        ::close(descriptor);
        return false;
    }
    // The names are read first: unlinking while reading may skip entries.
    dynamic_array<core::string> names(kMemTempAlloc);
    while (dirent* item = ::readdir(directory))
    {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.PushBack(core::string(item->d_name));
    }
    const int at = ::dirfd(directory);
    bool ok = true;
    for (const core::string& name : names)
    {
        struct stat status;
        // A name that cannot be examined is passed over without marking failure; if it is still
        // there, the caller's removal of this directory fails as not empty.
        if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
        {
            // The limit bounds the recursion and the number of descriptors held open, one for each
            // level.
            const int child = depth < kDiskCacheDeleteMaxDepth
                                  ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                  : -1;
            // A directory swapped for a link meanwhile fails to open and stays.
            if (child < 0 || !DiskCacheRemoveContents(child, depth + 1) ||
                ::unlinkat(at, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        }
        else if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT)
        {
            ok = false;
        }
    }
    ::closedir(directory);
    return ok;
}

// Deletes path when it lies strictly below root. The walk starts at the root,
// opened without following a link, and goes down one component at a time
// relative to the directory above, so a linked "Temp", "Shared" or entry never
// leads outside: a link on the way is refused, a link at the end is removed as
// a link. A missing path counts as deleted.
bool DiskCacheDeleteBelow(const core::string& root, const core::string& path)
{
    // The slash in the prefix keeps a neighbour such as "/x/CacheOld" from passing as something
    // below "/x/Cache".
    const core::string prefix = root + "/";
    if (root.empty() || path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix ||
        !DiskCacheNameIsConfined(path.substr(prefix.size())))
    {
        VELTO_LOG_ERROR("Refusing to delete '%s': it is not inside the cache folder '%s'", path.c_str(), root.c_str());
        return false;
    }
    dynamic_array<core::string> components(kMemTempAlloc);
    const core::string relative = path.substr(prefix.size());
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = start;
        while (end < relative.size() && relative[end] != '/')
            ++end;
        const core::string component = relative.substr(start, end - start);
        // Empty and "." parts are dropped, so "Temp//x/" becomes "Temp" and "x". A path that only
        // spells the root again, such as the root followed by "/.", leaves nothing and is refused
        // next.
        if (!component.empty() && component != ".")
            components.PushBack(component);
        start = end + 1;
    }
    if (components.empty())
    {
        VELTO_LOG_ERROR("Refusing to delete '%s': it is the cache folder '%s'", path.c_str(), root.c_str());
        return false;
    }

    int parent = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Stops one short of the last component, so parent ends as the directory that holds the item
    // to delete. For "Temp/x" the root is opened first, then "Temp".
    for (size_t i = 0; parent >= 0 && i + 1 < components.size(); ++i)
    {
        const int next = ::openat(parent, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, which the ENOENT test after the loop still needs from openat.
        const int openError = errno;
        ::close(parent);
        parent = next;
        errno = openError;
    }
    if (parent < 0)
    {
        if (errno == ENOENT)
            return true;
        VELTO_LOG_ERROR("Refusing to delete '%s': a folder on its way below '%s' is a symbolic link or no folder "
                        "(error code %d)",
                        path.c_str(), root.c_str(), errno);
        return false;
    }
    const char* last = components[components.size() - 1].c_str();
    bool deleted = false;
    struct stat status;
    if (::fstatat(parent, last, &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        deleted = errno == ENOENT;
    }
    else if (!S_ISDIR(status.st_mode))
    {
        deleted = ::unlinkat(parent, last, 0) == 0 || errno == ENOENT;
    }
    else
    {
        const int directory = ::openat(parent, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        deleted = directory >= 0 && DiskCacheRemoveContents(directory, 0) &&
                  (::unlinkat(parent, last, AT_REMOVEDIR) == 0 || errno == ENOENT);
    }
    ::close(parent);
    return deleted;
}

// nftw hands its callback no user pointer, so the sum travels in a variable of the thread; the
// index thread and a caller elsewhere do not mix their totals.
thread_local int64_t t_DirectorySize = 0;
int DiskCacheAddSize(const char*, const struct stat* status, int type, struct FTW*)
{
    // With FTW_PHYS a symbolic link is reported as a link and adds nothing, neither its own size
    // nor its target's.
    if (type == FTW_F)
        t_DirectorySize += status->st_size;
    return 0;
}

int64_t DirectorySize(const core::string& path)
{
    // The thread's last sum is still stored here, so it is reset before each walk.
    t_DirectorySize = 0;
    ::nftw(path.c_str(), &DiskCacheAddSize, 16, FTW_PHYS);
    return t_DirectorySize;
}

bool DiskCacheReadText(const core::string& path, core::string& out)
{
    // O_NOFOLLOW refuses a link in place of the file. The checks that follow use the open
    // descriptor, so type and size belong to the very file that is read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kDiskCacheInfoMaxBytes;
    if (ok)
    {
        out.Resize(static_cast<size_t>(status.st_size), false);
        size_t got = 0;
        while (got < out.size())
        {
            const ssize_t n = ::read(descriptor, out.MutableData() + got, out.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank meanwhile or a failed read gives false, though out may already hold
        // part of the text.
        ok = got == out.size();
    }
    ::close(descriptor);
    return ok;
}

// Written beside the target and renamed over it, so a reader never sees half a
// file. Answers the bytes written, 0 on failure.
uint32_t DiskCacheWriteText(const core::string& path, const core::string& text)
{
    const core::string temporary = path + ".tmp";
    // O_TRUNC discards what an interrupted earlier write left in the ".tmp" file.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return 0;
    // Cache files are downloads that can be fetched again: not for backups.
    SetExcludedFromBackup(temporary.c_str(), true);
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(descriptor, text.c_str() + written, text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // close can report a delayed write error, so its result counts before the rename puts the file
    // in place.
    const bool closed = ::close(descriptor) == 0;
    if (written != text.size() || !closed || ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return 0;
    }
    return static_cast<uint32_t>(written);
}

// The non-empty lines of the text.
dynamic_array<core::string> DiskCacheLines(const core::string& text)
{
    // Blank lines vanish: "a", an empty line and "b" give two lines, so positions in the result
    // count only lines with text.
    dynamic_array<core::string> lines(kMemTempAlloc);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && text[end] != '\n')
            ++end;
        if (end > start)
            lines.PushBack(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A whole decimal number (64-bit: the times of the files pass 2038).
bool DiskCacheParseNumber(const core::string& text, int64_t& out)
{
    // Twenty characters hold the longest 64-bit value, "-9223372036854775808"; longer text is
    // refused before conversion.
    if (text.empty() || text.size() > 20)
        return false;
    // strtoll never clears errno, so it is zeroed first to make a range error visible. The end
    // test refuses trailing text such as "12x".
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    out = value;
    return true;
}

// No library directory gives an empty root, which ResolveCachePath and GetEntryPath answer with an
// empty path.
core::string DiskCacheRootOf(const core::string& libraryDirectory)
{
    if (libraryDirectory.empty())
        return core::string();
    return AppendPathComponent(libraryDirectory, core::string(kDiskCacheRootName));
}

// Takes the root as an argument because DiskCache::Init calls it with the instance lock held;
// asking DiskCacheInstance for the root there would lock the same mutex twice.
void DiskCacheCleanTempAt(const core::string& root)
{
    if (root.empty())
        return;
    const core::string temp = DiskCacheJoin(root, "Temp");
    // A linked temporary area is not ours to clean: its folders live elsewhere.
    if (DiskCachePathExists(temp) && !DiskCacheIsDirectory(temp))
    {
        VELTO_LOG_ERROR("Not cleaning '%s': it is not a folder of the cache (a symbolic link?)", temp.c_str());
        return;
    }
    DIR* directory = ::opendir(temp.c_str());
    if (directory == nullptr)
        return;
    // Folders are collected first and deleted after closedir, so the listing does not change while
    // it is read.
    dynamic_array<core::string> doomed(kMemTempAlloc);
    while (dirent* item = ::readdir(directory))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        const core::string path = DiskCacheJoin(temp, item->d_name);
        if (!DiskCacheIsDirectory(path))
            continue;
        // A writer of another process may still own it.
        if (DiskCachePathExists(DiskCacheJoin(path, "__lock")) && IsPathLocked(path))
            continue;
        doomed.PushBack(path);
    }
    ::closedir(directory);
    for (const core::string& path : doomed)
        DiskCacheDeleteBelow(root, path);
}

core::string DiskCacheCurrentRoot()
{
    return DiskCacheInstance()->GetCacheRoot();
}

// The expiration time stored as line 1 of a cache directory's info file.
bool ReadRootInfo(const core::string& cacheDirectory, int64_t& expiration)
{
    core::string text;
    if (cacheDirectory.empty() || !DiskCacheReadText(DiskCacheJoin(cacheDirectory, kDiskCacheInfoName), text))
        return false;
    const dynamic_array<core::string> lines = DiskCacheLines(text);
    return !lines.empty() && DiskCacheParseNumber(lines[0], expiration);
}
} // namespace

// ---------------------------------------------------------------------------
// CacheFolder

CacheFolder::CacheFolder(const core::string& cacheRoot)
    : m_Root(cacheRoot)
    , m_ExpirationTime(INT32_MAX)
    , m_MaximumBytes(INT64_MAX)
{
}

// Setting m_Ready is also the stop signal: the index loop checks it before each entry. The join
// must follow, because the thread works on this object.
CacheFolder::~CacheFolder()
{
    m_Ready.store(true, std::memory_order_release);
    WaitForIndex();
}

void CacheFolder::WaitForIndex()
{
    // The flag is dropped after the join, so a later call from Open or the destructor does not
    // join the same thread twice.
    if (m_ThreadStarted)
    {
        m_Thread.Join(false);
        m_ThreadStarted = false;
    }
}

void CacheFolder::Open(const core::string& name, bool reindex)
{
    // An index still running reads m_Name and fills the record table, so it must end before either
    // changes.
    WaitForIndex();
    m_Name = name;
    // A fresh folder expires kExpirationDelay from now; a time already stored in its info file
    // takes precedence.
    m_ExpirationTime = DiskCacheNow() + kExpirationDelay;
    int64_t expiration = 0;
    if (ReadRootInfo(GetEntryPath(core::string(), false), expiration))
        m_ExpirationTime = expiration;
    if (!reindex)
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // Must come before the thread starts: a true value would make the index loop stop at its first
    // entry.
    m_Ready.store(false, std::memory_order_release);
    {
        RecursiveLockScope lock(m_Lock);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    m_Thread.SetName("ReadCacheIndex");
    m_Thread.Start(&CacheFolder::ReadCacheIndexThread, this, 0, -1);
    m_ThreadStarted = m_Thread.GetNativeThread().handle != 0;
    if (!m_ThreadStarted)
    {
        // No thread: read the index here.
        ReadCacheIndexThread(this);
    }
}

// Lists the cache directory, registers each subdirectory with its size, then stores the root info
// and reports ready. It works on the folder alone and must not ask for DiskCacheInstance:
// DestroyDiskCache holds that lock while the folder's destructor joins this thread.
void* CacheFolder::ReadCacheIndexThread(void* userData)
{
    CacheFolder& folder = *static_cast<CacheFolder*>(userData);
    const core::string cacheDirectory = folder.GetEntryPath(core::string(), false);
    dynamic_array<core::string> names(kMemTempAlloc);
    // A linked cache directory is not indexed: its entries would live outside
    // the root, where nothing may be evicted or expired.
    const bool linked =
        !cacheDirectory.empty() && DiskCachePathExists(cacheDirectory) && !DiskCacheIsDirectory(cacheDirectory);
    if (linked)
        VELTO_LOG_ERROR("Not indexing '%s': it is not a folder of the cache (a symbolic link?)",
                        cacheDirectory.c_str());
    if (DIR* directory = cacheDirectory.empty() || linked ? nullptr : ::opendir(cacheDirectory.c_str()))
    {
        while (dirent* item = ::readdir(directory))
        {
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                names.PushBack(core::string(item->d_name));
        }
        ::closedir(directory);
    }
    for (const core::string& name : names)
    {
        // Stopping early leaves a partial index; the folder is still marked ready below.
        if (folder.IsReady() || folder.m_Thread.IsStopRequested())
            break;
        const core::string path = DiskCacheJoin(cacheDirectory, name.c_str());
        // Plain files are no entries, the folder's own "__info" among them.
        if (!DiskCacheIsDirectory(path))
            continue;
        folder.RegisterEntry(path, DirectorySize(path));
    }
    // WriteRootInfo takes m_Lock again, which the recursive lock permits. m_Ready is set last, so
    // whoever sees it also sees the records registered before it.
    RecursiveLockScope lock(folder.m_Lock);
    folder.WriteRootInfo(false);
    folder.m_Ready.store(true, std::memory_order_release);
    return nullptr;
}

// An empty name gives the folder itself. An empty result means no root, a name leading outside or,
// with create, a directory that could not be made, so callers must test for it.
core::string CacheFolder::GetEntryPath(const core::string& name, bool create)
{
    if (m_Root.empty() || !DiskCacheNameIsConfined(name))
        return core::string();
    core::string path = DiskCacheJoin(m_Root, m_Name.c_str());
    if (!name.empty())
        path = DiskCacheJoin(path, name.c_str());
    if (create && !DiskCacheMakeDirectories(path))
        return core::string();
    return path;
}

void CacheFolder::RegisterEntry(const core::string& path, int64_t size)
{
    // Stays 0 when the info file is missing or malformed. Such an entry does not count as expired,
    // but it sorts before positive times and so comes up early for eviction.
    int64_t time = 0;
    ReadEntryInfo(path, &time, nullptr);
    if (time > 0 && time < DiskCacheNow() - kExpirationDelay)
    {
        // Uses m_Root directly because this may run on the index thread; DeleteCachePath would ask
        // for the instance and its lock.
        DiskCacheDeleteBelow(m_Root, path);
        return;
    }
    CacheEntryRecord record;
    record.path = path;
    record.size = size;
    record.time = time;
    const size_t slash = path.size();
    size_t nameStart = slash;
    while (nameStart > 0 && path[nameStart - 1] != '/')
        --nameStart;
    // Searches the last path component from its end for '@'. "scene@7" gives number 7; "scene@x"
    // stops at the same '@' and leaves the record's initial number.
    for (size_t i = path.size(); i > nameStart; --i)
    {
        if (path[i - 1] == '@')
        {
            int64_t number = 0;
            if (DiskCacheParseNumber(path.substr(i), number) && number >= INT32_MIN && number <= INT32_MAX)
                record.number = static_cast<int32_t>(number);
            break;
        }
    }
    RecursiveLockScope lock(m_Lock);
    // A path registered again (an entry written anew) replaces its old record,
    // so that its bytes are not counted twice.
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->second.path == path)
        {
            m_UsedBytes -= it->second.size;
            m_Entries.erase(it);
            break;
        }
    }
    m_UsedBytes += size;
    m_Entries.emplace(time, record);
}

// The time is the table's key, so a new time needs the record taken out and put back; changing it
// in place would break the order. An unknown path is ignored, and the info file on disk is not
// written here.
void CacheFolder::TouchEntry(const core::string& path, int64_t time)
{
    RecursiveLockScope lock(m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->second.path == path)
        {
            CacheEntryRecord record = it->second;
            record.time = time;
            m_Entries.erase(it);
            m_Entries.emplace(time, record);
            return;
        }
    }
}

// Uses are counted: two marks need two releases before MayEvict may delete the entry.
void CacheFolder::MarkInUse(const core::string& path)
{
    RecursiveLockScope lock(m_Lock);
    ++m_InUse[path];
}

void CacheFolder::ReleaseInUse(const core::string& path)
{
    RecursiveLockScope lock(m_Lock);
    auto found = m_InUse.find(path);
    // A count of zero is erased rather than kept, because IsInUse and MayEvict ask only whether
    // the path is present.
    if (found != m_InUse.end() && --found->second <= 0)
        m_InUse.erase(found);
}

bool CacheFolder::IsInUse(const core::string& path)
{
    RecursiveLockScope lock(m_Lock);
    return m_InUse.count(path) != 0;
}

// Gives the smaller of the budget left and the volume's free space: 30 used of 100 leaves 70, and
// 50 free on the volume makes it 50. Above the budget the limit is 0, since a negative difference
// would turn into a huge unsigned number.
uint64_t CacheFolder::GetAvailableSpace()
{
    int64_t used = 0;
    int64_t maximum = 0;
    {
        RecursiveLockScope lock(m_Lock);
        used = m_UsedBytes;
        maximum = m_MaximumBytes;
    }
    const uint64_t limit = used > maximum ? 0 : static_cast<uint64_t>(maximum - used);
    // The root may not exist yet: its volume is its parent's.
    core::string probe = m_Root;
    while (!probe.empty() && !DiskCachePathExists(probe))
    {
        const core::string parent = DeleteLastPathComponent(probe);
        // Ends the climb when the parent is no shorter than the path; otherwise the loop could
        // repeat the same folder for ever.
        if (parent.size() >= probe.size())
            break;
        probe = parent;
    }
    struct statvfs volume;
    if (probe.empty() || ::statvfs(probe.c_str(), &volume) != 0)
    {
        ConsolePrintf("statvfs failed with errno=%d; path was %s\n", errno, m_Root.c_str());
        // Without figures for the volume, the budget alone answers.
        return limit;
    }
    const uint64_t free = static_cast<uint64_t>(volume.f_bsize) * static_cast<uint64_t>(volume.f_bavail);
    return free < limit ? free : limit;
}

// Call with m_Lock held, as m_InUse is read directly. The deletion is the last operand, so it runs
// only once the entry has proved to be a real directory, unused here and not locked. True means it
// is gone from disk, and the caller must then drop the record.
bool CacheFolder::MayEvict(const CacheEntryRecord& entry)
{
    return DiskCacheIsDirectory(entry.path) && m_InUse.count(entry.path) == 0 && !IsPathLocked(entry.path) &&
           DiskCacheDeleteBelow(m_Root, entry.path);
}

// Call with m_Lock held. Removes entries from the oldest on until amount reaches bytes and returns
// what was reached, which may fall short. Without countFromUsed, sizes are added up: start 10,
// wanted 50, entries of 20 and 30 give 30, then 60. With it, the room is worked out anew from the
// budget: 120 used of 100, after removing 30, gives 10.
uint64_t CacheFolder::EvictLocked(uint64_t start, uint64_t bytes, bool countFromUsed)
{
    uint64_t amount = start;
    auto it = m_Entries.begin();
    while (amount < bytes && it != m_Entries.end())
    {
        if (!MayEvict(it->second))
        {
            // A kept entry stays in the table with its bytes counted, and the search goes on to
            // the next newer one.
            ++it;
            continue;
        }
        const int64_t size = it->second.size;
        m_UsedBytes -= size;
        it = m_Entries.erase(it);
        if (countFromUsed)
            amount = m_UsedBytes > m_MaximumBytes ? 0 : static_cast<uint64_t>(m_MaximumBytes - m_UsedBytes);
        else
            amount += static_cast<uint64_t>(size);
    }
    return amount;
}

bool CacheFolder::EvictForBytes(uint64_t bytes)
{
    RecursiveLockScope lock(m_Lock);
    // The lock is held from measuring to evicting, so no registration comes between. The volume is
    // asked once; afterwards the recorded entry sizes stand for what was freed.
    return EvictLocked(GetAvailableSpace(), bytes, false) >= bytes;
}

bool CacheFolder::EvictUntilFree(uint64_t bytes)
{
    RecursiveLockScope lock(m_Lock);
    // Looks at the budget only, not at the volume's free space as EvictForBytes does.
    const uint64_t start = m_UsedBytes > m_MaximumBytes ? 0 : static_cast<uint64_t>(m_MaximumBytes - m_UsedBytes);
    return EvictLocked(start, bytes, true) >= bytes;
}

void CacheFolder::WriteRootInfo(bool renew)
{
    const core::string cacheDirectory = GetEntryPath(core::string(), false);
    // Nothing is written, and the expiration is not renewed, when the folder is not yet on disk or
    // is itself a link.
    if (cacheDirectory.empty() || !DiskCacheIsDirectory(cacheDirectory))
        return;
    RecursiveLockScope lock(m_Lock);
    if (renew)
        m_ExpirationTime = DiskCacheNow() + kExpirationDelay;
    // The table is ordered by time, so its first record is the oldest; an empty table stores 0.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->second.time;
    // Two 64-bit numbers of at most 20 digits, the 1, three line ends and the terminator need 45
    // characters.
    char text[96];
    std::snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpirationTime), 1,
                  static_cast<unsigned long long>(oldest));
    DiskCacheWriteText(DiskCacheJoin(cacheDirectory, kDiskCacheInfoName), core::string(text));
}

int64_t CacheFolder::GetUsedBytes()
{
    RecursiveLockScope lock(m_Lock);
    return m_UsedBytes;
}

int64_t CacheFolder::GetMaximumBytes()
{
    RecursiveLockScope lock(m_Lock);
    return m_MaximumBytes;
}

void CacheFolder::SetMaximumBytes(int64_t bytes)
{
    RecursiveLockScope lock(m_Lock);
    m_MaximumBytes = bytes;
}

int64_t CacheFolder::GetExpirationTime()
{
    RecursiveLockScope lock(m_Lock);
    return m_ExpirationTime;
}

// Copies the records under the lock, oldest first, so the caller can walk them while the index
// changes.
dynamic_array<CacheEntryRecord> CacheFolder::GetEntries()
{
    RecursiveLockScope lock(m_Lock);
    dynamic_array<CacheEntryRecord> out(kMemTempAlloc);
    for (const auto& entry : m_Entries)
        out.PushBack(entry.second);
    return out;
}

// Changes only the index and its byte count; the files on disk are left to the caller.
void CacheFolder::ForgetEntry(const core::string& path)
{
    RecursiveLockScope lock(m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->second.path == path)
        {
            m_UsedBytes -= it->second.size;
            m_Entries.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// DiskCache

DiskCache::DiskCache(const core::string& libraryDirectory)
    : m_LibraryDirectory(libraryDirectory)
{
}

DiskCache::~DiskCache()
{
    delete m_Current;
}

core::string DiskCache::GetCacheRoot() const
{
    return DiskCacheRootOf(m_LibraryDirectory);
}

void DiskCache::Init()
{
    // INT64_MAX sets no real budget, which leaves the volume's free space as the limit that
    // matters.
    OpenCache(core::string(kDiskCacheSharedName), INT64_MAX);
    DiskCacheCleanTempAt(GetCacheRoot());
    // Tells that the cache is open, not that its entries are known: the index may still be
    // running, and CacheFolder has its own flag for that.
    m_Ready.store(true, std::memory_order_release);
}

void DiskCache::OpenCache(const core::string& name, int64_t maximumBytes)
{
    // Deleting the old folder joins its index thread, so that index has ended before the new
    // folder opens.
    delete m_Current;
    m_Current = new CacheFolder(GetCacheRoot());
    // The name must be set before WriteRootInfo, which builds its path from it. The renewed
    // expiration goes into the info file, from which Open reads it back.
    m_Current->SetName(name);
    m_Current->WriteRootInfo(true);
    m_Current->SetMaximumBytes(maximumBytes);
    m_Current->Open(name, true);
}

DiskCache* DiskCacheInstance()
{
    std::lock_guard<std::mutex> lock(DiskCacheInstanceLock());
    if (s_DiskCache == nullptr)
    {
        const char* library = LibraryPath();
        s_DiskCache = new DiskCache(core::string(library != nullptr ? library : ""));
        s_DiskCache->Init();
    }
    return s_DiskCache;
}

DiskCache* RecreateDiskCache(const core::string& libraryDirectory)
{
    std::lock_guard<std::mutex> lock(DiskCacheInstanceLock());
    // Pointers to the former cache or its folder end here, so callers must fetch them again.
    delete s_DiskCache;
    s_DiskCache = new DiskCache(libraryDirectory);
    s_DiskCache->Init();
    return s_DiskCache;
}

void DestroyDiskCache()
{
    std::lock_guard<std::mutex> lock(DiskCacheInstanceLock());
    delete s_DiskCache;
    s_DiskCache = nullptr;
}

// ---------------------------------------------------------------------------
// Free operations

core::string ResolveCachePath(const core::string& name, bool create)
{
    // Works from the cache root, not from the current folder, so "Temp" lies beside "Shared". An
    // empty name without create returns the root and touches no disk.
    const core::string root = DiskCacheCurrentRoot();
    if (root.empty() || !DiskCacheNameIsConfined(name))
        return core::string();
    if (name.empty() && !create)
        return root;
    const core::string path = name.empty() ? root : DiskCacheJoin(root, name.c_str());
    if (create && !DiskCacheMakeDirectories(path))
        return core::string();
    return path;
}

// The file holds a negative marker, a time, a count and that many names, for example "-1",
// "1700000000", "2", "a", "b". The negative marker sets it apart from a cache directory's info,
// whose first line is an expiration time. On failure time is 0 and files is left as it was.
bool ReadEntryInfo(const core::string& entryPath, int64_t* time, dynamic_array<core::string>* files)
{
    if (time != nullptr)
        *time = 0;
    core::string text;
    if (!DiskCacheReadText(DiskCacheJoin(entryPath, kDiskCacheInfoName), text))
        return false;
    const dynamic_array<core::string> lines = DiskCacheLines(text);
    int64_t marker = 0;
    int64_t stamp = 0;
    int64_t count = 0;
    if (lines.size() < 3 || !DiskCacheParseNumber(lines[0], marker) || marker >= 0 ||
        !DiskCacheParseNumber(lines[1], stamp) || !DiskCacheParseNumber(lines[2], count) || count < 0)
        return false;
    // At least three lines are known to exist here, so the subtraction cannot wrap. Callers that
    // ask for names need at least one; those after the time alone accept a count of 0.
    if (static_cast<uint64_t>(count) > lines.size() - 3 || (files != nullptr && count == 0))
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        // A listed name must be a file inside the entry: "." is the entry
        // itself.
        const core::string& name = lines[static_cast<size_t>(3 + i)];
        if (name == core::string(".") || name.Find(core::string("/")) != core::string::npos ||
            name.Find(core::string("..")) != core::string::npos)
            return false;
    }
    if (time != nullptr)
        *time = stamp;
    // Filled only after the listed names have passed, so a refused file never leaves half a list.
    if (files != nullptr)
    {
        files->Clear();
        for (int64_t i = 0; i < count; ++i)
            files->PushBack(lines[static_cast<size_t>(3 + i)]);
    }
    return true;
}

// Writes the form that ReadEntryInfo reads. Names stand one to a line, so none may be empty or
// contain a line end, or the count would no longer match the lines.
uint32_t WriteEntryInfo(const core::string& entryPath, const dynamic_array<core::string>& files, int64_t time)
{
    char head[64];
    std::snprintf(head, sizeof(head), "%d\n%lld\n%d\n", -1, static_cast<long long>(time),
                  static_cast<int>(files.size()));
    core::string text(head);
    for (const core::string& name : files)
    {
        text += name;
        text += "\n";
    }
    return DiskCacheWriteText(DiskCacheJoin(entryPath, kDiskCacheInfoName), text);
}

core::string GetCacheTempFolder()
{
    const core::string temp = ResolveCachePath(core::string("Temp"), true);
    if (temp.empty())
    {
        VELTO_LOG_ERROR("Failed to get Caching Temp directory!");
        return core::string();
    }
    return CreateTemporaryCacheDirectory(temp + "/", kDiskCacheTempAttempts);
}

void CleanCacheTempFolder()
{
    DiskCacheCleanTempAt(DiskCacheCurrentRoot());
}

bool MoveCacheFolder(const core::string& from, const core::string& to)
{
    // rename could replace an existing file or an empty directory at the target, hence this test
    // first.
    if (DiskCachePathExists(to))
    {
        VELTO_LOG_ERROR("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str());
        return false;
    }
    // rename cannot cross file systems, so both paths must lie on the same one, as folders below
    // one cache root normally do.
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    VELTO_LOG_ERROR("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(), errno);
    return false;
}

// Hashes the last part of the address without its query, followed by the version.
// "files/level.bundle?v=2" gives "level.bundle" plus the hash text, so the leading folders and the
// query do not change the entry's name. A default-made hash stands for no version and adds
// nothing.
core::string CacheFolderNameForURL(const core::string& url, const Hash128& versionHash)
{
    size_t start = 0;
    for (size_t i = url.size(); i > 0; --i)
    {
        if (url[i - 1] == '/')
        {
            start = i;
            break;
        }
    }
    core::string text = url.substr(start);
    const size_t query = text.Find(core::string("?"));
    if (query != core::string::npos)
        text = text.substr(0, query);
    if (versionHash != Hash128())
        text += Hash128ToString(versionHash);
    return Sha1HexString(text.c_str(), text.size());
}

bool IsVersionCached(const core::string& url, const Hash128& versionHash)
{
    CacheFolder* folder = DiskCacheInstance()->GetCurrentFolder();
    if (folder == nullptr)
        return false;
    const core::string path = folder->GetEntryPath(CacheFolderNameForURL(url, versionHash), false);
    if (path.empty())
        return false;
    // Passing a list makes ReadEntryInfo insist on at least one named file. Whether those files
    // exist is not looked at.
    dynamic_array<core::string> files(kMemTempAlloc);
    return ReadEntryInfo(path, nullptr, &files);
}

// The disk comes first: when the deletion fails, the record stays and its bytes still count. A
// path already missing counts as deleted, so its leftover record goes too.
bool DeleteCachePath(const core::string& path)
{
    DiskCache* cache = DiskCacheInstance();
    if (!DiskCacheDeleteBelow(cache->GetCacheRoot(), path))
        return false;
    if (CacheFolder* folder = cache->GetCurrentFolder())
        folder->ForgetEntry(path);
    return true;
}

// ---------------------------------------------------------------------------
// The bundle loaders' table

namespace
{
// Fetched through the instance each time, so the first hook call makes the cache, and a recreated
// cache is picked up by the next one.
CacheFolder* DiskCacheHookFolder()
{
    return DiskCacheInstance()->GetCurrentFolder();
}

// Says that the cache is open, not that its entries are indexed; DiskCacheHookIndexReady answers
// that.
bool DiskCacheHookIsReady()
{
    DiskCache* cache = DiskCacheInstance();
    return cache->IsReady() && cache->GetCurrentFolder() != nullptr;
}

bool DiskCacheHookIndexReady()
{
    CacheFolder* folder = DiskCacheHookFolder();
    return folder != nullptr && folder->IsReady();
}

bool DiskCacheHookCompression()
{
    return DiskCacheInstance()->IsCompressionEnabled();
}

// Without a current folder the answer is the same empty path that a refused name gives.
core::string DiskCacheHookEntryPath(const core::string& name, bool create)
{
    CacheFolder* folder = DiskCacheHookFolder();
    return folder != nullptr ? folder->GetEntryPath(name, create) : core::string();
}

void DiskCacheHookTouch(const core::string& path, int64_t time)
{
    if (CacheFolder* folder = DiskCacheHookFolder())
        folder->TouchEntry(path, time);
}

void DiskCacheHookMarkInUse(const core::string& path)
{
    if (CacheFolder* folder = DiskCacheHookFolder())
        folder->MarkInUse(path);
}

void DiskCacheHookReleaseInUse(const core::string& path)
{
    if (CacheFolder* folder = DiskCacheHookFolder())
        folder->ReleaseInUse(path);
}

void DiskCacheHookRegister(const core::string& path, int64_t size)
{
    if (CacheFolder* folder = DiskCacheHookFolder())
        folder->RegisterEntry(path, size);
}

uint64_t DiskCacheHookAvailable()
{
    CacheFolder* folder = DiskCacheHookFolder();
    return folder != nullptr ? folder->GetAvailableSpace() : 0;
}

bool DiskCacheHookEvict(uint64_t bytes)
{
    // Goes through EvictForBytes, so both the budget and the volume's free space count.
    CacheFolder* folder = DiskCacheHookFolder();
    return folder != nullptr && folder->EvictForBytes(bytes);
}

void DiskCacheInstallAtStartup(void*)
{
    InstallDiskCacheHooks();
}

void DiskCacheRemoveAtShutdown(void*)
{
    // The hooks go first: a loader call through them after the destruction would make a new cache
    // by way of DiskCacheInstance.
    ResetBundleCacheHooks();
    DestroyDiskCache();
}

[[maybe_unused]] const int s_DiskCacheRegistered =
    RuntimeInitRegistration(0, &DiskCacheInstallAtStartup, &DiskCacheRemoveAtShutdown, 0, nullptr);
} // namespace

// Stores function pointers only; the cache itself is made later, by the first call that asks for
// DiskCacheInstance.
void InstallDiskCacheHooks()
{
    BundleCacheHooks hooks;
    hooks.isReady = &DiskCacheHookIsReady;
    hooks.isIndexReady = &DiskCacheHookIndexReady;
    hooks.isCompressionEnabled = &DiskCacheHookCompression;
    hooks.folderNameForURL = &CacheFolderNameForURL;
    hooks.getEntryPath = &DiskCacheHookEntryPath;
    hooks.readEntryInfo = &ReadEntryInfo;
    hooks.writeEntryInfo = &WriteEntryInfo;
    hooks.touchEntry = &DiskCacheHookTouch;
    hooks.markInUse = &DiskCacheHookMarkInUse;
    hooks.releaseInUse = &DiskCacheHookReleaseInUse;
    hooks.registerEntry = &DiskCacheHookRegister;
    hooks.getAvailableSpace = &DiskCacheHookAvailable;
    hooks.evictForBytes = &DiskCacheHookEvict;
    hooks.getCacheTempFolder = &GetCacheTempFolder;
    hooks.moveCacheFolder = &MoveCacheFolder;
    hooks.deleteCachePath = &DeleteCachePath;
    SetBundleCacheHooks(hooks);
}
