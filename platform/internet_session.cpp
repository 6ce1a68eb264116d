#include "platform/internet_session.h"

#include <arpa/inet.h>

#include <system_error>

#include "platform/ftp_connection.h"
#include "platform/ftp_upload.h"
#include "platform/ftp_worker.h"
#include "platform/internet_exception.h"

namespace platform {
namespace {

int& DefaultFtpPort() {
    static int port = INTERNET_DEFAULT_FTP_PORT;
    return port;
}

FtpTimeLimits& Limits() {
    static FtpTimeLimits limits;
    return limits;
}

// The code curl would give for a session that cannot start (CURLE_FAILED_INIT).
constexpr int kCannotStart = 2;
// The code curl gives when it cannot connect (CURLE_COULDNT_CONNECT).
constexpr int kCannotConnect = 7;

// 0.0.0.0/8 names "this network", no host. Here the kernel would take 0.0.0.0
// for the local machine, so an update meant for a printer would go to whatever
// listens on this computer; such an address fails like an unreachable one.
bool NamesNoHost(const std::string& server) {
    in_addr address{};
    return ::inet_pton(AF_INET, server.c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 0;
}

}  // namespace

CInternetSession::CInternetSession(const char* /*agent*/, unsigned long /*context*/,
                                   unsigned long /*accessType*/, const char* /*proxyName*/,
                                   const char* /*proxyBypass*/, unsigned long /*flags*/) {
    try {
        worker_ = std::make_shared<FtpWorker>();
    } catch (const std::system_error& e) {
        const std::string text = std::string("cannot start the FTP client: ") + e.what();
        throw CInternetException(kCannotStart, text, "session", text);
    }
}

CInternetSession::~CInternetSession() = default;

std::unique_ptr<CFtpConnection> CInternetSession::GetFtpConnection(const std::string& server,
                                                                   const std::string& userName,
                                                                   const std::string& password,
                                                                   int port, bool passive) {
    if (!worker_) throw CInternetException(kCannotStart, "the session is closed");
    if (NamesNoHost(server)) {
        const std::string text = "cannot connect to " + server + ": not a host address";
        throw CInternetException(kCannotConnect, text, "connect",
                                 text + " (0.0.0.0/8 would reach this computer); nothing was sent");
    }
    FtpLogin login;
    login.host = server;
    login.port = port == INTERNET_INVALID_PORT_NUMBER ? DefaultFtpPort() : port;
    login.userName = userName;
    login.password = password;
    login.passive = passive;
    auto upload = std::make_shared<FtpUpload>(worker_, Limits());
    upload->Login(login);
    return std::make_unique<CFtpConnection>(std::move(upload));
}

void CInternetSession::Close() {
    worker_.reset();
}

FtpTimeLimits CInternetSession::TimeLimits() {
    return Limits();
}

void CInternetSession::SetDefaultFtpPortForTesting(int port) {
    DefaultFtpPort() = port == 0 ? INTERNET_DEFAULT_FTP_PORT : port;
}

void CInternetSession::SetTimeLimitsForTesting(const FtpTimeLimits& limits) {
    Limits() = limits;
}

}  // namespace platform
