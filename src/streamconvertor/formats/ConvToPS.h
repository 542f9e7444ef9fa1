/*
 * Joins the hooks of CMpegStreamConv to one IPSPackaging: the overrides forward to it, and this
 * class keeps no stream state beside it.
 */
#pragma once

#include "streamconvertor/formats/MpegStreamConv.h"
#include "streamconvertor/formats/PSPackagings.h"

namespace Zarvo::StreamConvertor {

/// To a program stream in the flavour that the type names. One thread at a time.
class CConvToPS : public CMpegStreamConv {
public:
    CConvToPS(ConvertType type, CConvertOutput& output);

    // Also Ps for a converter built with GdPs or GaysPs: the constructor's type only picks the
    // packaging and is not kept.
    ConvertType getType() const override { return ConvertType::Ps; }
    void declareAudio(StreamParser::EncodeType codec) override { m_packaging->declareAudio(codec); }

private:
    bool carriesVideo(StreamParser::EncodeType codec) const override { return m_packaging->carriesVideo(codec); }
    void observeAudio(const StreamParser::ParserFrameInfo& frame) override { m_packaging->observeAudio(frame); }
    void writeVideo(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void writeAudio(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void writeAudioEnd(ByteWriter& out) override { m_packaging->packAudioEnd(out); }
    int64_t longestSoundLead() const override { return m_packaging->longestSoundLead(); }
    void soundLeads(int64_t presentationTime) override { m_packaging->soundLeads(presentationTime); }
    // Only the lead told by the frames' stamps goes on; the length is dropped.
    void untimedSoundLeads(int64_t /*length*/, int64_t stamped) override { m_packaging->untimedSoundLeads(stamped); }

    // Filled by the constructor and not replaced later, so the forwarding calls use it without a
    // null check.
    std::unique_ptr<IPSPackaging> m_packaging;
};

} // namespace Zarvo::StreamConvertor
