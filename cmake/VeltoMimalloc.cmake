# The engine's system heap: Debian's mimalloc (libmimalloc-dev), called by name
# (mi_malloc, mi_free, ...) from the memory module's allocators.
#
# Debian's shared library also defines malloc, free and the global operators.
# The program's own operator new and delete come first anyway (they are
# defined in the executable), but malloc and free would resolve to the first
# library that defines them, in the order the program lists its libraries: the
# C library is listed right before mimalloc, so plain malloc stays the C
# library's (MemoryTests checks it does).
find_package(mimalloc 2.0 REQUIRED)
set(CMAKE_LINK_LIBRARY_USING_VELTO_AFTER_LIBC
    "LINKER:--push-state,--no-as-needed,-lc" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VELTO_AFTER_LIBC_SUPPORTED TRUE)
