list(APPEND SCRIPT_COMPONENT_TEST_SOURCES
    ${VELTO_TEST_WORLD_SCRIPT_COMPONENTS}
    ${CMAKE_CURRENT_LIST_DIR}/LazyMethodCacheTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScriptCacheTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScriptLegacyReadTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourCoroutineTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptMessageSendTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../../Scripts/VeltoEngine/Tests/ObjectWrapperTests.cpp
    ${VELTO_TEST_ALLOCATION_COUNTER}
    ${VELTO_TEST_WORLD_SCRIPT_RUNTIME}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS}
)
if(VELTO_BUILD_TESTS)
    cmake_language(DEFER CALL target_link_options ScriptComponentTests PRIVATE
        "LINKER:--wrap=_ZN17AllocationManager8AllocateEmmijPKci"
        "LINKER:--wrap=_ZN17AllocationManager10ReallocateEPvmmijPKci")
endif()
