#pragma once

#include "infra/File.h"
#include "streamconvertor/ConvertResult.h"
#include "streampackage/PackageRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace Zarvo::StreamConvertor {

/// Receives a container's blocks, each with the place where it belongs.
using ConvertOutputProc = std::function<void(const StreamPackage::PackageOutputInfo& block)>;
using ConvertErrorProc = std::function<void(ConvertResult code)>;

/// A path whose file is to be replaced only by a complete one.
struct ReplacedFile {
    std::string path;
};

/// Where a conversion's bytes and error notices go: into a file or a series of files, or to a proc. It remembers a
/// failed write, so converters need not look. One thread at a time.
class CConvertOutput {
public:
    explicit CConvertOutput(std::string path) : m_path(std::move(path)) {}
    explicit CConvertOutput(ConvertOutputProc proc) : m_proc(std::move(proc)) {}

    /// Each file is written beside its path, under a hidden name of its own, and takes its place at `commit`: a
    /// failure leaves what was there before as it was. Until then, destroying the output removes them.
    explicit CConvertOutput(ReplacedFile file) : m_path(std::move(file.path)), m_replaces(true) {}
    ~CConvertOutput();

    /// Begins a container. The files are the path itself, then NAME_1.EXT, NAME_2.EXT, ...
    bool open();
    void close();

    /// Closes and removes every file that was begun.
    void removeFiles();

    /// Closes the files and puts each in its place, over what was there. False when one could not be put there.
    bool commit();

    /// How many containers were begun.
    int count() const { return m_count; }

    void write(const StreamPackage::PackageOutputInfo& block);
    void append(ByteView bytes);

    /// Puts into the file what has been gathered for it.
    void flush();

    void setErrorProc(ConvertErrorProc proc) { m_errorProc = std::move(proc); }
    void notify(ConvertResult code);

    /// How many notices of kUnsupported there were: each tells of pictures left out for their codec.
    int unsupportedCount() const { return m_unsupportedCount; }

    /// Bytes are missing from the output, for good.
    void fail();
    bool failed() const { return m_failed; }

private:
    std::string pathOf(int index) const;
    std::string nextPath() const { return pathOf(m_count); }
    void removeUnplaced();
    void writeToFile(const StreamPackage::PackageOutputInfo& block);
    void writePending();

    const std::string m_path;
    const ConvertOutputProc m_proc;
    ConvertErrorProc m_errorProc;
    Infra::CLfsFile m_file;
    std::vector<std::string> m_written; ///< Where each file that was begun is written.
    Bytes m_pending;
    uint64_t m_pendingPosition = 0;
    int m_count = 0;
    int m_unsupportedCount = 0;
    bool m_failed = false;
    const bool m_replaces = false;
};

} // namespace Zarvo::StreamConvertor
