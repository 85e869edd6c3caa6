# Player-core utilities and the run-on-load methods.
list(APPEND MONO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GUIInputEvent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeldVertices.cpp
)
list(APPEND MONO_SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeInitializeOnLoadManager.cpp)
list(APPEND MONO_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Coroutine.cpp)
list(APPEND MONO_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourCoroutines.cpp)
