# The engine as a CMake package, for a game built in its own project beside the
# engine's tree (docs/make-your-own-game.md, Examples/HelloCube):
#
#     find_package(Velto REQUIRED)   # -DVelto_DIR=<engine build folder>, or
#                                    # -DCMAKE_PREFIX_PATH=<installed prefix>
#
# gives the imported targets a game links (the same names stand inside the
# engine's tree as aliases, so a game's CMake file builds both ways):
#   Velto::player_main     the player's program body (RunPlayer);
#   Velto::veltoengine     the engine's script image;
#   Velto::ambrel          the script runtime a game's classes are written on;
#   Velto::ui              the UI library's script image;
#   Velto::contentbuilder  the content tool without any game (RunContentTool);
# and the functions velto_link_memory_routing(<program>) (every program links
# the engine's memory routing once, the one this build's programs link) and
# velto_apply_warnings(<target>).
#
# The build folder is a package as it stands (its VeltoConfig.cmake reads the
# exported targets there); `cmake --install <build folder> --prefix <dir>`
# writes one to <dir>/lib/cmake/Velto with the libraries and the engine's
# headers. Either finds the system libraries the engine links again, as the
# engine's configure found them, so a game is built on a machine like the one
# the engine was built on, with the same compiler.

# The targets a game links; the package holds them and everything they link.
# The memory routing is the one this build's programs link.
if(VELTO_MALLOC_ALL_LABELS)
    set(VELTO_PACKAGE_ROUTE velto_memory_route_malloc)
else()
    set(VELTO_PACKAGE_ROUTE velto_memory_route_labels)
endif()
set(VELTO_PACKAGE_TARGETS velto_player_main velto_veltoengine velto_ambrel velto_ui velto_contentbuilder
    ${VELTO_PACKAGE_ROUTE})

# velto_package_closure(<ours> <foreign> <targets>...): the targets and every
# target of ours they link, and the names of the system libraries' imported
# targets among their links (PNG::PNG, PkgConfig::KIT_SDL2, mimalloc). Most of
# those were found in a module's own folder, where alone they are targets, so
# they are told by their names.
function(velto_package_closure ours_output foreign_output)
    set(pending ${ARGN})
    set(ours)
    set(foreign)
    while(pending)
        list(POP_FRONT pending target)
        if(target IN_LIST ours)
            continue()
        endif()
        list(APPEND ours ${target})
        set(links)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${target} ${property})
            if(value)
                list(APPEND links ${value})
            endif()
        endforeach()
        # Names inside generator expressions ($<LINK_ONLY:x>,
        # $<LINK_LIBRARY:FEATURE,x>) count; anything else that is no target
        # (a plain library name, a flag) is the linker's.
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${links}")
        foreach(name IN LISTS names)
            set(imported FALSE)
            if(TARGET ${name})
                get_target_property(aliased ${name} ALIASED_TARGET)
                if(aliased)
                    set(name ${aliased})
                endif()
                get_target_property(imported ${name} IMPORTED)
            endif()
            if(imported OR (name MATCHES "::" AND NOT TARGET ${name}))
                list(APPEND foreign ${name})
            elseif(TARGET ${name} AND NOT name IN_LIST ours)
                list(APPEND pending ${name})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES foreign)
    set(${ours_output} ${ours} PARENT_SCOPE)
    set(${foreign_output} ${foreign} PARENT_SCOPE)
endfunction()

# The system libraries' imported targets, found again by the game's configure
# as the engine's found them: a pkg-config target with the modules the
# engine's configure asked for (kept in its cache), any other from the
# package its namespace names (PNG::PNG from PNG, mimalloc from mimalloc).
function(velto_write_dependencies file)
    string(CONCAT text "# The system libraries the engine links, found as its configure found them.\n"
        "include(CMakeFindDependencyMacro)\n")
    foreach(name IN LISTS ARGN)
        if(name MATCHES "^PkgConfig::(.+)$")
            set(prefix ${CMAKE_MATCH_1})
            set(arguments ${__pkg_config_arguments_${prefix}})
            if(NOT arguments)
                message(FATAL_ERROR "The package's dependency ${name} was not found through pkg_check_modules")
            endif()
            list(JOIN arguments " " arguments)
            string(APPEND text "if(NOT TARGET ${name})\n    find_dependency(PkgConfig)\n"
                "    pkg_check_modules(${prefix} ${arguments})\nendif()\n")
        else()
            string(REGEX REPLACE "::.*$" "" package "${name}")
            string(APPEND text "if(NOT TARGET ${name})\n    find_dependency(${package})\nendif()\n")
        endif()
    endforeach()
    file(WRITE "${file}" "${text}")
endfunction()

