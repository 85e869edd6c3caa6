# Persistent manager, object loading, property binding and the mesh collision
# cache (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
list(APPEND FILES_SOURCES
    persistent/InstanceIDRemapper.cpp
    persistent/PersistentManager.cpp
    persistent/PathNamePersistentManager.cpp
    persistent/PersistentManager_Loading.cpp
    persistent/SerializedFileOpener.cpp
    persistent/GenericPropertyBinding.cpp
    persistent/MeshCollisionCache.cpp
    persistent/MetaPassCapture.cpp
)
list(APPEND FILES_TEST_SOURCES
    persistent/Tests/PersistentManagerTests.cpp
    persistent/Tests/PersistentManagerLoadingTests.cpp
    persistent/Tests/PersistentManagerFileTests.cpp
    persistent/Tests/GenericPropertyBindingTests.cpp
    persistent/Tests/MeshCollisionCacheTests.cpp
)
list(APPEND FILES_LINK_LIBRARIES velto_serialize velto_objects)
