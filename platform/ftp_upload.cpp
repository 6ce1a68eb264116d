#include "platform/ftp_upload.h"

#include <curl/curl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ftp_exchange.h"
#include "platform/ftp_worker.h"
#include "platform/internet_exception.h"
#include "platform/termination_signals.h"

namespace platform {
namespace {
using Clock = std::chrono::steady_clock;

// curl 7.88 sometimes leaves a step without a socket or timer to wait for
// (the data connection after the PASV reply, for one), and nothing tells us
// when the server acknowledges data. So waits are short right after activity
// and grow while nothing happens, up to a second: a stalled upload wakes the
// worker once a second, and no step waits long for a wake-up that never comes.
constexpr int kFirstWaitMs = 1;
constexpr int kLongestWaitMs = 1000;
constexpr long kUploadBufferSize = 1024 * 1024;  // the transfer's chunk size

const linger kReset{1, 0};
const linger kOrderly{0, 0};

using Phase = FtpExchange::Phase;

std::string AskedToEnd() {
    return "the program is asked to end (" +
           TerminationSignals::Name(TerminationSignals::Requested()) + ")";
}

bool Readable(curl_socket_t socket) {
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

}  // namespace

// Lives on the worker thread: every member is touched only inside
// FtpWorker::Call.
struct FtpUpload::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string baseUrl;  // ftp://host:port
    FtpTimeLimits limits;
    curl_slist* afterStore = nullptr;  // the SIZE query after the final reply

    bool running = false;  // the easy handle is in the multi handle
    CURLcode result = CURLE_OK;
    std::string brokenOff;  // why we ended the transfer ourselves
    // A transfer failed or was broken off: curl has dropped the connection,
    // and a later store would quietly log in anew. It is not offered.
    bool spent = false;

    // The sockets curl made: every one is set to reset on close until it
    // is known to end well.
    curl_socket_t control = CURL_SOCKET_BAD;
    curl_socket_t data = CURL_SOCKET_BAD;
    bool storing = false;   // a socket made now is the data connection
    bool aborting = false;  // every socket closed now is reset

    // What the read callback hands out.
    Source source;
    std::int64_t left = 0;       // bytes the running write still hands out
    std::int64_t handedOut = 0;  // bytes of this upload given to curl
    bool starved = false;        // asked for more after all was handed out (paused)
    bool endOfData = false;      // the upload is complete

    // What the server has acknowledged, and since when nothing more.
    std::int64_t taken = 0;
    Clock::time_point lastProgress;
    // Where a streamed write reports it.
    const FtpWorker::Notify* notify = nullptr;
    std::int64_t notifyBase = 0, notifyStep = 1, notified = -1;

    bool queryingSize = false;
    std::optional<std::int64_t> storedSize;

    // For the account of a failure: what was said, and the step a break-off
    // of ours was in.
    FtpExchange exchange;
    const char* brokenOffStep = nullptr;

