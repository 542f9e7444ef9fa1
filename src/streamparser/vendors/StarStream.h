#pragma once

#include "streamparser/vendors/HikPrivateStream.h"
#include "streamparser/vendors/HikPsStream.h"

#include <deque>

namespace Zarvo::StreamParser {

/// Parses the Star container: blocks of an index and its entries' data. An entry that holds a frame of another format
/// is read by that format's parser. One thread at a time.
class CStarStream final : public IStreamAnalzyer, private CFrameHelper {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Star; }

private:
    struct Entry {
        uint32_t length = 0;
        uint32_t time = 0; ///< In milliseconds from the block's.
        uint32_t codec = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint16_t type = 0;

        bool isKeyFrame() const { return type == 3 || type == 11; }
        bool isVideo() const { return isKeyFrame() || type == 2 || type == 10; }
    };

    /// Both move `pos` behind what they have read, or give false until all of it is there.
    bool readBlockIndex(const CLogicData& window, size_t& pos);
    bool readEntry(CLogicData& window, size_t& pos, IFrameCallBack& sink);

    void measureFrameRate();
    void describePicture(const Entry& entry, ParserFrameInfo& frame);
    void deliverFrame(ParserFrameInfo& frame, IFrameCallBack& sink);

    std::deque<Entry> m_entries; ///< Those of the current block that are still to come.
    uint32_t m_baseTime = 0;
    int32_t m_frameRate = 0;

    CHikPsStream m_hikPs;
    CHikPrivateStream m_hikPrivate;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
