/*
 * Moves each record field by field through TransferField, in one fixed order that serves reading
 * and writing alike; the transfer type passed in decides the direction. SubstanceInput is the
 * outermost record here, and its walk takes in its values, its enumeration items and its UID set.
 * The set goes through a temporary form struct, so it is copied out before the transfer and, on a
 * read, copied back afterwards.
 */
#pragma once
// Stored forms of the records nested in procedural materials: inputs, their
// values and enumeration items, the ordered UID set ("set", ascending) and
// the 16-byte hash. Reading an input always leaves it dirty and never as a
// hint: flags become (flags & ~0xC) | 0x8.
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/substance/SubstanceJob.h"

// The ordered UID set, stored as an ascending array under the type name "set".
struct SubstanceUIDSetForm
{
    std::vector<uint32_t> values;
};

struct SubstanceHashForm
{
    uint8_t bytes[16] = {};
};

// One literal for each byte, so every byte is stored as a field of its own and no name has to be
// built at run time.
inline const char* const kSubstanceHashByteNames[16] = {
    "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
    "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubstanceUIDSetForm, "set", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubstanceHashForm, "Hash128", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubstanceValue, "SubstanceValue", 28)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubstanceEnumItem, "SubstanceEnumItem", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubstanceInput, "SubstanceInput", 4)

template <typename TTransfer>
inline void TransferValue(TTransfer& transfer, SubstanceUIDSetForm& set)
{
    TransferArrayValue(transfer, set.values);
}

template <typename TTransfer>
inline void TransferValue(TTransfer& transfer, SubstanceHashForm& hash)
{
    for (int i = 0; i < 16; ++i)
        TransferField(transfer, kSubstanceHashByteNames[i], hash.bytes[i]);
}

template <typename TTransfer>
inline void TransferValue(TTransfer& transfer, SubstanceValue& value)
{
    TransferField(transfer, "scalar[0]", value.scalar[0]);
    TransferField(transfer, "scalar[1]", value.scalar[1]);
    TransferField(transfer, "scalar[2]", value.scalar[2]);
    TransferField(transfer, "scalar[3]", value.scalar[3]);
    TransferField(transfer, "texture", value.texture);
}

template <typename TTransfer>
inline void TransferValue(TTransfer& transfer, SubstanceEnumItem& item)
{
    TransferField(transfer, "value", item.value);
    TransferField(transfer, "text", item.text);
}

// True for the three transfers that fill the record. A further reading transfer has to be listed
// here, or SubstanceInput would drop the UIDs it read and keep its flags as stored.
template <typename TTransfer>
constexpr bool kSubstanceReads =
    std::is_same_v<TTransfer, DirectBinaryRead> || std::is_same_v<TTransfer, SwappedBinaryRead> ||
    std::is_same_v<TTransfer, TolerantBinaryRead>;

template <typename TTransfer>
inline void TransferValue(TTransfer& transfer, SubstanceInput& input)
{
    TransferField(transfer, "name", input.name);
    TransferField(transfer, "label", input.label);
    TransferField(transfer, "group", input.group);
    TransferField(transfer, "visibleIf", input.visibleIf);
    TransferField(transfer, "type", input.type);
    TransferField(transfer, "value", input.value);
    TransferField(transfer, "internalType", input.internalType);
    TransferField(transfer, "internalIndex", input.internalIndex);
    TransferField(transfer, "internalIdentifier", input.internalIdentifier);
    TransferField(transfer, "componentLabels", input.componentLabels);
    TransferField(transfer, "minimum", input.minimum);
    TransferField(transfer, "maximum", input.maximum);
    TransferField(transfer, "step", input.step);
    TransferField(transfer, "flags", input.flags);
    // Filled in both directions: a write needs the values, and a read that leaves the vector
    // untouched puts the same UIDs back.
    SubstanceUIDSetForm altered;
    altered.values.assign(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    TransferField(transfer, "alteredTexturesUID", altered);
    if constexpr (kSubstanceReads<TTransfer>)
    {
        // Cleared first, since insert only adds and UIDs from before the read would otherwise
        // remain.
        input.alteredTexturesUID.clear();
        input.alteredTexturesUID.insert(altered.values.begin(), altered.values.end());
    }
    TransferField(transfer, "enumValues", input.enumValues);
    // Has to follow the transfer of flags, which would overwrite it. Stored flags 0x5 become 0x9:
    // clearing 0xC leaves 0x1, then the dirty bit 0x8 is added.
    if constexpr (kSubstanceReads<TTransfer>)
        input.flags = (input.flags & ~0xCu) | kInputDirty;
}
