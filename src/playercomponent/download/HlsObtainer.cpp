/*
 * Joins an HLS transfer to a recorder: a start opens the recorder's file, hands over the key and
 * only then starts the transfer, whose blocks and messages come back through onData and onMessage.
 * A caller's stop and the transfer's own end or failure both go through end(), which m_mutex keeps
 * apart from a start. What the listener is to hear leaves through m_report after that lock is
 * released.
 */
#include "playercomponent/download/HlsObtainer.h"

#include "playercomponent/decrypt/AesKey.h"
#include "playercomponent/log/Log.h"
#include "streamconvertor/ConvertResult.h"

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "HlsObtainer";

void HLS_downLoad_log_print(int level, const char* text)
{
    constexpr int kLastInfoLevel = 5;
    if (!text)
        return;
    if (level == HLS_LOG_ERROR)
        KIT_LOG(Error, kTag, "%s", text);
    else if (level == HLS_LOG_WARNING)
        KIT_LOG(Warn, kTag, "%s", text);
    else if (level >= HLS_LOG_INFO && level <= kLastInfoLevel)
        KIT_LOG(Info, kTag, "%s", text);
}

} // namespace

CHlsObtainer::CHlsObtainer(int index, DownloadParams params, std::unique_ptr<Download::IRecorder> recorder,
                           std::function<void(DownloadEvent)> report)
    : m_index(index), m_params(std::move(params)), m_recorder(std::move(recorder)), m_report(std::move(report))
{
    KIT_LOG(Debug, kTag, "setCloudCamera success!\n");
}

CHlsObtainer::~CHlsObtainer()
{
    if (m_transfer) {
        // The recorder is destroyed after this body and then completes or removes a file still
        // begun, so the transfer stops first.
        m_transfer->stop();
        KIT_LOG(Debug, kTag, "~HlsObtainer");
    }
}

bool CHlsObtainer::startDownByTime(float beginTime, float seekTime)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped || !m_recorder || !m_recorder->startRecord())
        return false;
    if (setKey() && startTransfer(beginTime, seekTime))
        return true;
    // startRecord has already begun a file, so a missing key or a failed transfer must take it
    // away again.
    m_recorder->discardRecord();
    return false;
}

bool CHlsObtainer::stop()
{
    return end(false);
}

bool CHlsObtainer::end(bool failed)
{
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    // Moving the pointer out leaves m_transfer null, so a second end() does not stop the transfer
    // again.
    if (const auto transfer = std::move(m_transfer))
        transfer->stop();
    if (!m_recorder)
        return false;
    if (!failed)
        return m_recorder->stopRecord();
    m_recorder->discardRecord();
    return false;
}

bool CHlsObtainer::setKey()
{
    if (!m_params.needDecrypt) {
        KIT_LOG(Debug, kTag, "do not need decrypt  key");
        return true;
    }
    if (m_params.decryptKey.empty()) {
        KIT_LOG(Error, kTag, "decryptKey is empty!\n");
        return false;
    }
    // Only an empty key fails the start; a recorder's refusal is logged and the download goes on.
    if (!m_recorder->setRecordExtInfo(deriveAesKey(m_params.decryptKey)))
        KIT_LOG(Error, kTag, "setRecordExtInfo error");
    return true;
}

bool CHlsObtainer::startTransfer(float beginTime, float seekTime)
{
    HlsClientConfig config;
    config.m3uUrl = m_params.m3u8Url.c_str();
    config.slicePrefix = m_params.slicePrefix.c_str();
    config.beginTime = beginTime;
    config.seekTime = seekTime;
    config.timeout = m_params.timeout;
    config.logCallback = &HLS_downLoad_log_print;
    config.mode = m_params.mode;

    // This object owns the transfer, so a shared pointer back would form a cycle. The weak one is
    // empty unless a shared_ptr already owns this object.
    auto transfer = std::make_shared<CHlsTransfer>(config, weak_from_this(), kTag);
    if (!transfer->handle())
        KIT_LOG(Error, kTag, "hls_client_create error!\n");
    else if (!transfer->start())
        KIT_LOG(Error, kTag, "hls_client_download failed!\n");
    else
        m_transfer = std::move(transfer);
    return m_transfer != nullptr;
}

void CHlsObtainer::onData(ByteView data)
{
    // The code decides here, not recordData's result. The MP4 recorder gives kKeyMismatch for the
    // first refused block and kOk for later ones, so a wrong key is reported once while the
    // transfer runs on.
    int code = StreamConvertor::kOk;
    m_recorder->recordData(data, code);
    if (code == StreamConvertor::kKeyMismatch) {
        reportState(kWrongKeyState);
        return;
    }
    if (StreamConvertor::endsRecording(code)) {
        KIT_LOG(Error, kTag, "the download ends: its recorder answers %d", code);
        // What came before pictures that the file cannot carry plays, and stays; after a failed write nothing does.
        end(code != StreamConvertor::kUnsupported);
        reportState(HLS_DOWNLOAD_FAILD);
        return;
    }
    m_report([index = m_index, length = static_cast<int>(data.size())](IDownloadListener& listener) {
        listener.onReceiveData(index, length);
    });
}

void CHlsObtainer::onMessage(int code)
{
    KIT_LOG(Debug, kTag, "rev hls message : %d\n", code);
    if (code == HLS_DOWNLOAD_END) {
        // A completed download is told twice: onDownloadEnd here, then the state HLS_DOWNLOAD_END
        // below. When stop() answers false, only the failure is reported.
        if (stop()) {
            KIT_LOG(Debug, kTag, "HLS_DOWNLOAD_END");
            m_report([index = m_index](IDownloadListener& listener) { listener.onDownloadEnd(index); });
        } else {
            code = HLS_DOWNLOAD_FAILD;
        }
    }
    if (code == HLS_DOWNLOAD_FAILD || code == HLS_SEEK_FAILD) {
        KIT_LOG(Error, kTag, code == HLS_SEEK_FAILD ? "HLS_SEEK_FAILD" : "HLS_DOWNLOAD_FAILD");
        // The listener is told of a failure, not of a recording: nothing that the download wrote stays.
        end(true);
    }
    reportState(code);
}

void CHlsObtainer::reportState(int code) const
{
    m_report([index = m_index, code](IDownloadListener& listener) {
        listener.onDownloadState(index, code, kTransferStateType);
    });
}

} // namespace Zarvo::QMCommon
