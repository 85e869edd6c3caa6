/*
 * Walks a directory's bytes with a small state machine to find where it ends, storing no paths or
 * sizes. Feed moves from the count to a path, then its sizes, and back to the next path; the
 * members carry a half-read field over to the next call.
 */
#include "Runtime/files/archive/LegacyDirectoryScanner.h"

#include <cstring>

#include "Runtime/files/archive/ArchiveFormat.h"

LegacyDirectoryScanner::LegacyDirectoryScanner()
    : m_State(kNeedsBytes)
    , m_Phase(kCount)
    , m_Scanned(0)
    , m_NodesLeft(0)
    , m_FieldBytes(0)
    , m_Count(0)
{
}

LegacyDirectoryScanner::State LegacyDirectoryScanner::Feed(const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    while (m_State == kNeedsBytes && at < size)
    {
        switch (m_Phase)
        {
        case kCount:
            // The count is big-endian: bytes 00 00 01 02 give 258.
            m_Count = (m_Count << 8) | bytes[at++];
            if (++m_FieldBytes == 4)
            {
                m_NodesLeft = m_Count;
                m_FieldBytes = 0;
                m_Phase = kPath;
                if (m_NodesLeft == 0)
                    m_State = kComplete;
            }
            break;
        case kPath:
        {
            const void* end = std::memchr(bytes + at, 0, size - at);
            const size_t run =
                end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (bytes + at)) : size - at;
            // The NUL is not counted, so a path of exactly the maximum length passes.
            if (m_FieldBytes + run > kMaxArchiveStringLength)
            {
                m_State = kDamaged;
                break;
            }
            m_FieldBytes += static_cast<uint32_t>(run);
            at += run;
            if (end != nullptr)
            {
                ++at; // the NUL
                m_FieldBytes = 0;
                m_Phase = kSizes;
            }
            break;
        }
        case kSizes:
        {
            // Takes what is left of the 8 bytes or of the input, whichever is less: with 6 seen
            // and 5 available, it takes 2.
            const size_t take = size - at < 8u - m_FieldBytes ? size - at : 8u - m_FieldBytes;
            at += take;
            m_FieldBytes += static_cast<uint32_t>(take);
            if (m_FieldBytes == 8)
            {
                m_FieldBytes = 0;
                m_Phase = kPath;
                if (--m_NodesLeft == 0)
                    m_State = kComplete;
            }
            break;
        }
        }
    }
    // Bytes past the end are not counted, and later calls add nothing.
    m_Scanned += at;
    return m_State;
}
