#pragma once

#include <atomic>
#include <cstdint>

namespace Zarvo::NetFramework {

class CSock;

/// The events that a socket can be registered for, combined with |.
enum SockEvent : int {
    kReadEvent = 1,
    kWriteEvent = 2,
    kExceptionEvent = 4,
    /// With reading or writing: once a slot has been called for either, the socket is watched for neither until it is
    /// registered for them again. A handler that reads elsewhere thus learns of input without being told it again.
    kRestAfterEvent = 8,
};

/// The base of everything that gets events from the reactor: sockets, timers, messages and, last of all, its own close.
///
/// The slots run on reactor threads with no lock held. One socket or timer is never in two slots at once, and messages
/// come one at a time in the order sent, but different sockets, timers and a message may run side by side. A slot that
/// has begun may still be running after RemoveSock, DestroyTimer or Close has returned on another thread.
///
/// A handler ends with Close() and may be destroyed only in or after handle_close(). Any thread may call the rest.
class CNetHandler {
public:
    CNetHandler();
    CNetHandler(const CNetHandler&) = delete;
    CNetHandler& operator=(const CNetHandler&) = delete;
    virtual ~CNetHandler();

    // A positive result is the new timeout in microseconds, and 0 starts the previous one again. A negative result
    // destroys a timer; a socket only loses its timeout and stays registered. Readiness is reported for as long as it
    // lasts, so a socket that has failed or was closed by its peer must be removed.
    virtual int handle_input(int /*fd*/) { return -1; }
    virtual int handle_output(int /*fd*/) { return -1; }
    /// Urgent data, or an error (such as a refused connect) on a socket that is not registered for reading.
    virtual int handle_exception(int /*fd*/) { return -1; }
    virtual int handle_input_timeout(int /*fd*/) { return -1; }
    virtual int handle_output_timeout(int /*fd*/) { return -1; }
    virtual int handle_exception_timeout(int /*fd*/) { return -1; }
    virtual int64_t handle_timeout(int /*timerId*/) { return -1; }

    /// Runs once after Close(), when no other slot is running or will run. Most handlers delete themselves here.
    virtual int handle_close(CNetHandler* /*self*/) { return -1; }
    virtual int handle_message(int /*fromId*/, int /*message*/, int /*attach*/) { return -1; }

    /// Drops the handler's registrations (the sockets stay open), timers and messages. handle_close() may run before
    /// this returns, unless it is called from one of the handler's slots. A second call does nothing.
    virtual void Close();

    /// Registers `sock` for the SockEvent bits in `mask`, with a timeout unless that is 0. For a socket that is
    /// registered already, adds the bits and replaces the timeout. -1 when the handler is closed or `sock` is not open,
    /// and with kRestAfterEvent also when another handler has registered `sock`.
    int AddSock(const CSock& sock, int mask, int64_t timeoutUs = 0);
    /// Clears SockEvent bits. The timeout goes when neither reading nor writing is left.
    int RemoveSockEvent(const CSock& sock, int mask);
    /// -1 when this handler has not registered `sock`.
    int RemoveSock(const CSock& sock);

    /// The id of a new periodic timer, which is below -1; -1 when the handler is closed.
    int CreateTimer(int64_t periodUs);
    void DestroyTimer(int timerId);

    /// Queues a message for the handler with that id; it is dropped if there is none. The result is positive.
    int Notify(int targetId, int message, int attach = 0);
    /// The same, delivered on a file thread if the pool has them. Returns 0.
    int NotifyByFileThread(int targetId, int message, int attach = 0);

    /// The handler's address for messages. It is negative.
    int GetID() const { return m_id; }
    /// Whether a thread is inside one of the slots.
    bool InProcess() const;
    /// Counts a thread in or out as the reactor does around a slot. handle_close() waits until all are out.
    void MarkProcessing(bool entering);

private:
    std::atomic<bool> m_closed = false;
    const int m_id;
};

} // namespace Zarvo::NetFramework
