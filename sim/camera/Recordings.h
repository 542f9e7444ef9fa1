#pragma once

#include "streamapp/device/StreamSource.h"

namespace Zarvo::Sim {

/// The component "Local.MediaFileStream" while it lives: the ".zav" files of a directory, as the recordings of the main
/// stream of channel 1. A search reads them all, so keep the directory small. Any thread may call it.
class Recordings final : public Stream::IStreamSource::IFactory {
public:
    explicit Recordings(std::string directory);
    ~Recordings() override;
    Recordings(const Recordings&) = delete;
    Recordings& operator=(const Recordings&) = delete;

    /// The server's `OnvifPlaybackSdpProc`: a token is a channel's number, and names all that it has recorded.
    static int resolveToken(const char* token, Json::Value& search);

    Component::ClassID classId() const override { return Stream::kLocalFileStream; }
    using IFactory::create;
    Stream::IStreamSource* create(const Json::Value& search, std::string_view protocol) override;
    Stream::IStreamSource* create(const std::string& fileName, std::string_view protocol) override;

private:
    const std::string m_directory;
};

} // namespace Zarvo::Sim
