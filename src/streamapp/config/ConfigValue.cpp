#include "streamapp/config/ConfigValue.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace Zarvo::StreamApp {

ConfigValue ConfigValue::operator[](const std::string& member) const
{
    return ConfigValue(m_value->isObject() ? (*m_value)[member] : Json::Value::nullSingleton());
}

ConfigValue ConfigValue::at(int index) const
{
    return ConfigValue(index >= 0 && index < size() ? (*m_value)[index] : Json::Value::nullSingleton());
}

bool ConfigValue::isNull() const
{
    return m_value->isNull();
}

bool ConfigValue::isTrue() const
{
    return m_value->isBool() && m_value->asBool();
}

int ConfigValue::size() const
{
    return m_value->isArray() ? static_cast<int>(m_value->size()) : 0;
}

std::vector<std::string> ConfigValue::memberNames() const
{
    return m_value->isObject() ? m_value->getMemberNames() : std::vector<std::string>();
}

int ConfigValue::asInt() const
{
    const double number = m_value->isNumeric() || m_value->isBool() ? m_value->asDouble() : 0;
    const double fitting = std::clamp<double>(number, Json::Value::minInt, Json::Value::maxInt);
    return std::isnan(fitting) ? 0 : static_cast<int>(fitting);
}

bool ConfigValue::asBool() const
{
    if (m_value->isString())
        return !text().empty();
    return m_value->isArray() || m_value->isObject() ? !m_value->empty() : m_value->asBool();
}

std::string ConfigValue::asString() const
{
    return m_value->isBool() ? m_value->asString() : text();
}

std::string ConfigValue::text() const
{
    return m_value->isString() ? m_value->asString() : std::string();
}

} // namespace Zarvo::StreamApp
