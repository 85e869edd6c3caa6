#include "Runtime/files/archive/ArchiveByteWriter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"
#include "Runtime/files/vfs/FileAccessor.h"

TEST_F(ArchiveTest, ByteWriterWritesBigEndianFields)
{
    ArchiveByteWriter writer;
    writer.U16(0x0102);
    writer.U32(0x03040506);
    writer.U64(0x0708090A0B0C0D0Eull);
    writer.String(core::string("ab"));
    EXPECT_FALSE(writer.HasFailed());
    const std::string path = m_Temp.Join("record");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeWrite, 0));
    EXPECT_TRUE(writer.WriteTo(file));
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 'a', 'b', 0}));
}

// A field that cannot be added fails the record: writing the fields around it
// would shift every later one and make a short archive pass for a good one.
TEST_F(ArchiveTest, ByteWriterThatCannotGrowFailsTheWholeRecord)
{
    ScopedLogCapture log;
    ArchiveByteWriter writer;
    writer.U32(1);
    const uint8_t byte = 0;
    EXPECT_FALSE(writer.Bytes(&byte, SIZE_MAX - 64));
    EXPECT_TRUE(writer.HasFailed());
    writer.U32(2); // later fields do not revive the record
    EXPECT_EQ(writer.Size(), 4u);

    const std::string path = m_Temp.Join("record");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeWrite, 0));
    EXPECT_FALSE(writer.WriteTo(file));
    file.Close();
    EXPECT_TRUE(ReadWholeFile(path).empty());
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Overflow in memory allocator.");
    EXPECT_EQ(log.Errors()[1], "Archive record of 4 bytes could not be built in memory; nothing written to " + path);
}
