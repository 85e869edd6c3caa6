list(APPEND AMBREL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CollectionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContainerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoroutineTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateTimeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DelegateTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GuidTests.cpp
)
