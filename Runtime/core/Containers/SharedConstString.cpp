/*
 * Resolves a text against the common table first and copies it into a counted block only when that
 * finds nothing. Count changes go through AddReference and DropReference, which ignore null and
 * common pointers, so the methods need not tell the kinds of name apart. Assign and CopyAssign
 * secure the new pointer before they drop the old one.
 */
#include "Runtime/core/Containers/SharedConstString.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The counted block: the characters start 8 bytes in.
struct CountedHeader
{
    std::atomic<int32_t> count;
    MemoryLabel label;
};
// HeaderOf steps back by this size from the characters, so it must match where Assign places them.
static_assert(sizeof(CountedHeader) == 8);

CountedHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<CountedHeader*>(const_cast<char*>(text) - sizeof(CountedHeader));
}

bool IsCounted(const char* text)
{
    return text != nullptr && !IsCommonTypeString(text);
}

void AddReference(const char* text)
{
    if (IsCounted(text))
        HeaderOf(text)->count.fetch_add(1, std::memory_order_seq_cst);
}

void DropReference(const char* text)
{
    if (!IsCounted(text))
        return;
    CountedHeader* header = HeaderOf(text);
    // fetch_sub returns the count before the decrement: 1 means this was the last holder.
    if (header->count.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The label lives inside the block, so it is read before the header is destroyed.
    const MemoryLabel label = header->label;
    header->~CountedHeader();
    FreeLabeled(header, label);
}

const char* FindCommon(const char* text)
{
    if (IsCommonTypeString(text))
        return text;
    const CommonStringIndex* index = CommonStringIndexInstance();
    // Without an index only the address test above can match; a text with common content then gets
    // a counted copy.
    return index != nullptr ? index->Find(text) : nullptr;
}
} // namespace

SharedConstString::SharedConstString()
    : m_Text(CommonEmptyString())
{
}

SharedConstString::SharedConstString(const char* text, MemoryLabel label)
    : m_Text(nullptr)
{
    // Assign drops whatever m_Text holds, so it must start as null.
    Assign(text, label);
}

SharedConstString::SharedConstString(const SharedConstString& other)
    : m_Text(nullptr)
{
    CopyAssign(other);
}

SharedConstString& SharedConstString::operator=(const SharedConstString& other)
{
    CopyAssign(other);
    return *this;
}

void SharedConstString::Assign(const char* text, MemoryLabel label)
{
    // The new name is made before the old one is released: the text may be this
    // string's own characters, which the release could free.
    const char* result = text != nullptr ? FindCommon(text) : CommonEmptyString();
    if (result == nullptr)
    {
        const size_t length = std::strlen(text);
        // For "abc" this asks for 3 + 1 + 8 = 12 bytes.
        void* block =
            AllocateLabeled(length + 1 + sizeof(CountedHeader), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
        {
            // After a failed allocation the old name is still released and the string becomes
            // empty.
            result = CommonEmptyString();
        }
        else
        {
            CountedHeader* header = new (block) CountedHeader{{1}, label};
            char* characters = reinterpret_cast<char*>(header + 1);
            std::memcpy(characters, text, length + 1);
            result = characters;
        }
    }
    DropReference(m_Text);
    m_Text = result;
}

void SharedConstString::CopyAssign(const SharedConstString& other)
{
    // Counting up first keeps a self-assignment from freeing the block.
    const char* text = other.m_Text;
    AddReference(text);
    DropReference(m_Text);
    m_Text = text;
}

void SharedConstString::Release()
{
    DropReference(m_Text);
    // Null turns a second Release, such as the destructor's, into a no-op.
    m_Text = nullptr;
}

void SharedConstString::Reset()
{
    Release();
    m_Text = CommonEmptyString();
}

bool SharedConstString::IsCommon() const
{
    return IsCommonTypeString(m_Text);
}

int32_t SharedConstString::GetRefCount() const
{
    return IsCounted(m_Text) ? HeaderOf(m_Text)->count.load(std::memory_order_seq_cst) : 0;
}
