# The script-field serialization tests: a program of their own on the bridge,
# the engine assembly and the content writer (Runtime/Mono/CMakeLists.txt
# includes this list).
set(MANAGED_SERIALIZE_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedCommandBuilderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedWriteAndTreeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedReadTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedComponentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedRemapTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTolerantTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedSceneFileTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedJsonTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedWrapperTests.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/AllocationCallCounter.cpp
    ${PROJECT_SOURCE_DIR}/Platform/ambrel/Tests/RuntimeTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/GameObjectTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
    ${PROJECT_SOURCE_DIR}/Runtime/transform/Tests/TransformTestSupport.cpp
)
velto_tests(ManagedSerializeTests SOURCES ${MANAGED_SERIALIZE_TEST_SOURCES}
    DEPENDS velto_mono velto_veltoengine velto_writer)
if(VELTO_BUILD_TESTS)
    cmake_language(DEFER CALL target_link_options ManagedSerializeTests PRIVATE
        "LINKER:--wrap=_ZN17AllocationManager8AllocateEmmijPKci"
        "LINKER:--wrap=_ZN17AllocationManager10ReallocateEPvmmijPKci")
endif()
