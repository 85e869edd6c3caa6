/*
 * Publishes an operation's status behind a fence that orders earlier writes first.
 */
#include "Runtime/files/loading/PreloadManagerOperation.h"

void PreloadManagerOperation::SetStatus(int32_t status)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Status.store(status, std::memory_order_seq_cst);
}
