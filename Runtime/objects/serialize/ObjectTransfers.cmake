# Sources of this area (append to OBJECTS_SOURCES, paths relative to Runtime/objects).
# The transfers that need the object model: PPtr forms in every back end, the
# object transfer slots, pointer fields, game object and style transfers,
# object type trees, objects to and from memory, and the tolerant reader's
# basic-type converters (their "Type*" target looks classes up by ID).
list(APPEND OBJECTS_SOURCES
    serialize/BasicTypeConverters.cpp
    serialize/GameObjectTransfer.cpp
    serialize/GUIStyle.cpp
    serialize/ObjectMemoryTransfer.cpp
    serialize/ObjectTypeTree.cpp
    serialize/PPtrTransfers.cpp
)
