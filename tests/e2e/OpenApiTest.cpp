/*
 * Checks the requests to the open API that stand before a play, a talk or a download, with a
 * simulated service that can be told to fail at a chosen step. The kit reaches the service through
 * the one ZAVireZER_Api instance of the process, so connecting or uninitialising it changes every
 * road at once. Failures are read from the listeners' events, where source 99 marks them, and the
 * requests from the service's own record.
 */
#include "Kit.h"

namespace Zarvo::Test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

TEST(KitOpenApi, EveryFailureOfEveryStepReachesTheListenerWithSource99)
{
    Screen screen;
    Service service(cloudOf(clipOf(1), "rtsp://127.0.0.1:1"));
    Player player(screen);
    Talk talk;
    Downloads downloads;

    struct Road {
        Events& events;
        std::string prefix;
        std::vector<std::string> steps;
        std::function<int()> start;
    };
    const std::vector<std::string> stream = {"DeviceInfo", "TransferStream"};
    const Road roads[] = {
        {player, "result ", stream, [&] { return player.kit.playRtspReal(kToken, kDevice, 1, 0); }},
        {player, "result ", stream, [&] { return player.kit.playRtspPlaybackByFileName(kToken, kDevice, "a"); }},
        {player, "result ", stream, [&] { return player.kit.playRtspPlaybackByUtcTime(kToken, kDevice, 1, 2, 3); }},
        {talk, "result ", stream, [&] { return talk.kit.playTalk(kToken, kDevice); }},
        {player,
         "result ",
         {"QueryCloudRecordDomain", "GenerateRecordUrlById"},
         [&] { return player.kit.playCloud(kToken, kDevice, 1); }},
        {downloads,
         "state 3 ",
         {"QueryCloudRecordDomain", "DeviceInfo", "GenerateRecordUrlById"},
         [&] { return downloads.start(3); }},
    };
    const auto expectFailure = [](const Road& road, const std::string& code) {
        // The events of earlier failures stay in the list, so the entry at this index is the first
        // of the new attempt. With the code "00" a download, for one, has to give "state 3 00 99".
        const size_t earlier = road.events.all().size();
        ASSERT_EQ(road.start(), 0);
        ASSERT_TRUE(road.events.await("", earlier + 1));
        EXPECT_EQ(road.events.all().at(earlier), road.prefix + code + " 99");
    };

    // A numeric code of the service is passed on as it is, even "00", which is not the "0" of a
    // success. A bad status, a body that is no JSON and a code that is no number become -1000.
    const std::pair<Sim::CloudFault, const char*> faults[] = {
        {{.status = 500, .businessCode = "Busy"}, "-1000"},
        {{.body = "<html>"}, "-1000"},
        {{.businessCode = "00"}, "00"},
        {{.businessCode = "OK"}, "-1000"},
    };
    for (const Road& road : roads) {
        for (const std::string& step : road.steps) {
            for (const auto& [fault, code] : faults) {
                SCOPED_TRACE(step);
                service.inject(step, fault);
                expectFailure(road, code);
                EXPECT_THAT(service.requests().back().target, HasSubstr(step)) << "it went on";
                service.clearFaults();
            }
        }
    }
    // Playback and downloads each ask for the relay until they have it, and then no more.
    EXPECT_EQ(service.requests("QueryCloudRecordDomain").size(), 2 * (std::size(faults) + 1));

    ZAVireZER_Api& api = *ZAVireZER_Api::GetInstance();
    // Three mistakes over six roads make 18 more failures, none of which may reach the service.
    const size_t requests = service.requests().size();
    const std::function<void()> mistakes[] = {
        [&] { api.initOpenApi("127.0.0.1", service.port(), nullptr); }, // Its certificate is not trusted.
        [&] { api.initOpenApi(nullptr, 0, nullptr); },
        [&] { service.connect(), api.uninitOpenApi(); },
    };
    for (const auto& mistake : mistakes) {
        mistake();
        for (const Road& road : roads)
            expectFailure(road, "-1000");
    }
    EXPECT_EQ(service.requests().size(), requests);
}

TEST(KitOpenApi, AsksForEachStreamByItsPathAndSaysWhoIsAsking)
{
    Screen screen;
    Service service;
    Player player(screen);
    Talk talk;
    // The end time 4102444800 is beyond 2147483647, so it would not survive a signed 32-bit
    // number.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { player.kit.playRtspReal(kToken, kDevice, 2, 1); }, "/real/2/1"},
        {[&] { player.kit.playRtspPlaybackByFileName(kToken, kDevice, "sd/a.zav"); }, "/playback/sd/a.zav"},
        {[&] { player.kit.playRtspPlaybackByUtcTime(kToken, kDevice, 1, 7, 4102444800); }, "/playback/1/7/4102444800"},
        {[&] { talk.kit.playTalk(kToken, kDevice); }, "/talk"},
    };
    size_t count = 0;
    // The second round runs with the ability injected below, KREncryptV2, after which each path
    // ends in /encrypt. The closing quote in the check keeps "/talk" from matching
    // "/talk/encrypt".
    for (const std::string ending : {"", "/encrypt"}) {
        for (const auto& [start, path] : cases) {
            start();
            ASSERT_TRUE(service.waitForRequests("TransferStream", ++count));
            EXPECT_THAT(service.requests("TransferStream").back().body, HasSubstr('"' + path + ending + '"'));
        }
        service.inject("DeviceInfo", {.body = R"({"code":"0","data":{"ability":"AudioTalk,KREncryptV2"}})"});
    }

    const Sim::CloudRequest request = service.requests().back();
    EXPECT_THAT(request.authorization, HasSubstr(kToken));
    // Each part is a regular expression; the outer group of mac is optional, so an empty address
    // passes too.
    for (const char* part : {kDevice, R"("type":"2")", R"("sdkVersion":"1.0")", R"("safeCode":"vexo")",
                             R"("osVersion":"[0-9]+\.[0-9]+\.[0-9]+")", R"("mac":"([0-9A-F]{2}(-[0-9A-F]{2}){5})?")"})
        EXPECT_THAT(request.body, ContainsRegex(part));
}

TEST(KitOpenApi, AnApplicationsOwnRequestOutlivesUninit)
{
    Service service;
    ZAVireZER_Api& api = *ZAVireZER_Api::GetInstance();
    DeviceInfoRequest* request = zezovorad_api_init_DeviceInfoRequest();
    DeviceInfoResponse* response = zezovorad_api_init_DeviceInfoResponse();
    request->token = const_string_new(kToken);
    request->deviceId = const_string_new(kDevice);

    service.inject("DeviceInfo", {.delay = 60s});
    std::jthread asker([&] { EXPECT_EQ(api.request(request, response, 60), kOpenApiAnswered); });
    // The request has to be under way before uninitOpenApi(), or it would be refused like the one
    // at the end.
    EXPECT_TRUE(service.waitForRequests("DeviceInfo"));
    api.uninitOpenApi();
    service.clearFaults();
    asker.join();
    EXPECT_THAT(response->ability, HasSubstr("AudioTalk"));

    EXPECT_EQ(api.request(request, response, 60), kOpenApiBadArgument);
    request->base.release(request);
    response->base.release(response);
}

} // namespace
} // namespace Zarvo::Test
