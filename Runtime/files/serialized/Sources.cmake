# Serialized files: the stored object file format and its reader (append to
# FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
list(APPEND FILES_SOURCES
    serialized/SerializedFile.cpp
)
list(APPEND FILES_TEST_SOURCES
    serialized/Tests/SerializedFileTests.cpp
    serialized/Tests/SerializedFileWriterManagerTests.cpp
)
list(APPEND FILES_LINK_LIBRARIES velto_serialize velto_objects)
# The round trips build game objects with transforms: the object model's and
# the transform module's test environments.
list(APPEND FILES_TEST_SOURCES
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT}
    ${VELTO_TEST_WORLD_TRANSFORMS}
)
