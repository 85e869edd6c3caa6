/*
 * Checks the arguments and the disposed state, then passes the bytes to corlib::Sha1 and copies
 * the digest into a managed array.
 */
#include "Platform/corlib/Cryptography.h"

#include <algorithm>

#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/TextCodec.h"

namespace System::Security::Cryptography
{
Ref<SHA1> SHA1::Create()
{
    return New<SHA1>();
}

Ref<::Array<uint8_t>> SHA1::ComputeHash(Ref<::Array<uint8_t>> buffer)
{
    // Tested before the disposed flag, so null on a disposed object still raises
    // ArgumentNullException.
    if (buffer.GetObject() == nullptr)
        ambrel::Throw(New<ArgumentNullException>(Ref<String>(String::New("buffer"))).Get());
    if (m_Disposed)
        Raise<InvalidOperationException>("Cannot access a disposed object.");
    const auto digest = corlib::Sha1(buffer->begin(), static_cast<size_t>(buffer->Count()));
    // A new array for each call, so earlier results stay unchanged. The copy writes the whole
    // digest, so kHashSize must not be smaller than it.
    Ref<::Array<uint8_t>> result(::Array<uint8_t>::New(kHashSize));
    std::copy(digest.begin(), digest.end(), result->begin());
    return result;
}

void SHA1::DescribeClass(ambrel::ClassBuilder<SHA1>& c)
{
    c.Implements<IDisposable>()
        .Field("m_Disposed", &SHA1::m_Disposed, ambrel::kFieldPrivate)
        .Method<&SHA1::Create>("Create")
        .Method<&SHA1::ComputeHash>("ComputeHash")
        .Method<&SHA1::Dispose>("Dispose", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace System::Security::Cryptography
