/*
 * Defines compile-time pointers into one shared block of NUL-terminated names, each given as the
 * block's start plus a fixed byte offset. The block and these offsets have to change together: if
 * a text in the block moved, a constant would point into the middle of another one. Because the
 * constants lie inside the block, TypeTree recognises them by address and turns them into
 * references by subtraction, without searching or hashing.
 */
#pragma once
// The stored type and field names the transfers use, as pointers into
// CommonTypeStrings: type trees store such names as offsets without copying
// them, and the tolerant reader compares them by address.
#include "Runtime/core/Containers/CommonStrings.h"

// Offset 0 is a real name here, so a zero offset cannot stand for "no name". Only the reference
// bit tells this entry from offset 0 of a tree's own buffer.
inline constexpr const char* kTypeNameAABB = CommonTypeStrings + 0;
inline constexpr const char* kTypeNameAnimationCurve = CommonTypeStrings + 19;
inline constexpr const char* kTypeNameArray = CommonTypeStrings + 49;
inline constexpr const char* kTypeNameBase = CommonTypeStrings + 55;
inline constexpr const char* kTypeNameBitField = CommonTypeStrings + 60;
inline constexpr const char* kTypeNameBool = CommonTypeStrings + 76;
inline constexpr const char* kTypeNameChar = CommonTypeStrings + 81;
inline constexpr const char* kTypeNameColorRGBA = CommonTypeStrings + 86;
inline constexpr const char* kTypeNameData = CommonTypeStrings + 106;
inline constexpr const char* kTypeNameDouble = CommonTypeStrings + 117;
inline constexpr const char* kTypeNameFloat = CommonTypeStrings + 161;
// The nested type-tree read puts this name in place of a stored "SInt32", and kTypeNameUnsignedInt
// in place of "UInt32".
inline constexpr const char* kTypeNameInt = CommonTypeStrings + 222;
inline constexpr const char* kFieldNameCurve = CommonTypeStrings + 299;
inline constexpr const char* kTypeNameMatrix4x4f = CommonTypeStrings + 245;
inline constexpr const char* kTypeNameQuaternionf = CommonTypeStrings + 741;
inline constexpr const char* kTypeNameRectf = CommonTypeStrings + 753;
inline constexpr const char* kTypeNameSize = CommonTypeStrings + 795;
inline constexpr const char* kTypeNameSInt16 = CommonTypeStrings + 800;
inline constexpr const char* kTypeNameSInt64 = CommonTypeStrings + 814;
inline constexpr const char* kTypeNameSInt8 = CommonTypeStrings + 821;
inline constexpr const char* kTypeNameString = CommonTypeStrings + 840;
inline constexpr const char* kTypeNameUInt16 = CommonTypeStrings + 907;
inline constexpr const char* kTypeNameUInt64 = CommonTypeStrings + 921;
inline constexpr const char* kTypeNameUInt8 = CommonTypeStrings + 928;
inline constexpr const char* kTypeNameUnsignedInt = CommonTypeStrings + 934;
inline constexpr const char* kTypeNameVector = CommonTypeStrings + 981;
inline constexpr const char* kTypeNameVector2f = CommonTypeStrings + 988;
inline constexpr const char* kTypeNameVector3f = CommonTypeStrings + 997;
inline constexpr const char* kTypeNameVector4f = CommonTypeStrings + 1006;
inline constexpr const char* kTypeNameGradient = CommonTypeStrings + 1042;
inline constexpr const char* kTypeNameTypePointer = CommonTypeStrings + 1051;
