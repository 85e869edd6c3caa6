#pragma once
// Conversions between the basic stored number types, bool and "Type*" (a class
// reference stored as a class ID), used by the tolerant reader when a stored
// field's type name differs from the one the reading code asks for.
//
// Each converter reads the stored value at the reader's current field position
// (byte-swapped under TransferOptions bit 9 for multi-byte types), converts it
// and stores it at the destination in the wanted type's width:
// - to "bool": 1 when the whole stored value is non-zero;
// - widening: sign extension from "int", "SInt16", "SInt8", zero extension
//   otherwise (a stored bool byte is not reduced to 0 or 1);
// - same width or narrower: the low bytes (two's-complement truncation);
// - "float" <-> "double", "int" -> "float";
// - 16- and 32-bit integers -> "Type*": all bits set gives null, otherwise the
//   class record of that ID (or null when no registry knows it).
// A stored "SInt64", or any pair not listed, has no converter: the member keeps
// its value.
//
// Registration happens on the main thread when the persistent manager is
// created, before any object is read.
#include <cstdint>

class BasicTypeConverters
{
public:
    // Registers every pair with RegisterBasicTypeConverter.
    static void RegisterAll();
};

// The conversion itself, on stored bytes already in native byte order: false
// when the pair has no converter. Exposed for the reader's converters and tests.
bool ConvertBasicStoredValue(const char* storedTypeName, const char* wantedTypeName, const void* storedBytes,
                             void* destination);
// Width of a stored basic type name ("UInt64" 8, "int" 4 ... "bool" 1), 0 when
// the name is not one the converters read.
uint32_t BasicStoredTypeWidth(const char* storedTypeName);
