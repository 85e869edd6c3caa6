/*
 * Implements the text storage and string operations behind core::string. Storage is in one of
 * three states: inline when m_Data is null, an owned heap block when m_Capacity is nonzero, and
 * borrowed characters when m_Data is set with capacity 0. The basic_string operations change text
 * through the storage methods, which turn borrowed text into an owned copy before writing to it.
 * Capacities leave out the terminating NUL, and a heap block is freed under the label it was taken
 * with. An allocation that fails leaves the old text in place.
 */
#include "Runtime/core/Containers/EngineString.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Runtime/memory/MemoryManager.h"

namespace core
{
namespace
{
// The range is half-open: a pointer to the terminating NUL is outside, and an empty text contains
// no pointer.
template <typename TChar>
bool PointsInto(const TChar* pointer, const TChar* begin, size_t count)
{
    // Compared as integers: the pointers may belong to unrelated objects.
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    return p >= b && p < b + count * sizeof(TChar);
}

// Takes the capacity in characters and adds one for the NUL, so a block of capacity 40 has room
// for 41 characters. Returns null on failure.
template <typename TChar>
TChar* AllocateText(size_t capacity, MemoryLabel label)
{
    return static_cast<TChar*>(
        AllocateLabeled((capacity + 1) * sizeof(TChar), 16, label, kAllocateOptionNone, __FILE__, __LINE__));
}
} // namespace

template <typename TChar>
StringStorageDefault<TChar>::~StringStorageDefault()
{
    if (IsHeap())
        FreeLabeled(m_Data, m_Label);
}

template <typename TChar>
size_t StringStorageDefault<TChar>::capacity() const
{
    if (m_Data == nullptr)
        return kInlineCapacity;
    // Borrowed text reports its size as capacity, so a longer length counts as growth and goes
    // through Reallocate, which makes the text owned. Heap capacities exceed kInlineCapacity,
    // which leaves 0 free as the borrowed mark.
    return m_Capacity != 0 ? m_Capacity : m_Size;
}

template <typename TChar>
bool StringStorageDefault<TChar>::AssignToNewStorage(const TChar* text, size_t length)
{
    // The new text is copied before the old block goes, so the source may be
    // this string's own borrowed characters; a failed allocation changes nothing.
    TChar* oldBlock = IsHeap() ? m_Data : nullptr;
    if (length <= kInlineCapacity)
    {
        // The source may be part of the inline buffer itself, hence memmove.
        std::memmove(m_Inline, text, length * sizeof(TChar));
        m_Inline[length] = 0;
        m_Data = nullptr;
    }
    else
    {
        TChar* block = AllocateText<TChar>(length, m_Label);
        if (block == nullptr)
            return false;
        std::memcpy(block, text, length * sizeof(TChar));
        block[length] = 0;
        m_Data = block;
        m_Capacity = length;
    }
    m_Size = length;
    if (oldBlock != nullptr)
        FreeLabeled(oldBlock, m_Label);
    return true;
}

template <typename TChar>
void StringStorageDefault<TChar>::Assign(const TChar* text, size_t length)
{
    // Borrowed characters are never written, so a borrowed string always takes
    // an owned copy, even of a part of its own text.
    if (IsBorrowed())
    {
        AssignToNewStorage(text, length);
        return;
    }
    // From here on the storage is owned, inline or heap, and may be written in place.
    TChar* current = m_Data != nullptr ? m_Data : m_Inline;
    if (PointsInto(text, current, m_Size))
    {
        // A part of our own text: move it down in place. The length is cut to
        // the characters that follow the source pointer, so nothing past the
        // text is read.
        const size_t available = m_Size - static_cast<size_t>(text - current);
        // With the text "abcdef", assigning 10 characters from offset 2 leaves 4 available, so the
        // result is "cdef".
        length = std::min(length, available);
        if (text != current)
            std::memmove(current, text, length * sizeof(TChar));
        current[length] = 0;
        m_Size = length;
        return;
    }
    if (capacity() < length)
    {
        AssignToNewStorage(text, length);
        return;
    }
    // The buffer is large enough and is reused: assignment never shrinks a block.
    std::memmove(current, text, length * sizeof(TChar));
    current[length] = 0;
    m_Size = length;
}

// Stores the pointer without copying, so the characters must outlive the borrowing. They must not
// lie in this string's own heap block, which is freed before the pointer is stored. A null text
// empties the string.
template <typename TChar>
void StringStorageDefault<TChar>::AssignBorrowed(const TChar* text, size_t length)
{
    if (text == nullptr)
    {
        ReleaseStorage();
        return;
    }
    if (IsHeap())
        FreeLabeled(m_Data, m_Label);
    m_Data = const_cast<TChar*>(text);
    m_Capacity = 0;
    m_Size = length;
}

// Sets the length and writes the NUL there; characters gained by growing are not initialised and
// the caller must fill them. If the allocation fails the size stays as it was, which is how Append
// detects the failure.
template <typename TChar>
void StringStorageDefault<TChar>::Resize(size_t length, bool grow)
{
    if (IsBorrowed() && length <= m_Size)
    {
        // No growth is needed, but writing the NUL at the new end would write
        // into the borrowed characters: take an exact owned copy instead.
        AssignToNewStorage(m_Data, length);
        return;
    }
    const size_t available = capacity();
    if (available < length)
    {
        // Doubling keeps repeated appends cheap: from capacity 40, a length of 41 takes 80, while
        // a length of 100 takes exactly 100.
        const size_t target = grow ? std::max(2 * available, length) : length;
        if (!Reallocate(target))
            return;
    }
    TChar* text = m_Data != nullptr ? m_Data : m_Inline;
    m_Size = length;
    text[length] = 0;
}

template <typename TChar>
void StringStorageDefault<TChar>::Reserve(size_t capacityWanted)
{
    // Equality counts too: reserving exactly the size of a borrowed string turns it into an owned
    // one.
    if (capacityWanted >= capacity())
        Reallocate(capacityWanted);
}

// Moves the text into owned storage for at least newCapacity characters, choosing the inline
// buffer whenever that is enough. The size does not change, and false means that nothing did.
template <typename TChar>
bool StringStorageDefault<TChar>::Reallocate(size_t newCapacity)
{
    // Never below the size: the text is moved, not cut.
    newCapacity = std::max<size_t>(newCapacity, m_Size);
    if (m_Data == nullptr)
    {
        if (newCapacity <= kInlineCapacity)
            return true;
        TChar* block = AllocateText<TChar>(newCapacity, m_Label);
        if (block == nullptr)
            return false;
        // The extra character is the NUL that already ends the inline text.
        std::memcpy(block, m_Inline, (m_Size + 1) * sizeof(TChar));
        m_Data = block;
        m_Capacity = newCapacity;
        return true;
    }
    if (m_Capacity != 0)
    {
        if (newCapacity <= kInlineCapacity)
        {
            // The text has to be copied out before the block is freed.
            TChar* oldBlock = m_Data;
            std::memcpy(m_Inline, oldBlock, m_Size * sizeof(TChar));
            m_Inline[m_Size] = 0;
            m_Data = nullptr;
            FreeLabeled(oldBlock, m_Label);
            return true;
        }
        TChar* block = static_cast<TChar*>(ReallocateLabeled(m_Data, (newCapacity + 1) * sizeof(TChar), 16, m_Label,
                                                             kAllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        m_Data = block;
        m_Capacity = newCapacity;
        return true;
    }
    // Borrowed: copy the characters and write our own NUL rather than reading the
    // byte after the borrowed text.
    const TChar* borrowed = m_Data;
    if (newCapacity <= kInlineCapacity)
    {
        std::memcpy(m_Inline, borrowed, m_Size * sizeof(TChar));
        m_Inline[m_Size] = 0;
        m_Data = nullptr;
        return true;
    }
    TChar* block = AllocateText<TChar>(newCapacity, m_Label);
    if (block == nullptr)
        return false;
    std::memcpy(block, borrowed, m_Size * sizeof(TChar));
    block[m_Size] = 0;
    m_Data = block;
    m_Capacity = newCapacity;
    return true;
}

// Frees an owned block, or just forgets borrowed characters, and leaves an empty inline string.
template <typename TChar>
void StringStorageDefault<TChar>::ReleaseStorage()
{
    if (IsHeap())
        FreeLabeled(m_Data, m_Label);
    m_Data = nullptr;
    std::memset(m_Inline, 0, sizeof(m_Inline));
    m_Size = 0;
}

// Gives a pointer that may be written through, copying borrowed text first. Null means that this
// copy failed, so callers check before writing.
template <typename TChar>
TChar* StringStorageDefault<TChar>::MutableData()
{
    if (IsBorrowed() && !Reallocate(m_Size))
        return nullptr;
    return m_Data != nullptr ? m_Data : m_Inline;
}

// Takes over whichever state the other string is in and leaves it empty and inline. The label does
// not move along, so the caller must first rule out a heap block of a different label.
template <typename TChar>
void StringStorageDefault<TChar>::TakeStorageFrom(StringStorageDefault& other)
{
    if (IsHeap())
        FreeLabeled(m_Data, m_Label);
    m_Data = other.m_Data;
    std::memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
    m_Size = other.m_Size;
    other.m_Data = nullptr;
    std::memset(other.m_Inline, 0, sizeof(other.m_Inline));
    other.m_Size = 0;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::operator=(basic_string&& other) noexcept
{
    if (this == &other)
        return *this;
    // A heap block must be freed under the label it was taken with, so a block
    // of another label is copied rather than taken over.
    if (!other.IsInline() && !other.IsBorrowed() && other.GetLabel() != this->GetLabel())
    {
        // Here the source keeps its text, since it is copied and not emptied.
        TStorage::Assign(other.data(), other.size());
        return *this;
    }
    TStorage::TakeStorageFrom(other);
    return *this;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::Assign(const basic_string& other)
{
    if (this == &other)
        return;
    if (other.IsBorrowed())
    {
        // Borrowing is passed on: both strings now point at the same outside characters and depend
        // on their lifetime.
        TStorage::AssignBorrowed(other.data(), other.size());
        return;
    }
    TStorage::Assign(other.data(), other.size());
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::Append(const TChar* text, size_t length)
{
    if (length == 0)
        return;
    const size_t oldSize = this->size();
    const TChar* oldText = this->data();
    const bool fromSelf = PointsInto(text, oldText, oldSize);
    // Resize may move the text to another block, which would leave a source pointer into our own
    // text dangling. The offset survives the move and is turned back into a pointer afterwards.
    const size_t offset = fromSelf ? static_cast<size_t>(text - oldText) : 0;
    TStorage::Resize(oldSize + length, true);
    if (this->size() != oldSize + length)
        return; // the allocation failed and was reported
    // Growth made the storage owned, so this does not copy again.
    TChar* destination = this->MutableData();
    if (fromSelf)
        text = destination + offset;
    std::memmove(destination + oldSize, text, length * sizeof(TChar));
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::Erase(size_t position, size_t count)
{
    const size_t size = this->size();
    if (position >= size)
        return;
    // Clamping lets a huge count mean "up to the end" and keeps the subtraction below from
    // wrapping.
    count = std::min(count, size - position);
    if (count == 0)
        return;
    TChar* text = this->MutableData();
    if (text == nullptr)
        return;
    // Erasing 2 characters at position 1 of "abcdef" moves the 3 characters "def" down, and Resize
    // then ends the text at 4: "adef".
    std::memmove(text + position, text + position + count, (size - position - count) * sizeof(TChar));
    TStorage::Resize(size - count, false);
}

// An owned heap block is kept for reuse; borrowed characters are let go without being written.
template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::clear()
{
    if (this->IsBorrowed())
        TStorage::ReleaseStorage();
    else
        TStorage::Resize(0, false);
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage> basic_string<TChar, TStorage>::substr(size_t position, size_t count) const
{
    basic_string result(this->GetLabel());
    const size_t size = this->size();
    // A position at or past the end gives an empty string. The result holds its own copy even when
    // this string is borrowed.
    if (position < size)
        result.TStorage::Assign(this->data() + position, std::min(count, size - position));
    return result;
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::Find(const TChar* text, size_t position, size_t length) const
{
    // An empty search text matches at the given position, even one past the end.
    if (length == 0)
        return position;
    const size_t size = this->size();
    // Position is tested first so that size - position cannot wrap.
    if (position > size || length > size - position)
        return npos;
    const TChar* data = this->data();
    // The last start where the text still fits: size 5 and length 2 give 3.
    const size_t last = size - length;
    for (size_t i = position; i <= last; ++i)
    {
        if (data[i] == text[0] && std::memcmp(data + i, text, length * sizeof(TChar)) == 0)
            return i;
    }
    return npos;
}

template <typename TChar, typename TStorage>
int basic_string<TChar, TStorage>::Compare(const basic_string& a, const basic_string& b)
{
    const size_t common = std::min(a.size(), b.size());
    const TChar* textA = a.data();
    const TChar* textB = b.data();
    for (size_t i = 0; i < common; ++i)
    {
        // Comparing unsigned puts bytes above 127 after ASCII: 0xE9 against 'z' gives 233 - 122 =
        // 111, where a signed char would give a negative result.
        const int byteA = static_cast<std::make_unsigned_t<TChar>>(textA[i]);
        const int byteB = static_cast<std::make_unsigned_t<TChar>>(textB[i]);
        if (byteA != byteB)
            return byteA - byteB;
    }
    // With equal common parts the shorter string sorts first: "ab" against "abc" gives -1.
    return static_cast<int32_t>(static_cast<uint64_t>(a.size()) - static_cast<uint64_t>(b.size()));
}

// The template bodies live in this source file, so only the character types instantiated here can
// be linked against.
template class StringStorageDefault<char>;
template class basic_string<char, StringStorageDefault<char>>;

bool operator==(const string& a, const string& b)
{
    // Sizes are compared first, so memcmp stays within both texts and embedded NULs count as
    // ordinary characters.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator==(const string& a, const char* b)
{
    // The right operand must be a non-null, NUL-terminated text.
    const size_t length = std::strlen(b);
    return a.size() == length && std::memcmp(a.data(), b, length) == 0;
}

string operator+(const string& a, const char* b)
{
    const size_t lengthB = std::strlen(b);
    string result(a.GetLabel());
    // Reserving the full length up front lets the Assign and Append below work without a second
    // allocation.
    result.Reserve(a.size() + lengthB);
    // Copied as characters so that a borrowed left operand does not replace the
    // reserved block with borrowed text.
    result.Assign(a.data(), a.size());
    result.Append(b, lengthB);
    return result;
}

string operator+(const char* a, const string& b)
{
    const size_t lengthA = std::strlen(a);
    // The only string operand is on the right, so the result takes its label from there.
    string result(b.GetLabel());
    result.Reserve(lengthA + b.size());
    result.Assign(a, lengthA);
    result.Append(b.data(), b.size());
    return result;
}

string operator+(const string& a, const string& b)
{
    string result(a.GetLabel());
    result.Reserve(a.size() + b.size());
    result.Assign(a.data(), a.size());
    result.Append(b.data(), b.size());
    return result;
}
} // namespace core

core::string ToLowerCopy(const core::string& text)
{
    core::string result(text);
    // If the copy still borrows its characters, this makes them its own, so the source text is
    // never altered. On failure the copy is returned unconverted.
    char* characters = result.MutableData();
    if (characters == nullptr)
        return result;
    for (size_t i = 0; i < result.size(); ++i)
    {
        // Only ASCII capitals change, 'A' (65) becoming 'a' (97); other bytes, including those of
        // multi-byte UTF-8 characters, pass through.
        if (characters[i] >= 'A' && characters[i] <= 'Z')
            characters[i] = static_cast<char>(characters[i] + 32);
    }
    return result;
}
