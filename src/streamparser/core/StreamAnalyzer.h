#pragma once

#include "streamparser/core/DecodeOrderStamps.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/PictureOrder.h"
#include "streamparser/core/StreamTypeDetector.h"

#include <memory>
#include <vector>

namespace Zarvo::StreamParser {

/// What stands behind a handle: it finds the stream's type, runs that type's parser over the inputs and queues the
/// records. One thread at a time.
class CStreamAnalyzer final : private IFrameCallBack {
public:
    /// Detects the type if it is given as Unknown.
    explicit CStreamAnalyzer(StreamType type = StreamType::Unknown);

    /// Drops the records not yet taken.
    Result inputData(ByteView data);

    /// Room in the window for the next input, which is then parsed where it lies. Drops the records not yet taken.
    MutableByteView inputRoom(size_t size);

    /// Delivers what waited for the next frame's start.
    Result inputEnd();

    Result getFrame(ParserFrameInfo& out);
    void setDecryptKey(KeyType type, ByteView key);

    /// False while the type is unknown, and for a type without a parser.
    bool setParam(std::string_view name, int64_t value);
    bool getParam(std::string_view name, int64_t& value);

    /// What the stream's tables say of its sound so far: Unknown while the type is unknown, or where they say nothing.
    EncodeType declaredAudio() const { return m_parser ? m_parser->declaredAudio() : EncodeType::Unknown; }

    /// The last result of an input or of setting up the parser that was not kOk.
    Result getLastError() const { return m_lastError; }

private:
    void onFrame(const ParserFrameInfo& frame) override;
    /// Keeps copies of the records from the first one that waits for a later picture's decode time on, for the next
    /// input: the parser's memory holds them only until then.
    void holdWaiting();
    /// Of a picture that waited for a later one to tell when it is shown, but the stream does not reorder.
    static void showWhenDecoded(ParserFrameInfo& picture);
    /// Of the records of the last input, all but those held.
    void dropReady();
    Result parseInput(ByteView data);
    void detectType(ByteView data);
    Result createParser();
    Result remember(Result result);

    StreamType m_streamType;
    StreamTypeDetector m_detector;
    CLogicData m_probeWindow;
    CLogicData m_mainWindow;

    bool m_parserCreated = false; ///< Also set for a type that has no parser.
    std::unique_ptr<IStreamAnalzyer> m_parser;

    KeyType m_keyType = KeyType::None;
    Bytes m_key;
    bool m_keyChanged = false;

    CDecodeOrderStamps m_decodeOrderStamps;
    CPictureOrder m_pictureOrder;
    std::vector<ParserFrameInfo> m_frames;
    size_t m_framesReady = 0; ///< The first ones of the records, which `getFrame` gives out.
    size_t m_framesTaken = 0;
    /// Pictures whose presentation times are the decode times of later ones.
    struct Waiting {
        size_t record = 0;
        int64_t place = 0; ///< Of the later picture, in the order decoded.
    };
    std::vector<Waiting> m_waiting;
    std::vector<Bytes> m_heldCopies;     ///< Of the data of the records held.
    std::vector<Bytes> m_releasedCopies; ///< Of those held before, which the last input gave out.
    Result m_lastError = kOk;
};

} // namespace Zarvo::StreamParser
