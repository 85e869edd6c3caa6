list(APPEND CORE_SOURCES
    Strings/StringUtilities.cpp
)
