#pragma once
// System.Security.Cryptography.SHA1: the class library's SHA-1 hash algorithm
// over byte arrays. Create makes one; ComputeHash hashes a whole array into a
// new 20-byte array; a null array raises ArgumentNullException and a
// disposed algorithm InvalidOperationException. Dispose may be called more
// than once.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace System::Security::Cryptography
{
class SHA1 : public Object, public IDisposable
{
public:
    static constexpr int32_t kHashSize = 20;

    static Ref<SHA1> Create();
    Ref<::Array<uint8_t>> ComputeHash(Ref<::Array<uint8_t>> buffer);
    void Dispose() override { m_Disposed = true; }
    bool IsDisposed() const { return m_Disposed; }

    static void DescribeClass(ambrel::ClassBuilder<SHA1>& c);

private:
    bool m_Disposed = false;
};
} // namespace System::Security::Cryptography
