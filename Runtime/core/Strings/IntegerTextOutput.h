#pragma once
// Decimal text of 32-bit integers appended to a chunked text stream. Each
// returns the stream, so calls chain: WriteInt32Text(WriteInt32Text(s, a), b).
#include <cstdint>

class ChunkedStringBuilder;

ChunkedStringBuilder& WriteInt32Text(ChunkedStringBuilder& stream, int32_t value);
ChunkedStringBuilder& WriteUInt32Text(ChunkedStringBuilder& stream, uint32_t value);
