# Sources and tests of this area (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
list(APPEND FILES_SOURCES
    vfs/File.cpp
    vfs/FileAccessor.cpp
    vfs/FileEntry.cpp
    vfs/FileSystemHandler.cpp
    vfs/FileSystemMove.cpp
    vfs/FileSystemRoot.cpp
    vfs/FileUtilities.cpp
    vfs/HandlerChain.cpp
    vfs/IFile.cpp
    vfs/LocalFileSystemPosix.cpp
    vfs/LocalFileSystemPosix_Folders.cpp
    vfs/LocalFileSystemiPhone.cpp
    vfs/MemoryFile.cpp
    vfs/MemoryFileData.cpp
    vfs/MemoryFileSystem.cpp
    vfs/PlatformFolders.cpp
    vfs/PlayerDataArchiveInstall.cpp
    vfs/RingBufferMemoryFileData.cpp
)
list(APPEND FILES_TEST_SOURCES
    vfs/Tests/FileEntryTests.cpp
    vfs/Tests/FileSystemMoveTests.cpp
    vfs/Tests/FileSystemRootTests.cpp
    vfs/Tests/FileUtilitiesTests.cpp
    vfs/Tests/LocalFileSystemTests.cpp
    vfs/Tests/MemoryFileDataTests.cpp
    vfs/Tests/MemoryFileSystemTests.cpp
    vfs/Tests/PlayerDataArchiveTests.cpp
)
