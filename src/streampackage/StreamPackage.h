// The packager's flat interface: frames in, the bytes of one container out through a callback.
//
// The order is Create, Start, any number of InputFrame, Stop, Destroy. One thread at a time drives a packer, and the
// callbacks run on it; only StreamPackage_GetInfo may come from another. All but Create return a
// Zarvo::StreamPackage::Result, and none throws. A call fails when the output callback takes less than it is given, and
// so does the Stop after it.
#pragma once

#include "streampackage/PackageRecords.h"

#include <memory>

namespace Zarvo::StreamPackage {

class CPackage;
using PackageHandle = CPackage*;

struct PackageDeleter {
    void operator()(PackageHandle handle) const;
};
using PackagePtr = std::unique_ptr<CPackage, PackageDeleter>;

} // namespace Zarvo::StreamPackage

/// Null for a type without a packer. `callbacks` may be null.
Zarvo::StreamPackage::PackageHandle StreamPackage_Create(Zarvo::StreamPackage::ContainerType containerType,
                                                         const Zarvo::StreamPackage::PackageCallbacks* callbacks);
int StreamPackage_Destroy(Zarvo::StreamPackage::PackageHandle handle);

/// Writes the container's header. All packers but that for RTP accept a null `startInfo`.
int StreamPackage_Start(Zarvo::StreamPackage::PackageHandle handle,
                        const Zarvo::StreamPackage::PackageStartInfo* startInfo);

/// A refused frame leaves the packer ready for the next one.
int StreamPackage_InputFrame(Zarvo::StreamPackage::PackageHandle handle,
                             const Zarvo::StreamPackage::PackageFrameInfo* frame);

/// Completes the container, which may rewrite earlier positions.
int StreamPackage_Stop(Zarvo::StreamPackage::PackageHandle handle);

/// An MP4 packer answers the length of its movie box, or 0 when that is over 3 MiB; the others answer 0.
int StreamPackage_GetInfo(Zarvo::StreamPackage::PackageHandle handle, Zarvo::StreamPackage::PackageIndexInfo* info);

/// These do nothing, successfully, unless the packer is an RTP packer and `reserved` is 0.
int StreamPackage_SetRtpParam(Zarvo::StreamPackage::PackageHandle handle, int reserved,
                              const Zarvo::StreamPackage::PackageRtpParam* param, uint32_t paramSize);
int StreamPackage_GetRtpParam(Zarvo::StreamPackage::PackageHandle handle, int reserved,
                              Zarvo::StreamPackage::PackageRtpParam* param, uint32_t* paramSize);
