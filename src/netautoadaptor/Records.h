// The records that users of adaptive sending fill in. Plain values.
#pragma once

#include <array>

namespace Zarvo::NetAutoAdaptor {

/// Frames have a level from 1, which starts a new chain of dependent frames, to 10, which is dropped first.
constexpr int kKeyLevel = 1;
constexpr int kLastLevel = 10;
/// Frames of this level, such as audio, are sent before all others and dropped after them.
constexpr int kPriorityLevel = -11;

constexpr bool isNormalLevel(int level)
{
    return level >= kKeyLevel && level <= kLastLevel;
}

/// Whose stream it is.
struct UserInfo {
    int channelId = 0;  ///< Also selects the worker thread.
    int streamType = 0; ///< 0 is the main stream.
    int uid = 0;        ///< The streams of one uid change their bitrates one at a time.
    std::array<int, 5> reserved{};
};

/// What a policy does about congestion, combined with |.
enum PolicyBit : int { kPolicyAdjustBitrate = 0x1, kPolicyDropFrames = 0x100 };

/// Times are milliseconds.
struct NAAConfig {
    int policy = kPolicyDropFrames;
    int maxQueueDelay = 2000;
    int maxDataLength = 8192; ///< KiB.
    int threshold = 400;      ///< The delay at which congestion begins; at most half of maxQueueDelay.
    int statSlot = 100;       ///< How often the delay is judged.
    int resumeSlot = 20000;   ///< The calm that must pass before the bitrate goes up.
};

/// Combined with |.
enum Algorithm : int {
    ALG_NONE = 0,
    ALG_SLOWRESUME = 0x1,  ///< Raise the bitrate less often.
    ALG_FORCESYNC = 0x2,   ///< Only the group's stream that is furthest below its nominal bitrate may go up.
    ALG_DROPALL = 0x4,     ///< Drop earlier, and the whole delay.
    ALG_SVC = 0x8,         ///< Levels are temporal layers: a frame depends only on lower ones.
    ALG_FIXEDRATIO = 0x10, ///< Step the bitrate by fixed factors.
    ALG_LGOP_REFI = 0x20,  ///< Frames of a refresh level, which is the parameter, also start a chain.
};

/// The `state` of setAlgorithm.
constexpr int kAlgorithmOff = 0;
constexpr int kAlgorithmOn = 1;

constexpr int switchedFlags(int present, int flags, int state)
{
    return state == kAlgorithmOn ? present | flags : state == kAlgorithmOff ? present & ~flags : present;
}

/// An encoder's settings. Only the bitrate is ever changed here.
struct EncodeConfig {
    int frameRate = 0;
    int bitrate = 0; ///< kbit/s.
    /// The encoder's own. A record is usable when one of these or the frame rate is positive.
    std::array<int, 4> settings{};
    std::array<int, 9> reserved{};
};

/// What a user knows about delay beyond the queue.
struct DelayInfo {
    int extraDelayMs = 0;
};

enum HandlePolicy : int { HdlNone = 0, HdlUniform = 0x1, HdlConstrain = 0x2 };
enum SrcMode : int { SrcModeRT = 0, SrcModeFL = 1, SrcModeNT = 2 };
enum SendMode : int {
    SendModeNormal = 0,
    SendModeFast = 0x1, ///< Up to ten frames in a round, not one.
    SendModeSync = 0x2, ///< The pushing thread sends too.
};

/// How a stream channel paces its frames.
struct ChannelInfo {
    int hdlPolicy = HdlNone;
    int srcMode = SrcModeRT; ///< Only shown.
    int bandwidth = 0;       ///< kbit/s, for HdlConstrain.
    int keyLevel = 0;        ///< For HdlUniform.
    int sendMode = SendModeNormal;
};

} // namespace Zarvo::NetAutoAdaptor
