#pragma once
// Objects to and from byte arrays in memory: writing an object's serialized
// state, reading it back, copying the state of one object onto another of the
// same class, and collecting every object reachable through strong references.
// Each returns whether it succeeded besides logging the failure, so callers
// need not read the log to learn that a copy did not happen.
#include <cstdint>
#include <set>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/TransferOptions.h"

// Replaces the array's contents with the object's binary form. False (and
// "Error while writing serialized data." logged) when the writer failed.
bool WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, TransferOptions options);
// Reads the array into the object. False (and "Error while reading serialized
// data." logged) when the read went past the array or the data was damaged.
bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& bytes, TransferOptions options);
// Copies source's serialized state (without owner references) onto destination,
// then runs the destination's consistency check and OnLoaded(0). False with
// "Source and Destination Types do not match" logged, destination untouched,
// when the classes or, for variable layouts, the type trees differ.
bool CopyObjectFields(Object& source, Object& destination);

// Calls the remap transfer's functor for each reference; follows those whose
// meta flags carry the strong-reference bit, adding each reached object once.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<InstanceID>& instanceIDs)
        : m_InstanceIDs(instanceIDs)
    {
    }
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override;

private:
    std::set<InstanceID>& m_InstanceIDs;
};

// Adds the object and everything it strongly references to the set; objects
// already in the set are not walked again.
void CollectReferencedInstanceIDs(Object& object, std::set<InstanceID>& instanceIDs);
