# The scripting backend layer over the managed-object runtime.
list(APPEND MONO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptMethodSearch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptStringConversion.cpp
)
