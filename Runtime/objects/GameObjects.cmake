# Game objects and components, behaviours and their update managers, the game
# managers with the manager table, delayed calls and the post-load queue.
list(APPEND OBJECTS_SOURCES
    Behaviour.cpp
    BehaviourManager.cpp
    Component.cpp
    DelayedCallManager.cpp
    GameManager.cpp
    GameObject.cpp
    GameObjectClasses.cpp
    GameTimeSource.cpp
    ManagerTable.cpp
    PostLoadQueue.cpp
    TagManager.cpp
)
list(APPEND OBJECTS_TEST_SOURCES
    ${VELTO_TEST_ALLOCATION_COUNTER}
    Tests/BehaviourTests.cpp
    Tests/DelayedCallManagerTests.cpp
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    Tests/GameObjectTests.cpp
    Tests/ManagerTableTests.cpp
    Tests/PostLoadQueueTests.cpp
    Tests/RestoreCallbackRestrictionsTests.cpp
    Tests/TagManagerTests.cpp
    ${VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT}
    ${VELTO_TEST_WORLD_TRANSFERS}
    Tests/TestTransformStandIn.cpp
)
