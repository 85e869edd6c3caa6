#pragma once
// The engine's byte string. Texts of up to 15 characters live inside the object;
// longer ones live in a heap block taken and freed under the string's memory
// label; a string may also borrow outside characters without copying them.
//
// Rules:
// - Bytes only: no encoding, byte-wise comparison, ASCII-only case folding.
// - Borrowed characters are never written and never freed. They must outlive the
//   string and be followed by a NUL at index size. Any change (append, erase,
//   resize, mutable access) first copies them into owned storage.
// - Assignment copies exactly and never shrinks a heap block; appending doubles.
// - A failed allocation (already reported by the allocation entry points) leaves
//   the string as it was.
// - Not synchronised: a string belongs to one thread at a time. Borrowed text may
//   be shared between threads because it is never written.
// - Copy and move construction take the source's label; assignment keeps the
//   target's label.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/core/Assert.h"
#include "Runtime/memory/MemoryLabels.h"

namespace core
{
struct BorrowedTextTag
{
};
inline constexpr BorrowedTextTag kBorrowedText{};

// Storage of the string: data pointer, inline buffer or capacity, size, label.
// States: inline (data null), heap (data set, capacity > 0), borrowed (data set,
// capacity 0).
template <typename TChar>
class StringStorageDefault
{
public:
    static constexpr size_t kInlineCapacity = 16 / sizeof(TChar) - 1;

    explicit StringStorageDefault(MemoryLabel label)
        : m_Data(nullptr)
        , m_Size(0)
        , m_Label(label)
    {
        std::memset(m_Inline, 0, sizeof(m_Inline));
    }
    ~StringStorageDefault();

    StringStorageDefault(const StringStorageDefault&) = delete;
    StringStorageDefault& operator=(const StringStorageDefault&) = delete;

    // Copies n characters; see the .cpp for the self-assignment and reuse rules.
    void Assign(const TChar* text, size_t length);
    // Expects text[length] to be NUL and the characters to outlive the string.
    void AssignBorrowed(const TChar* text, size_t length);

    // New characters are left as they are; only the NUL at the new end is written.
    void Resize(size_t length, bool grow);
    void Reserve(size_t capacity);
    // Moves the text to storage of the given capacity (at least the size).
    // False when the allocation failed; the string is then unchanged.
    bool Reallocate(size_t capacity);
    // Frees an owned heap block; leaves the empty inline state under the same label.
    void ReleaseStorage();

    // For writing in place; a borrowed string takes ownership first.
    TChar* MutableData();
    TChar* MutableEnd() { return MutableData() + m_Size; }

    const TChar* c_str() const { return m_Data != nullptr ? m_Data : m_Inline; }
    const TChar* data() const { return c_str(); }
    size_t size() const { return m_Size; }
    size_t length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // 15 inline, the capacity word on the heap, the size when borrowed.
    size_t capacity() const;
    MemoryLabel GetLabel() const { return m_Label; }
    bool IsBorrowed() const { return m_Data != nullptr && m_Capacity == 0; }
    bool IsInline() const { return m_Data == nullptr; }

protected:
    bool IsHeap() const { return m_Data != nullptr && m_Capacity != 0; }
    // Becomes an owned copy of the n characters at text (which may be this
    // string's borrowed text). False when the allocation failed.
    bool AssignToNewStorage(const TChar* text, size_t length);
    // Steals the other's storage; both must have the same label, or the other
    // must not own a heap block.
    void TakeStorageFrom(StringStorageDefault& other);
    void SetLabel(MemoryLabel label) { m_Label = label; }

private:
    TChar* m_Data;
    union
    {
        uint64_t m_Capacity;
        TChar m_Inline[16 / sizeof(TChar)];
    };
    uint64_t m_Size;
    MemoryLabel m_Label;
};

template <typename TChar, typename TStorage>
class basic_string : public TStorage
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    basic_string()
        : TStorage(kMemString)
    {
    }
    explicit basic_string(MemoryLabel label)
        : TStorage(label)
    {
    }
    // A null text is a caller error: reported, and the string is left empty.
    basic_string(const TChar* text, MemoryLabel label = kMemString)
        : TStorage(label)
    {
        if (VELTO_ASSERT(text != nullptr, "basic_string::basic_string(): the text is null"))
            TStorage::Assign(text, std::strlen(text));
    }
    // Borrows the characters; text[length] must be NUL.
    basic_string(BorrowedTextTag, const TChar* text, size_t length, MemoryLabel label = kMemString)
        : TStorage(label)
    {
        TStorage::AssignBorrowed(text, length);
    }
    // A borrowed source gives a borrowed copy.
    basic_string(const basic_string& other)
        : TStorage(other.GetLabel())
    {
        Assign(other);
    }
    basic_string(const basic_string& other, MemoryLabel label)
        : TStorage(label)
    {
        Assign(other);
    }
    basic_string(basic_string&& other) noexcept
        : TStorage(other.GetLabel())
    {
        TStorage::TakeStorageFrom(other);
    }

