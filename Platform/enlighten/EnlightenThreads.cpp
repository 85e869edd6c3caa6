/*
 * Hands out a batch's items through one shared atomic counter, so threads take items without a
 * lock and no item below the count runs twice.
 */
#include "Platform/enlighten/EnlightenThreads.h"

namespace Enlighten
{
bool RunOneWorkItem(void* context, int32_t threadIndex)
{
    auto* work = static_cast<ParallelWorkContext*>(context);
    if (work == nullptr || work->work == nullptr)
        return false;
    const int32_t item = work->next.fetch_add(1, std::memory_order_relaxed);
    if (item >= work->count)
        return false;
    work->work(work->user, item, threadIndex);
    return item + 1 < work->count;
}
} // namespace Enlighten
