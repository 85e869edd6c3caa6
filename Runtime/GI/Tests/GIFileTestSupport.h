#pragma once
// GI data file tests: two memory file systems mounted for the test's
// lifetime, "gi:" for plain folders and "archive:" for the folders of scenes
// read from an archive. Unmounting drops every file they hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/memory/AllocationManager.h"

class GIFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        ASSERT_TRUE(FileSystemInstance()->Mount(&m_Files));
        ASSERT_TRUE(FileSystemInstance()->Mount(&m_Archive));
    }
    void TearDown() override
    {
        FileSystemInstance()->Unmount(&m_Archive);
        FileSystemInstance()->Unmount(&m_Files);
    }
    static Hash128 HashOf(uint64_t first, uint64_t second = 0)
    {
        Hash128 hash;
        hash.hash1 = first;
        hash.hash2 = second;
        return hash;
    }

    MemoryFileSystem m_Files{"gi:"};
    MemoryFileSystem m_Archive{"archive:"};
};

// Bytes of 32-bit values, little-endian as stored.
inline std::vector<uint8_t> GIWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int32_t b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(word >> (8 * b)));
    return bytes;
}
