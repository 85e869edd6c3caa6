/*
 * Builds the application's folder paths from the file system root and the platform folders; the
 * persistent and cache folders are created on request.
 */
#include "Runtime/files/cache/DataFolders.h"

#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/PlatformFolders.h"

namespace
{
// Returns an empty string when the platform gives no folder or it cannot be created, so callers
// must check for that.
core::string ExistingOrCreatedFolder(const core::string& folder)
{
    if (folder.empty())
        return core::string();
    if (DirectoryExists(folder) || MakeDirectoryWithParents(folder))
        return folder;
    return core::string();
}
} // namespace

// Only composes the path; unlike the two getters below, it neither checks for the folder nor
// creates it.
core::string GetDataPath()
{
    FileSystemRoot* root = FileSystemInstance();
    const core::string contents = root != nullptr ? root->GetApplicationContentsPath() : core::string();
    return AppendPathComponent(contents, core::string("Data"));
}

core::string GetPersistentDataPath()
{
    return ExistingOrCreatedFolder(GetPlatformDocumentsPath());
}

core::string GetTemporaryCachePath()
{
    return ExistingOrCreatedFolder(GetPlatformCachesPath());
}

core::string GetSharedDataFolder()
{
    return core::string("Shared");
}
