list(APPEND AMBREL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CollectorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InvocationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetadataTests.cpp
    ${VELTO_TEST_WORLD_SCRIPT_RUNTIME}
    ${CMAKE_CURRENT_LIST_DIR}/ScriptExampleTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestImage.cpp
)
