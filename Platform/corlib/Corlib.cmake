# The class library image "mscorlib.dll", built into the runtime's library
# (Platform/ambrel includes this list): the runtime loads the image at
# start-up and the library's classes are built on the runtime, so the two are
# one module.
list(APPEND AMBREL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AsyncCall.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Collections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommonClasses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CorlibImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Coroutine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Cryptography.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Decimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Delegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Encoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Exceptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Guid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Json.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Marshal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Math.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CharInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Number.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StringComparer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextCodec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlRecords.cpp
)
pkg_check_modules(CORLIB_NETTLE REQUIRED IMPORTED_TARGET nettle)
find_package(BZip2 REQUIRED)
find_package(pugixml REQUIRED)
