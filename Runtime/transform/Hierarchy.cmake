# Transform trees, the hierarchy edits of Transform, space conversions and the
# world-pose assignment (append to TRANSFORM_SOURCES / TRANSFORM_TEST_SOURCES,
# paths relative to Runtime/transform).
list(APPEND TRANSFORM_SOURCES
    ObjectInstantiation.cpp
    RectTransform.cpp
    RectTransformPropertyBinding.cpp
    RectTransformWorldCorners.cpp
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
    ${VELTO_TEST_ALLOCATION_COUNTER}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT}
    ${VELTO_TEST_WORLD_TRANSFERS}
    Tests/ObjectInstantiationTests.cpp
    Tests/RectTransformTests.cpp
    Tests/RendererBoundsTests.cpp
    Tests/TransformHierarchyTests.cpp
    Tests/TransformSerializationTests.cpp
    Tests/TransformSpaceTests.cpp
    ${VELTO_TEST_WORLD_TRANSFORMS}
    Tests/TransformTreeTests.cpp
)