    explicit Impl(const FtpTimeLimits& timeLimits) : limits(timeLimits) {
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy) {
            Cleanup();
            throw CInternetException(CURLE_OUT_OF_MEMORY, "cannot set up the FTP client");
        }
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L);
        // The connect limit covers the greeting and the login as well.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         long(std::chrono::milliseconds(limits.connectAndLogin).count()));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(limits.finalReply.count()));
        // No CURLOPT_TIMEOUT (it would count the pauses between chunks) and no
        // low-speed limit (it counts bytes written, not taken): the
        // no-progress limit is ours.
        // A whole chunk per read callback and per send: with the default
        // 64 KiB, the pauses between chunks cost a quarter more time.
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::Read);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Impl::SocketMade);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::CloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::Reply);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // The commands sent, seen through curl's trace (nothing is printed).
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::Trace);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        // curl's own blocking waits (the final reply, QUIT) look here once a
        // second: a request to end the program breaks them off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }

    ~Impl() { Cleanup(); }

    void Cleanup() {
        if (multi && easy && running) curl_multi_remove_handle(multi, easy);
        running = false;
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        // Says QUIT on a connection that is still good.
        if (multi) curl_multi_cleanup(multi);
        multi = nullptr;
        curl_slist_free_all(afterStore);
        afterStore = nullptr;
    }

    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->left > 0) {
            const auto room = static_cast<std::int64_t>(size * count);
            const auto n = static_cast<std::size_t>(std::min(room, self->left));
            const std::ptrdiff_t got =
                self->source(std::span(reinterpret_cast<std::uint8_t*>(buffer), n));
            if (got <= 0 || static_cast<std::size_t>(got) > n) {
                self->brokenOff = "the data to send could not be read";
                self->aborting = true;
                return CURL_READFUNC_ABORT;
            }
            self->left -= got;
            self->handedOut += got;
            return static_cast<std::size_t>(got);
        }
        if (self->endOfData) return 0;
        // Nothing more for now: pause until the next write or the end.
        self->starved = true;
        return CURL_READFUNC_PAUSE;
    }

    static int SocketMade(void* user, curl_socket_t socket, curlsocktype /*purpose*/) {
        auto* self = static_cast<Impl*>(user);
        // From its first moment: should the process die, the kernel resets
        // the connection rather than end it in order.
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &kReset, sizeof kReset);
        (self->storing ? self->data : self->control) = socket;
        return CURL_SOCKOPT_OK;
    }

    // The data connection is let end in order by Finish alone (curl closes
    // a data connection it accepted without asking us). The control
    // connection ends in order unless it is being broken off.
    static int CloseSocket(void* user, curl_socket_t socket) {
        auto* self = static_cast<Impl*>(user);
        if (socket == self->data) {
            self->data = CURL_SOCKET_BAD;
        } else if (!self->aborting) {
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &kOrderly, sizeof kOrderly);
        }
        if (socket == self->control) self->control = CURL_SOCKET_BAD;
        return close(socket);
    }

    static int Trace(CURL*, curl_infotype type, char* text, std::size_t size, void* user) {
        if (type == CURLINFO_HEADER_OUT) static_cast<Impl*>(user)->exchange.Sent({text, size});
        return 0;
    }

    static std::size_t Reply(char* line, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t length = size * count;
        self->exchange.Replied({line, length});
        if (self->queryingSize && length > 4 && std::memcmp(line, "213 ", 4) == 0) {
            const std::string digits(line + 4, length - 4);
            char* end = nullptr;
            const long long value = std::strtoll(digits.c_str(), &end, 10);
            if (end != digits.c_str() && value >= 0) self->storedSize = value;
        }
        return length;
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(user);
        if (TerminationSignals::Requested() == 0) return 0;
        self->brokenOff = AskedToEnd();
        self->brokenOffStep = "signal";
        self->aborting = true;
        return 1;
    }

    void Start() {
        result = CURLE_OK;
        errorText[0] = '\0';
        brokenOff.clear();
        brokenOffStep = nullptr;
        starved = false;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            throw CInternetException(CURLE_FAILED_INIT, "cannot start the FTP transfer");
        }
        running = true;
    }

    void CollectResult() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                curl_multi_remove_handle(multi, easy);
                running = false;
                aborting = false;
                data = CURL_SOCKET_BAD;  // gone, whether curl told us or not
                if (result != CURLE_OK) spent = true;
            }
        }
    }

    // Ends the transfer here and now, in whatever step it is: curl drops the
    // connection without a goodbye, and every socket is reset.
    void BreakOff(CURLcode code, const char* why, const char* step = nullptr) {
        if (!running) return;
        aborting = true;
        curl_multi_remove_handle(multi, easy);
        aborting = false;
        running = false;
        data = CURL_SOCKET_BAD;
        spent = true;
        result = code;
        brokenOff = why;
        brokenOffStep = step;
    }

    // Bytes of the upload the server's side has acknowledged; -1 when the
    // server has reset or closed the data connection.
    std::int64_t Acknowledged() const {
        curl_off_t sent = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (data == CURL_SOCKET_BAD) return sent;
        tcp_info info{};
        socklen_t length = sizeof info;
        int unsent = 0;
        if (getsockopt(data, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
            info.tcpi_state != TCP_ESTABLISHED || ioctl(data, SIOCOUTQ, &unsent) != 0) {
            return -1;  // a reset empties the send queue: nothing may be read from it then
        }
        return sent - unsent;
    }

    // While data flows: what the server took, whether it still takes any,
    // and whether it ended the upload before the client did. False when the
    // transfer was broken off.
    bool WatchData(bool& progressed) {
        const std::int64_t now = Acknowledged();
        if (now < 0) {
            BreakOff(CURLE_SEND_ERROR, "the server closed the data connection before the end",
                     "data");
            return false;
        }
        // Before the end of the data no reply is due: one now means the
        // server ended the upload on its own, whatever it says.
        if (control != CURL_SOCKET_BAD && Readable(control)) {
            BreakOff(CURLE_SEND_ERROR, "the server replied before the end of the data", "data");
            return false;
        }
        if (now > taken) {
            taken = now;
            lastProgress = Clock::now();
            progressed = true;
        } else if (Clock::now() - lastProgress >= limits.noProgress) {
            BreakOff(
                CURLE_OPERATION_TIMEDOUT,
                ("the server took no data for " + FtpExchange::Seconds(limits.noProgress)).c_str(),
                "stall limit");
            return false;
        }
        if (notify && taken > notified) {
            const std::int64_t part = taken - notifyBase;
            if (notified < notifyBase ||
                part / notifyStep != (notified - notifyBase) / notifyStep || taken == handedOut) {
                notified = taken;
                (*notify)(part);
            }
        }
        return true;
    }

    // Lets curl work until `until` holds or the transfer is over. The worker
    // sleeps in curl's wait, which also ends at a request to end the program;
    // while data flows it also watches what the server takes.
    template <typename Until>
    void Drive(bool watchData, Until until) {
        if (watchData) lastProgress = Clock::now();
        int waitMs = kFirstWaitMs;
        while (running) {
            int stillRunning = 0;
            if (const CURLMcode code = curl_multi_perform(multi, &stillRunning); code != CURLM_OK) {
                BreakOff(CURLE_SEND_ERROR, MultiFailed("curl_multi_perform", code).c_str());
                break;
            }
            CollectResult();
            if (!running) break;
            if (TerminationSignals::Requested() != 0) {
                BreakOff(CURLE_ABORTED_BY_CALLBACK, AskedToEnd().c_str(), "signal");
                break;
            }
            bool progressed = false;
            if (watchData && !WatchData(progressed)) break;
            if (until()) break;

            curl_waitfd extra[3] = {};
            unsigned count = 0;
            if (const int wake = TerminationSignals::WakeDescriptor(); wake >= 0) {
                extra[count++] = {wake, CURL_WAIT_POLLIN, 0};
            }
            if (watchData && control != CURL_SOCKET_BAD) {
                extra[count++] = {control, CURL_WAIT_POLLIN, 0};
            }
            if (watchData && data != CURL_SOCKET_BAD) {
                extra[count++] = {data, 0, 0};  // errors and hang-ups only
            }
            int active = 0;
            if (const CURLMcode code = curl_multi_poll(multi, extra, count, waitMs, &active);
                code != CURLM_OK) {
                BreakOff(CURLE_RECV_ERROR, MultiFailed("curl_multi_poll", code).c_str());
                break;
            }
            waitMs = active > 0 || progressed ? kFirstWaitMs : std::min(2 * waitMs, kLongestWaitMs);
        }
    }

    bool Drained() const { return left == 0 && starved && taken >= handedOut; }

    void Resume() { curl_easy_pause(easy, CURLPAUSE_CONT); }

    static std::string MultiFailed(const char* call, CURLMcode code) {
        return std::string(call) + " failed: " + curl_multi_strerror(code) + " (CURLM " +
               std::to_string(static_cast<int>(code)) + ")";
    }

    [[noreturn]] void Fail(const char* step) const {
        const CURLcode code = result == CURLE_OK ? CURLE_SEND_ERROR : result;
        const std::string cause = !brokenOff.empty() ? brokenOff
                                  : errorText[0]     ? std::string(errorText)
                                                     : std::string(curl_easy_strerror(code));
        std::string text = std::string(step) + ": " + cause;
        long reply = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
        if (reply != 0) text += " (server reply " + std::to_string(reply) + ")";
        std::string library = "curl " + std::to_string(static_cast<int>(code)) + " (" +
                              curl_easy_strerror(code) + ")";
        if (errorText[0] && cause != errorText) library += ": " + std::string(errorText);
        throw CInternetException(code, text, exchange.Step(brokenOffStep, endOfData),
                                 exchange.Detail(cause, library, taken, handedOut));
    }

    void Abort() { BreakOff(CURLE_ABORTED_BY_CALLBACK, "the upload was broken off"); }
};

