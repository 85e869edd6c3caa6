list(APPEND MONO_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GUIInputEventTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeldVerticesTests.cpp
)
list(APPEND MONO_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeInitializeOnLoadManagerTests.cpp)
