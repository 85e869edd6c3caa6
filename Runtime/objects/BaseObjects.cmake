# Object, instance IDs and persistent pointers; the class registry; the message
# registry; SHA-1 text digests, matrix product kernels and the class-dependency
# table.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)

list(APPEND OBJECTS_SOURCES
    BaseObject.cpp
    ClassDependencyPairs.cpp
    ClassRegistry.cpp
    ManagedHandle.cpp
    MatrixProductKernels.cpp
    MessageRegistry.cpp
    NamedObject.cpp
    ObjectEvents.cpp
    Sha1HexString.cpp
)
list(APPEND OBJECTS_TEST_SOURCES
    Tests/BaseObjectTests.cpp
    Tests/ClassDependencyPairsTests.cpp
    Tests/ClassRegistryTests.cpp
    Tests/MatrixProductKernelsTests.cpp
    Tests/MessageRegistryTests.cpp
    Tests/ObjectTestEnvironment.cpp
    Tests/Sha1HexStringTests.cpp
)
# The SHA-1 digest comes from nettle; the library target is made after the
# fragments are read, so the link is added at the end of this directory.
cmake_language(DEFER CALL target_link_libraries velto_objects PUBLIC PkgConfig::NETTLE)
