# The player loop, the module registry and the script bridge: script calls,
# wrappers, the class caches and the script runtime manager.
list(APPEND MONO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BehaviourExecutionOrder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LazyMethodCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleMessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviour.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoBehaviourPropertyBinding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScript.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoScriptCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonoManagerQueries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayableArgument.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerLoop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RuntimeSceneManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptAttributeManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptCall.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptExceptionText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptExceptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptMessageSend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptRuntimeUtilities.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptObjectOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingClassCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleScriptingClasses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextAsset.cpp
)
# Script-field serialization, a sub-area of the bridge.
include(${CMAKE_CURRENT_LIST_DIR}/serialize/ManagedSerialize.cmake)
