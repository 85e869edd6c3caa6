/*
 * Keeps the common names in one block of NUL-terminated strings and finds them through hash
 * buckets whose entries point into that block. A successful lookup therefore yields a pointer that
 * IsCommonTypeString recognises by address alone. The index is registered with the runtime
 * initialisation, which calls Create and Destroy through two small adapters; between those calls
 * CommonStringIndexInstance gives access to it.
 */
#include "Runtime/core/Containers/CommonStrings.h"

#include <cstring>

#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"

// The offsets in the comments are part of the stored format.
// clang-format off
const char CommonTypeStrings[kCommonTypeStringsSize] =
    "AABB\0" // 0
    "AnimationClip\0" // 5
    "AnimationCurve\0" // 19
    "AnimationState\0" // 34
    "Array\0" // 49
    "Base\0" // 55
    "BitField\0" // 60
    "bitset\0" // 69
    "bool\0" // 76
    "char\0" // 81
    "ColorRGBA\0" // 86
    "Component\0" // 96
    "data\0" // 106
    "deque\0" // 111
    "double\0" // 117
    "dynamic_array\0" // 124
    "FastPropertyName\0" // 138
    "first\0" // 155
    "float\0" // 161
    "Font\0" // 167
    "GameObject\0" // 172
    "Generic Mono\0" // 183
    "GradientNEW\0" // 196
    "GUID\0" // 208
    "GUIStyle\0" // 213
    "int\0" // 222
    "list\0" // 226
    "long long\0" // 231
    "map\0" // 241
    "Matrix4x4f\0" // 245
    "MdFour\0" // 256
    "MonoBehaviour\0" // 263
    "MonoScript\0" // 277
    "m_ByteSize\0" // 288
    "m_Curve\0" // 299
    "m_EditorClassIdentifier\0" // 307
    "m_EditorHideFlags\0" // 331
    "m_Enabled\0" // 349
    "m_ExtensionPtr\0" // 359
    "m_GameObject\0" // 374
    "m_Index\0" // 387
    "m_IsArray\0" // 395
    "m_IsStatic\0" // 405
    "m_MetaFlag\0" // 416
    "m_Name\0" // 427
    "m_ObjectHideFlags\0" // 434
    "m_PrefabInternal\0" // 452
    "m_PrefabParentObject\0" // 469
    "m_Script\0" // 490
    "m_StaticEditorFlags\0" // 499
    "m_Type\0" // 519
    "m_Version\0" // 526
    "Object\0" // 536
    "pair\0" // 543
    "PPtr<Component>\0" // 548
    "PPtr<GameObject>\0" // 564
    "PPtr<Material>\0" // 581
    "PPtr<MonoBehaviour>\0" // 596
    "PPtr<MonoScript>\0" // 616
    "PPtr<Object>\0" // 633
    "PPtr<Prefab>\0" // 646
    "PPtr<Sprite>\0" // 659
    "PPtr<TextAsset>\0" // 672
    "PPtr<Texture>\0" // 688
    "PPtr<Texture2D>\0" // 702
    "PPtr<Transform>\0" // 718
    "Prefab\0" // 734
    "Quaternionf\0" // 741
    "Rectf\0" // 753
    "RectInt\0" // 759
    "RectOffset\0" // 767
    "second\0" // 778
    "set\0" // 785
    "short\0" // 789
    "size\0" // 795
    "SInt16\0" // 800
    "SInt32\0" // 807
    "SInt64\0" // 814
    "SInt8\0" // 821
    "staticvector\0" // 827
    "string\0" // 840
    "TextAsset\0" // 847
    "TextMesh\0" // 857
    "Texture\0" // 866
    "Texture2D\0" // 874
    "Transform\0" // 884
    "TypelessData\0" // 894
    "UInt16\0" // 907
    "UInt32\0" // 914
    "UInt64\0" // 921
    "UInt8\0" // 928
    "unsigned int\0" // 934
    "unsigned long long\0" // 947
    "unsigned short\0" // 966
    "vector\0" // 981
    "Vector2f\0" // 988
    "Vector3f\0" // 997
    "Vector4f\0" // 1006
    "m_ScriptingClassIdentifier\0" // 1015
    "Gradient\0" // 1042
    "Type*\0" // 1051
    ; // the literal's own NUL is the empty name at 1057
