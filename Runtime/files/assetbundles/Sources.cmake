# Asset bundles: the bundle object, the registry and the archive mount paths
# (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
list(APPEND FILES_SOURCES
    assetbundles/ArchiveMountPath.cpp
    assetbundles/AssetBundle.cpp
    assetbundles/AssetBundleAssetRequest.cpp
    assetbundles/AssetBundleManager.cpp
    assetbundles/BundleCacheHooks.cpp
    assetbundles/AssetBundleLoadFromAsyncOperation.cpp
    assetbundles/AssetBundleLoadFromStreamAsyncOperation.cpp
    assetbundles/BundleTemporaryFolder.cpp
    assetbundles/StreamedBundleDownload.cpp
    assetbundles/UnloadAssetBundle.cpp
)
list(APPEND FILES_TEST_SOURCES
    assetbundles/Tests/AssetBundleTests.cpp
    assetbundles/Tests/AssetBundleManagerTests.cpp
    assetbundles/Tests/AssetBundleLoadTests.cpp
    ${VELTO_TEST_WORLD_TRANSFERS}
)
# The transfer-test helpers declare a global ToVector that clashes with the
# serialized-file tests' own in a shared batch.
set_source_files_properties(assetbundles/Tests/AssetBundleTests.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
