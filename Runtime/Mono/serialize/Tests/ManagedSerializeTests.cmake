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
    ${VELTO_TEST_ALLOCATION_COUNTER}
    ${VELTO_TEST_WORLD_SCRIPT_RUNTIME}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS}
)
velto_tests(ManagedSerializeTests SOURCES ${MANAGED_SERIALIZE_TEST_SOURCES}
    DEPENDS velto_mono velto_veltoengine velto_writer velto_loading)
