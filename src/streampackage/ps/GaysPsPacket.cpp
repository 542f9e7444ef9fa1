#include "streampackage/ps/GaysPsPacket.h"

namespace Zarvo::StreamPackage {

void CGaysPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextKeyPicture(PsVideoFormat::of(frame));
    m_writer.writePackHeader(out);
    writeSystemHeader(out);
    writeFixedStreamMap(out, m_writer.format(), mpeg4OrH264(frame.encodeType), MpegStreamType::G711);
    m_writer.writePicture(out, frame.payload());
}

void CGaysPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextPicture();
    m_writer.writePackHeader(out);
    m_writer.writePicture(out, frame.payload());
}

void CGaysPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (frame.encodeType != EncodeType::G711A || frame.sampleRate == 8000)
        m_writer.writeSound(out, frame.payload());
}

} // namespace Zarvo::StreamPackage
