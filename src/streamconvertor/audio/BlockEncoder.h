#pragma once

#include "mediabase/Bytes.h"
#include "streamconvertor/audio/Pcm.h"

#include <functional>
#include <memory>

struct AVChannelLayout;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Zarvo::StreamConvertor {

/// One of libavcodec's audio encoders, fed with PCM in pieces of any size: samples that do not fill one of the codec's
/// blocks wait for the next call. One thread at a time.
class CBlockEncoder {
public:
    enum class Codec { Aac, Mp2 };
    using PacketProc = std::function<void(ByteView packet)>;

    /// False when the library has no such encoder or refuses the values. A `bandwidth` in Hz spends no bits above it;
    /// 0 leaves it to the encoder. `speakers`, as the bits of the wave format's mask, name those of the channels; where
    /// they name others than so many channels, or the encoder cannot name them, it takes the usual ones of the count.
    bool open(Codec codec, int sampleRate, int channels, int bitRate, int bandwidth = 0, uint64_t speakers = 0);
    bool isOpen() const { return m_context != nullptr; }

    /// What the codec states of the stream beside its packets, as AAC's AudioSpecificConfig; empty for none.
    ByteView configuration() const;

    bool encode(PcmView samples, const PacketProc& onPacket);

    /// Encodes what is waiting, hands out what the encoder holds back, and closes it.
    bool drain(const PacketProc& onPacket);

private:
    struct Deleter {
        void operator()(AVCodecContext* context) const;
        void operator()(AVFrame* frame) const;
        void operator()(AVPacket* packet) const;
    };

    bool open(Codec codec, int sampleRate, const AVChannelLayout& layout, int bitRate, int bandwidth);
    size_t blockSize() const;
    bool encodeStaged(const PacketProc& onPacket);
    bool send(const AVFrame* frame, const PacketProc& onPacket);

    std::unique_ptr<AVCodecContext, Deleter> m_context;
    std::unique_ptr<AVFrame, Deleter> m_frame;
    std::unique_ptr<AVPacket, Deleter> m_packet;
    Pcm m_staged;
};

} // namespace Zarvo::StreamConvertor
