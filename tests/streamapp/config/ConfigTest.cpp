/*
 * Covers the way from the JSON documents in the store to typed configuration items. The fixture
 * attaches an observer to a supplier, changes the store and looks at the items that arrive. The
 * other tests call the readers directly with small documents, many of them with values of the
 * wrong type, to pin down what each reader falls back to. The remaining ones check the defaults
 * written at start and the conversion between time zones.
 */
#include "camera/ConfigStore.h"
#include "http/Json.h"
#include "streamapp/config/ConfigReaders.h"
#include "streamapp/config/ConfigSupplier.h"
#include "streamapp/config/DefaultConfig.h"
#include "streamapp/config/TimeCovert.h"
#include "streamapp/device/Encoders.h"
#include "streamapp/source/FakeDevice.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using testing::ElementsAre;

// The parser takes an object, so the text is wrapped in one and taken out again. This way a list
// or a bare number can be given too: "[1]" is parsed as {"value":[1]}.
Json::Value json(const std::string& text)
{
    return Http::parseJsonObject("{\"value\":" + text + "}")["value"];
}

class ConfigSupplier : public testing::Test {
protected:
    // Throws instead of returning something wrong: with no items the index wraps around and at()
    // refuses it, and an item of another type fails the cast.
    template <class Item>
    const Item& last() const
    {
        return dynamic_cast<const Item&>(*items.at(items.size() - 1));
    }

    // The observer has to be attached first, because getConfig() hands the present document to
    // those already there.
    int follow(const std::string& name)
    {
        supplier->attach(name, observer);
        return supplier->getConfig(name);
    }

    // Members are destroyed in reverse order, so the supplier goes first, while the observer, the
    // items and the store it works with still exist. Keep it last.
    Sim::ConfigStore store;
    std::vector<ConfigItemPtr> items;
    ConfigObserverProc observer = [this](const std::string&, const ConfigItemPtr& item) { items.push_back(item); };
    std::unique_ptr<CConfigSupplier> supplier = CConfigSupplier::create();
};

TEST_F(ConfigSupplier, DeliversTheDocumentAndEachChangeUntilDetached)
{
    store.merge(R"({"RTSP": {"Enable": 1, "Port": 8554.7, "RTP": {"StartPort": 5000, "EndPort": "6000"}}})");
    ASSERT_EQ(follow("RTSP"), 0);
    const auto& first = last<CRtspConfig>();
    // The number 1 counts as true and 8554.7 is cut to 8554, but the string "6000" is not taken as
    // a number and gives 0.
    EXPECT_EQ(std::tuple(first.enable, first.port, first.startPort, first.endPort), std::tuple(true, 8554, 5000, 0));

    supplier->getConfig("RTSP");
    // 1e30 does not fit and ends up as INT32_MAX. The 5 takes the place of the whole RTP object,
    // so the start port falls back to 0.
    store.merge(R"({"RTSP": {"MaxConnections": 1e30, "RTP": 5}})");
    // The three are the first read, the second read and one change. A second subscription would
    // make it four.
    EXPECT_EQ(items.size(), 3U) << "reading twice subscribes once";
    EXPECT_EQ(last<CRtspConfig>().maxConnections, INT32_MAX);
    EXPECT_EQ(last<CRtspConfig>().startPort, 0);

    EXPECT_EQ(supplier->detach("RTSP", observer), 0);
    EXPECT_EQ(supplier->detach("RTSP", observer), -1);
    // Attaching alone does not subscribe to the store, so without another getConfig() the change
    // below is not delivered.
    supplier->attach("RTSP", observer);
    store.merge(R"({"RTSP": {"Port": 1}})");
    EXPECT_EQ(items.size(), 3U);
}

