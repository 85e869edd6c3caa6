#pragma once
// The meta-pass capture: an object drawn with its material's meta pass (its
// albedo or emission as the light-map baker sees it) into a temporary render
// target of an image's size and read back into that image. Drawing belongs
// to the global-illumination module, which owns the service.
//
// Owner: Runtime/GI (InstallEnlightenModule). The null object captures
// nothing, answers 0 and logs "MetaPassCapture: no GI module, meta-pass
// capture skipped" once. Main thread (it draws on the current device).
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class Object;

// The destination: 4 bytes a texel of an engine texture format (TextureFormat
// code), rows of rowBytes; it supplies the capture's width and height.
struct MetaPassCaptureImage
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t* pixels = nullptr;
};

class IMetaPassCaptureService
{
public:
    // The linear flag chooses a linear target (else sRGB); pass flags bit 0
    // asks for albedo, else emission. With dilate the uncovered texels are
    // filled from covered neighbours. Answers the read-back's result (0 when
    // no temporary render texture could be had or reading failed).
    virtual int32_t CaptureMetaPass(bool linear, Object* object, int32_t passFlags,
                                    const MetaPassCaptureImage& destination, bool dilate) = 0;

protected:
    ~IMetaPassCaptureService() = default;
};
OwnerServiceSlot<IMetaPassCaptureService>& MetaPassCaptureServiceSlot();
