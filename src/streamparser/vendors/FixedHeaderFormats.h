// The other manufacturers' formats that put one header before each frame. A parser is for one thread at a time.
#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/vendors/FixedHeaderStream.h"

namespace Zarvo::StreamParser {

/// H.264, or MPEG-4 behind a marker that says so.
class CDaliStream final : public CFixedHeaderStream {
public:
    CDaliStream() : CFixedHeaderStream(StreamType::Dali, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return isNextFrameStart(word) || word == fourCc("DALI"); }
    bool isNextFrameStart(uint32_t word) override { return word == 0x55AAAA55; }
    std::optional<size_t> processFrame(CLogicData& window, size_t pos) override;
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
    void deliverFrame(ParserFrameInfo& frame) override;

    size_t headerSize() const { return m_codec == EncodeType::H264 ? 24 : 16; }

    EncodeType m_codec = EncodeType::H264;
};

/// Video only: the chunks of two further kinds are passed over.
class CDvrStream final : public CFixedHeaderStream {
public:
    CDvrStream() : CFixedHeaderStream(StreamType::Dvr, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return word == 0x10000902 || word == 0x90000902; }
    bool isNextFrameStart(uint32_t word) override
    {
        return isFrameStart(word) || word == 0x11000902 || word == 0x11100902;
    }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
    void deliverFrame(ParserFrameInfo& frame) override;
};

/// H.264 in fragments, which are joined, and 8 kHz audio.
class CH3cStream final : public CFixedHeaderStream {
public:
    CH3cStream() : CFixedHeaderStream(StreamType::H3c, Confirmation::None) {}

private:
    bool isFrameStart(uint32_t word) override { return word == 0x57130000; }
    bool isNextFrameStart(uint32_t word) override { return word == 0x58130000; }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
    void describeFrame(const Header& header, ParserFrameInfo& frame) override;
    void deliverFrame(ParserFrameInfo& frame) override;
    void onParseBegin() override { m_copies.clear(); }

    AssemblyBuffer m_fragments;
    ParserFrameCopyList m_copies;
};

/// Video and audio, whose rates an optional file header states.
class CHengYiStream final : public CFixedHeaderStream {
public:
    CHengYiStream() : CFixedHeaderStream(StreamType::HengYi, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override
    {
        return isNextFrameStart(word) || (!m_started && word == startCodeWord(0xC6));
    }
    bool isNextFrameStart(uint32_t word) override { return word == startCodeWord(0xC7); }
    std::optional<size_t> processFrame(CLogicData& window, size_t pos) override;
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
    void describeFrame(const Header& header, ParserFrameInfo& frame) override;

    bool m_started = false; ///< The file header, or a frame, has been met.
    int32_t m_frameRate = 0;
    int32_t m_sampleRate = 0;
};

/// Video, with its size and rate in every header.
class CHuangHeStream final : public CFixedHeaderStream {
public:
    CHuangHeStream() : CFixedHeaderStream(StreamType::HuangHe, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return word == startCodeWord(0x0B) || word == startCodeWord(0x0E); }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video; a header may have an extension with the codec and the size.
class CLangChiStream final : public CFixedHeaderStream {
public:
    CLangChiStream() : CFixedHeaderStream(StreamType::LangChi, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return word == startCodeWord(0xB3); }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video, with its time and rate in every header.
class CLvffStream final : public CFixedHeaderStream {
public:
    CLvffStream() : CFixedHeaderStream(StreamType::Lvff, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return word == fourCc("00dc"); }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video in chunks without a length; those of audio are passed over.
class CMdvrxStream final : public CFixedHeaderStream {
public:
    CMdvrxStream() : CFixedHeaderStream(StreamType::Mdvrx, Confirmation::None) {}

private:
    bool isFrameStart(uint32_t word) override { return word == fourCc("00dc") || word == fourCc("01dc"); }
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word) || word == fourCc("03wb"); }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video, and audio without a description.
class CPu8000Stream final : public CFixedHeaderStream {
public:
    CPu8000Stream() : CFixedHeaderStream(StreamType::Pu8000, Confirmation::None) {}

private:
    bool isFrameStart(uint32_t word) override { return word == kLittleEndianOne; }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
    bool findNextFrameStart(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
};

/// Video; any other frame is reported as damage.
class CSanliStream final : public CFixedHeaderStream {
public:
    CSanliStream() : CFixedHeaderStream(StreamType::Sanli, Confirmation::ByNextStartWord) {}

private:
    bool isFrameStart(uint32_t word) override { return word == 0x000D5354; }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video, and audio in frames of one size.
class CTdwyStream final : public CFixedHeaderStream {
public:
    CTdwyStream() : CFixedHeaderStream(StreamType::Tdwy, Confirmation::ByNextStartWord) {}

private:
    static constexpr uint32_t kVideoWord = 0x00000002;
    static constexpr uint32_t kAudioWord = 0x0001A000;
    static constexpr uint32_t kOtherWord = 0x00011600;

    bool isFrameStart(uint32_t word) override { return word == kVideoWord || word == kAudioWord || word == kOtherWord; }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

/// Video in frames without a length.
class CZwsjStream final : public CFixedHeaderStream {
public:
    CZwsjStream() : CFixedHeaderStream(StreamType::Zwsj, Confirmation::None) {}

private:
    bool isFrameStart(uint32_t word) override { return word >> 8 == fourCc("JVS ") >> 8; }
    bool voidsFrame(uint32_t word) const override { return word == fourCc("SKIP"); }
    std::optional<Header> readHeader(MediaBase::ByteReader& in) const override;
};

} // namespace Zarvo::StreamParser
