// The stored form of GameObject (version 5) for every transfer back end: the
// component list as PPtrs, layer, name, tag and active flag. The tolerant
// reader also takes the "pair" list of version 4 and older, and marks
// persistent objects of version 3 and older active.
#include <algorithm>
#include <type_traits>

#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

namespace
{
constexpr int16_t kGameObjectVersion = 5;

// One entry of a game object's stored component list.
struct StoredComponentPair
{
    PPtr<Velto::Component> component;
};

// The form of version 4 and older: the class ID (read and dropped) and the
// component.
struct StoredComponentPairV4
{
    int32_t first = 0;
    PPtr<Velto::Component> second;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredComponentPair& pair)
{
    TransferField(transfer, "component", pair.component);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredComponentPairV4& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}
} // namespace

// The old entry's 16 bytes are the 4-byte class ID plus the 12-byte reference.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StoredComponentPair, "ComponentPair", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StoredComponentPairV4, "pair", 16)

namespace
{
constexpr FieldMetaFlags kComponentListMetaFlags = Velto::Component::kOwnerReferenceMetaFlags;

// Keeps a slot for a component that did not resolve, with a null pointer and type index 0, so the
// list's length and order still match the stored data.
ComponentPair PairForReadComponent(Velto::Component* component)
{
    ComponentPair pair = ComponentPair::FromComponent(component);
    if (component == nullptr)
        pair.typeIndex = 0;
    return pair;
}

// The version 4 list: non-null components only, each with its class's index.
template <typename TList>
void KeepNonNullComponents(TolerantBinaryRead& transfer, const dynamic_array<StoredComponentPairV4>& stored,
                           TList& components)
{
    // Unlike the current form, this one closes gaps: three stored entries with one unresolved
    // leave two components.
    components.Clear();
    for (const StoredComponentPairV4& entry : stored)
    {
        Velto::Component* component = ResolveReadReference<Velto::Component>(transfer, entry.second.GetInstanceID());
        if (component != nullptr)
            components.PushBack(ComponentPair::FromComponent(component));
    }
}
} // namespace

// One body serves writing, reading, remapping and type-tree building, so the order of the calls is
// the stored order. The version has to be set before the version tests below.
template <typename TransferFunction>
void GameObject::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kGameObjectVersion);

    bool oldForm = false;
    // Only the tolerant reader can meet an older layout; every other back end takes the current
    // form.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        oldForm = transfer.IsVersionAtMost(4);
    if (oldForm)
    {
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            dynamic_array<StoredComponentPairV4> stored(kMemTempAlloc);
            TransferField(transfer, "m_Component", stored, kComponentListMetaFlags);
            // If the field was absent, the existing component list stays as it is.
            if (transfer.DidReadLastField())
                KeepNonNullComponents(transfer, stored, m_Components);
        }
    }
    else if (!transfer.HasOption(kTransferSkipOwnerReferences))
    {
        // Under kTransferSkipOwnerReferences this block is skipped, which is how CopyObjectFields
        // leaves the destination its own components.
        dynamic_array<StoredComponentPair> stored(kMemTempAlloc);
        // Filled from the live list first, because writers and the remap pass need the current
        // references to work on.
        stored.Reserve(m_Components.size());
        for (const ComponentPair& pair : m_Components)
            stored.PushBack(StoredComponentPair{PPtr<Velto::Component>(pair.component)});
        TransferField(transfer, "m_Component", stored, kComponentListMetaFlags);

        // Decides whether the references go back into m_Components: for readers yes, for the
        // tolerant reader only if the field was stored, for the remap pass only when it writes
        // back.
        bool store = kTransferReadsValues<TransferFunction>;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
            store = transfer.DidReadLastField();
        if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
            store = transfer.IsWriteBack();
        if (store)
        {
            if constexpr (kTransferReadsValues<TransferFunction>)
            {
                // The reader's memory label is applied only while the list owns no buffer.
                if (m_Components.capacity() == 0)
                    m_Components.SetLabel(transfer.GetMemoryLabel());
                m_Components.Resize(stored.size(), true);
            }
            // The remap pass does not resize the list, so the loop is bounded by the shorter of
            // the two.
            const size_t count = std::min(stored.size(), m_Components.size());
            for (size_t i = 0; i < count; ++i)
                m_Components[i] = PairForReadComponent(
                    ResolveReadReference<Velto::Component>(transfer, stored[i].component.GetInstanceID()));
        }
    }

    TransferField(transfer, "m_Layer", m_Layer);
    TransferField(transfer, "m_Name", m_Name);
    TransferField(transfer, "m_Tag", m_Tag);
    // The member is not itself a bool, so it travels through one. Starting from the current value
    // keeps it when a tolerant read finds no such field.
    bool active = m_IsActive != 0;
    TransferField(transfer, "m_IsActive", active);
    if constexpr (kTransferReadsValues<TransferFunction>)
        m_IsActive = active ? 1 : 0;
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Has to follow the assignment above, which would otherwise overwrite the forced value.
        if (transfer.IsVersionAtMost(3) && IsPersistent())
            m_IsActive = 1;
    }
}

// The overloads instantiate TransferFields, whose body is visible only in this source file, so
// they are defined here as well.
VELTO_IMPLEMENT_TRANSFERS(GameObject)
