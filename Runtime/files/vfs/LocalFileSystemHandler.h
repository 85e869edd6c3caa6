#pragma once
// Base of the handlers that serve the device's own storage: a FileSystemHandler
// with the ten folder queries of local storage added.
#include <cstdint>

#include "Runtime/files/vfs/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    // The application's own path, and the folder that contains its contents.
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetManagedFolder() = 0;
    virtual core::string GetDataFolder() = 0;
    virtual core::string GetCachesFolder() = 0;
    virtual core::string GetUserAppDataFolder() = 0;
    virtual core::string GetUserConfigFolder() = 0;
    virtual core::string GetLastErrorText() = 0;
    virtual uint64_t ReservedFolderQuery() = 0;
    // Bytes available to unprivileged users on the file system of the path.
    virtual bool GetFreeDiskSpace(const char* path, uint64_t* bytes) = 0;
};
