#pragma once

#include "streamsvr/media/data/DataSource.h"

#include <map>

namespace Zarvo::StreamSvr {

/// Makes data sources, and shares the live ones by id. Any thread may call it. Results are 0 or -1.
///
/// Letting go has two steps, because a user may release its source on that source's own thread, where the stream
/// source cannot be ended. It calls `destroyDataSource` later, from elsewhere.
class CDataSourceManager {
public:
    /// Tells the users apart; any address of theirs will do.
    using UserId = const void*;

    static CDataSourceManager& instance();

    CDataSourceManager();

    /// Null for a type that is neither live nor recorded.
    std::shared_ptr<CDataSource> createDataSource(DataSourceType type, const std::string& id);
    /// Once its last user has released a live source, its id leads to a new one.
    int releaseDataSource(DataSourceType type, const std::shared_ptr<CDataSource>& source, UserId user);
    /// Ends a recording, or the live sources of which `user` was the last. One that another user has yet to stop ends
    /// with its last holder instead.
    int destroyDataSource(DataSourceType type, const std::shared_ptr<CDataSource>& source, UserId user);

private:
    std::shared_ptr<CDataSource> takeReleased(UserId user);

    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CDataSource>> m_live;
    std::multimap<UserId, std::shared_ptr<CDataSource>> m_released;
};

} // namespace Zarvo::StreamSvr