TEST_F(ConfigSupplier, DoesWithoutOnlySomeDocuments)
{
    for (const char* name : {"Qos", "NTP", "RemoteChannel", "RemoteDevice", "Encode"})
        EXPECT_EQ(follow(name), -1) << name;
    // An unknown name is no error, but nothing is delivered for it.
    EXPECT_EQ(follow("Other"), 0);
    EXPECT_TRUE(items.empty());

    EXPECT_EQ(follow("UserGlobal"), 0);
    EXPECT_FALSE(last<CUserGlobalConfig>().onvifLoginCheck);
    EXPECT_EQ(follow("Multicast"), 0);
    store.merge(R"({"UserGlobal": {"OnvifLoginCheck": true}, "Multicast": {"UDP": [{}]}, "NTP": {}})");
    // Two of the three are the defaults delivered for the missing documents, and the third is the
    // changed Multicast. The changes of UserGlobal and of NTP, whose read had failed, bring none.
    EXPECT_EQ(items.size(), 3U);
    EXPECT_EQ(last<CMulticastConfig>().m_udp_multicast.size(), 1U);
}

TEST_F(ConfigSupplier, LeavesNoHandlerBehindForANameWithoutObserver)
{
    store.merge(R"({"NTP": {"TimeZone": 13}})");
    ASSERT_EQ(supplier->getConfig("NTP"), 0);
    supplier->attach("NTP", observer);
    store.merge(R"({"NTP": {"TimeZone": 9}})");
    EXPECT_EQ(last<CNtpConfig>().timeZone, 9);

    supplier = CConfigSupplier::create();
    supplier->getConfig("NTP");
    supplier.reset();
    store.merge(R"({"NTP": {"TimeZone": 1}})"); // A handler left over is a use after free.
    // The one item is the change to 9. The document with 13 was read before the observer was
    // attached.
    EXPECT_EQ(items.size(), 1U);
}

TEST_F(ConfigSupplier, DeliversEncodeForEachInputOrForOneChannel)
{
    const Zarvo::Test::FakeInputs inputs(3);
    // The store has four entries for three inputs. Entry 1 has six extra formats and yields no
    // item, and entry 3 is beyond the inputs, which leaves channels 0 and 2.
    store.merge(R"({"Encode": [{}, {"ExtraFormat": [{}, {}, {}, {}, {}, {}]}, {}, {}]})");
    ASSERT_EQ(follow("Encode"), 0);
    // From here on a change delivers this channel alone, even though it lies beyond the inputs and
    // the new document is not a list.
    supplier->m_channel = 3;
    store.merge(R"({"Encode": 7})");

    std::vector<int> channels;
    for (const ConfigItemPtr& item : items)
        channels.push_back(dynamic_cast<const CEncodeConfig&>(*item).m_channelNo);
    EXPECT_THAT(channels, ElementsAre(0, 2, 3));
}

TEST(DefaultConfig, GivesEachStreamWithAnEncoderItsOwnMulticastPorts)
{
    struct Encoders : Sim::TLocalFactory<Media::IDevAudioEnc>, Sim::TLocalComponent<Media::IDevAudioEnc> {
        Media::IDevAudioEnc* create(int channel, int subtype) override
        {
            // Gives an encoder to channel 0 with subtypes 0 and 1 and to channel 1 with subtype 0,
            // so three streams exist.
            return channel + subtype < 2 ? this : nullptr;
        }
        bool start(const Media::EncoderProc&) override { return false; }
        bool stop(const Media::EncoderProc&) override { return false; }
    } encoders;
    // Neither the store nor the inputs exist yet, and the call has to report that it could not
    // write the defaults.
    EXPECT_FALSE(setDefaultConfig());

    Sim::ConfigStore store;
    const Zarvo::Test::FakeInputs inputs(2);
    // What is there already is kept where it is usable: the member "Own" survives, while the 5 and
    // the string are replaced by proper entries.
    store.setDefault("Multicast", json(R"({"TS": [{"Own": 1}, 5], "RTP": "broken"})"));
    ASSERT_TRUE(setDefaultConfig());

    Json::Value document;
    store.getDefault("RTSP", document);
    EXPECT_EQ(document, json(R"({"Enable": true, "Port": 554, "RTP": {"StartPort": 20000, "EndPort": 40000}})"));
    store.getDefault("Multicast", document);
    EXPECT_EQ(document["TS"][0]["Own"], 1);
    const CMulticastConfig config = readMulticastConfig(ConfigValue(document));
    // Each stream is 16 ports after the one before it: 40000, 40016, 40032. Its sound is two above
    // its pictures, so the third stream has 40034, and the TS list counts in the same steps from
    // 20000.
    EXPECT_THAT(config.m_rtp_multicast, ElementsAre(MulticastEntry{true, 0, "Main", "", "", "224.1.2.4", 40000, 64},
                                                    MulticastEntry{true, 0, "Extra1", "", "", "224.1.2.4", 40016, 64},
                                                    MulticastEntry{true, 1, "Main", "", "", "224.1.2.4", 40032, 64}));
    EXPECT_EQ(config.m_ts_multicast.at(2), (MulticastEntry{false, 1, "Main", "", "", "224.1.2.3", 20032, 64}));
    EXPECT_EQ(config.m_rtp_multicast_audio.at(2),
              (MulticastEntry{true, 1, "Main", "IPV4", "0.0.0.0", "224.1.2.4", 40034, 64}));
}

