// A stream component that the test feeds by hand, and a data source that only takes notes.
#pragma once

#include "camera/LocalComponent.h"
#include "camera/Recording.h"
#include "streamapp/device/StreamSource.h"
#include "streamsvr/media/StreamSource.h"
#include "support/Files.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>
#include <json/value.h>

namespace Zarvo::Test {

using Packets = std::vector<Memory::CPacket>;

/// The clip's frames; with `kinds`, only those of these frame types.
inline Packets packetsOf(const ClipOptions& clip, std::string_view kinds = "IPJA")
{
    const TempDir folder;
    const auto recording = Sim::Recording::load(folder.write("clip", joined(zvavFrames(clip))));
    Packets packets;
    for (const Sim::RecordedFrame& frame : recording.frames()) {
        if (kinds.find(char(frame.packet.frame_type())) != std::string_view::npos)
            packets.push_back(frame.packet);
    }
    return packets;
}

/// While it lives, it is the one stream of its class. As a recording it runs from 10:00 to 13:00.
struct FakeStream : Sim::TLocalComponent<Stream::IStreamSource>, Stream::IStreamSource::IFactory {
    explicit FakeStream(Component::ClassID id) : ownClass(id) { registerInterface(kInterfaceName); }
    ~FakeStream() override { unregisterInterface(kInterfaceName); }

    Component::ClassID classId() const override { return ownClass; }
    IStreamSource* create(int, int, std::string_view) override { return this; }
    IStreamSource* create(const Json::Value& wanted, std::string_view) override { return search = wanted, this; }
    IStreamSource* create(const std::string& name, std::string_view) override { return search = name, this; }

    bool start(const Proc& given) override { return proc = given, true; }
    bool stop(const Proc&) override { return proc = {}, true; }
    bool seek(int64_t, Origin origin) override { return atEnd = origin == Origin::End, true; }
    bool getTime(Infra::CTime& time) override { return time = {2024, 5, 17, atEnd ? endHour : 10, 0, 0}, true; }
    bool getPacketType(int& type) override { return type = last, true; }
    bool getEncodeFormat(Json::Value& out) override { return out = format, !format.isNull(); }

    /// Until it is stopped; answers how many packets went out.
    size_t feed(const Packets& packets)
    {
        size_t count = 0;
        for (; proc && count < packets.size(); ++count) {
            last = count + 1 == packets.size();
            const Proc current = proc;
            current(packets[count]);
        }
        return count;
    }

    Component::ClassID ownClass;
    Json::Value search;
    Json::Value format;
    Proc proc;
    int endHour = 13;
    bool atEnd = false;
    bool last = false;
};

/// For sources that the test's own thread feeds.
template <class Source>
struct Probe {
    explicit Probe(std::shared_ptr<Source> made) : source(std::move(made)) {}

    int init()
    {
        return source->init([this](int event, StreamSvr::StreamEventInfo* info) {
            events.push_back(event);
            if (!info->text.empty())
                sdp = info->text;
            if (react)
                react(event);
        });
    }

    int start()
    {
        return source->start([this](int track, const auto& frame) { frames.emplace_back(track, frame); });
    }

    std::function<void(int)> react;
    std::vector<int> events;
    std::string sdp;
    std::vector<std::pair<int, StreamSvr::CMediaFrame>> frames;
    std::shared_ptr<Source> source;
};

} // namespace Zarvo::Test
