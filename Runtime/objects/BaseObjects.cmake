# Object, instance IDs and persistent pointers; the class registry; the message
# registry; the class-dependency table; the user lists between assets and the
# objects built on them.
list(APPEND OBJECTS_SOURCES
    BaseObject.cpp
    ClassDependencyPairs.cpp
    ClassRegistry.cpp
    ManagedHandle.cpp
    MessageRegistry.cpp
    NamedObject.cpp
    ObjectEvents.cpp
    UserList.cpp
)
list(APPEND OBJECTS_TEST_SOURCES
    Tests/BaseObjectTests.cpp
    Tests/ClassDependencyPairsTests.cpp
    Tests/ClassRegistryTests.cpp
    Tests/MessageRegistryTests.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    Tests/UserListTests.cpp
)
