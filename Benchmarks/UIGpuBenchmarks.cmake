# A drawn frame of the started player on Mesa's llvmpipe with no canvas, with
# 25 graphics on an overlay canvas and with the same 25 on a screen-space
# camera canvas, the picture read back and checked.
if(TARGET velto_ui AND TARGET velto_player AND TARGET velto_gfxdevice_gles)
    add_executable(UIGpuBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UIGpuBenchmarks.cpp
        ${PROJECT_SOURCE_DIR}/Scripts/UI/Tests/UIGpuTestSupport.cpp
        ${PROJECT_SOURCE_DIR}/Runtime/player/Tests/PlayerTestSupport.cpp
        ${PROJECT_SOURCE_DIR}/Runtime/GfxDevice/opengles/Tests/GlesTestContext.cpp)
    target_link_libraries(UIGpuBenchmarks PRIVATE velto_ui velto_player velto_icalls velto_shaderwriter
        velto_gfxdevice_gles velto_testsupport benchmark::benchmark GTest::gtest GTest::gmock
        velto_memory_route_labels)
    velto_apply_warnings(UIGpuBenchmarks)
endif()
