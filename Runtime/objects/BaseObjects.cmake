# Object, instance IDs and persistent pointers; the class registry; the message
# registry; the class-dependency table.
list(APPEND OBJECTS_SOURCES
    BaseObject.cpp
    ClassDependencyPairs.cpp
    ClassRegistry.cpp
    ManagedHandle.cpp
    MessageRegistry.cpp
    NamedObject.cpp
    ObjectEvents.cpp
)
list(APPEND OBJECTS_TEST_SOURCES
    Tests/BaseObjectTests.cpp
    Tests/ClassDependencyPairsTests.cpp
    Tests/ClassRegistryTests.cpp
    Tests/MessageRegistryTests.cpp
    Tests/ObjectTestEnvironment.cpp
)
