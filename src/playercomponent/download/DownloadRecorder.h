#pragma once

#include "mediabase/Bytes.h"
#include "playercomponent/recorder/RecorderType.h"

#include <memory>
#include <string>

namespace Zarvo::QMCommon::Download {

/// Writes the bytes of a download into its file. Any thread may call it.
class IRecorder {
public:
    virtual ~IRecorder() = default;
    virtual bool startRecord() = 0;
    virtual bool setRecordExtInfo(std::string_view aesKey) = 0;
    /// When the converter refuses the block, `code` becomes its result; a wrong key is told only once. A code for which
    /// `StreamConvertor::endsRecording` holds (a raw file gives kWriteFailed) means that the file cannot follow the
    /// stream any further.
    virtual bool recordData(ByteView data, int& code) = 0;
    /// False when nothing was being recorded, or the file could not be completed or holds nothing to play; such a
    /// file is removed.
    virtual bool stopRecord() = 0;
    /// For a download that failed: ends the recording and removes the file that it wrote.
    virtual void discardRecord() = 0;
};

class CRecorderFactory {
public:
    /// Null for an unknown type.
    static std::unique_ptr<IRecorder> createRecorder(std::string path, RecorderType type);
};

} // namespace Zarvo::QMCommon::Download
