list(APPEND CORE_SOURCES
    Containers/AlignedByteBuffer.cpp
    Containers/BitArray.cpp
    Containers/CommonStrings.cpp
    Containers/EngineString.cpp
    Containers/SharedConstString.cpp
    Containers/ThreadSharedObject.cpp
)
