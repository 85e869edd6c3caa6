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
# The object model tests' allocation counter (which also injects failures)
# sits in front of the allocation manager's two entry members; the test target
# is made after the fragments are read, so the link options are added at the
# end of this directory.
if(VELTO_BUILD_TESTS)
    cmake_language(DEFER CALL target_link_options TransformTests PRIVATE
        "LINKER:--wrap=_ZN17AllocationManager8AllocateEmmijPKci"
        "LINKER:--wrap=_ZN17AllocationManager10ReallocateEPvmmijPKci")
endif()
