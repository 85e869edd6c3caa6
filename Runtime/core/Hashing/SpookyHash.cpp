/*
 * Computes a 128-bit hash in one of two ways, chosen by length. Input below kSpookyHashShortLimit
 * runs through four 64-bit words, longer input through twelve words that take a 96-byte block at a
 * time. Both forms read the seeds from hash1 and hash2 and overwrite them with the result, which
 * is what lets calls be chained. The order of the mixing steps and their rotation counts define
 * the hash value, so changing either changes the results.
 */
#include "Runtime/core/Hashing/SpookyHash.h"

#include <cstring>

// Words are read with memcpy: the buffer may have any alignment, and the hash is
// defined on little-endian 64-bit words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "SpookyHash reads little-endian words");

namespace
{
constexpr uint64_t kSpookyConst = 0xdeadbeefdeadbeefULL;
constexpr size_t kStateWords = 12;
constexpr size_t kBlockBytes = kStateWords * 8; // 96

inline uint64_t Rotate(uint64_t x, int k)
{
    // k must lie within 1 to 63: at 0 the right shift would be by 64 bits, which is undefined. The
    // rounds pass constants in that range.
    return (x << k) | (x >> (64 - k));
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// The rounds keep one step per line, as they are published, so that they can
// be checked against the definition at a glance.
// clang-format off

// Mixes four words; every input bit reaches every output bit in both directions
// after the twelve rounds.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // Each step rotates one word, adds the next one to it and folds the sum into the one after
    // that, beginning with h2. In twelve steps each word is rotated three times. A step uses the
    // result of the step before, so the lines cannot be swapped.
    h2 = Rotate(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rotate(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rotate(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // Here a word takes its predecessor by XOR, then the predecessor is rotated and added as well.
    // The eleven steps stop at h1, so h0 and h1, the two words the caller returns, are the last to
    // be written.
    h3 ^= h2; h2 = Rotate(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rotate(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rotate(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rotate(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rotate(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 63); h1 += h0;
}

// One 96-byte block into the twelve state words.
inline void Mix(const uint8_t* block, uint64_t* s)
{
    uint64_t d[kStateWords];
    std::memcpy(d, block, kBlockBytes);
    // Row i adds input word i and then works on the words at i + 1, i + 2, i + 10 and i + 11, all
    // modulo 12. Row 10, for example, XORs s[8] into s[0]. Later rows read what earlier rows
    // wrote, so they must run in order.
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = Rotate(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = Rotate(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = Rotate(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = Rotate(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = Rotate(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = Rotate(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = Rotate(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = Rotate(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = Rotate(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = Rotate(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = Rotate(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = Rotate(s[11], 46); s[10] += s[0];
}

inline void EndPartial(uint64_t* h)
{
    // Row i adds h[i + 1] to h[i + 11], XORs that sum into h[i + 2] and rotates h[i + 1], with
    // indices modulo 12. No input enters here; one pass only spreads what the state already holds,
    // and End repeats it.
    h[11] += h[1];  h[2] ^= h[11];  h[1] = Rotate(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = Rotate(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = Rotate(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = Rotate(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = Rotate(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = Rotate(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = Rotate(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = Rotate(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = Rotate(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = Rotate(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = Rotate(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = Rotate(h[0], 54);
}

// clang-format on

// The last (partial, zero-padded) block is added to the state, then three
// rounds of the final mix.
inline void End(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < kStateWords; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}
} // namespace

void SpookyHashShort(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // For 55 bytes the remainder is 23: the loop takes 32 bytes, the extra half takes 16, and the
    // switch sees the remainder 7 with p at byte 48.
    size_t remainder = length % 32;
    uint64_t a = hash1;
    uint64_t b = hash2;
    uint64_t c = kSpookyConst;
    uint64_t d = kSpookyConst;

    // Below 16 bytes there is no complete half, so remainder equals length and the input goes
    // straight to the switch.
    if (length > 15)
    {
        // Every complete 32 bytes, then one more half of 16 when it is there.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // The second half enters a and b after the mix, so it is stirred by the next ShortMix
            // or, after the last pass, by ShortEnd.
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // p and remainder must move together: the switch reads relative to p and has no case
            // above 15.
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0 to 15 bytes and the length.
    d += static_cast<uint64_t>(length) << 56;
    // The shift keeps only the low 8 bits of the length, in the top byte of d. Tail bytes stay
    // clear of that byte: the highest, p[14], fills bits 48 to 55. Bytes 0 to 7 go to c and the
    // rest to d at their little-endian places, with cases falling through until a whole load
    // covers what is left. A remainder of 10 adds p[9] and p[8] to d, then loads eight bytes into
    // c.
    switch (remainder)
    {
    case 15:
        d += static_cast<uint64_t>(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += static_cast<uint64_t>(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += static_cast<uint64_t>(p[12]) << 32;
        [[fallthrough]];
    case 12:
        // These two loads cover bytes 0 to 11 at once, so the break must keep the cases below from
        // adding the same bytes again.
        d += Load32(p + 8);
        c += Load64(p);
        break;
    case 11:
        d += static_cast<uint64_t>(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += static_cast<uint64_t>(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += static_cast<uint64_t>(p[8]);
        [[fallthrough]];
    case 8:
        c += Load64(p);
        break;
    case 7:
        c += static_cast<uint64_t>(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += static_cast<uint64_t>(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += static_cast<uint64_t>(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += Load32(p);
        break;
    case 3:
        c += static_cast<uint64_t>(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += static_cast<uint64_t>(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += static_cast<uint64_t>(p[0]);
        break;
    case 0:
        // With no tail bytes the constant goes in instead. An empty input arrives here without
        // data having been read.
        c += kSpookyConst;
        d += kSpookyConst;
        break;
    }
    ShortEnd(a, b, c, d);
    hash1 = a;
    hash2 = b;
}

void SpookyHashV2(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    // A length of exactly 192 already takes the long form, as two whole blocks and an empty tail.
    if (length < kSpookyHashShortLimit)
    {
        SpookyHashShort(data, length, hash1, hash2);
        return;
    }

    uint64_t h[kStateWords];
    h[0] = h[3] = h[6] = h[9] = hash1;
    h[1] = h[4] = h[7] = h[10] = hash2;
    h[2] = h[5] = h[8] = h[11] = kSpookyConst;

    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Rounds down to whole blocks: for 200 bytes, end is at byte 192 and 8 bytes remain for the
    // tail.
    const uint8_t* end = p + (length / kBlockBytes) * kBlockBytes;
    for (; p < end; p += kBlockBytes)
        Mix(p, h);

    // The tail, zero-padded to a block, with its byte count in the block's last
    // byte (a tail is at most 95 bytes).
    const size_t remainder = length - (end - static_cast<const uint8_t*>(data));
    uint64_t last[kStateWords];
    std::memset(last, 0, sizeof(last));
    std::memcpy(last, end, remainder);
    // The count separates tails that pad to the same bytes: a single 1 and a 1 followed by a 0
    // differ only here. With an empty tail the block is all zero, and End still runs to finish the
    // mix.
    reinterpret_cast<uint8_t*>(last)[kBlockBytes - 1] = static_cast<uint8_t>(remainder);

    End(last, h);
    hash1 = h[0];
    hash2 = h[1];
}
