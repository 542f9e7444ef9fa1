#pragma once

#include "mediabase/Bytes.h"
#include "playercomponent/recorder/RecorderType.h"

#include <memory>
#include <string>

namespace Zarvo::QMCommon::Record {

/// Writes what a player plays into a file. Any thread may call it.
class IRecorder {
public:
    virtual ~IRecorder() = default;
    virtual bool startRecord(const std::string& path) = 0;
    /// After the start and before the data.
    virtual bool setKey(std::string_view aesKey) = 0;
    /// False ends the recording: also after a failed write, or at pictures that the file cannot carry.
    virtual bool recordData(ByteView data) = 0;
    /// False when nothing was being recorded, or the file could not be completed.
    virtual bool stopRecord() = 0;
};

/// Null for an unknown type.
std::unique_ptr<IRecorder> createRecorder(RecorderType type);

} // namespace Zarvo::QMCommon::Record
