list(APPEND MEMORY_SOURCES
    tlsf/Tlsf.cpp
    DynamicHeapAllocator.cpp
    LowLevelAllocator.cpp
    SystemBlockLayout.cpp
    StackAllocator.cpp
    TLSAllocator.cpp
    ThreadsafeLinearAllocator.cpp
)
