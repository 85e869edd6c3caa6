# Script-field serialization, a sub-area of the script bridge: the command
# lists compiled from script classes' fields and the back ends that run them.
# The bridge frees a class's lists with its script cache, so both are one
# module (Bridge.cmake includes this list).
list(APPEND MONO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ManagedBinaryRead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedBinaryWrite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedCommandBuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedJsonTransfers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedRemapTransfer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTolerantRead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTransferTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTransfers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedTypeTreeTransfer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedValueRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedWrapperRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptClassSerializationCache.cpp
)
