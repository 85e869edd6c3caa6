/*
 * Turns natively written bytes into their opposite-byte-order image by walking the type tree and
 * the data in step. SwapByTree works on a copy, and SwapEntry recurses over it with one shared
 * position, which must advance past each entry exactly as the writer did.
 */
#include "Runtime/serialize/Tests/TransferTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
void SwapEntry(const TypeTreeIterator& entry, ByteArray& bytes, uint64_t& position)
{
    const TypeTreeEntry& stored = entry.Entry();
    if (stored.m_IsArray != 0)
    {
        // The count is copied out before its bytes are reversed, because the loop below needs it
        // in native order.
        int32_t count = 0;
        std::memcpy(&count, bytes.data() + position, 4);
        std::reverse(bytes.data() + position, bytes.data() + position + 4);
        position += 4;
        const TypeTreeIterator element = entry.FirstChild().NextSibling();
        for (int32_t i = 0; i < count; ++i)
            SwapEntry(element, bytes, position);
    }
    else if (entry.FirstChild().IsNull())
    {
        const int32_t size = stored.m_ByteSize;
        if ((size == 2 || size == 4 || size == 8) && std::strcmp(entry.FieldName(), "rgba") != 0)
            std::reverse(bytes.data() + position, bytes.data() + position + size);
        position += static_cast<uint64_t>(size);
    }
    else
    {
        for (TypeTreeIterator child = entry.FirstChild(); !child.IsNull(); child = child.NextSibling())
            SwapEntry(child, bytes, position);
    }
    // Padding follows the entry's content and is skipped unswapped: position 9 becomes 12, while
    // 12 stays 12.
    if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
        position = (position + 3) & ~uint64_t(3);
}
} // namespace

ByteArray SwapByTree(const TypeTree& tree, const ByteArray& native)
{
    ByteArray bytes(native);
    uint64_t position = 0;
    SwapEntry(tree.Root(), bytes, position);
    return bytes;
}
