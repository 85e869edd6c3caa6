# Cache readers/writers and data folders (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files; FILES_LINK_LIBRARIES for libraries).
list(APPEND FILES_SOURCES
    cache/AsyncReadManager.cpp
    cache/DataFolders.cpp
    cache/FileCacherRead.cpp
)
list(APPEND FILES_TEST_SOURCES
    cache/Tests/AsyncReadManagerTests.cpp
    cache/Tests/FileCacherReadTests.cpp
    cache/Tests/DataFoldersTests.cpp
)
list(APPEND FILES_LINK_LIBRARIES velto_serialize)
