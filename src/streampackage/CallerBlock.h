#pragma once

#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// Working memory that a packer keeps between calls, from its caller's allocation callbacks. One thread at a time.
class CCallerBlock {
public:
    /// The callbacks must outlive the block.
    explicit CCallerBlock(const PackageCallbacks& callbacks) : m_callbacks(callbacks) {}
    ~CCallerBlock() { release(); }
    CCallerBlock(const CCallerBlock&) = delete;
    CCallerBlock& operator=(const CCallerBlock&) = delete;

    /// Room for `size` bytes, or none when it cannot be had. The content does not survive a growth.
    MutableByteView reserve(size_t size);
    bool empty() const { return m_area.empty(); }

private:
    void release();

    const PackageCallbacks& m_callbacks;
    MutableByteView m_area;
};

} // namespace Zarvo::StreamPackage
