list(APPEND SCRIPT_COMPONENT_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptComponentTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LazyMethodCacheTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScriptCacheTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScriptLegacyReadTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourCoroutineTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptMessageSendTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../../Scripts/VeltoEngine/Tests/ObjectWrapperTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../objects/Tests/AllocationCallCounter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../../Platform/ambrel/Tests/RuntimeTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../objects/Tests/GameObjectTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../objects/Tests/ObjectTestEnvironment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../transform/Tests/TransformTestSupport.cpp
)
if(VELTO_BUILD_TESTS)
    cmake_language(DEFER CALL target_link_options ScriptComponentTests PRIVATE
        "LINKER:--wrap=_ZN17AllocationManager8AllocateEmmijPKci"
        "LINKER:--wrap=_ZN17AllocationManager10ReallocateEPvmmijPKci")
endif()
