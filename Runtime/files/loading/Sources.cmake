# Load operations, the loading thread and its queues, and unused-asset
# collection (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to
# Runtime/files).
list(APPEND FILES_SOURCES
    loading/AsyncOperation.cpp
    loading/LoadedObjectQueue.cpp
    loading/LoadingHooks.cpp
    loading/LoadOperation.cpp
    loading/LoadSceneOperation.cpp
    loading/PreloadData.cpp
    loading/PreloadManagerOperation.cpp
    loading/PreloadQueue.cpp
    loading/UnloadUnusedAssetsOperation.cpp
    loading/UnusedAssetCollector.cpp
)
list(APPEND FILES_TEST_SOURCES
    loading/Tests/AsyncOperationTests.cpp
    loading/Tests/PreloadDataTests.cpp
    loading/Tests/LoadingTestSupport.cpp
    loading/Tests/LoadSceneOperationTests.cpp
    loading/Tests/PreloadQueueTests.cpp
    loading/Tests/UnusedAssetCollectorTests.cpp
)
# The loading, bundle, web and video tests build game objects with transforms:
# the object model's and the transform module's test environments.
list(APPEND FILES_TEST_SOURCES
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT}
    ${VELTO_TEST_WORLD_TRANSFORMS}
)
