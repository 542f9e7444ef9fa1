#pragma once

namespace Zarvo::QMCommon {

/// The type of every state that a transfer reports.
inline constexpr int kTransferStateType = 1;
/// The state of a download whose key does not fit the recording. The other states are the HLS client's notices.
inline constexpr int kWrongKeyState = 11;

/// What downloads report. The calls of all downloads come one at a time from the kit's threads, with no lock held.
class IDownloadListener {
public:
    virtual ~IDownloadListener() = default;
    virtual void onReceiveData(int index, int length) = 0;
    virtual void onDownloadState(int index, int code, int type) = 0;
    /// The file is complete.
    virtual void onDownloadEnd(int index) = 0;
};

class IWinDownloadListener : public IDownloadListener {};

} // namespace Zarvo::QMCommon
