#include "streamparser/core/HandleMgr.h"

#include <algorithm>

namespace Zarvo::StreamParser {

namespace {

// Built at load, so it outlives the singletons that are made on first use and close their handles at unload.
constinit CHandleMgr processTable;

} // namespace

CHandleMgr& CHandleMgr::instance()
{
    return processTable;
}

CHandleMgr::~CHandleMgr()
{
    const std::lock_guard lock(m_mutex);
    m_slots.fill(nullptr);
}

int CHandleMgr::add(std::shared_ptr<CStreamAnalyzer> analyzer)
{
    const std::lock_guard lock(m_mutex);
    const auto slot = std::find(m_slots.begin() + 1, m_slots.end(), nullptr);
    if (slot == m_slots.end())
        return 0;
    *slot = std::move(analyzer);
    return int(slot - m_slots.begin());
}

std::shared_ptr<CStreamAnalyzer> CHandleMgr::find(int handle)
{
    const std::lock_guard lock(m_mutex);
    return inRange(handle) ? m_slots[size_t(handle)] : nullptr;
}

std::shared_ptr<CStreamAnalyzer> CHandleMgr::take(int handle)
{
    const std::lock_guard lock(m_mutex);
    return inRange(handle) ? std::move(m_slots[size_t(handle)]) : nullptr;
}

} // namespace Zarvo::StreamParser
