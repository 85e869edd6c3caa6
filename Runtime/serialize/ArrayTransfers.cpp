/*
 * Moves strings and shared names between memory and the stored form, with one overload for each
 * kind of transfer. The direct and swapped reads share one template, as do their shared-name
 * versions, which read into a temporary string and then assign the name. For engine strings these
 * functions handle only the length and characters, so the caller pads; the shared-name reads and
 * write here pad for themselves.
 */
#include "Runtime/serialize/ArrayTransfers.h"

#include <cstring>

void TransferString(TypeTreeBuilder& transfer, core::string&)
{
    // Placeholders: the builder records the layout only, so the string passed in is never looked
    // at.
    int32_t count = 0;
    char element = 0;
    transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, &count, 0);
    TransferField(transfer, kTypeNameData, element);
    transfer.EndArrayField();
}

namespace
{
template <typename TRead>
void ReadString(TRead& transfer, core::string& text)
{
    // A stored length of 0xFFFFFFFF becomes -1 here, which the count check refuses before anything
    // is sized.
    const int32_t length = static_cast<int32_t>(transfer.ReadUInt32());
    if (!transfer.CheckStoredCount(length, 1) || !ResizeArrayForRead(text, static_cast<size_t>(length), kMemString))
    {
        text.clear();
        return;
    }
    if (length > 0)
        transfer.ReadBytes(text.MutableData(), static_cast<size_t>(length));
}
} // namespace

void TransferString(DirectBinaryRead& transfer, core::string& text)
{
    ReadString(transfer, text);
}

void TransferString(SwappedBinaryRead& transfer, core::string& text)
{
    ReadString(transfer, text);
}

void TransferString(DirectBinaryWrite& transfer, core::string& text)
{
    transfer.WriteUInt32(static_cast<uint32_t>(text.size()));
    if (!text.empty())
        transfer.WriteBytes(text.data(), text.size());
}

int32_t TransferString(TolerantBinaryRead& transfer, core::string& text)
{
    // The string goes through the generic array read as a container of char.
    return TransferArrayValue(transfer, text);
}

// ---- Shared names -------------------------------------------------------------

void TransferValue(TypeTreeBuilder& transfer, SharedConstString&)
{
    int32_t count = 0;
    char element = 0;
    transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, &count, kMetaFlagMember);
    TransferField(transfer, kTypeNameData, element);
    transfer.EndArrayField();
    TransferAlign(transfer);
}

namespace
{
template <typename TRead>
void ReadSharedName(TRead& transfer, SharedConstString& name)
{
    core::string text(kMemTempAlloc);
    // A refused length leaves text empty, so the name is then replaced by an empty one, not kept.
    TransferString(transfer, text);
    TransferAlign(transfer);
    name.Assign(text.c_str(), kMemString);
}
} // namespace

void TransferValue(DirectBinaryRead& transfer, SharedConstString& name)
{
    ReadSharedName(transfer, name);
}

void TransferValue(SwappedBinaryRead& transfer, SharedConstString& name)
{
    ReadSharedName(transfer, name);
}

void TransferValue(DirectBinaryWrite& transfer, SharedConstString& name)
{
    // A null name is written like an empty one: length 0 and no characters. "Trail" gives length
    // 5, five characters, then padding.
    const char* text = name.c_str() != nullptr ? name.c_str() : "";
    const size_t length = std::strlen(text);
    transfer.WriteUInt32(static_cast<uint32_t>(length));
    if (length != 0)
        transfer.WriteBytes(text, length);
    TransferAlign(transfer);
}

void TransferValue(TolerantBinaryRead& transfer, SharedConstString& name)
{
    core::string text(kMemTempAlloc);
    // Only 0 keeps the old name. A stored array with a negative count still returns 1, and text,
    // which started empty, then empties the name.
    if (TransferString(transfer, text) != 0)
        name.Assign(text.c_str(), kMemString);
}
