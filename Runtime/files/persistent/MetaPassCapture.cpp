/*
 * Provides the slot through which meta-pass captures are requested, filled at first with a null
 * service that draws nothing, leaves the destination image untouched and returns 0.
 */
#include "Runtime/files/persistent/MetaPassCapture.h"

namespace
{
class NullMetaPassCapture final : public IMetaPassCaptureService
{
public:
    int32_t CaptureMetaPass(bool, Object*, int32_t, const MetaPassCaptureImage&, bool) override
    {
        LogServiceSkippedOnce("MetaPassCapture: no GI module, meta-pass capture skipped");
        return 0;
    }
};
NullMetaPassCapture s_NullMetaPassCapture;
OwnerServiceSlot<IMetaPassCaptureService> s_MetaPassCaptureSlot("MetaPassCapture", s_NullMetaPassCapture);
} // namespace

OwnerServiceSlot<IMetaPassCaptureService>& MetaPassCaptureServiceSlot()
{
    return s_MetaPassCaptureSlot;
}
