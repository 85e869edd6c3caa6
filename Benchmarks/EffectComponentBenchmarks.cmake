# The effect components' frames: 100 transition pops and a 100-step
# zero-delay sequence against plain loops, and a homing-spark frame with 20
# sparks, with the collected bytes and native blocks allocated per frame.
add_executable(EffectComponentBenchmarks ${CMAKE_CURRENT_LIST_DIR}/EffectComponentBenchmarks.cpp)
target_link_libraries(EffectComponentBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel
    velto_core benchmark::benchmark velto_memory_route_labels)
target_compile_options(EffectComponentBenchmarks PRIVATE -ffp-contract=off)
velto_apply_warnings(EffectComponentBenchmarks)
