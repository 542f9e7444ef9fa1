#pragma once

#include "streampackage/ps/PSPackaging.h"

namespace Zarvo::StreamPackage {

/// The plain flavour. Its only sound is MPEG audio, at the time of the last picture. One thread at a time.
class CStdsPsPacket : public IPSPackaging {
public:
    explicit CStdsPsPacket(uint32_t dtsLead = 50'000) : m_writer(kPtsLead, dtsLead) {}

    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;

protected:
    virtual void writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const;
    /// Moves the clock on to the picture, and opens its pack.
    virtual void beginPicture(const PackageFrameInfo& /*frame*/, ByteWriter& out) { m_writer.beginPicture(out); }
    const CPsWriter& writer() const { return m_writer; }
    CPsWriter& writer() { return m_writer; }

private:
    static constexpr uint32_t kPtsLead = 60'000;

    void packPicture(const PackageFrameInfo& frame, bool withHeaders, ByteWriter& out);

    CPsWriter m_writer;
};

} // namespace Zarvo::StreamPackage
