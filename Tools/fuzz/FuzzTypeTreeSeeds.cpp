/*
 * Turns filled fuzz records into starting inputs for the type tree, binary and tolerant readers.
 * One type tree, built from the full record, is written in flat and nested form and also guides
 * the byte swap of the record's data. Tolerant seeds pair a tree with the data it describes, and
 * the last pair comes from a smaller record whose layout differs from the full one.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstring>
#include <string>

#include "Tools/fuzz/FuzzSupport.h"

// An older fuzz record with only its fixed-size fields, in another order: the
// tolerant reader answers every field of it from a kept plan's compiled table.
struct FuzzFixedFieldRecord
{
    Vector3f position;
    int32_t level = 0;
    bool enabled = false;
    uint16_t flags = 0;
    double weight = 0.0;
};

VELTO_STRUCT_SERIALIZE_TRAITS(FuzzFixedFieldRecord, "FuzzRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzFixedFieldRecord& record)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Enabled", record.enabled);
    // The bool ends at byte 17 (12 for the position, 4 for the level, 1 for itself), so padding is
    // needed before the next field. The tree and the data both come from this function, which
    // keeps them in step.
    TransferAlign(transfer);
    TransferField(transfer, "m_Flags", record.flags);
    TransferAlign(transfer);
    TransferField(transfer, "m_Weight", record.weight);
}

namespace fuzzseeds
{
namespace
{
// The nested form of old files; format version 2 stores one more integer after
// the byte size.
void AppendNested(Bytes& nested, const TypeTreeIterator& node, bool version2)
{
    // The added one copies the terminating zero, which is what separates the two strings.
    for (const char* name : {node.TypeName(), node.FieldName()})
        nested.insert(nested.end(), name, name + std::strlen(name) + 1);
    const TypeTreeEntry& entry = node.Entry();
    Put32(nested, static_cast<uint32_t>(entry.m_ByteSize));
    if (version2)
        Put32(nested, 0);
    Put32(nested, static_cast<uint32_t>(entry.m_Index));
    Put32(nested, entry.m_IsArray);
    Put32(nested, static_cast<uint32_t>(entry.m_Version));
    Put32(nested, entry.m_MetaFlag);
    // The count has to precede the children, so the siblings are walked twice. A leaf writes 0 and
    // ends the recursion. Besides its strings a node takes 24 bytes, or 28 with the extra integer.
    uint32_t children = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++children;
    Put32(nested, children);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        AppendNested(nested, child, version2);
}
} // namespace

void SerializeSeeds()
{
    FuzzRecord record;
    FillFuzzRecord(record, 0);
    TypeTree tree;
    BuildValueTree(record, tree);
    const Bytes flat = FlatTree(tree);
    Bytes nested;
    AppendNested(nested, tree.Root(), false);
    Bytes nested2;
    AppendNested(nested2, tree.Root(), true);
    // The low two bits of the prefix pick the format version: 0 is 17, 1 is 10, 2 is 9 and 3 is 2.
    // Adding 4 asks for the other byte order.
    WriteSeed("type_tree", "flat17", Prefixed({0}, flat));
    WriteSeed("type_tree", "flat10", Prefixed({1}, flat));
    WriteSeed("type_tree", "nested9", Prefixed({2}, nested));
    WriteSeed("type_tree", "nested2", Prefixed({3}, nested2));
    WriteSeed("type_tree", "flat17-swapped-order", Prefixed({4}, flat));

    // The tree built from variant 0 serves all three variants, since they share one record type.
    for (int variant = 0; variant < 3; ++variant)
    {
        FuzzRecord filled;
        FillFuzzRecord(filled, variant);
        const ByteArray native = WriteValue(filled);
        const std::string name = "record" + std::to_string(variant);
        WriteSeed("binary_read", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("binary_read", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));

        WriteSeed("tolerant_read", name, TolerantSeed(flat, native));
    }

    FuzzFixedFieldRecord fixedFields;
    fixedFields.position = Vector3f(1, 2, 3);
    fixedFields.level = 7;
    fixedFields.enabled = true;
    fixedFields.flags = 0x1234;
    fixedFields.weight = 0.25;
    TypeTree fixedTree;
    BuildValueTree(fixedFields, fixedTree);
    WriteSeed("tolerant_read", "fixed-fields-reordered", TolerantSeed(FlatTree(fixedTree), WriteValue(fixedFields)));
}
} // namespace fuzzseeds