FtpUpload::FtpUpload(std::shared_ptr<FtpWorker> worker, const FtpTimeLimits& limits)
    : worker_(std::move(worker)) {
    worker_->Call([&](const FtpWorker::Notify&) { impl_ = std::make_unique<Impl>(limits); });
}

FtpUpload::~FtpUpload() {
    Disconnect();
}

void FtpUpload::Login(const FtpLogin& login) {
    // The address lands in a URL: nothing but the characters of a host name.
    const bool plainHost =
        !login.host.empty() && std::all_of(login.host.begin(), login.host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        });
    if (!plainHost) throw CInternetException(CURLE_URL_MALFORMAT, "no valid server address");
    if (login.port <= 0 || login.port > 65535) {
        throw CInternetException(CURLE_URL_MALFORMAT, "no valid server port");
    }
    worker_->Call([&](const FtpWorker::Notify&) {
        Impl& d = *impl_;
        d.baseUrl = "ftp://" + login.host + ":" + std::to_string(login.port);
        curl_easy_setopt(d.easy, CURLOPT_USERNAME, login.userName.c_str());
        curl_easy_setopt(d.easy, CURLOPT_PASSWORD, login.password.c_str());
        if (!login.passive) {
            curl_easy_setopt(d.easy, CURLOPT_FTPPORT, "-");
            curl_easy_setopt(d.easy, CURLOPT_FTP_USE_EPRT, 0L);  // PORT, like PASV
        }
        // A transfer without a body on the login directory: connects, logs in
        // and keeps the connection in the multi handle for the store.
        const std::string url = d.baseUrl + "/";
        curl_easy_setopt(d.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(d.easy, CURLOPT_NOBODY, 1L);
        d.exchange.Begin(Phase::Login);
        d.Start();
        d.Drive(false, [] { return false; });
        if (d.result != CURLE_OK) d.Fail("login");
    });
}

