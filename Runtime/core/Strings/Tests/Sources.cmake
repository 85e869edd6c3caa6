list(APPEND CORE_TEST_SOURCES
    Strings/Tests/TextFunctionsTests.cpp
)
