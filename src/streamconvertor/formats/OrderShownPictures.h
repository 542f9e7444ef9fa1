#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamparser/core/PictureOrder.h"

namespace Zarvo::StreamConvertor {

/// Times the pictures of the kit's own frames, which come in the order decoded, by their place in the order shown where
/// their stream reorders them: each is shown as late as a decoder that holds back the pictures that the stream says
/// would show it. One thread at a time.
class COrderShownPictures {
public:
    /// Of the next picture: where its stream reorders pictures, its decode and presentation times, a picture's length
    /// apart in either order. The rate that such a stream states may change from one picture to the next: the pictures
    /// keep the length of the first that can begin a file, and are left as they are before it.
    void time(StreamParser::ParserFrameInfo& picture)
    {
        if (m_pictureLength == 0) {
            const StreamPackage::PackageFrameInfo record = CPackerStreamConv::videoRecord(picture);
            if (StreamPackage::isSyncPicture(record.frameSubtype))
                m_pictureLength = static_cast<int32_t>(record.frameDurationOrDefault());
        }
        if (m_pictureLength == 0)
            return;
        picture.frameDuration = m_pictureLength;
        m_order.timeDecodeOrdered(picture);
    }

    /// In ticks of 90 kHz; 0 before the first picture that can begin a file.
    int32_t pictureLength() const { return m_pictureLength; }
    /// The pictures after this one are timed at that length, where their own times tell it better than the rate.
    void setPictureLength(int32_t ticks) { m_pictureLength = ticks; }

private:
    StreamParser::CPictureOrder m_order;
    int32_t m_pictureLength = 0;
};

} // namespace Zarvo::StreamConvertor
