# Sources and tests of this area (append to TRANSFORM_SOURCES / TRANSFORM_TEST_SOURCES, paths relative to Runtime/transform).
