list(APPEND CORE_SOURCES
    Containers/BitArray.cpp
    Containers/CommonStrings.cpp
    Containers/EngineString.cpp
    Containers/SharedConstString.cpp
    Containers/ThreadSharedObject.cpp
)
