# Cache readers/writers and data folders (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files; FILES_LINK_LIBRARIES for libraries).
