// The console command "naastat", which shows what adaptive sending is doing.
#pragma once

namespace Zarvo::NetAutoAdaptor {

/// -1, with a log line, when the application has no console or that refuses.
int registerStatCommand();
void unregisterStatCommand();

} // namespace Zarvo::NetAutoAdaptor