// clang-format on

static_assert(sizeof(CommonTypeStrings) == kCommonTypeStringsSize);

namespace
{
// Null before Create and after Destroy, so CommonStringIndexInstance can return null.
CommonStringIndex* s_CommonStringIndex = nullptr;

void CreateCommonStringIndex(void*)
{
    CommonStringIndex::Create();
}

void DestroyCommonStringIndex(void*)
{
    CommonStringIndex::Destroy();
}

// Built before every other module's runtime initialisation (which may already
// name types and fields) and destroyed after their clean-up.
[[maybe_unused]] const int s_CommonStringIndexRegistered = RuntimeInitRegistration(
    0, &CreateCommonStringIndex, &DestroyCommonStringIndex, kCommonStringIndexInitOrder, nullptr);
} // namespace

bool IsCommonTypeString(const void* pointer)
{
    // Compares integers because ordering pointers into unrelated objects has no specified result
    // in C++. The test covers the whole block, so a pointer into the middle of a name, such as
    // offset 6, also passes.
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t first = reinterpret_cast<uintptr_t>(CommonTypeStrings);
    return p >= first && p < first + kCommonTypeStringsSize;
}

uint32_t HashFNV1a32(const char* text, size_t length)
{
    // An empty text returns this starting value unchanged.
    uint32_t hash = 0x811c9dc5u;
    for (size_t i = 0; i < length; ++i)
    {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and alter the upper bits of the hash.
        hash ^= static_cast<uint8_t>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

CommonStringIndex::CommonStringIndex(MemoryLabel label)
{
    for (dynamic_array<Entry, 8>& bucket : m_Buckets)
        bucket.SetLabel(label);
    const char* name = CommonTypeStrings;
    const char* const last = CommonTypeStrings + kCommonEmptyStringOffset;
    // The bound is inclusive so that the empty name at the end of the block is indexed too;
    // stepping past its terminator then ends the loop.
    while (name <= last)
    {
        const size_t length = std::strlen(name);
        const uint32_t hash = HashFNV1a32(name, length);
        // The entry stores the pointer, not a copy of the text, and the full hash, so a lookup can
        // reject most bucket neighbours without comparing characters.
        m_Buckets[hash % kBucketCount].PushBack(Entry{hash, name});
        // Skips the name and its terminator: "AABB" at 0 has length 4, so the next name starts at
        // 5.
        name += length + 1;
    }
    // Filling is finished, so spare bucket capacity can be given back.
    for (dynamic_array<Entry, 8>& bucket : m_Buckets)
        bucket.ShrinkToFit();
}

void CommonStringIndex::Create()
{
    // A repeated call keeps the existing index, and with it any pointer already obtained from
    // CommonStringIndexInstance.
    if (s_CommonStringIndex == nullptr)
        s_CommonStringIndex = VELTO_NEW(CommonStringIndex, kMemString, kMemString);
}

void CommonStringIndex::Destroy()
{
    VELTO_DELETE(s_CommonStringIndex, kMemString);
    // Cleared so that a later Create builds a new index instead of keeping a dangling pointer.
    s_CommonStringIndex = nullptr;
}

const char* CommonStringIndex::Find(const char* text) const
{
    // Null comes back as null, and a pointer already inside the block comes back unchanged without
    // hashing. For other text, a null result means it is not a common name.
    if (text == nullptr || IsCommonTypeString(text))
        return text;
    const size_t length = std::strlen(text);
    return FindHashed(text, length, HashFNV1a32(text, length));
}

// The text needs no terminator at length, but the hash must be HashFNV1a32 of exactly those bytes,
// since it selects the bucket and is compared first.
const char* CommonStringIndex::FindHashed(const char* text, size_t length, uint32_t hash) const
{
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
    {
        // strncmp alone would accept a longer name that begins with the text: "Text" with length 4
        // matches the start of "TextMesh", and the terminator test rejects it.
        if (entry.hash == hash && std::strncmp(entry.text, text, length) == 0 && entry.text[length] == '\0')
            return entry.text;
    }
    return nullptr;
}

CommonStringIndex* CommonStringIndexInstance()
{
    return s_CommonStringIndex;
}
