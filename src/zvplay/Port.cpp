/*
 * Opens, plays and stops one port, and runs the thread that plays it. That thread asks the
 * scheduler for one job after another, decodes the frame in it, and passes the result to the view,
 * the speaker and the callbacks. It compares its job's epoch with the scheduler's before it shows
 * or sounds anything, so a seek or stop discards work already under way. Starting and stopping
 * share a mutex, which is let go before the thread is joined.
 */
#include "zvplay/Port.h"

#include "zvplay/Worker.h"
#include "zvplay/decode/Decoder.h"
#include "zvplay/sound/Speaker.h"

#include <utility>

namespace Zarvo::Play {

namespace {

using Job = Scheduler::Job;

// An invalid date, such as 30 February or month 0, gives an empty record, since no weekday could
// be worked out for it.
WallClock wallClockOf(const StreamParser::ParserDateTime& date)
{
    using namespace std::chrono;
    const year_month_day calendar{year(date.year), month(date.month), day(date.day)};
    if (!calendar.ok())
        return {};
    return {uint16_t(date.year),   uint16_t(date.month),      uint16_t(weekday(calendar).c_encoding()),
            uint16_t(date.day),    uint16_t(date.hour),       uint16_t(date.minute),
            uint16_t(date.second), uint16_t(date.millisecond)};
}

void setTime(DisplayInfo& record, const Frame& frame)
{
    record.timestamp = (frame.timeOrigin + frame.time).count();
    record.date = wallClockOf(frame.date);
}

int32_t byteCount(size_t bytes)
{
    return int32_t(std::min<size_t>(bytes, INT32_MAX));
}

} // namespace

/// The playing thread's work, from one PLAY_Play to the stop.
class Port::Playback {
public:
    explicit Playback(Port& port)
        : m_port(port), m_threads(port.m_smallMemory ? Decoder::Threads::One : Decoder::Threads::AsUseful)
    {
    }

    void run(Scheduler::Run run)
    {
        for (Job job; (job = m_port.m_scheduler.next(run)).kind != Job::Kind::Quit;) {
            // After a break the next frame does not continue the earlier ones, so the decoder and
            // the last picture's record start afresh.
            if (std::exchange(m_epoch, job.epoch) != job.epoch) {
                m_decoder = Decoder(m_threads);
                m_lastPicture = {};
            }
            m_port.m_view.redrawIfDamaged();
            perform(job);
        }
    }

private:
    void perform(const Job& job)
    {
        switch (job.kind) {
        case Job::Kind::Play:
            return play(job);
        case Job::Kind::DrainDecoder:
            // Drained pictures have no frame of their own, so they go out under the time of the
            // last one shown.
            return show(m_decoder.drainPictures(), true, m_lastPicture);
        case Job::Kind::ReportDrained:
            return report(m_lastPicture, RecordType::Drained, 0);
        case Job::Kind::ReportFileEnd:
            return m_port.m_callbacks.fileEnd(m_port.m_number);
        case Job::Kind::Idle:
        case Job::Kind::Quit:
            return;
        }
    }

    void play(const Job& job)
    {
        const Frame& frame = job.frame;
        if (!frame.hidden && !frame.whole.empty())
            m_port.m_callbacks.data(m_port.m_number, frame.whole.data(), byteCount(frame.whole.size()));

        m_decoder.setKey(job.key);
        DisplayInfo record;
        setTime(record, frame);
        if (frame.isPicture()) {
            auto pictures = m_decoder.decodePictures(frame);
            // A hidden picture is decoded all the same, because later ones may build on it.
            if (!frame.hidden)
                show(std::move(pictures), job.drawn, record);
        } else if (frame.isSound() && !frame.hidden) {
            sound(m_decoder.decodeSound(frame), job.heard, record);
        }
    }

