#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"

#include <optional>

namespace Zarvo::StreamConvertor {

/// To ZVAV frames, as a file or a stream. Video and audio pass as they are, with their times. One thread at a time.
class CZAVStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;

    /// The packer's record of a picture or a sound; none for other frames.
    static std::optional<StreamPackage::PackageFrameInfo> recordOf(const StreamParser::ParserFrameInfo& frame);
};

} // namespace Zarvo::StreamConvertor
