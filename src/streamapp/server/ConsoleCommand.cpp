#include "streamapp/server/ConsoleCommand.h"

#include "infra/Text.h"
#include "infra/component/Component.h"
#include "infra/component/Console.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/source/StreamSource.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/Version.h"

#include <cstdio>

namespace Zarvo::StreamApp {

using namespace StreamSvr;
using std::printf;

namespace {

using Arguments = Manager::IConsole::IArguments;

constexpr int kThresholdCount = 7;
constexpr size_t kRuleLength = 89;

constexpr const char* kUsage =
    "rtsp command usage:\n"
    "rtsp -p [file] [function] : Open file or funtion print \n"
    "rtsp -v                   : Show streamsvr and streamapp version  \n"
    "rtsp -s [stream]          : Open [stream] print, stream support [live][vod][evod][talksink][rlive] \n"
    "rtsp -l [level]           : Set log print level(Default level info, 1-open print, 2-debug, 4-info, 5-warn, "
    "6-error, 7-close print) \n"
    "rtsp -c                   : Dump rtsp config  \n"
    "rtsp -w [content] [direct]: Save stream file, content[cam/realmonitor?...] direct[/home]\n"
    "rtsp -b [choice]\t\t  : Begin or end save stream file, 1---begin, other---end\n"
    "rtsp -f [arg]             : eg: rtsp -f open:  opend fstat debug \n"
    "                                rtsp -f close: close fstat debug \n"
    "                                rtsp -f /home: directory[/home] will create a file to write fstat, directory[//] "
    "will close to write \n"
    "                                rtsp -f 20 20 40 40 50 60: set the threshold of fstat \n";

constexpr std::pair<std::string_view, std::string_view> kStreamModules[] = {
    {"live", "LocalLiveStreamSource"},    {"vod", "LocalVodStreamSource"},     {"talksink", "LocalOnvifTalkStreamSink"},
    {"evod", "ZVEncryptVodStreamSource"}, {"rlive", "RemoteLiveStreamSource"},
};

/// 0 for a word that is absent or no number.
int numberOf(const char* word)
{
    return Infra::leadingNumber(word ? word : "").value_or(0);
}

void printSettings(const ServerSettings& s)
{
    constexpr const char* kAuthTypes = "(None-0, Basic-1, Digest-2, Alter-3)";
    printf("RtspSvrConfigStartChannel: %d \n", s.startChannel);
    printf("RtspSvrConfigKRVBEncrypt : Level=%d, Alg=%d, keyType=%d, psklen=%d, dataUnvarnished=%d \n",
           s.encryption.encryptLevel, s.encryption.zvEncryptAlg, s.encryption.keyExchangeType, s.encryption.pskLen,
           s.encryption.dataUnvarnished);
    printf("RtspSvrConfigNeedRtcp     : %d \n", s.needRtcp);
    printf("RtspSvrConfigTcpSndBufLen : %d \n", s.tcpSndBufLen);
    printf("RtspSvrConfigTcpRcvBufLen : %d \n", s.tcpRcvBufLen);
    printf("RtspSvrConfigRtspAuthType        %s : %d \n", kAuthTypes, static_cast<int>(s.rtspAuthType));
    printf("RtspSvrConfigRtspOverHttpAuthType%s : %d \n", kAuthTypes, static_cast<int>(s.rtspOverHttpAuthType));
    printf("RtspSvrConfigOnvifAuthType       %s : %d \n", kAuthTypes, static_cast<int>(s.onvifAuthType));
    printf("RtspSvrConfigRtspMsgProc   : empty(%d) \n", s.rtspMsgProc.empty());
    printf("RtspSvrConfigRtspMsgPreProc: empty(%d) \n", s.rtspMsgPreProc.empty());
    printf("RtspSvrConfigExtUrlMapProc : empty(%d) \n", s.extUrlMapProc.empty());
    printf("RtspSvrConfigUdpSendStrategy(StrategyNone-0, StrategyUniform-1): %d \n",
           static_cast<int>(s.udpSendStrategy));
    printf("RtspSvrConfigOnvifPlaybackSdpProc: %p \n", reinterpret_cast<void*>(s.onvifPlaybackSdpProc));
    printf("RtspSvrConfigPlaybackBlock(NotUsed-0, Used-1):  %d \n", s.playbackBlock);
    printf("RtspSvrConfigHandleLostFrame:   %d \n", s.handleLostFrame);
    printf("RtspSvrConfigOnvifRecvInterval: %d \n", s.onvifRecvInterval);
    printf("RtspSvrConfigSubcribeRtspState: %#x \n", s.subscribeRtspState);
    printf("RtspSvrConfigChannelAuth         (Close-0, Unclose-else)    : %d \n", s.channelAuth);
    printf("RtspSvrConfigAuthHookProc : %p \n", reinterpret_cast<void*>(s.authHookProc));
    printf("m_time_zone               : %d \n", s.timeZone);
    printf("maxConns                  : %d \n", s.maxConns);
    printf("authCreateProc            : empty(%d) \n", s.authCreateProc.empty());
    printf("keepAliveTimeout          : %d \n", s.keepAliveTimeout);
    printf("RtspSvrConfigSendKeepAliveEnable  : %d \n", s.sendKeepAlive);
    printf("mtu          \t\t\t  : %d \n", s.mtu);
    const StreamStrategyOption& option = s.streamSendStrategy;
    printf("streamsendstrategy_cfg:\t\t\n \t\t\toptionStrategy            :\t%d \n"
           " \t\t\tpolicy                    : %d \n \t\t\tmaxQueueDelay             : %d \n"
           " \t\t\tmaxDataLength             : %d \n \t\t\tthreshold                 : %d \n",
           option.optionStrategy, option.policy, option.maxQueueDelay, option.maxDataLength, option.threshold);
    printf("mediaflow,      streamtype:%#x \n", s.mediaFlow[0]);
    printf("sndbuf_len[%d]:%d\t\n", 0, s.sndBufLen);
}

void setFrameStatistics(const Arguments& arguments, int count)
{
    const char* first = arguments.getArg(0);
    if (!first || count < 1 || count > kThresholdCount)
        return;
    if (const std::string_view word = first; word == "open" || word == "close") {
        const bool on = word == "open";
        if (!CRtspServiceLoader::instance().settings().handleLostFrame)
            setFrameTimingFlag(on);
        setFrameStateConfig(FrameStateOption::Statistics, on ? first : nullptr);
    } else if (word.starts_with('/')) {
        setFrameStateConfig(FrameStateOption::Directory, first);
    } else {
        std::string thresholds;
        for (int index = 0; index < kThresholdCount; ++index) {
            const char* threshold = index < count ? arguments.getArg(index) : nullptr;
            thresholds.append(index > 0 ? "|" : "").append(threshold && numberOf(threshold) > 0 ? threshold : "0");
        }
        setFrameStateConfig(FrameStateOption::Thresholds, thresholds.c_str());
    }
}

void setLogLevel(const char* word)
{
    if (!word)
        return;
    const auto level = static_cast<LogLevel>(numberOf(word));
    if (level < LogLevel::Debug || level > LogLevel::Error) {
        const bool on = level < LogLevel::Debug;
        printf("%s console print \n", on ? "open" : "close");
        CLogPrinter::instance().setStdoutOutput(on);
    } else {
        printf("loglevel = %d. \n", static_cast<int>(level));
        CLogPrinter::instance().setLevel(level);
    }
}

void setTraceFilters(int argc, const char* file, const char* function)
{
    printf("__FUNCTION__=%s, argc=%d, \n", "Zarvo::StreamApp::CRtspServiceLoader::onConsole", argc);
    if (file)
        printf("Debugfile=%s \n", file);
    if (function)
        printf("Debugproc=%s \n", function);
    Debugfile::set(file ? file : "");
    Debugfile::setFunction(function ? function : "");
    printf("Debugfile=%s, Debugproc=%s \n", Debugfile::get().c_str(), Debugfile::getFunction().c_str());
}

void traceStream(const char* stream)
{
    if (!stream) {
        printf("close stream print. \n");
        Debugfile::set("");
        return;
    }
    printf("stream = %s \n", stream);
    for (const auto& [name, module] : kStreamModules) {
        if (name == stream)
            Debugfile::set(module);
    }
}

void runOption(char letter, int argc, const Arguments& arguments)
{
    switch (letter) {
    case 'b':
        return CStreamSource::SetWriteOption(numberOf(arguments.getArg(0)) == 1);
    case 'c':
        return printSettings(CRtspServiceLoader::instance().settings());
    case 'f':
        return setFrameStatistics(arguments, argc - 1);
    case 'l':
        return setLogLevel(arguments.getArg(0));
    case 'p':
        return setTraceFilters(argc, arguments.getArg(0), arguments.getArg(1));
    case 's':
        return traceStream(arguments.getArg(0));
    case 'v':
        return printVersion();
    case 'w':
        if (!CStreamSource::SetWriteConfig(arguments.getArg(0), arguments.getArg(1)))
            STREAM_LOG_STATIC(Error, "Args error\n");
        return;
    default:
        return;
    }
}

int onConsole(int argc, char** /*argv*/)
{
    const auto console = Component::getComponentInstance<Manager::IConsole>();
    const Arguments* arguments = console ? console->getArguments() : nullptr;
    if (!arguments)
        STREAM_LOG_STATIC(Error, "rtsp::%s is NULL!\n", console ? "pArg" : "consolePtr");
    else if (argc < 1 || !arguments->getOption())
        printf("%s\n%s", std::string(kRuleLength, '-').c_str(), kUsage);
    else
        runOption(*arguments->getOption(), argc, *arguments);
    return 0;
}

} // namespace

void registerConsoleCommand()
{
    if (const auto console = Component::getComponentInstance<Manager::IConsole>())
        console->registerCmd(onConsole, "rtsp", "rtsp operate!");
}

} // namespace Zarvo::StreamApp
