#include "Runtime/files/vfs/LocalFileSystemiPhone.h"

#include <cerrno>
#include <sys/xattr.h>

#include "Runtime/files/vfs/PlatformFolders.h"

const char* const kBackupExclusionAttribute = "user.velto3d.exclude-from-backup";

bool LocalFileSystemiPhone::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values)
{
    const uint32_t backupBits = kFileFlag1 | kFileFlag8;
    if ((mask & backupBits) == 0)
        return true;
    // Flag 1 alone in the mask, cleared in the values, leaves the mark as it is.
    if ((mask & kFileFlag8) == 0 && (values & backupBits) == 0)
        return true;
    if ((values & backupBits) != 0)
    {
        const unsigned char marked = 1;
        return ::setxattr(entry.m_Path, kBackupExclusionAttribute, &marked, 1, 0) == 0;
    }
    if (::removexattr(entry.m_Path, kBackupExclusionAttribute) == 0)
        return true;
    // Clearing a mark that is not there leaves the file as asked.
    return errno == ENODATA;
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return GetPlatformBundlePath();
}

core::string LocalFileSystemiPhone::GetApplicationContentsPath()
{
    return GetPlatformBundlePath();
}

core::string LocalFileSystemiPhone::GetCachesFolder()
{
    return GetPlatformCachesPath();
}

core::string LocalFileSystemiPhone::GetUserAppDataFolder()
{
    return GetPlatformLibraryPath();
}
