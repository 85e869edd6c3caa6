# The sample's third stage as a person watches it, in a window of the game's
# program at 1280 x 720 (under Xvfb: Mesa's llvmpipe), on the sample's own
# content: the median frame while 50 or more monsters are on the field.
if(TARGET velto-content)
    add_executable(DenseStageFrameBenchmarks ${CMAKE_CURRENT_LIST_DIR}/DenseStageFrameBenchmarks.cpp
        ${PROJECT_SOURCE_DIR}/Scripts/Game/StageStart.cpp)
    target_link_libraries(DenseStageFrameBenchmarks PRIVATE velto_player_main velto_game benchmark::benchmark)
    target_compile_definitions(DenseStageFrameBenchmarks PRIVATE
        VELTO_CONTENT_PROGRAM="$<TARGET_FILE:velto-content>"
        VELTO_SAMPLE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/Data")
    add_dependencies(DenseStageFrameBenchmarks velto-content)
    velto_link_memory_routing(DenseStageFrameBenchmarks)
    velto_apply_warnings(DenseStageFrameBenchmarks)
endif()
