#pragma once
// The local handler the file system root creates. It answers the application
// folder queries from the platform folder provider (bundle, library, caches)
// and maps file flags 1 and 8 to the exclude-from-backup mark, kept here as an
// extended attribute in the user namespace.
#include "Runtime/files/vfs/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values) override;

    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetCachesFolder() override;
    core::string GetUserAppDataFolder() override;
};

// Name of the extended attribute that marks a file as excluded from backup.
extern const char* const kBackupExclusionAttribute;
