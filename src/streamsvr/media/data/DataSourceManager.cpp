/*
 * Hands out data sources, one shared object per id for live streams and a new object per call for
 * recordings, which are not tracked here. A live source sits in `m_live` while it has users; when
 * `releaseDataSource` brings the count to 0, it moves to `m_released` under the user who left
 * last. `destroyDataSource` later takes it from there and ends it. One mutex guards both maps and
 * is free while a source is being ended.
 */
#include "streamsvr/media/data/DataSourceManager.h"

#include "infra/Immortal.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

CDataSourceManager& CDataSourceManager::instance()
{
    return Infra::immortal<CDataSourceManager>();
}

CDataSourceManager::CDataSourceManager()
{
    STREAMSVR_LOG(Debug, "create CDataSourceManager\n");
}

std::shared_ptr<CDataSource> CDataSourceManager::createDataSource(DataSourceType type, const std::string& id)
{
    if (type == DataSourceType::Vod) {
        auto recording = CDataSource::create(type, id);
        STREAMSVR_LOG(Info, "create vod data src:%s\n", recording->logName());
        return recording;
    }
    if (type != DataSourceType::Live) {
        STREAMSVR_LOG(Error, "invalid parameter, dataSourceType=%d.\n", static_cast<int>(type));
        return nullptr;
    }
    // Finding, making and counting happen under one lock. Otherwise the last user could release
    // the source between the lookup and `addRef`, and the newcomer would hold one that is about to
    // be ended.
    const std::lock_guard lock(m_mutex);
    // An unknown id gets a null entry here, which is filled just below.
    std::shared_ptr<CDataSource>& source = m_live[id];
    if (!source) {
        source = CDataSource::create(type, id);
        STREAMSVR_LOG(Debug, "create live data src:%s \n", source->logName());
    }
    const int users = source->addRef();
    STREAMSVR_LOG(Info, "find live data src:%s, %p, refcnt=%d \n", source->logName(), static_cast<void*>(source.get()),
                  users);
    return source;
}

int CDataSourceManager::releaseDataSource(DataSourceType type, const std::shared_ptr<CDataSource>& source, UserId user)
{
    if (!source) {
        STREAMSVR_LOG(Error, "releaseDataSource invalid parameter,NULL dataSource\n");
        return -1;
    }
    if (type != DataSourceType::Live)
        return 0;
    const std::lock_guard lock(m_mutex);
    const auto entry = m_live.find(source->id());
    // The id may by now lead to a newer source. Comparing the pointers keeps a late release from
    // lowering the count of that one.
    if (entry == m_live.end() || entry->second != source) {
        STREAMSVR_LOG(Error, "can't find live data src:%s.\n", source->logName());
        return -1;
    }
    const int users = source->release();
    if (users < 0) {
        STREAMSVR_LOG(Error, "invalid refCount:%d \n", users);
        return -1;
    }
    void* const address = source.get();
    STREAMSVR_LOG(Info, "release live data src:%s, %p, refcnt=%d\n", source->logName(), address, users);
    if (users == 0) {
        // The reference kept here holds the source until `destroyDataSource`. The user may have
        // several entries, one for each source it was the last to leave.
        m_released.emplace(user, source);
        m_live.erase(entry);
        STREAMSVR_LOG(Info, "add to map, invalid live data src:%p, usrID:%p \n", address, user);
    }
    return 0;
}

int CDataSourceManager::destroyDataSource(DataSourceType type, const std::shared_ptr<CDataSource>& source, UserId user)
{
    if (!source) {
        STREAMSVR_LOG(Warn, "destroyDataSource invalid parameter,NULL dataSource\n");
        return -1;
    }
    if (type == DataSourceType::Vod) {
        STREAMSVR_LOG(Info, "destroy vod data src:%s\n", source->logName());
        return source->destroy();
    }
    if (type != DataSourceType::Live) {
        STREAMSVR_LOG(Error, "invalid parameter, dataSourceType=%d.\n", static_cast<int>(type));
        return -1;
    }
    // For live sources the user decides what is ended; `source` is only checked for null. Each
    // round locks just to take one entry, so `destroy` runs with the mutex free.
    while (const auto released = takeReleased(user)) {
        if (released->destroy() == 0)
            STREAMSVR_LOG(Info, "destroy live data src:%p \n", static_cast<void*>(released.get()));
    }
    return 0;
}

std::shared_ptr<CDataSource> CDataSourceManager::takeReleased(UserId user)
{
    const std::lock_guard lock(m_mutex);
    // `extract` takes one entry even when several share the key, and gives an empty node when none
    // is left, which ends the caller's loop.
    const auto entry = m_released.extract(user);
    return entry ? std::move(entry.mapped()) : nullptr;
}

} // namespace Zarvo::StreamSvr
