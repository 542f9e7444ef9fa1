#pragma once

namespace Zarvo::StreamSvr {

/// The forms that stream parsers convert between. Media sessions number theirs differently.
enum class PacketType {
    Unknown = 0,
    Rtp = 1, ///< Bare, or each packet behind a four-byte '$' header.
    Ts = 2,
    Ps = 3,
    Private = 4,      ///< No parser reads or writes this form.
    RawFrame = 5,     ///< One frame of an elementary stream.
    PrivateFrame = 6, ///< One ZVAV frame.
    FrameAuto = 7,    ///< A frame as a source delivers it, ZVAV or raw.
    TsOverRtp = 8,
};

/// The name that log lines show.
const char* packetTypeName(PacketType type);

} // namespace Zarvo::StreamSvr