    basic_string& operator=(const basic_string& other)
    {
        Assign(other);
        return *this;
    }
    basic_string& operator=(basic_string&& other) noexcept;
    // A null text is reported and leaves the string as it was.
    basic_string& operator=(const TChar* text)
    {
        if (VELTO_ASSERT(text != nullptr, "basic_string::operator=(): the text is null"))
            TStorage::Assign(text, std::strlen(text));
        return *this;
    }

    using TStorage::Assign;
    void Assign(const basic_string& other);

    void Append(const TChar* text, size_t length);
    void Append(const TChar* text) { Append(text, std::strlen(text)); }
    void Append(const basic_string& other) { Append(other.data(), other.size()); }
    basic_string& operator+=(const basic_string& other)
    {
        Append(other.data(), other.size());
        return *this;
    }
    basic_string& operator+=(const TChar* text)
    {
        Append(text, std::strlen(text));
        return *this;
    }
    basic_string& operator+=(TChar c)
    {
        Append(&c, 1);
        return *this;
    }

    // Removes min(count, size - position) characters; the position must not
    // exceed the size.
    void Erase(size_t position, size_t count = npos);
    // Leaves an empty text; keeps an owned heap block for reuse.
    void clear();
    // The position must not exceed the size.
    basic_string substr(size_t position, size_t count = npos) const;

    // The first occurrence at or after position, or npos.
    size_t Find(const TChar* text, size_t position, size_t length) const;
    size_t Find(const TChar* text, size_t position = 0) const { return Find(text, position, std::strlen(text)); }
    size_t Find(const basic_string& text, size_t position = 0) const
    {
        return Find(text.data(), position, text.size());
    }

    // Byte-wise with unsigned bytes: the difference of the first differing bytes,
    // else size a - size b (truncated to 32 bits).
    static int Compare(const basic_string& a, const basic_string& b);
    static bool LessThan(const basic_string& a, const basic_string& b) { return Compare(a, b) < 0; }

    const TChar* begin() const { return this->data(); }
    const TChar* end() const { return this->data() + this->size(); }
    const TChar& operator[](size_t index) const { return this->data()[index]; }
    // Mutable element access takes ownership of borrowed text first.
    TChar& operator[](size_t index) { return this->MutableData()[index]; }
};

using string = basic_string<char, StringStorageDefault<char>>;

extern template class StringStorageDefault<char>;
extern template class basic_string<char, StringStorageDefault<char>>;

bool operator==(const string& a, const string& b);
bool operator==(const string& a, const char* b);
inline bool operator<(const string& a, const string& b)
{
    return string::LessThan(a, b);
}

// Concatenations take the label of the left operand, except text + string,
// which takes the label of the right one.
string operator+(const string& a, const char* b);
string operator+(const char* a, const string& b);
string operator+(const string& a, const string& b);
} // namespace core

// A copy (same label) in which only the ASCII capitals A-Z are lowered.
core::string ToLowerCopy(const core::string& text);
