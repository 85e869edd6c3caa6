# Transform trees, the hierarchy edits of Transform, space conversions and the
# world-pose assignment (append to TRANSFORM_SOURCES / TRANSFORM_TEST_SOURCES,
# paths relative to Runtime/transform).
list(APPEND TRANSFORM_SOURCES
    ObjectInstantiation.cpp
    RectTransform.cpp
    RectTransformPropertyBinding.cpp
    RendererBounds.cpp
    Transform.cpp
    TransformHierarchy.cpp
    TransformHierarchyEdits.cpp
    TransformPaths.cpp
    TransformReplacement.cpp
    TransformSerialization.cpp
    TransformSpace.cpp
    TransformTree.cpp
    WorldPose.cpp
)
list(APPEND TRANSFORM_TEST_SOURCES
    ../objects/Tests/AllocationCallCounter.cpp
    ../objects/Tests/GameObjectTestSupport.cpp
    ../objects/Tests/ObjectTestEnvironment.cpp
    ../serialize/Tests/SerializeTestEnvironment.cpp
    ../serialize/Tests/TransferTestSupport.cpp
    Tests/ObjectInstantiationTests.cpp
    Tests/RectTransformTests.cpp
    Tests/RendererBoundsTests.cpp
    Tests/TransformHierarchyTests.cpp
    Tests/TransformSerializationTests.cpp
    Tests/TransformSpaceTests.cpp
    Tests/TransformTestSupport.cpp
    Tests/TransformTreeTests.cpp
)
