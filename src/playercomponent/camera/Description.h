#pragma once

#include "http/Json.h"

namespace Zarvo::QMCommon {

/// One JSON object of a camera or talk description. What is missing, or of a type that does not convert, reads as
/// empty, false or 0.
class CDescription {
public:
    explicit CDescription(const Json::Value& object) : m_object(object.isObject() ? object : Json::Value()) {}

    CDescription inner(const char* key) const { return CDescription(m_object[key]); }

    std::string text(const char* key) const
    {
        const Json::Value& value = m_object[key];
        return value.isString() || value.isBool() ? value.asString() : std::string();
    }

    bool flag(const char* key) const
    {
        const Json::Value& value = m_object[key];
        return (value.isBool() || value.isNumeric()) && value.asBool();
    }

    int integer(const char* key) const { return isNumber(m_object[key]) ? m_object[key].asInt() : 0; }
    float real(const char* key) const { return isNumber(m_object[key]) ? m_object[key].asFloat() : 0; }

private:
    /// No number of a description goes beyond an int.
    static bool isNumber(const Json::Value& value) { return value.isConvertibleTo(Json::intValue); }

    const Json::Value m_object;
};

} // namespace Zarvo::QMCommon
