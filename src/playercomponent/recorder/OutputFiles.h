// The two kinds of file that recordings and downloads are written to. Each has a lock of its own, so any thread may
// call it, and each is finished when it is destroyed.
#pragma once

#include "mediabase/Bytes.h"
#include "playercomponent/FileHandle.h"
#include "streamconvertor/StreamConvertor.h"

#include <mutex>

namespace Zarvo::QMCommon {

/// The stream's bytes as they come.
class CRawFile {
public:
    bool open(const std::string& path);
    bool write(ByteView data);
    /// False when it is not open, or when bytes were lost.
    bool close();

private:
    std::mutex m_mutex;
    FileHandle m_file;
};

/// The stream, converted to MP4.
class CMp4File {
public:
    enum class OpenResult { Opened, NoConverter, CannotOpen };

    CMp4File();
    ~CMp4File();

    OpenResult open(const std::string& path);
    bool isOpen() const;
    bool setKey(std::string_view aesKey);
    /// The converter's result; kNotOpen outside `open` and `close`.
    int write(ByteView data);
    /// False when it is not open, or could not be completed.
    bool close();
    /// Whether the file that the last `close` completed holds a picture.
    bool heldPicture() const;

private:
    mutable std::mutex m_mutex;
    Component::TComPtr<StreamConvertor::IStreamToFile> m_converter;
    bool m_heldPicture = false;
};

} // namespace Zarvo::QMCommon
