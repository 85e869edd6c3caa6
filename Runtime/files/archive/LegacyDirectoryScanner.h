#pragma once
// Finds the end of a legacy ("VeltoWeb"/"VeltoRaw") directory in bytes that
// arrive in pieces: node count (u32), then per node a NUL-ended path and two
// u32 values. Each byte is looked at once, so a directory fed in small pieces
// costs no more than one fed whole; the directory itself is parsed once, after
// the scanner says it is all there.
#include <cstddef>
#include <cstdint>

class LegacyDirectoryScanner
{
public:
    enum State
    {
        kNeedsBytes,
        kComplete,
        kDamaged, // a path longer than any archive path may be
    };

    LegacyDirectoryScanner();

    // The next bytes of the directory, in order; bytes after its end are
    // ignored. Answers the state after them.
    State Feed(const uint8_t* bytes, size_t size);
    State GetState() const { return m_State; }
    // Bytes the directory takes, once complete; bytes scanned so far before.
    uint64_t ScannedBytes() const { return m_Scanned; }

private:
    enum Phase
    {
        kCount,
        kPath,
        kSizes,
    };

    State m_State;
    Phase m_Phase;
    uint64_t m_Scanned;
    uint32_t m_NodesLeft;
    uint32_t m_FieldBytes; // bytes of the current fixed field seen, or of the path
    uint32_t m_Count;      // the node count as its bytes arrive
};
