#pragma once
// Shader property names as 32-bit integers. -1 is unset ("<noninit>"); bits
// 30-31 tag built-in names (1 vector, 2 matrix, 3 texture, index in bits
// 0-29); tag 0 is a user name whose index comes from the process-wide name
// table in first-intern order ("" is always 0).
//
// Before the table exists (static initialisation) Intern only queues the
// request, at most kMaxPendingPropertyNames of them; the table's start-up
// interns the queue into the callers' storage, which must outlive it.
// After start-up Intern, GetName and FromNameHash are safe on any thread.
#include <cstdint>

inline constexpr int32_t kMaxPendingPropertyNames = 500;

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Intern(*this, name); }
    static FastPropertyName FromIndex(int32_t value)
    {
        FastPropertyName name;
        name.index = value;
        return name;
    }

    bool IsBuiltin() const { return index != -1 && static_cast<uint32_t>(index) >= 0x40000000u; }
    uint32_t Tag() const { return static_cast<uint32_t>(index) >> 30; }
    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    static void Intern(FastPropertyName& id, const char* name);
    static const char* GetName(FastPropertyName id);
    static FastPropertyName FromNameHash(uint32_t hash);
};

inline constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
inline constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
inline constexpr uint32_t kBuiltinTextureTag = 0xC0000000u;

// CRC-32 of the name's bytes, low 28 bits.
uint32_t PropertyNameHash(const char* name);

void InitPropertyNameTable();
void CleanupPropertyNameTable();
bool IsPropertyNameTableCreated();
