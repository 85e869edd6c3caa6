/*
 * Feeds hand-built directories to LegacyDirectoryScanner and checks where it finds their end. The
 * scanner keeps its position between Feed calls, so the tests cut the same bytes into pieces of
 * several sizes and expect the same count. The last test gives it a path that is too long and
 * expects it to report damage.
 */
#include "Runtime/files/archive/LegacyDirectoryScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Layout: a big-endian 32-bit count, then for each path its characters, a zero byte and two 32-bit
// numbers. A single "level0" takes 4 + 7 + 8 = 19 bytes.
std::vector<uint8_t> LegacyDirectory(const std::vector<std::string>& paths)
{
    std::vector<uint8_t> bytes;
    const auto put32 = [&](uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    };
    put32(static_cast<uint32_t>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        bytes.insert(bytes.end(), paths[i].begin(), paths[i].end());
        bytes.push_back(0);
        put32(static_cast<uint32_t>(i * 100));
        put32(100);
    }
    return bytes;
}
} // namespace

// Any split of the bytes finds the same end, and bytes after it are ignored.
TEST(LegacyDirectoryScannerTest, FindsTheEndWhateverThePieces)
{
    std::vector<uint8_t> bytes = LegacyDirectory({"level0", "", "sharedassets0.assets", "a/b.resS"});
    // Taken before the extra bytes are added: 4 + 15 + 9 + 29 + 17 = 74. The empty path still
    // takes 9 bytes.
    const uint64_t size = bytes.size();
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC}); // the data that follows
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(1000)})
    {
        LegacyDirectoryScanner scanner;
        LegacyDirectoryScanner::State state = LegacyDirectoryScanner::kNeedsBytes;
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            EXPECT_EQ(state, LegacyDirectoryScanner::kNeedsBytes) << "piece " << piece << " at " << at;
            // The last piece is cut to what is left, so Feed never reads past the vector.
            state = scanner.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
            if (state != LegacyDirectoryScanner::kNeedsBytes)
                break;
        }
        EXPECT_EQ(state, LegacyDirectoryScanner::kComplete) << "piece " << piece;
        // With pieces of 7 the last one covers bytes 70 to 76, yet the count must stop at 74.
        EXPECT_EQ(scanner.ScannedBytes(), size) << "piece " << piece;
    }

    LegacyDirectoryScanner empty;
    const uint8_t zero[4] = {};
    // Three of the four count bytes aren't enough to decide; the fourth completes a directory
    // without entries.
    EXPECT_EQ(empty.Feed(zero, 3), LegacyDirectoryScanner::kNeedsBytes);
    EXPECT_EQ(empty.Feed(zero + 3, 1), LegacyDirectoryScanner::kComplete);
    EXPECT_EQ(empty.ScannedBytes(), 4u);
}

TEST(LegacyDirectoryScannerTest, PathLongerThanAnyArchivePathIsDamaged)
{
    const std::vector<uint8_t> bytes = LegacyDirectory({std::string(5000, 'x')});
    LegacyDirectoryScanner scanner;
    // These 2000 bytes hold the count and 1996 path characters, which is still within the limit.
    // The rest takes the path to 5000, and the scanner gives up on it even though a terminating
    // zero follows.
    EXPECT_EQ(scanner.Feed(bytes.data(), 2000), LegacyDirectoryScanner::kNeedsBytes);
    EXPECT_EQ(scanner.Feed(bytes.data() + 2000, bytes.size() - 2000), LegacyDirectoryScanner::kDamaged);
}
