#include "Runtime/serialize/BasicTypeConverterMap.h"

#include <cstring>
#include <map>
#include <utility>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

namespace
{
using TypeNamePair = std::pair<const char*, const char*>;

struct TypeNamePairLess
{
    bool operator()(const TypeNamePair& a, const TypeNamePair& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        if (first != 0)
            return first < 0;
        return std::strcmp(a.second, b.second) < 0;
    }
};

using ConverterMap = std::map<TypeNamePair, BasicTypeConverter, TypeNamePairLess,
                              StlAllocator<std::pair<const TypeNamePair, BasicTypeConverter>, kMemSerialization>>;

// Created on first registration and kept to the end of the process: the map is
// emptied, never destroyed, so a lookup after the clean-up finds nothing instead
// of touching a freed map.
ConverterMap& Converters()
{
    static ConverterMap* s_Map = new ConverterMap();
    return *s_Map;
}
} // namespace

void RegisterBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName, BasicTypeConverter converter)
{
    if (storedTypeName == nullptr || wantedTypeName == nullptr)
        return;
    Converters()[TypeNamePair(storedTypeName, wantedTypeName)] = converter;
}

void ClearBasicTypeConverters()
{
    Converters().clear();
}

BasicTypeConverter FindBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName)
{
    if (storedTypeName == nullptr || wantedTypeName == nullptr)
        return nullptr;
    const ConverterMap& map = Converters();
    const auto found = map.find(TypeNamePair(storedTypeName, wantedTypeName));
    return found != map.end() ? found->second : nullptr;
}
