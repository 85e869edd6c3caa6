// The player data archive install: when "data.velto3d" exists in the data folder,
// an archive handler is put in front of the local file system so that the
// archive's files shadow the data folder's files of the same name.
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/archive/ArchiveFileSystem.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/HandlerChain.h"
#include "Runtime/files/vfs/LocalFileSystemHandler.h"

void DestroyPlayerDataArchive(ArchiveFileSystem* archive)
{
    VELTO_DELETE(archive, kMemFile);
}

bool FileSystemRoot::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileEntry archiveEntry(archivePath);
    if (archiveEntry.m_Handler == nullptr || !archiveEntry.m_Handler->Exists(archiveEntry))
    {
        // A line of its own: the shell's next trace would otherwise be run
        // into it.
        ConsolePrintf("Player data archive not found at `%s`, using local filesystem\n", archivePath);
        return false;
    }
    {
        WriteLockScope lock(m_MountLock);
        if (m_PlayerDataArchive == nullptr)
        {
            m_PlayerDataArchive = VELTO_NEW(ArchiveFileSystem, kMemFile, dataFolder);
            HandlerChain* chain = VELTO_NEW(HandlerChain, kMemFile);
            // Added last, asked first: archive files shadow local ones.
            chain->Add(m_LocalHandler);
            chain->Add(m_PlayerDataArchive);
            m_PlayerDataChain = chain;
            m_RootHandler = chain;
        }
    }
    if (!m_PlayerDataArchive->MountArchive(archivePath, nullptr))
    {
        ConsolePrintf("Failed to install Player data archive: %s!", archivePath);
        return false;
    }
    return true;
}
