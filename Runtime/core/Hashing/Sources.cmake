# Hashing, handle and slot containers, the collision cache, chunked text output
# and the plug-in message record.
list(APPEND CORE_SOURCES
    Hashing/Crc32.cpp
    Hashing/Half.cpp
    Hashing/Hash128.cpp
    Hashing/SpookyHash.cpp
    Containers/CollisionCacheTable.cpp
    Containers/ColumnSlotPool.cpp
    Containers/GenerationalHandleAllocator.cpp
    Strings/ChunkedStringBuilder.cpp
    Strings/IntegerTextOutput.cpp
    Utilities/PluginMessage.cpp
)
