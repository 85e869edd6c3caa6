# Sources and tests of this area (append to OBJECTS_SOURCES / OBJECTS_TEST_SOURCES).
