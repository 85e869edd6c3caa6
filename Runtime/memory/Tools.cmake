list(APPEND MEMORY_SOURCES
    PageAllocator.cpp
)