    void show(std::vector<AvPtr<AVFrame>> pictures, bool drawn, DisplayInfo record)
    {
        for (AvPtr<AVFrame>& picture : pictures) {
            // Checked for each picture, as a break may come while the ones before it are being
            // drawn or reported.
            if (!m_port.m_scheduler.isCurrent(m_epoch))
                return;
            record.width = picture->width;
            record.height = picture->height;
            m_lastPicture = record;
            m_port.m_view.setPicture(std::move(picture));
            if (drawn)
                m_port.m_view.redraw();
            if (const auto waiting = m_port.m_scheduler.pictureShown(m_epoch))
                report(record, RecordType::Picture, *waiting);
        }
    }

    void sound(const Samples& samples, bool heard, const DisplayInfo& record)
    {
        if (samples.empty() || !m_port.m_scheduler.isCurrent(m_epoch))
            return;
        // Counted even when it is not heard, because the scheduler times untimed frames by it.
        m_port.m_scheduler.soundDecoded(m_epoch, durationOf(samples));
        if (heard)
            Speaker::instance().play(m_port.m_number, samples);
        report(record, RecordType::Sound, m_port.m_scheduler.unplayedBytes());
    }

    void report(DisplayInfo record, RecordType type, size_t waitingBytes)
    {
        record.type = type;
        record.bufferedBytes = byteCount(waitingBytes);
        m_port.m_callbacks.display(m_port.m_number, &record);
    }

    Port& m_port;
    const Decoder::Threads m_threads;
    Decoder m_decoder{m_threads};
    Scheduler::Epoch m_epoch = 0;
    DisplayInfo m_lastPicture;
};

bool Port::openFile(const std::string& path)
{
    if (m_scheduler.input() != Scheduler::Input::None || !isReadableFile(path))
        return false;

    auto file = Play::openFile(path);
    const FileSource::Summary summary = file ? file->summary() : FileSource::Summary{};
    const bool opened = file && m_scheduler.openFile(std::move(file));
    // Called for a failed open too, with an end of 0.
    m_callbacks.fileTime(m_number, summary.begin, opened ? summary.begin + summary.seconds() : 0);
    if (summary.indexed || path.find(".mp4") != std::string::npos)
        m_callbacks.indexReady(m_number);
    return opened;
}

bool Port::play(uint32_t window)
{
    const std::lock_guard lock(m_mutex);
    // A window that cannot be drawn into fails the play, as a missing stream does, rather than show nothing.
    if (m_released || !m_view.setWindow(window))
        return false;
    const auto run = m_scheduler.start();
    if (!run)
        return false;
    // The run number changes only in a stop, so a thread that is still there simply goes on with
    // this run. A new one shares ownership of the port until it returns.
    if (!m_worker.joinable())
        m_worker = startWorker("ZvPlay port", [self = shared_from_this(), run] { Playback(*self).run(*run); });
    return true;
}

void Port::stop()
{
    std::unique_lock lock(m_mutex);
    m_scheduler.stop();
    m_view.setWindow(0);
    std::thread worker = std::move(m_worker);
    // The thread may be in a callback that calls play or stop, which need this mutex; joining with
    // it held would deadlock.
    lock.unlock();
    finishWorker(std::move(worker));
    // A thread that was stopped from its own callback may still be in it.
    m_callbacks.display.wait();
    m_callbacks.data.wait();
    m_callbacks.fileEnd.wait();
    Speaker::instance().dropQueued(m_number);
}

bool Port::close(Scheduler::Input input)
{
    if (!m_scheduler.close(input))
        return false;
    stop();
    // Only after the stop, or the thread could still put a picture back.
    m_view.setPicture(nullptr);
    return true;
}

void Port::release()
{
    {
        // Set under the mutex, so a play in another thread either came first and is stopped below,
        // or sees the flag and fails. The block ends before stop, which locks the same mutex.
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    stop();
    Speaker::instance().takeFrom(m_number);
}

} // namespace Zarvo::Play
