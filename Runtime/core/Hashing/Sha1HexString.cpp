#include "Runtime/core/Hashing/Sha1HexString.h"

#include <cstdint>

#include <nettle/sha1.h>

core::string Sha1HexString(const void* data, size_t length)
{
    // The digest service takes the whole length as a size_t, so buffers of
    // 4 GiB and more are hashed in full rather than by a truncated length.
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, length, static_cast<const uint8_t*>(data));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof(digest), digest);

    static const char kDigits[] = "0123456789abcdef";
    char text[2 * SHA1_DIGEST_SIZE];
    for (int i = 0; i < SHA1_DIGEST_SIZE; ++i)
    {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    core::string result(kMemString);
    result.Assign(text, sizeof(text));
    return result;
}
