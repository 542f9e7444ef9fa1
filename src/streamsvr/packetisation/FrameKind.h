#pragma once

/// The values of `CMediaFrame::frame_type` that the converters read and set.
namespace Zarvo::StreamSvr::FrameKind {

constexpr int kUnknown = 0;
/// Pictures whose ZVAV subtype is 1. Over RTP the mark travels in the header extension.
constexpr int kMarkedKey = 1;
constexpr int kMarkedPredicted = 2;
constexpr int kKey = 'I';
constexpr int kPredicted = 'P';
constexpr int kBidirectional = 'B';
constexpr int kJpeg = 'J';
constexpr int kAudio = 'A';
constexpr int kAssist = 'W';
constexpr int kData = 'M';
constexpr int kExtraData = 'X';

constexpr bool isMarked(int kind)
{
    return kind == kMarkedKey || kind == kMarkedPredicted;
}

constexpr bool isKeyPicture(int kind)
{
    return kind == kKey || kind == kJpeg || kind == kMarkedKey;
}

constexpr bool isPicture(int kind)
{
    return isKeyPicture(kind) || kind == kPredicted || kind == kBidirectional || kind == kMarkedPredicted;
}

} // namespace Zarvo::StreamSvr::FrameKind
