#include "http/Json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace Zarvo::Http {

Json::Value parseJsonObject(std::string_view text)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        Json::Value value;
        const bool parsed = reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
        return parsed && value.isObject() ? value : Json::Value();
    } catch (const Json::Exception&) {
        return {};
    }
}

std::optional<std::string> textMember(const Json::Value& object, const char* name)
{
    if (!object.isObject() || !object[name].isString())
        return std::nullopt;
    std::string text = object[name].asString();
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

std::string writeJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

} // namespace Zarvo::Http
