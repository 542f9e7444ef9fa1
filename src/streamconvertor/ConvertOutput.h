#pragma once

#include "infra/File.h"
#include "streamconvertor/ConvertResult.h"
#include "streampackage/PackageRecords.h"

#include <functional>

namespace Zarvo::StreamConvertor {

/// Receives a container's blocks, each with the place where it belongs.
using ConvertOutputProc = std::function<void(const StreamPackage::PackageOutputInfo& block)>;
using ConvertErrorProc = std::function<void(ConvertResult code)>;

/// Where a conversion's bytes and error notices go: into a file or a series of files, or to a proc. It remembers a
/// failed write, so converters need not look. One thread at a time.
class CConvertOutput {
public:
    explicit CConvertOutput(std::string path) : m_path(std::move(path)) {}
    explicit CConvertOutput(ConvertOutputProc proc) : m_proc(std::move(proc)) {}
    ~CConvertOutput();

    /// Begins a container. The files are the path itself, then NAME_1.EXT, NAME_2.EXT, ...
    bool open();
    void close();

    /// Closes and removes every file that was begun.
    void removeFiles();

    /// How many containers were begun.
    int count() const { return m_count; }

    void write(const StreamPackage::PackageOutputInfo& block);
    void append(ByteView bytes);

    /// Puts into the file what has been gathered for it.
    void flush();

    void setErrorProc(ConvertErrorProc proc) { m_errorProc = std::move(proc); }
    void notify(ConvertResult code) const;

    /// Bytes are missing from the output, for good.
    void fail();
    bool failed() const { return m_failed; }

private:
    std::string nextPath() const;
    void writeToFile(const StreamPackage::PackageOutputInfo& block);
    void writePending();

    const std::string m_path;
    const ConvertOutputProc m_proc;
    ConvertErrorProc m_errorProc;
    Infra::CLfsFile m_file;
    Bytes m_pending;
    uint64_t m_pendingPosition = 0;
    int m_count = 0;
    bool m_failed = false;
};

} // namespace Zarvo::StreamConvertor
