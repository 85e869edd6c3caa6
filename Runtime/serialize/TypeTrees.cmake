# Sources and tests of this area (append to SERIALIZE_SOURCES / SERIALIZE_TEST_SOURCES, paths relative to Runtime/serialize).