void FtpUpload::Open(const std::string& remoteName, bool binary) {
    worker_->Call([&](const FtpWorker::Notify&) {
        Impl& d = *impl_;
        if (d.baseUrl.empty()) throw CInternetException(CURLE_FAILED_INIT, "not logged in");
        if (d.spent) throw CInternetException(CURLE_SEND_ERROR, "the connection was lost");
        char* escaped = curl_easy_escape(d.easy, remoteName.c_str(), int(remoteName.size()));
        if (!escaped) throw CInternetException(CURLE_OUT_OF_MEMORY, "cannot open the remote file");
        const std::string url = d.baseUrl + "/" + escaped;
        curl_free(escaped);
        // The stored size, asked in the store's own transfer type. A server
        // that does not know SIZE is not failed for it (the "*").
        curl_slist_free_all(d.afterStore);
        d.afterStore = curl_slist_append(nullptr, ("*SIZE " + remoteName).c_str());
        curl_easy_setopt(d.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(d.easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(d.easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(d.easy, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
        curl_easy_setopt(d.easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
        curl_easy_setopt(d.easy, CURLOPT_POSTQUOTE, d.afterStore);
        d.left = 0;
        d.handedOut = 0;
        d.taken = 0;
        d.endOfData = false;
        d.data = CURL_SOCKET_BAD;
        d.queryingSize = false;
        d.storedSize.reset();
        d.storing = true;
        d.exchange.Begin(Phase::Open);
        d.Start();
        // curl asks for data only once the server has accepted the store.
        d.Drive(false, [&d] { return d.starved; });
        if (!d.running) d.Fail("opening the remote file");
    });
}

void FtpUpload::Write(std::span<const std::uint8_t> data) {
    worker_->Call([&](const FtpWorker::Notify&) {
        Impl& d = *impl_;
        d.exchange.Begin(Phase::Data);
        if (!d.running) d.Fail("writing");
        const std::uint8_t* next = data.data();
        d.source = [&next](std::span<std::uint8_t> out) {
            std::memcpy(out.data(), next, out.size());
            next += out.size();
            return static_cast<std::ptrdiff_t>(out.size());
        };
        d.left = static_cast<std::int64_t>(data.size());
        d.starved = false;
        d.Resume();
        d.Drive(true, [&d] { return d.starved && d.left == 0; });
        d.source = nullptr;
        if (!d.running) d.Fail("writing");
    });
}

void FtpUpload::WriteFrom(std::int64_t size, const Source& source, std::int64_t step,
                          const std::function<void(std::int64_t)>& onTaken) {
    worker_->Call(
        [&](const FtpWorker::Notify& notify) {
            Impl& d = *impl_;
            d.exchange.Begin(Phase::Data);
            if (!d.running) d.Fail("writing");
            d.source = source;
            d.left = std::max<std::int64_t>(size, 0);
            d.notify = &notify;
            d.notifyBase = d.handedOut;
            d.notifyStep = std::max<std::int64_t>(step, 1);
            d.notified = -1;
            d.starved = false;
            d.Resume();
            d.Drive(true, [&d] { return d.Drained(); });
            d.notify = nullptr;
            d.source = nullptr;
            if (!d.running) d.Fail("writing");
        },
        onTaken);
}

void FtpUpload::Finish() {
    worker_->Call([&](const FtpWorker::Notify&) {
        Impl& d = *impl_;
        d.exchange.Begin(Phase::Finish);
        if (!d.running) d.Fail("closing the remote file");
        // The limit for the final reply starts only once the server has
        // taken every byte: until then it is the no-progress limit.
        d.Drive(true, [&d] { return d.Drained(); });
        if (!d.running) d.Fail("closing the remote file");
        // Every byte is taken and the upload is to end well: only now may the
        // data connection close in order.
        if (d.data != CURL_SOCKET_BAD) {
            setsockopt(d.data, SOL_SOCKET, SO_LINGER, &kOrderly, sizeof kOrderly);
        }
        d.endOfData = true;
        d.queryingSize = true;
        d.exchange.RestartWait();  // the wait for the final reply starts here
        d.Resume();
        d.Drive(false, [] { return false; });
        if (d.result != CURLE_OK) d.Fail("closing the remote file");
        if (d.storedSize && *d.storedSize != d.handedOut) {
            const std::string text = "the server stored " + std::to_string(*d.storedSize) + " of " +
                                     std::to_string(d.handedOut) + " bytes";
            throw CInternetException(
                CURLE_PARTIAL_FILE, text, "SIZE check",
                text + "; server's last reply \"" + d.exchange.LastReply() + "\"");
        }
    });
}

void FtpUpload::Abort() {
    if (!impl_) return;
    worker_->Call([&](const FtpWorker::Notify&) { impl_->Abort(); });
}

void FtpUpload::Disconnect() {
    if (!impl_) return;
    worker_->Call([&](const FtpWorker::Notify&) {
        impl_->Abort();
        impl_.reset();
    });
}

}  // namespace platform
