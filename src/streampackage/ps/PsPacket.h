#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"
#include "streampackage/WaitForSound.h"
#include "streampackage/ps/PSPackaging.h"

#include <memory>

namespace Zarvo::StreamPackage {

/// An MPEG-2 program stream in the flavour of its container type, one sequential piece for each frame. It begins with
/// the first key picture or sound. The first pictures wait for the first sound, for two seconds of pictures at most,
/// and the end of the input writes what waits. One thread at a time.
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
    using Waiting = TWaitForSound<PackageFrameInfo, &PackageFrameInfo::payload, &PackageFrameInfo::setPayload>;

    /// Whether the frame is one that the packer takes, as far as that shows before its turn.
    bool takes(const PackageFrameInfo& frame) const;
    /// Packs what waited, the sound that leads the first key picture ahead of it. What the packer answered for the
    /// sound that ended the wait, or else for the last picture.
    int release();
    int packNow(const PackageFrameInfo& frame);
    int pack(const PackageFrameInfo& frame, MutableByteView room);

    const std::unique_ptr<IPSPackaging> m_packaging;
    CCallerBlock m_buffer;
    bool m_started = false;
    /// The flavours place sound that leads the first picture only where it comes before that picture, and muxers send
    /// sound up to a second behind the pictures beside it.
    Waiting m_waiting;
};

} // namespace Zarvo::StreamPackage