TEST(ConfigItems, MulticastAudioFollowsItsVideo)
{
    const Json::Value document = json(R"({
        "RTP": [{"Enable": true, "MulticastAddr": "v0", "IPV6": "::1", "LocalAddr": "x"}, {"MulticastAddr": "v1"}],
        "RTPAudio": [{"Enable": true, "MulticastAddr": "a0"}, {"Enable": true, "Mixed": true, "MulticastAddr": "a1"}],
        "TS": [{}], "UDP": {"not": "a list"}})");
    const CMulticastConfig config = readMulticastConfig(ConfigValue(document));
    // With both "IPV6" and "LocalAddr" given, the entry takes "::1" and the "x" is dropped.
    EXPECT_EQ(config.m_rtp_multicast.at(0), (MulticastEntry{true, 0, "", "", "::1", "v0"}));
    // The first audio entry keeps its own address. The second is marked as mixed, so it takes the
    // address of its video, "v1", and is off as that video is, in spite of its own "Enable".
    EXPECT_THAT(config.m_rtp_multicast_audio, ElementsAre(MulticastEntry{.enable = true, .multicastAddr = "a0"},
                                                          MulticastEntry{.enable = false, .multicastAddr = "v1"}));
    EXPECT_THAT(config.m_ts_multicast, ElementsAre(MulticastEntry{.ttl = 64}));
    EXPECT_TRUE(config.m_udp_multicast.empty());

    using C = CMulticastConfig;
    EXPECT_TRUE(C(config) == config);
    // Each list is first made longer and then changed in one port, so a comparison that left out
    // any of the four would be found here.
    for (auto list : {&C::m_rtp_multicast, &C::m_ts_multicast, &C::m_udp_multicast, &C::m_rtp_multicast_audio}) {
        C longer = config;
        (longer.*list).emplace_back();
        C changed = longer;
        ++(changed.*list).back().port;
        EXPECT_FALSE(longer == config);
        EXPECT_FALSE(longer == changed);
    }
}

TEST(ConfigItems, RemoteDevicesTakeThePortOfTheirProtocol)
{
    // Ends with the brace that closes one device, which is why the text below opens the devices
    // but does not close them.
    const std::string rest = R"("Port": 1, "HttpPort": 2, "RtspPort": 3, "VideoInputs": [{"MainStreamUrl": "m"}]})";
    const Json::Value document = json(R"({"c": {"ProtocolType": "Private3", "UserName": true, )" + rest +
                                      R"(, "b": {"ProtocolType": "Onvif", "UserName": "u", )" + rest +
                                      R"(, "a": {"ProtocolType": "General", )" + rest + "}");
    std::vector<std::string> summaries;
    for (const RemoteDeviceEntry& d : readRemoteDevicesConfig(ConfigValue(document)).devices)
        summaries.push_back(d.name + std::to_string(d.port) + d.userName + d.mainStreamUrl + d.serviceType);
    // General takes the RTSP port 3, Onvif the HTTP port 2 and Private3 the plain port 1. Only
    // General takes over the stream URL here, and a user name that is not a string becomes empty.
    // The devices come in the order of their names.
    EXPECT_THAT(summaries, ElementsAre("a3mAUTO", "b2uAUTO", "c1AUTO"));

    const Json::Value channels = json(R"([{"Enable": true, "Device": "a", "Channel": 4}, 1])");
    // The 1 is not an object but still gets a default entry, so later channels would keep their
    // position.
    EXPECT_THAT(readRemoteChannelsConfig(ConfigValue(channels)).channels,
                ElementsAre(RemoteChannelEntry{true, "a", 4}, RemoteChannelEntry{}));
}

