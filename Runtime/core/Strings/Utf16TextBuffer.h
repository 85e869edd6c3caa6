#pragma once
// A UTF-16 text for the GUI and text modules: either characters it allocated
// itself (owned, freed under its label) or characters it only points at, such
// as a script string's own characters, which must then outlive the buffer.
// Not NUL-terminated. Not synchronised.
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class Utf16TextBuffer
{
public:
    Utf16TextBuffer() = default;
    // Converts NUL-terminated UTF-8 text (null counts as empty). An ill-formed
    // text leaves an owned block of length 0.
    explicit Utf16TextBuffer(const char* utf8, MemoryLabel label = kMemUTF16String);
    Utf16TextBuffer(const Utf16TextBuffer& other);
    Utf16TextBuffer& operator=(const Utf16TextBuffer& other);
    ~Utf16TextBuffer();

    // Deep copy of the other's code units under the label; an empty source
    // gives an empty, unowned buffer. Characters this buffer owned are freed
    // (after the copy, so copying from oneself is safe).
    void CopyFrom(const Utf16TextBuffer& other, MemoryLabel label);
    void Assign(const Utf16TextBuffer& other, MemoryLabel label);
    // Frees owned characters, then points at a script string's characters (not
    // owned); a null or empty string gives an empty buffer.
    void FromScriptString(const uint16_t* characters, int32_t length);

    const uint16_t* GetCharacters() const { return m_Characters; }
    int32_t GetLength() const { return m_Length; }
    bool IsOwned() const { return m_Owned; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    void Release();

    uint16_t* m_Characters = nullptr;
    int32_t m_Length = 0;
    bool m_Owned = false;
    MemoryLabel m_Label = kMemUTF16String;
};
