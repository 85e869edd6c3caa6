/*
 * Packs the lock's state into one word, so that each change of counters is a single atomic step,
 * and uses the semaphores only to hand over ownership. Whoever releases the lock updates the word
 * first and then signals; a woken thread already counts as holder and changes nothing.
 */
#include "Runtime/core/Threads/ReaderWriterLock.h"

namespace
{
// Each counter holds up to 2097151; nothing checks for a carry into the next one.
constexpr uint64_t kCounterMask = (uint64_t(1) << 21) - 1;
constexpr int kWaitingShift = 21;
constexpr int kWriterShift = 42;
constexpr uint64_t kOneActiveReader = 1;
constexpr uint64_t kOneWaitingReader = uint64_t(1) << kWaitingShift;
constexpr uint64_t kOneWriter = uint64_t(1) << kWriterShift;

uint64_t ActiveReaders(uint64_t word)
{
    return word & kCounterMask;
}

uint64_t WaitingReaders(uint64_t word)
{
    return (word >> kWaitingShift) & kCounterMask;
}

uint64_t Writers(uint64_t word)
{
    return (word >> kWriterShift) & kCounterMask;
}
} // namespace

void ReaderWriterLock::ReadLock()
{
    uint64_t word = m_Word.load();
    uint64_t next;
    do
    {
        // A failed swap reloads word, so the choice between active and waiting is made anew.
        next = Writers(word) == 0 ? word + kOneActiveReader : word + kOneWaitingReader;
    } while (!m_Word.compare_exchange_weak(word, next));
    // A writer that finishes turns this reader into an active one before it
    // signals, so waking up means the lock is held.
    if (Writers(word) != 0)
        m_ReadersWaiting.Wait();
}

void ReaderWriterLock::ReadUnlock()
{
    const uint64_t word = m_Word.fetch_sub(kOneActiveReader);
    // The last active reader wakes one writer; that writer was counted in WriteLock.
    if (ActiveReaders(word) == 1 && Writers(word) != 0)
        m_WritersWaiting.Signal();
}

void ReaderWriterLock::WriteLock()
{
    const uint64_t word = m_Word.fetch_add(kOneWriter);
    if (ActiveReaders(word) != 0 || Writers(word) != 0)
        m_WritersWaiting.Wait();
}

void ReaderWriterLock::WriteUnlock()
{
    uint64_t word = m_Word.load();
    uint64_t next;
    uint64_t released;
    do
    {
        // With two writers and three waiting readers, the word becomes one writer and three active
        // readers. The three are signalled, and the last to unlock wakes the remaining writer.
        next = word - kOneWriter;
        released = WaitingReaders(word);
        if (released != 0)
            next = next - released * kOneWaitingReader + released * kOneActiveReader;
    } while (!m_Word.compare_exchange_weak(word, next));
    if (released != 0)
    {
        for (uint64_t i = 0; i < released; ++i)
            m_ReadersWaiting.Signal();
    }
    else if (Writers(next) != 0)
    {
        m_WritersWaiting.Signal();
    }
}

uint32_t ReaderWriterLock::GetActiveReaders() const
{
    return static_cast<uint32_t>(ActiveReaders(m_Word.load()));
}

uint32_t ReaderWriterLock::GetWaitingReaders() const
{
    return static_cast<uint32_t>(WaitingReaders(m_Word.load()));
}

uint32_t ReaderWriterLock::GetWriters() const
{
    return static_cast<uint32_t>(Writers(m_Word.load()));
}
