#include "platform/ftp_upload.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "platform/ftp_worker.h"
#include "platform/internet_exception.h"

namespace platform {
namespace {
// curl 7.88 sometimes leaves a step without a socket or timer to wait for
// (the data connection after the PASV reply, for one): a poll would then sleep
// its whole length. So polls are short right after activity, when such a step
// follows, and grow while nothing happens (a long wait for a reply).
constexpr int kFirstPollMs = 1;
constexpr int kLongestPollMs = 64;
constexpr long kUploadBufferSize = 1024 * 1024;  // the transfer's chunk size
}  // namespace

// Lives on the worker thread: every member is touched only inside
// FtpWorker::Call.
struct FtpUpload::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string baseUrl;  // ftp://host:port

    bool running = false;  // the easy handle is in the multi handle
    CURLcode result = CURLE_OK;
    // A transfer failed or was broken off: curl has dropped the connection,
    // and a later store would quietly log in anew. It is not offered.
    bool spent = false;

    // What the read callback hands out.
    const std::uint8_t* data = nullptr;
    std::size_t left = 0;
    bool starved = false;    // asked for more after all was handed out (paused)
    bool endOfData = false;  // the image is complete
    bool aborting = false;   // end the upload as broken; reset its sockets

    explicit Impl(const FtpTimeLimits& limits) {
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
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(limits.noProgress.count()));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(limits.finalReply.count()));
        // No CURLOPT_TIMEOUT: it would count the pauses between chunks too.
        // A whole chunk per read callback and per send: with the default
        // 64 KiB, the pauses between chunks cost a quarter more time.
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::Read);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::CloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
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
    }

    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->aborting) return CURL_READFUNC_ABORT;
        if (self->left > 0) {
            const std::size_t n = std::min(size * count, self->left);
            std::memcpy(buffer, self->data, n);
            self->data += n;
            self->left -= n;
            return n;
        }
        if (self->endOfData) return 0;
        // Nothing more for now: pause until the next chunk or the end.
        self->starved = true;
        return CURL_READFUNC_PAUSE;
    }

    // A reset instead of an orderly close tells the server that the data
    // ended in a failure, not with the last byte of the file.
    static int CloseSocket(void* user, curl_socket_t socket) {
        if (static_cast<Impl*>(user)->aborting) {
            const linger hard{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        return close(socket);
    }

    void Start() {
        result = CURLE_OK;
        errorText[0] = '\0';
        starved = false;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            throw CInternetException(CURLE_FAILED_INIT, "cannot start the FTP transfer");
        }
        running = true;
    }

    // Lets curl work until `until` holds or the transfer is over. Never called
    // while the upload is paused between chunks: curl would count that time
    // against the transfer's progress.
    void Drive(const std::function<bool()>& until) {
        int pollMs = kFirstPollMs;
        while (running && !until()) {
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    curl_multi_remove_handle(multi, easy);
                    running = false;
                    if (result != CURLE_OK) spent = true;
                }
            }
            if (!running || until()) break;
            int active = 0;
            curl_multi_poll(multi, nullptr, 0, pollMs, &active);
            pollMs = active > 0 ? kFirstPollMs : std::min(2 * pollMs, kLongestPollMs);
        }
    }

    void Resume() { curl_easy_pause(easy, CURLPAUSE_CONT); }

    [[noreturn]] void Fail(const char* step) const {
        const CURLcode code = result == CURLE_OK ? CURLE_SEND_ERROR : result;
        std::string text =
            std::string(step) + ": " + (errorText[0] ? errorText : curl_easy_strerror(code));
        long reply = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
        if (reply != 0) text += " (server reply " + std::to_string(reply) + ")";
        throw CInternetException(code, text);
    }

    void Abort() {
        if (!running) return;
        spent = true;
        aborting = true;
        left = 0;
        Resume();
        Drive([] { return false; });
        aborting = false;
    }
};

FtpUpload::FtpUpload(std::shared_ptr<FtpWorker> worker, const FtpTimeLimits& limits)
    : worker_(std::move(worker)) {
    worker_->Call([&] { impl_ = std::make_unique<Impl>(limits); });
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
    worker_->Call([&] {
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
        d.Start();
        d.Drive([] { return false; });
        if (d.result != CURLE_OK) d.Fail("login");
    });
}

void FtpUpload::Open(const std::string& remoteName, bool binary) {
    worker_->Call([&] {
        Impl& d = *impl_;
        if (d.baseUrl.empty()) throw CInternetException(CURLE_FAILED_INIT, "not logged in");
        if (d.spent) throw CInternetException(CURLE_SEND_ERROR, "the connection was lost");
        char* escaped = curl_easy_escape(d.easy, remoteName.c_str(), int(remoteName.size()));
        if (!escaped) throw CInternetException(CURLE_OUT_OF_MEMORY, "cannot open the remote file");
        const std::string url = d.baseUrl + "/" + escaped;
        curl_free(escaped);
        curl_easy_setopt(d.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(d.easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(d.easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(d.easy, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
        curl_easy_setopt(d.easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
        d.left = 0;
        d.endOfData = false;
        d.aborting = false;
        d.Start();
        // curl asks for data only once the server has accepted the store.
        d.Drive([&d] { return d.starved; });
        if (!d.running) d.Fail("opening the remote file");
    });
}

void FtpUpload::Write(std::span<const std::uint8_t> data) {
    worker_->Call([&] {
        Impl& d = *impl_;
        if (!d.running) d.Fail("writing");
        d.data = data.data();
        d.left = data.size();
        d.starved = false;
        d.Resume();
        d.Drive([&d] { return d.starved && d.left == 0; });
        if (!d.running) d.Fail("writing");
    });
}

void FtpUpload::Finish() {
    worker_->Call([&] {
        Impl& d = *impl_;
        if (!d.running) d.Fail("closing the remote file");
        d.endOfData = true;
        d.Resume();
        d.Drive([] { return false; });
        if (d.result != CURLE_OK) d.Fail("closing the remote file");
    });
}

void FtpUpload::Abort() {
    if (!impl_) return;
    worker_->Call([&] { impl_->Abort(); });
}

void FtpUpload::Disconnect() {
    if (!impl_) return;
    worker_->Call([&] {
        impl_->Abort();
        impl_.reset();
    });
}

}  // namespace platform