TEST(ConfigItems, EncodeSlotsAreMainThenExtraThenSnapshot)
{
    const Json::Value document = json(R"([{
        "MainFormat": [{"VideoEnable": true, "AudioEnable": true, "Video": {"SVCTLayer": 2}}],
        "ExtraFormat": [{"AudioEnable": true, "Audio": {"Channels": [1, -1, 3]}},
                        {"AudioEnable": true, "Audio": {"Channels": [6, 5, 4, 3, 2, 1, 0]}},
                        {"Audio": {"Channels": [1]}}],
        "SnapFormat": [{"VideoEnable": true}]}])");
    const CEncodeConfig config = readEncodeConfig(ConfigValue(document), 0).value();
    EXPECT_TRUE(config.m_svcEnable);
    EXPECT_EQ(config.m_extraStreamNum, 3);
    // The second extra stream names seven channels, of which the first five are kept.
    EXPECT_EQ(config.m_audioChannels, (decltype(config.m_audioChannels){{{0}, {0, -1, -1}, {6, 5, 4, 3, 2}}}));
    std::string slots;
    for (const auto [audio, video] : config.m_streamEnable)
        slots += std::string(audio ? "a" : "") + (video ? "v" : "") + "|";
    // Slot 0 is the main stream and slots 1 to 3 are the extra ones, the third of which enables
    // nothing. Slot 4 is the snapshot.
    EXPECT_EQ(slots, "av|a|a||v|||");
}

TEST(ConfigItems, TalkDependsOnTheDeviceClass)
{
    // IPC has talk without any definition, ITS and EVS have none even when it is defined, and NVR
    // goes by the definition, which must be a real boolean: the number 1 does not count.
    const std::tuple<const char*, Json::Value, bool> cases[] = {
        {"IPC", {}, true}, {"ITS", true, false}, {"EVS", true, false}, {"NVR", true, true}, {"NVR", 1, false},
    };
    const Json::Value document;
    for (const auto& [deviceClass, hasTalk, expected] : cases) {
        // The box is not passed to the reader, which finds it by itself, so it has to exist during
        // the calls below.
        Zarvo::Test::FakeMagicBox box;
        box.deviceClass = deviceClass;
        box.definition["HasTalk"] = hasTalk;
        EXPECT_EQ(readEncodeConfig(ConfigValue(document), 0)->m_streamEnable[5].audioEnable, expected) << deviceClass;
        EXPECT_FALSE(readEncodeConfig(ConfigValue(document), 1)->m_streamEnable[5].audioEnable);
    }
}

TEST(TimeZones, ConvertBothWays)
{
    using StreamSvr::ClockTime;
    // Late on the last day of a year, so that zones ahead of UTC also turn the day, the month and
    // the year. Zone 9 is 5:45 ahead and lands exactly on midnight, while zone 23 is 3:30 behind
    // and stays on the same day.
    const ClockTime utc{2016, 12, 31, 18, 15, 0};
    const std::pair<int, ClockTime> cases[] = {
        {0, utc},
        {9, {2017, 1, 1, 0, 0, 0}},
        {13, {2017, 1, 1, 2, 15, 0}},
        {19, {2017, 1, 1, 7, 15, 0}},
        {23, {2016, 12, 31, 14, 45, 0}},
        {32, {2016, 12, 31, 6, 15, 0}},
    };
    for (const auto& [zone, local] : cases) {
        EXPECT_EQ(utcToLocalTime(zone, utc), local) << zone;
        EXPECT_EQ(localToUtcTime(zone, local), utc) << zone;
    }
    // The valid zones are 0 to 32, and the numbers just outside give no result in either
    // direction.
    for (const int zone : {-1, 33})
        EXPECT_FALSE(utcToLocalTime(zone, utc) || localToUtcTime(zone, utc));
    EXPECT_EQ(convertUtcToLocal(13, {}), Infra::CTime());
    EXPECT_EQ(convertLocalToUtc(Infra::CTime(), 32), utcToLocalTime(13, {}));
}

} // namespace
} // namespace Zarvo::StreamApp
