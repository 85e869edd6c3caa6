# Audio kit benchmarks: mixing 32 voices for one 1,024-frame block against a
# plain float add loop over the same samples, and Ogg Vorbis decoding through
# the kit against bare libvorbisfile.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO_BENCH_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
add_executable(AudioBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AudioBenchmarks.cpp)
target_link_libraries(AudioBenchmarks PRIVATE velto_fmod velto_soundwriter velto_memory velto_core benchmark::benchmark
    PkgConfig::AUDIO_BENCH_VORBIS velto_memory_route_labels)
velto_apply_warnings(AudioBenchmarks)

# Audio sources: one manager update with 32 playing 3D sources and a mixed
# block against the same frame with 2D sources.
add_executable(AudioSourceBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AudioSourceBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(AudioSourceBenchmarks PRIVATE velto_audio velto_soundwriter GTest::gtest benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(AudioSourceBenchmarks)

# Script audio filters: a block through a script that halves it against a
# plain multiply loop.
add_executable(AudioFilterBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AudioFilterBenchmarks.cpp
    ${VELTO_TEST_WORLD_SCRIPT_COMPONENTS}
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(AudioFilterBenchmarks PRIVATE velto_audio velto_veltoengine GTest::gtest benchmark::benchmark
    velto_memory_route_labels)
velto_apply_warnings(AudioFilterBenchmarks)

# Video clips inside engine files: the media loader serving a 16 MiB clip
# through the "veltovideo" scheme against the clip's file provider, and its
# buffer pool against malloc and free of 128 KiB.
add_executable(VideoLoaderBenchmarks ${CMAKE_CURRENT_LIST_DIR}/VideoLoaderBenchmarks.cpp)
target_link_libraries(VideoLoaderBenchmarks PRIVATE velto_audio benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(VideoLoaderBenchmarks)
