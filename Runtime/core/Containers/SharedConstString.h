#pragma once
// An immutable, reference-counted name held as one pointer to NUL-terminated
// characters. Names of the common type-string table point into that table and are
// never counted or freed; other names live in a counted heap block
// {count, label, characters, NUL} that the last holder frees under the label
// stored in it. Copies and releases may run on several threads at once; one
// SharedConstString object itself belongs to one thread at a time.
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class SharedConstString
{
public:
    // The common empty string.
    SharedConstString();
    explicit SharedConstString(const char* text, MemoryLabel label = kMemString);
    SharedConstString(const SharedConstString& other);
    SharedConstString& operator=(const SharedConstString& other);
    ~SharedConstString() { Release(); }

    // Points at the common copy when the name is common (by address or by
    // content, the latter once the common-string index exists), else at a new
    // counted copy taken under the label. A null text gives the empty string.
    void Assign(const char* text, MemoryLabel label);
    void CopyAssign(const SharedConstString& other);
    // Drops this holder's reference; the pointer becomes null.
    void Release();
    // Release, then the common empty string.
    void Reset();

    // Null only after Release.
    const char* c_str() const { return m_Text; }
    bool IsCommon() const;
    // The count of a counted name; 0 for common names and null.
    int32_t GetRefCount() const;

private:
    const char* m_Text;
};
