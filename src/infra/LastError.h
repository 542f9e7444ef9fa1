// Why the calling thread's last operation failed, and the texts for those codes. Any thread may call these.
#pragma once

#include <string>

namespace Zarvo::Infra {

void setLastErrorCode(int code);
/// 0 on a thread that never set one.
int getLastErrorCode();

/// Stores or replaces the text for a code. Null counts as empty.
void registerErrorText(int code, const char* text);
void registerErrorText(int code, std::string text);
/// Empty for a code without a text.
std::string errorText(int code);

} // namespace Zarvo::Infra
