# Sources and tests of this area (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
