# Text, paths and the small engine-wide utilities built on them.
list(APPEND CORE_SOURCES
    Strings/PathUtilities.cpp
    Strings/StringUtilities.cpp
    Strings/UnicodeConversion.cpp
    Strings/Utf16TextBuffer.cpp
    Utilities/AtomicFileWrite.cpp
    Utilities/BlockPool.cpp
    Utilities/CommandLine.cpp
    Utilities/EngineVersion.cpp
    Utilities/LazyStatic.cpp
    Utilities/LogOnce.cpp
    Utilities/OwnerService.cpp
    Utilities/RuntimeInitialize.cpp
    Utilities/SystemCopyBuffer.cpp
)
