/*
 * Sets up a binary write: Init stores the transfer settings and returns the cursor, still to be
 * bound.
 */
#include "Runtime/serialize/DirectBinaryWrite.h"

DirectBinaryWrite::DirectBinaryWrite(TransferOptions options)
    : m_Options(options)
{
}

StreamWriteCursor& DirectBinaryWrite::Init(TransferOptions options, int32_t targetPlatform)
{
    m_Options = options;
    m_TargetPlatform = targetPlatform;
    return m_Cursor;
}
