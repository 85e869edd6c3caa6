// Stored type trees: the input is one option byte and a stored tree, read in
// the flat form of current files or the nested form of old ones, in either
// byte order. A tree that reads is walked and compared with itself.
#include <cstdint>

#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// Format versions: 17 flat (current), 10 flat (the first flat one), 9 nested,
// 2 nested with one more integer per entry.
const int32_t kFormatVersions[4] = {17, 10, 9, 2};

uint32_t Walk(const TypeTreeIterator& node, uint32_t depth)
{
    uint32_t count = 1;
    const char* type = node.TypeName();
    const char* field = node.FieldName();
    (void)type;
    (void)field;
    (void)node.ByteOffset();
    if (depth > 256)
        return count;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        count += Walk(child, depth + 1);
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    const int32_t version = kFormatVersions[options & 3];
    const bool otherByteOrder = (options & 4) != 0;
    TypeTree tree;
    const uint8_t* cursor = input.Data();
    if (!tree.Read(cursor, input.Data() + input.Size(), version, otherByteOrder))
        return 0;
    if (tree.Root().IsNull())
        return 0;
    Walk(tree.Root(), 0);
    TypeTreeEntriesEqual(tree.Root(), tree.Root());
    TypeTree copy(tree);
    copy.Root().FindByPath("m_Curve.Array.size");
    return 0;
}
