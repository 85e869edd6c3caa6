# The example in Script.h is compiled by the tests exactly as it is written
# there: its comment block becomes ScriptExample.inc, which
# ScriptExampleTests.cpp includes. Editing Script.h reconfigures.
set(script_example_header ${CMAKE_CURRENT_LIST_DIR}/../Script.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script_example_header})
file(READ ${script_example_header} script_example_text)
set(script_example_begin_marker "// ---- example ----\n")
string(FIND "${script_example_text}" "${script_example_begin_marker}" script_example_begin)
string(FIND "${script_example_text}" "// ---- end of example ----" script_example_end)
if(script_example_begin EQUAL -1 OR script_example_end EQUAL -1)
    message(FATAL_ERROR "Script.h: the example block is missing")
endif()
string(LENGTH "${script_example_begin_marker}" script_example_marker_length)
math(EXPR script_example_begin "${script_example_begin} + ${script_example_marker_length}")
math(EXPR script_example_length "${script_example_end} - ${script_example_begin}")
string(SUBSTRING "${script_example_text}" ${script_example_begin} ${script_example_length} script_example_text)
# Strip the comment prefix of every line ("//" and the four-space indent).
# Matching starts at a newline: CMake's ^ would match after each replacement.
string(REPLACE "\n//     " "\n" script_example_text "\n${script_example_text}")
string(REPLACE "\n//\n" "\n\n" script_example_text "${script_example_text}")
string(REPLACE "\n//\n" "\n\n" script_example_text "${script_example_text}")
set(script_example_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(WRITE ${script_example_dir}/ScriptExample.inc.new "// Generated from Platform/ambrel/Script.h\n${script_example_text}")
configure_file(${script_example_dir}/ScriptExample.inc.new ${script_example_dir}/ScriptExample.inc COPYONLY)
target_include_directories(AmbrelTests PRIVATE ${script_example_dir})
