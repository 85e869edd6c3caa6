#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, the checksum of zip,
// gzip and PNG). A checksum is Crc32End(Crc32Update(Crc32Begin(), data, n)),
// and Update may be called any number of times in between for data that
// arrives in pieces. Thread-safe: the table is constant.
#include <cstddef>
#include <cstdint>

constexpr uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

constexpr uint32_t Crc32End(uint32_t crc)
{
    return ~crc;
}
