list(APPEND CORE_TEST_SOURCES
    Strings/Tests/PathUtilitiesTests.cpp
    Strings/Tests/TextFunctionsTests.cpp
    Strings/Tests/UnicodeConversionTests.cpp
    Utilities/Tests/BlockPoolTests.cpp
    Utilities/Tests/CommandLineTests.cpp
    Utilities/Tests/EngineVersionTests.cpp
    Utilities/Tests/LogOnceTests.cpp
    Utilities/Tests/OwnerServiceTests.cpp
    Utilities/Tests/RuntimeInitializeTests.cpp
)
