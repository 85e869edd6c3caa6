#pragma once
// The collector's headers, for the runtime's own translation units. Threads are
// registered explicitly (RuntimeApiThreadAttach), so pthread calls are not
// redirected to the collector.
#define GC_THREADS 1
#define GC_NO_THREAD_REDIRECTS 1
#include <gc/gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
