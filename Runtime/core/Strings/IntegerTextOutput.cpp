/*
 * Formats each integer into a local string and copies its characters into the builder, which
 * therefore keeps no reference to the local once the call returns.
 */
#include "Runtime/core/Strings/IntegerTextOutput.h"

#include "Runtime/core/Strings/ChunkedStringBuilder.h"
#include "Runtime/core/Strings/StringUtilities.h"

ChunkedStringBuilder& WriteInt32Text(ChunkedStringBuilder& stream, int32_t value)
{
    const core::string text = FormatInt(value);
    stream.Append(text.data(), text.size());
    return stream;
}

ChunkedStringBuilder& WriteUInt32Text(ChunkedStringBuilder& stream, uint32_t value)
{
    const core::string text = FormatUInt(value);
    stream.Append(text.data(), text.size());
    return stream;
}
