#pragma once
// IDRemapTransfer: the transfer back end that visits every object reference an
// object serializes and passes it through a functor, optionally storing the
// functor's answer back (cloning rewrites references to the clones; collecting
// references only visits them). Values other than references are not touched.
//
// Meta flags accumulate on a stack: flags pushed for a field stay in force for
// everything inside it until the matching pop. One transfer on one thread.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/ObjectReference.h"
#include "Runtime/serialize/TransferOptions.h"

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    // The ID to store for a reference to instanceID found under the meta flags.
    virtual InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) = 0;
};

class IDRemapTransfer
{
public:
    // writeBack: store the functor's answers into the object (else only visit).
    IDRemapTransfer(TransferOptions options, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    bool IsWriteBack() const { return m_WriteBack; }

    // Pushes flags or-ed with the current ones; they become current.
    void PushMetaFlags(FieldMetaFlags flags);
    // Pops; the element below becomes current. The bottom 0 is never popped.
    void PopMetaFlags();
    FieldMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

    // Calls the functor with the ID and the current meta flags and, with write
    // back, stores its answer. Without a functor nothing happens.
    void RemapInstanceID(InstanceID& instanceID);

private:
    TransferOptions m_Options;
    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<uint32_t> m_MetaFlagStack;
    FieldMetaFlags m_CurrentMetaFlags = 0;
    bool m_WriteBack;
};
