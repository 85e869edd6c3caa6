# The linker: linking the test executables with their debug information is a
# large share of a build, and mold (or lld) links them several times faster
# than the default. VELTO_LINKER=auto takes mold, then lld, then the compiler's
# default, whichever links a test program here; mold, lld or default force one.
set(VELTO_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE VELTO_LINKER PROPERTY STRINGS auto mold lld default)

include(CheckLinkerFlag)
set(velto_linker_candidates)
if(VELTO_LINKER STREQUAL "auto")
    set(velto_linker_candidates mold lld)
elseif(NOT VELTO_LINKER STREQUAL "default")
    set(velto_linker_candidates ${VELTO_LINKER})
endif()
set(VELTO_LINKER_USED "default")
foreach(candidate IN LISTS velto_linker_candidates)
    check_linker_flag(CXX "-fuse-ld=${candidate}" VELTO_LINKER_WORKS_${candidate})
    if(VELTO_LINKER_WORKS_${candidate})
        add_link_options("-fuse-ld=${candidate}")
        set(VELTO_LINKER_USED ${candidate})
        break()
    endif()
endforeach()
if(NOT VELTO_LINKER STREQUAL "auto" AND NOT VELTO_LINKER STREQUAL "default" AND VELTO_LINKER_USED STREQUAL "default")
    message(WARNING "VELTO_LINKER=${VELTO_LINKER} does not link here; using the default linker")
endif()
message(STATUS "Linker: ${VELTO_LINKER_USED}")

# $<LINK_LIBRARY:VELTO_NO_AS_NEEDED,lib>: keeps a library the program loads
# for lookups by name (no symbol of it is referenced) through --as-needed.
set(CMAKE_LINK_LIBRARY_USING_VELTO_NO_AS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VELTO_NO_AS_NEEDED_SUPPORTED TRUE)
