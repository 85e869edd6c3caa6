/*
 * Moves a Gradient through each transfer back end in one fixed field order: colour keys, key
 * times, mode, key counts, padding. The type tree, native, swapped and write overloads share one
 * template, while the tolerant reader handles the keys itself because their stored type depends on
 * the version. All overloads end in the same tail, and the reading ones then run the key checks on
 * the filled gradient.
 */
#include "Runtime/serialize/CurveTransfers.h"

const char* const kGradientKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                           "key4", "key5", "key6", "key7"};
const char* const kGradientColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                 "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kGradientAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                 "atime4", "atime5", "atime6", "atime7"};

namespace
{
// Everything after the colour keys, in stored order; the same for all back ends.
template <typename TTransfer>
void TransferGradientTail(TTransfer& transfer, Gradient& gradient)
{
    // All colour times precede all alpha times. Back ends without field lookup depend on this
    // order, so merging the two loops would change the binary layout.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        TransferField(transfer, kGradientColorTimeNames[i], gradient.ctime[i], kMetaFlagMember);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        TransferField(transfer, kGradientAlphaTimeNames[i], gradient.atime[i], kMetaFlagMember);
    TransferField(transfer, "m_Mode", gradient.m_Mode, kMetaFlagMember);
    TransferField(transfer, "m_NumColorKeys", gradient.m_NumColorKeys, kMetaFlagMember);
    TransferField(transfer, "m_NumAlphaKeys", gradient.m_NumAlphaKeys, kMetaFlagMember);
    // From an aligned start, 128 bytes of keys, 32 of times, 4 of mode and 2 of counts make 166;
    // the padding brings it to 168.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferGradientFields(TTransfer& transfer, Gradient& gradient)
{
    TransferSetVersion(transfer, 2);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        TransferField(transfer, kGradientKeyNames[i], gradient.key[i], kMetaFlagMember);
    TransferGradientTail(transfer, gradient);
}

// Called by the reading overloads only, after the tail has filled in the key counts; building a
// type tree or writing leaves the gradient as it is.
void CheckGradientKeys(Gradient& gradient)
{
    gradient.EnsureTwoColorKeys();
    gradient.EnsureTwoAlphaKeys();
}
} // namespace

void TransferValue(TypeTreeBuilder& transfer, Gradient& gradient)
{
    TransferGradientFields(transfer, gradient);
}

void TransferValue(DirectBinaryRead& transfer, Gradient& gradient)
{
    TransferGradientFields(transfer, gradient);
    CheckGradientKeys(gradient);
}

void TransferValue(SwappedBinaryRead& transfer, Gradient& gradient)
{
    TransferGradientFields(transfer, gradient);
    CheckGradientKeys(gradient);
}

void TransferValue(DirectBinaryWrite& transfer, Gradient& gradient)
{
    TransferGradientFields(transfer, gradient);
}

void TransferValue(TolerantBinaryRead& transfer, Gradient& gradient)
{
    transfer.SetExpectedVersion(2);
    if (transfer.IsVersionAtMost(1))
    {
        // Version 1 stored each key as a packed colour: bytes r, g, b, a scaled
        // to 0-1.
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            BasicTypeConverter converter = nullptr;
            const int32_t result =
                transfer.BeginField(kGradientKeyNames[i], kTypeNameColorRGBA, &converter, kTolerantCompoundField);
            // Nothing was opened for this key, so EndField is skipped and the gradient keeps the
            // colour it already had.
            if (result == 0)
                continue;
            ColorRGBA32 packed;
            bool read = false;
            if (result > 0)
            {
                TransferValue(transfer, packed);
                read = transfer.DidReadLastField(); // "rgba" was stored
            }
            else if (converter != nullptr)
            {
                // The stored type differs from the packed colour here, so the converter fills it.
                // Without a converter, read stays false, but the field is still closed below.
                converter(&packed, transfer);
                read = true;
            }
            transfer.EndField();
            if (read)
            {
                // Assigned only after a successful read, so an unread packed colour never replaces
                // a key. A byte of 255 becomes 1.0 and 51 becomes 0.2.
                gradient.key[i] = ColorRGBAf(float(packed.r) / 255.0f, float(packed.g) / 255.0f,
                                             float(packed.b) / 255.0f, float(packed.a) / 255.0f);
            }
        }
    }
    else
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            TransferField(transfer, kGradientKeyNames[i], gradient.key[i], kMetaFlagMember);
    }
    TransferGradientTail(transfer, gradient);
    CheckGradientKeys(gradient);
}
