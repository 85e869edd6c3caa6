list(APPEND MEMORY_SOURCES
    tlsf/Tlsf.cpp
    DynamicHeapAllocator.cpp
    StackAllocator.cpp
    TLSAllocator.cpp
    ThreadsafeLinearAllocator.cpp
)
