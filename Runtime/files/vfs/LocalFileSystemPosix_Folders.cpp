// The folder queries of the POSIX local handler: the home folder behind "~",
// the user configuration folder and the folders derived from the application
// path, and the free space of a file system.
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/LocalFileSystemPosix.h"

// Answers an empty string when neither source gives a folder.
core::string LocalFileSystemPosix::GetHomeFolder()
{
    if (!m_HomeCache.empty())
        return m_HomeCache;
    // HOME wins whenever it is set, even to an empty text; the user database is asked only when
    // the variable is absent.
    if (const char* home = std::getenv("HOME"))
    {
        m_HomeCache = home;
    }
    else if (const passwd* user = ::getpwuid(::getuid()))
    {
        if (user->pw_dir != nullptr)
            m_HomeCache = user->pw_dir;
    }
    return m_HomeCache;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    // Nothing on this platform sets the plain POSIX application path.
    return core::string();
}

// Goes through the virtual GetApplicationPath, so a derived handler may replace either step.
core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return DeleteLastPathComponent(GetApplicationPath());
}

// Adds one level to the data folder: with contents at "/b/App", data is "/b/App/Data" and this is
// "/b/App/Data/Managed".
core::string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathComponent(GetDataFolder(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathComponent(GetApplicationContentsPath(), core::string("Data"));
}

core::string LocalFileSystemPosix::GetCachesFolder()
{
    const core::string base = GetUserAppDataFolder();
    const core::string folder = AppendPathComponent(base, core::string("Caches"));
    // Creation is tried only with a known base and a folder not yet there. A failure is logged and
    // the path still returned, so an answer does not prove that the folder exists.
    if (!base.empty() && ::access(folder.c_str(), F_OK) != 0 && ::mkdir(folder.c_str(), 0755) != 0)
    {
        ConsolePrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", folder.c_str(), GetLastErrorText().c_str(),
                      FileSystemRoot::GetCurrentDirectory().c_str());
    }
    return folder;
}

core::string LocalFileSystemPosix::GetUserAppDataFolder()
{
    return GetUserConfigFolder();
}

// Reads HOME directly and not through GetHomeFolder, so without the variable the answer is empty
// and nothing is created. Otherwise asking for the path may also create the last folder, open to
// its owner only.
core::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return core::string();
    const core::string folder = AppendPathComponent(core::string(home), core::string(".config/velto3d"));
    if (::access(folder.c_str(), F_OK) != 0)
    {
        ConsolePrintf("Creating user config folder: %s\n", folder.c_str());
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

core::string LocalFileSystemPosix::GetLastErrorText()
{
    return core::string();
}

uint64_t LocalFileSystemPosix::ReservedFolderQuery()
{
    return 0;
}

// The path must exist, since statvfs looks up the file system that holds it. On failure *bytes is
// left alone.
bool LocalFileSystemPosix::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    struct statvfs statistics;
    if (::statvfs(path, &statistics) != 0)
    {
        ConsolePrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000. Both are widened
    // before multiplying, so narrower field types cannot overflow.
    if (bytes != nullptr)
        *bytes = static_cast<uint64_t>(statistics.f_bavail) * static_cast<uint64_t>(statistics.f_frsize);
    return true;
}
