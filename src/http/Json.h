#pragma once

// JSON bodies from outside, read without the exceptions that jsoncpp throws on a wrong type or deep nesting.

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::Http {

/// The object in `text`; a null value when it holds anything else.
Json::Value parseJsonObject(std::string_view text);

/// The member `name`, if `object` is an object and the member is a text that a C string can hold.
std::optional<std::string> textMember(const Json::Value& object, const char* name);

/// The value on one line.
std::string writeJson(const Json::Value& value);

} // namespace Zarvo::Http
