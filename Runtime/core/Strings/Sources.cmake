list(APPEND CORE_SOURCES
    Strings/PathUtilities.cpp
    Strings/StringUtilities.cpp
    Strings/UnicodeConversion.cpp
    Strings/Utf16TextBuffer.cpp
)
