# Sourced by the fuzz scripts: the limits every fuzz run uses (docs/TESTING.md
# states them). Inputs up to 1 MiB; any single allocation of 512 MiB or more,
# a resident size above 2 GiB, or one input running longer than 10 s is a
# failure. Leaks are failures too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
VELTO_FUZZ_FLAGS=(
    -max_len=1048576
    -malloc_limit_mb=512
    -rss_limit_mb=2048
    -timeout=10
    -print_final_stats=1
)
