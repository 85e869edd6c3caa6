# The content builder on the sample sources against the bare serialized-file
# writer writing the same objects; the built sample played by the game's
# program (a child process) through the menus to the stage's first frame
# against starting the stage directly.
if(TARGET velto_contentbuilder)
    add_executable(ContentBuilderBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ContentBuilderBenchmarks.cpp)
    target_compile_definitions(ContentBuilderBenchmarks PRIVATE VELTO_CONTENT_SOURCE_DIR="${PROJECT_SOURCE_DIR}/Data"
        VELTO_CONTENT_PROGRAM="$<TARGET_FILE:velto-content>" TOVANIX_PROGRAM="$<TARGET_FILE:tovanix>")
    add_dependencies(ContentBuilderBenchmarks velto-content tovanix)
    target_link_libraries(ContentBuilderBenchmarks PRIVATE velto_tovanix_content benchmark::benchmark)
    velto_link_memory_routing(ContentBuilderBenchmarks)
    velto_apply_warnings(ContentBuilderBenchmarks)
endif()
