list(APPEND CORE_TEST_SOURCES
    Strings/Tests/PathUtilitiesTests.cpp
    Strings/Tests/TextFunctionsTests.cpp
    Strings/Tests/UnicodeConversionTests.cpp
)
