list(APPEND MEMORY_SOURCES
    tlsf/Tlsf.cpp
    DynamicHeapAllocator.cpp
    SystemBlockLayout.cpp
    StackAllocator.cpp
    TLSAllocator.cpp
    ThreadsafeLinearAllocator.cpp
)
