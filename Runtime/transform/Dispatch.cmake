# Sources and tests of this area (append to TRANSFORM_SOURCES / TRANSFORM_TEST_SOURCES, paths relative to Runtime/transform).
# Change dispatch (value changes gathered per frame, hierarchy events sent at
# once) and the render group manager.
list(APPEND TRANSFORM_SOURCES
    TransformChangeDispatch.cpp
    TransformHierarchyChangeDispatch.cpp
    RenderGroupManager.cpp
)
list(APPEND TRANSFORM_TEST_SOURCES
    Tests/TransformChangeDispatchTests.cpp
    Tests/TransformHierarchyChangeDispatchTests.cpp
    Tests/RenderGroupManagerTests.cpp
)
