# The job and stream tests build their own executable, JobTests, in a
# directory of its own whose tests carry the ctest label "jobs", so that a
# ThreadSanitizer build can run exactly them: ctest -L jobs.
add_subdirectory(Jobs/Tests)
