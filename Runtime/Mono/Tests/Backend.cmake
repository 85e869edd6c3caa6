list(APPEND MONO_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingBackendTests.cpp
)
