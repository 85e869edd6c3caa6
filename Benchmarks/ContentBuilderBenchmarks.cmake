# The content builder on the sample sources against the bare serialized-file
# writer writing the same objects.
if(TARGET velto_contentbuilder)
    add_executable(ContentBuilderBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ContentBuilderBenchmarks.cpp)
    target_compile_definitions(ContentBuilderBenchmarks PRIVATE VELTO_CONTENT_SOURCE_DIR="${PROJECT_SOURCE_DIR}/Data")
    target_link_libraries(ContentBuilderBenchmarks PRIVATE velto_contentbuilder benchmark::benchmark)
    velto_link_memory_routing(ContentBuilderBenchmarks)
    velto_apply_warnings(ContentBuilderBenchmarks)
endif()