function(velto_write_package)
    velto_package_closure(ours foreign ${VELTO_PACKAGE_TARGETS})
    foreach(target IN LISTS ours)
        # Velto::<name> without the "velto_" every library's name starts
        # with.
        string(REGEX REPLACE "^velto_" "" export_name "${target}")
        set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
        # The headers are included from the tree's root here and from the
        # prefix's include folder once installed.
        get_target_property(directories ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(directories)
            set(rewritten)
            set(inside FALSE)
            foreach(directory IN LISTS directories)
                cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${directory}" NORMALIZE in_source)
                cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${directory}" NORMALIZE in_build)
                if(NOT directory MATCHES "^\\$<" AND (in_source OR in_build))
                    list(APPEND rewritten "$<BUILD_INTERFACE:${directory}>")
                    set(inside TRUE)
                else()
                    list(APPEND rewritten "${directory}")
                endif()
            endforeach()
            if(inside)
                list(APPEND rewritten "$<INSTALL_INTERFACE:include>")
            endif()
            set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${rewritten}")
        endif()
    endforeach()
    foreach(target IN LISTS VELTO_PACKAGE_TARGETS)
        get_target_property(export_name ${target} EXPORT_NAME)
        add_library(Velto::${export_name} ALIAS ${target})
    endforeach()

    # The link features the exported libraries name ($<LINK_LIBRARY:...>).
    set(features "")
    get_cmake_property(variables VARIABLES)
    foreach(variable IN LISTS variables)
        if(variable MATCHES "^CMAKE_LINK_LIBRARY_USING_VELTO_")
            string(APPEND features "set(${variable} \"${${variable}}\")\n")
        endif()
    endforeach()

    set(package_dir ${CMAKE_BINARY_DIR}/package)
    velto_write_dependencies(${package_dir}/VeltoDependencies.cmake ${foreign})
    file(WRITE ${package_dir}/VeltoLinkFeatures.cmake "${features}")
    set(VELTO_PACKAGE_LINKER ${VELTO_LINKER_USED})
    string(REGEX REPLACE "^velto_" "" VELTO_PACKAGE_ROUTE_NAME "${VELTO_PACKAGE_ROUTE}")
    set(VELTO_PACKAGE_CXX_COMPILER ${CMAKE_CXX_COMPILER})
    # The sanitizer builds' instrumentation is the program's as well as the
    # libraries'.
    set(VELTO_PACKAGE_COMPILE_OPTIONS)
    set(VELTO_PACKAGE_LINK_OPTIONS)
    if(VELTO_SANITIZE)
        set(VELTO_PACKAGE_COMPILE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer)
        set(VELTO_PACKAGE_LINK_OPTIONS -fsanitize=address,undefined)
    elseif(VELTO_TSAN)
        set(VELTO_PACKAGE_COMPILE_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
        set(VELTO_PACKAGE_LINK_OPTIONS -fsanitize=thread)
    endif()

    include(CMakePackageConfigHelpers)
    write_basic_package_version_file(${package_dir}/VeltoConfigVersion.cmake VERSION 1.0
        COMPATIBILITY SameMajorVersion)

    # The build folder's package: the targets as built here.
    export(TARGETS ${ours} NAMESPACE Velto:: FILE ${package_dir}/VeltoTargets.cmake)
    set(VELTO_PACKAGE_FILES_DIR "\${CMAKE_CURRENT_LIST_DIR}/package")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VeltoConfig.cmake.in ${CMAKE_BINARY_DIR}/VeltoConfig.cmake @ONLY)
    configure_file(${package_dir}/VeltoConfigVersion.cmake ${CMAKE_BINARY_DIR}/VeltoConfigVersion.cmake COPYONLY)

    # The installed package (cmake --install): the libraries, the headers
    # of the tree and the same files in <prefix>/lib/cmake/Velto.
    set(VELTO_PACKAGE_FILES_DIR "\${CMAKE_CURRENT_LIST_DIR}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VeltoConfig.cmake.in ${package_dir}/install/VeltoConfig.cmake @ONLY)
    install(TARGETS ${ours} EXPORT VeltoTargets ARCHIVE DESTINATION lib LIBRARY DESTINATION lib
        OBJECTS DESTINATION lib/objects)
    install(EXPORT VeltoTargets NAMESPACE Velto:: DESTINATION lib/cmake/Velto FILE VeltoTargets.cmake)
    install(FILES ${package_dir}/install/VeltoConfig.cmake ${package_dir}/VeltoConfigVersion.cmake
        ${package_dir}/VeltoDependencies.cmake ${package_dir}/VeltoLinkFeatures.cmake DESTINATION lib/cmake/Velto)
    # The headers, but for the tests' and the Tovanix game's (Scripts/Game,
    # and its content steps), which the package does not hold.
    foreach(folder Runtime Platform Scripts Classes Tools artifacts)
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION include FILES_MATCHING
            PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.inl" PATTERN "Tests" EXCLUDE PATTERN "fuzz" EXCLUDE
            PATTERN "Game" EXCLUDE PATTERN "TovanixContent.h" EXCLUDE PATTERN "ContentSeed.h" EXCLUDE)
    endforeach()
endfunction()
