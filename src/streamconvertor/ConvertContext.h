#pragma once

#include "streamconvertor/formats/StampedPictureLength.h"
#include "streamconvertor/formats/StreamConv.h"

namespace Zarvo::StreamConvertor {

/// One open conversion: a parser that finds the frames, a converter for the destination, and the output. It comes from
/// CStreamConvManager. Destroying it does not complete the output. One thread at a time; procs run on that thread.
class ConvertContext {
public:
    /// `destination` is a path or a ConvertOutputProc.
    template <class Destination>
    explicit ConvertContext(Destination destination) : m_output(std::move(destination))
    {
    }

    ~ConvertContext();
    ConvertContext(const ConvertContext&) = delete;
    ConvertContext& operator=(const ConvertContext&) = delete;

    /// Converts the frames that these bytes complete. A key mismatch loses the rest of them.
    ConvertResult inputData(ByteView data);

    /// Room for the next input in the parser's own window, where a reader can put it instead of having it copied; empty
    /// when there is none. It lasts until the next call.
    MutableByteView inputRoom(size_t size);

    /// For a conversion that failed: nothing that it wrote stays.
    void removeOutput() { m_output.removeFiles(); }

    /// For a conversion that succeeded: puts the files in their places. False when one could not be put there.
    bool commitOutput() { return m_output.commit(); }

    /// Converts what waited for further input, without completing the output.
    ConvertResult inputEnd();

    /// Converts what waited, and completes and closes the output.
    ConvertResult finish();

    /// Frames are decrypted with the key, and refused when their check value says that it is not theirs.
    ConvertResult setKey(StreamParser::KeyType keyType, ByteView key);

    void setErrorProc(ConvertErrorProc proc) { m_output.setErrorProc(std::move(proc)); }
    void setConvertMode(int mode, int extra) { m_converter->setConvertMode(mode, extra); }

    /// For a source read from storage whose first sound comes that late, in ticks of 90 kHz: the writers may hold its
    /// first pictures that long for it. Before the first input.
    void waitForSoundUpTo(int64_t ticks) { m_converter->waitForSoundUpTo(ticks); }

    /// False unless an MP4 is being written. All the samples that the index names are then in the file.
    bool getSeekInfo(StreamPackage::PackageIndexInfo& info);

    /// 0 for destinations other than MP4 and MOV.
    int getFileCount() const;
    bool hasConverted() const { return m_hasConverted; }
    bool hasConvertedPicture() const { return m_pictureConverted; }

    /// Grows whenever pictures are left out because the destination cannot carry their codec.
    int refusedPictureCount() const { return m_output.unsupportedCount(); }

    /// Whether the source had sound of which nothing reached the output.
    bool soundLeftOut() const { return m_source.sound && !m_soundConverted; }

    /// Whether that sound was left out because it came after the output's header had gone out without it.
    bool soundLate() const { return soundLeftOut() && m_converter->leftOutLateSound(); }

    /// Whether pictures went out as though their pixels were square, where the source's container states otherwise.
    bool pixelShapeLeftOut() const { return m_converter->leftOutPixelShape(); }

    /// What the parser found in the source so far, converted or not.
    struct SourceMedia {
        bool pictures = false;
        bool sound = false;
        StreamParser::EncodeType videoCodec{}; ///< Of the latest picture.
        /// Whether the latest sequence header of MPEG video, which the parser files as MPEG-2, was MPEG-1's.
        bool mpeg1 = false;
        StreamParser::EncodeType soundCodec{}; ///< Of the latest sound.
    };
    const SourceMedia& sourceMedia() const { return m_source; }

    /// The packer's parameters when the output is RTP, the parser's when it is a ZVAV stream. Other conversions, and
    /// unknown keys, change nothing.
    ConvertResult setRtpParam(std::string_view key, int value);
    ConvertResult getRtpParam(std::string_view key, int64_t& value) const;
    ConvertResult setRtpData(std::string_view key, ByteView data);
    ConvertResult getRtpData(std::string_view key, MutableByteView buffer, size_t& length) const;

private:
    friend class CStreamConvManager;

    ConvertResult open(StreamParser::StreamType source, ConvertType type, int preheaderlen);
    ConvertResult convertParsedFrames();
    void convertFrame(const StreamParser::ParserFrameInfo& frame);
    void convertHeldFrames();
    bool checkKey(const StreamParser::ParserFrameInfo& frame) const;
    bool converts(ConvertType type) const { return m_converter->getType() == type; }

    int m_parser = 0;
    CConvertOutput m_output;
    std::unique_ptr<IStreamConv> m_converter;
    std::string m_keyDigest; ///< Empty without a key.
    bool m_hasConverted = false;
    bool m_pictureConverted = false;
    bool m_soundConverted = false;
    SourceMedia m_source;
    /// The kit's own frames wait at the start until their stamps tell how long their pictures last.
    CStampedStart m_stampedStart;
};

} // namespace Zarvo::StreamConvertor
