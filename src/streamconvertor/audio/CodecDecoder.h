#pragma once

#include "streamconvertor/audio/Pcm.h"
#include "streamparser/ParserFrameInfo.h"

#include <memory>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

namespace Zarvo::StreamConvertor {

/// One of libavcodec's decoders, for the codecs whose frames depend on those before them: AAC in ADTS, MPEG audio,
/// AC-3, IMA, MS and FLV's ADPCM in blocks, and the telephone's G.721, G.726, G.723.1 and G.729. It opens for the first
/// frame and again when the codec changes. One thread at a time.
class CCodecDecoder {
public:
    static bool decodes(StreamParser::EncodeType codec);

    CCodecDecoder();
    ~CCodecDecoder();
    CCodecDecoder(CCodecDecoder&&) noexcept;
    CCodecDecoder& operator=(CCodecDecoder&&) noexcept;

    /// Replaces `samples`, which may stay empty while the decoder fills its pipeline. The rate and channels are the
    /// stream's own, whatever the frame said. False when the library has no such decoder or refuses the data.
    bool decode(const StreamParser::ParserFrameInfo& frame, Pcm& samples, int& sampleRate, int& channels);
    /// The speakers of the channels decoded, as the bits of the wave format's mask; 0 where the stream names none.
    uint64_t speakers() const;

private:
    struct Deleter {
        void operator()(AVCodecContext* context) const;
        void operator()(AVCodecParserContext* parser) const;
        void operator()(AVFrame* frame) const;
        void operator()(AVPacket* packet) const;
    };

    bool open(const StreamParser::ParserFrameInfo& frame);
    bool send(ByteView packet, Pcm& samples);
    bool sendAc3Frames(ByteView data, Pcm& samples);
    bool describe(int& sampleRate, int& channels) const;

    StreamParser::EncodeType m_codec{};
    std::unique_ptr<AVCodecContext, Deleter> m_context;
    std::unique_ptr<AVCodecParserContext, Deleter> m_parser;
    std::unique_ptr<AVFrame, Deleter> m_frame;
    std::unique_ptr<AVPacket, Deleter> m_packet;
    Bytes m_unfinished; ///< The start of a frame that the next data ends.
};

} // namespace Zarvo::StreamConvertor
