#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"
#include "streampackage/ps/PSPackaging.h"

#include <memory>

namespace Zarvo::StreamPackage {

/// An MPEG-2 program stream in the flavour of its container type, one sequential piece for each frame. It begins with
/// the first key picture or sound. One thread at a time.
class CPsPacket : public CPackage {
public:
    CPsPacket(ContainerType type, const PackageCallbacks& callbacks);

    int WriteHeader(const PackageStartInfo* /*startInfo*/) override { return kOk; }
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int GetIndexInfo(PackageIndexInfo& /*info*/) override { return 0; }

    /// Refuses a frame that might not fit the packet.
    int PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet) override;

private:
    int pack(const PackageFrameInfo& frame, MutableByteView room);

    const std::unique_ptr<IPSPackaging> m_packaging;
    CCallerBlock m_buffer;
    bool m_started = false;
};

} // namespace Zarvo::StreamPackage
