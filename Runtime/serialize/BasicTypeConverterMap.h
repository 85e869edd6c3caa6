#pragma once
// The global map from (stored type name, wanted type name) to the function that
// reads a stored basic value of one type and stores it as the other. The
// tolerant reader looks converters up when a stored field's type name differs
// from the one the reading code asks for.
//
// Filled and emptied while no object is being read (start-up and the persistent
// manager's creation and destruction), read without locks afterwards. Names are
// held by reference: register static strings only.
class TolerantBinaryRead;

// Reads the stored value at the reader's current field position, converts it and
// writes the wanted type at destination. Returns 1.
using BasicTypeConverter = int (*)(void* destination, TolerantBinaryRead& reader);

// Inserts or replaces the entry of the pair.
void RegisterBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName, BasicTypeConverter converter);
// Removes every entry.
void ClearBasicTypeConverters();
// The converter of the pair, or null.
BasicTypeConverter FindBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName);
