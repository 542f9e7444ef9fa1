#pragma once

#include "zavirezer/Export.h"
#include "zavirezer/OpenApiRecords.h"

class ZAVireZER_Api_Inside;

/// The process's access to the cloud's open API. Everything but playing a local file needs it. Any thread may call it.
class ZAVIREZER_EXPORT ZAVireZER_Api {
public:
    /// Valid until the process ends.
    static ZAVireZER_Api* GetInstance();

    /// Names the service, in place of any earlier one, and makes no connection: with a bad host or port, the requests
    /// fail. `caPath` is a PEM file or a hashed directory of the authorities to trust; null or empty for the system's.
    /// The environment variable ZAVIREZER_SAFE_CODE replaces the safe code that the requests carry.
    void initOpenApi(const char* host, int port, const char* caPath);

    /// Makes a request of your own with the records of OpenApiRecords.h, and waits at most `timeout` seconds for the
    /// answer. Gives an OpenApiResult: 0 when the service answered.
    int request(void* req, void* resp, int timeout);

    /// Later requests fail. Those under way run to their end.
    void uninitOpenApi();

private:
    ZAVireZER_Api();

    ZAVireZER_Api_Inside* m_inside;
};
