list(APPEND MONO_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BridgeTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerLoopTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptCallTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoManagerTests.cpp
    ${VELTO_TEST_ALLOCATION_COUNTER}
    ${VELTO_TEST_WORLD_SCRIPT_RUNTIME}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS}
)
# The allocation counter sits in front of the allocation manager's two entry
# members (see the object-model tests).
if(VELTO_BUILD_TESTS)
    cmake_language(DEFER CALL target_link_options MonoTests PRIVATE
        "LINKER:--wrap=_ZN17AllocationManager8AllocateEmmijPKci"
        "LINKER:--wrap=_ZN17AllocationManager10ReallocateEPvmmijPKci")
endif()
