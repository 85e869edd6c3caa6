# Files compiled alone rather than in their target's unity batches, by path from
# the repository root, each with the reason. A file leaves this list once its
# clash is renamed away; a module may instead set SKIP_UNITY_BUILD_INCLUSION on
# a file in its own source list.
set(VELTO_UNITY_OPT_OUT
    # Internal AlignUp, kHeaderSize and kMinimumAlignment of their own, clashing
    # with each other and with the heap allocator's AlignUp.
    Runtime/memory/StackAllocator.cpp
    Runtime/memory/ThreadsafeLinearAllocator.cpp
    Runtime/memory/tlsf/Tlsf.cpp
    # Internal CountCall and CountIndexedCall, also defined by JobQueueTests.cpp.
    Runtime/core/Jobs/Tests/JobBatchingTests.cpp
    Runtime/core/Jobs/Tests/JobSystemTests.cpp
    # Internal Std(), also defined by PathUtilitiesTests.cpp.
    Runtime/core/Strings/Tests/TextFunctionsTests.cpp
    # Internal kCorruptedStream, also defined by BasicValueTransferTests.cpp.
    Runtime/serialize/Tests/ArrayTransferTests.cpp
    Runtime/serialize/Tests/TolerantBinaryReadTests.cpp
    # Internal IsValidSystem, also defined by TransformChangeDispatch.cpp.
    Runtime/transform/TransformHierarchyChangeDispatch.cpp
)
