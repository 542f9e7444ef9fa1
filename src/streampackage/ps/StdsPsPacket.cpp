#include "streampackage/ps/StdsPsPacket.h"

namespace Zarvo::StreamPackage {

void CStdsPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(PsVideoFormat::of(frame));
    packPicture(frame, true, out);
}

void CStdsPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    packPicture(frame, false, out);
}

void CStdsPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (frame.encodeType != EncodeType::MpegAudio)
        return;
    m_writer.writePackHeader(out);
    writeAudioPackets(out, frame.payload(), m_writer.pts());
}

void CStdsPsPacket::writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const
{
    writeFixedStreamMap(out, m_writer.format(), mpeg4OrH264(frame.encodeType), MpegStreamType::G711);
}

void CStdsPsPacket::packPicture(const PackageFrameInfo& frame, bool withHeaders, ByteWriter& out)
{
    beginPicture(frame, out);
    if (withHeaders) {
        writeStreamMap(frame, out);
        writeSystemHeader(out);
        // Readers look for the first times in the packets right behind a pack's header.
        m_writer.writePackHeader(out);
    }
    m_writer.writePicture(out, frame.payload(), m_writer.format().codec != EncodeType::Mpeg4);
}

} // namespace Zarvo::StreamPackage
