# Sourced by the fuzz scripts (from the repository root): the limits every
# fuzz run uses (docs/TESTING.md states them), and the list of targets.
# Inputs up to 1 MiB; any single allocation of 512 MiB or more, a resident
# size above 2 GiB, or one input running longer than 10 s is a failure. Leaks
# are failures too, except what the targets that start a script world once
# allocate in doing so (Tools/fuzz/script_world.supp names those functions;
# their stacks are deep, so whole allocation stacks are recorded: 255 frames,
# the most clang's sanitizer runtime accepts).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0:allocator_may_return_null=0:malloc_context_size=255}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/Tools/fuzz/script_world.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
VELTO_FUZZ_FLAGS=(
    -max_len=1048576
    -malloc_limit_mb=512
    -rss_limit_mb=2048
    -timeout=10
    -print_final_stats=1
)

# The fuzz targets' names, one a line, from their declarations
# (velto_add_fuzz_target(<name> ...) in Tools/fuzz/CMakeLists.txt).
velto_fuzz_targets() {
    sed -n 's/^velto_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' Tools/fuzz/CMakeLists.txt
}
