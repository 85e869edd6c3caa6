#pragma once
// The two flag words every transfer carries: the option word a back end holds
// first (TransferOptions) and the per-field meta flags passed with each field
// and kept in its type-tree entry (FieldMetaFlags).
#include <cstdint>

using TransferOptions = uint32_t;

enum TransferOptionBits : uint32_t
{
    kTransferNoOptions = 0,
    // References are stored file-local (LocalObjectRef through the persistent
    // manager); a writer also leaves out empty tag names.
    kTransferLocalReferences = 1u << 0,
    // Fields whose meta flags hold kMetaFlagSkippedByOption are skipped.
    kTransferSkipMarkedFields = 1u << 1,
    // Entries with kMetaFlagNoStreamIndex get no stream index in a type tree.
    kTransferNoStreamIndexForMarked = 1u << 5,
    // The script serialization callbacks are not run.
    kTransferNoSerializationCallbacks = 1u << 7,
    // Added to the options of every opened serialized file.
    kTransferSerializedFile = 1u << 8,
    // The stored data has the other byte order.
    kTransferSwapEndianess = 1u << 9,
    // A class's type tree is built to be compared with a stored one.
    kTransferBuildForComparison = 1u << 13,
    // The owner references (m_GameObject, m_Component) are neither written, read
    // nor remapped (in-memory copies).
    kTransferSkipOwnerReferences = 1u << 14,
    // A load on the loading thread: references resolve without loading.
    kTransferLoadingThread = 1u << 23,
    // The file is a built-in resource file.
    kTransferBuiltinResourceFile = 1u << 24,
    // Set by instantiation on its reader.
    kTransferInstantiation = 1u << 28,
};

using FieldMetaFlags = uint32_t;

enum FieldMetaFlagBits : uint32_t
{
    kMetaFlagNone = 0,
    // Recorded on PPtr members, colour channels, BitField masks and the members
    // of curves and gradients; the transfers pass it on without reading it.
    kMetaFlagMember = 1u << 0,
    // A strong reference that the reference collector follows.
    kMetaFlagStrongReference = 1u << 6,
    // An unsigned byte that holds a boolean.
    kMetaFlagTreatByteAsBool = 1u << 8,
    // No stream index under kTransferNoStreamIndexForMarked.
    kMetaFlagNoStreamIndex = 1u << 12,
    // The stream is padded to a multiple of 4 after this field. The only flag
    // that type-tree comparison looks at.
    kMetaFlagAlignAfter = 1u << 14,
    // Some descendant carries kMetaFlagAlignAfter, so the byte size alone cannot
    // be used to skip the field. Never inherited by a child.
    kMetaFlagAnyChildAligns = 1u << 15,
    // Skipped under kTransferSkipMarkedFields.
    kMetaFlagSkippedByOption = 1u << 19,
    // On the entries of vectors, quaternions and float colours.
    kMetaFlagVectorValue = 1u << 21,
    // With kMetaFlagMember on the mask of a BitField.
    kMetaFlagBitMask = 1u << 22,
    // A 64-bit integer written as hexadecimal text.
    kMetaFlagHexInteger = 1u << 24,
    // A script char.
    kMetaFlagScriptChar = 1u << 25,
};
