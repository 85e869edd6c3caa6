/*
 * Manages a block of 16-bit units that is either allocated here or borrowed from a script string.
 * The m_Owned flag decides whether Release frees it, and the constructors, copies and borrowing
 * all keep pointer, length, flag and label in step. Copying goes through CopyFrom, which allocates
 * first and lets go of the old characters only once the new ones are ready.
 */
#include "Runtime/core/Strings/Utf16TextBuffer.h"

#include <cstring>

#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/memory/MemoryManager.h"

Utf16TextBuffer::Utf16TextBuffer(const char* utf8, MemoryLabel label)
    : m_Label(label)
{
    const size_t byteCount = utf8 != nullptr ? std::strlen(utf8) : 0;
    if (byteCount == 0)
        return;
    // One unit per input byte is always enough: every sequence of n bytes
    // yields at most one unit.
    void* memory = AllocateLabeled(byteCount * 2, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    m_Characters = static_cast<uint16_t*>(memory);
    m_Owned = true;
    // A failed conversion sets the length to 0 but the block stays owned, so Release still frees
    // it.
    ConvertUTF8ToUTF16(utf8, static_cast<int32_t>(byteCount), m_Characters, m_Length);
}

Utf16TextBuffer::Utf16TextBuffer(const Utf16TextBuffer& other)
{
    CopyFrom(other, other.m_Label);
}

Utf16TextBuffer& Utf16TextBuffer::operator=(const Utf16TextBuffer& other)
{
    // Assignment keeps this buffer's own label, whereas the copy constructor takes over the
    // other's.
    Assign(other, m_Label);
    return *this;
}

Utf16TextBuffer::~Utf16TextBuffer()
{
    Release();
}

void Utf16TextBuffer::Release()
{
    // Needs the label the block was allocated under, so m_Label may change only after this call.
    if (m_Owned)
        FreeLabeled(m_Characters, m_Label);
    m_Characters = nullptr;
    m_Length = 0;
    m_Owned = false;
}

void Utf16TextBuffer::CopyFrom(const Utf16TextBuffer& other, MemoryLabel label)
{
    uint16_t* copy = nullptr;
    const int32_t length = other.m_Length > 0 ? other.m_Length : 0;
    if (length > 0)
    {
        copy = static_cast<uint16_t*>(
            AllocateLabeled(size_t(length) * 2, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (copy == nullptr)
            return; // reported by the allocator; this buffer stays as it was
        std::memcpy(copy, other.m_Characters, size_t(length) * 2);
    }
    Release();
    m_Label = label;
    if (copy != nullptr)
    {
        m_Characters = copy;
        m_Length = length;
        m_Owned = true;
    }
}

void Utf16TextBuffer::Assign(const Utf16TextBuffer& other, MemoryLabel label)
{
    CopyFrom(other, label);
}

void Utf16TextBuffer::FromScriptString(const uint16_t* characters, int32_t length)
{
    // The characters passed in must not lie in this buffer's own block, which is freed here before
    // they are stored.
    Release();
    if (characters != nullptr && length > 0)
    {
        m_Characters = const_cast<uint16_t*>(characters);
        m_Length = length;
    }
}
