#pragma once

#include <json/forwards.h>

#include <string>
#include <vector>

namespace Zarvo::StreamApp {

/// A view of a part of a JSON document that never throws: what is missing or of the wrong type reads as 0, false or
/// empty. The document must outlive it.
class ConfigValue {
public:
    explicit ConfigValue(const Json::Value& value) : m_value(&value) {}

    ConfigValue operator[](const std::string& member) const;
    ConfigValue at(int index) const;

    bool isNull() const;
    /// Whether it is the boolean true, and not merely something that reads as true.
    bool isTrue() const;
    /// The number of an array's elements.
    int size() const;
    /// Those of an object, in ascending order.
    std::vector<std::string> memberNames() const;

    /// From a number, truncated and clamped, or a boolean.
    int asInt() const;
    /// True for a number other than 0 and for a text, array or object that is not empty.
    bool asBool() const;
    /// From a text or a boolean.
    std::string asString() const;
    /// From a text only.
    std::string text() const;

private:
    const Json::Value* m_value;
};

} // namespace Zarvo::StreamApp
