#pragma once

#include <array>
#include <memory>
#include <mutex>

namespace Zarvo::StreamParser {

class CStreamAnalyzer;

/// The table behind the flat API's handles. A running call shares the ownership of its analyzer, so a handle may be
/// destroyed at any time. Any thread may call it.
class CHandleMgr {
public:
    static CHandleMgr& instance();
    ~CHandleMgr();

    /// The lowest free handle, or 0 when all are taken.
    int add(std::shared_ptr<CStreamAnalyzer> analyzer);

    /// Null for a bad handle.
    std::shared_ptr<CStreamAnalyzer> find(int handle);

    /// Frees the handle and returns what it stood for; null for a bad handle.
    std::shared_ptr<CStreamAnalyzer> take(int handle);

private:
    static constexpr int kSlotCount = 1024;

    static bool inRange(int handle) { return handle > 0 && handle < kSlotCount; }

    std::mutex m_mutex;
    std::array<std::shared_ptr<CStreamAnalyzer>, kSlotCount> m_slots; ///< Slot 0 stays empty.
};

} // namespace Zarvo::StreamParser
