#pragma once
// The stored form of a TagTextMap: a "map" holding an "Array" of "pair"
// {"first" string, "second" string}, each string padded to 4. Included by the
// units that transfer tag maps.
#include <vector>

#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/shaders/ShaderTags.h"

struct TagTextPair
{
    core::string first;
    core::string second;
};

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TagTextPair, "pair", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TagTextMap, "map", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, TagTextPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

// Readers empty the map, then insert in stored order (first of equal names
// wins); the tolerant reader leaves the map untouched when nothing is stored.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, TagTextMap& map)
{
    constexpr bool kWrites = std::is_same_v<TTransfer, DirectBinaryWrite> || std::is_same_v<TTransfer, TypeTreeBuilder>;
    std::vector<TagTextPair> stored;
    if constexpr (kWrites)
    {
        stored.reserve(map.pairs.size());
        for (const auto& entry : map.pairs)
            stored.push_back({entry.first, entry.second});
        TransferArrayValue(transfer, stored);
    }
    else if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        (void)stored;
    }
    else
    {
        if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        {
            if (TransferArrayValue(transfer, stored) == 0)
                return;
        }
        else
        {
            TransferArrayValue(transfer, stored);
        }
        map.pairs.clear();
        for (TagTextPair& pair : stored)
            map.pairs.emplace(std::move(pair.first), std::move(pair.second));
    }
}
