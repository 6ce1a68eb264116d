/*
 * Runs a private cupsd from a temporary directory and drives it with client commands, all started
 * by Spawn in process groups of their own with CUPS_SERVER set to the sandbox's socket. The
 * constructor points CUPS_SERVER at that socket, writes two configuration files and calls Start,
 * which polls "lpstat -r" until the scheduler answers. The destructor stops every capture
 * listener, then the scheduler, and then restores the variable. Run collects a command's combined
 * output through a pipe within a time limit. Capture listeners are socat processes kept in
 * listeners_ by port; each appends what it receives to a file that Captured and WaitForCaptured
 * read.
 */
#include "tests/support/cups_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/printer_enumeration.h"

extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// kStartLimit bounds how long Start waits for the scheduler to answer, kStopLimit is the time
// between SIGTERM and SIGKILL, kListenerLimit bounds how long socat has to accept connections, and
// kPollInterval is the sleep between checks.
constexpr auto kStartLimit = 15s;
constexpr auto kStopLimit = 10s;
constexpr auto kListenerLimit = 5s;
constexpr auto kPollInterval = 20ms;

// A missing file reads as an empty string; ErrorLog and Captured rely on this.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // Creates or truncates the file; an empty text leaves an empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// This process's environment with the scheduler's address and a fixed
// language, so that client output can be compared.
std::vector<std::string> ChildEnvironment(const std::string& server) {
    // Any existing CUPS_SERVER, LC_ALL and LANG entries are dropped before the new values are
    // appended, so each name appears once.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("CUPS_SERVER=") || entry.starts_with("LC_ALL=") ||
            entry.starts_with("LANG=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("CUPS_SERVER=" + server);
    env.push_back("LC_ALL=C");
    env.push_back("LANG=C");
    return env;
}

// The pointers point into `strings`, which must outlive them and must not grow; the final null
// ends the list for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The administration commands live in sbin, which a user's PATH may lack.
std::string Locate(const std::string& program) {
    // A name that contains a slash is treated as a path. Otherwise each directory in PATH is
    // tried, then the fixed list, and the first executable match wins. For example, with PATH
    // "/usr/bin", "cupsd" is tried as /usr/bin/cupsd and then /usr/sbin/cupsd. Empty entries such
    // as the one between "::" are skipped. If nothing matches, the bare name is returned, execve
    // fails and the child exits with 127.
    if (program.find('/') != std::string::npos) return program;
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/usr/bin:/sbin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // When no colon is left, find returns npos and min clamps end to the size, so the last
        // directory is still tried and start moves past the end, which ends the loop.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return program;
}

// Starts a program in a process group of its own (so that it can be stopped
// together with its children), its output going to `outputFd`. It is told to
// end when the test process goes, however that ends, so a crashed test leaves
// no scheduler behind. -1 on failure.
pid_t Spawn(std::vector<std::string> argv, const std::string& server, int outputFd) {
    // Resolved before fork because Locate calls getenv and allocates memory, which the child must
    // not do before exec.
    argv[0] = Locate(argv[0]);
    // The argument and environment arrays are built before fork for the same reason; the child
    // uses its copies of them.
    std::vector<std::string> env = ChildEnvironment(server);
    const std::vector<char*> args = Pointers(argv);
    const std::vector<char*> envp = Pointers(env);
    // Taken before fork so that the child can tell whether the test process died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid > 0) {
        ::setpgid(pid, pid);  // also here: the caller may signal the group at once
        return pid;
    }
    if (pid < 0) return -1;
    // The child: nothing but async-signal-safe calls until exec.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the test process is gone already
    // Standard input comes from /dev/null so that client commands never wait on the test's
    // terminal.
    const int input = ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, 0);
    // With outputFd -1, as for capture listeners, the child keeps the test's own stdout and
    // stderr.
    if (outputFd >= 0) {
        ::dup2(outputFd, 1);
        ::dup2(outputFd, 2);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
}

// True when the process has ended (and is reaped).
bool Reaped(pid_t pid, int* status = nullptr) {
    int s = 0;
    // waitpid returns 0 while the process runs. ECHILD, meaning there is no such child to wait
    // for, also counts as ended, so callers never wait on a pid that is already gone.
    const pid_t r = ::waitpid(pid, &s, WNOHANG);
    if (r == pid && status) *status = s;
    return r == pid || (r < 0 && errno == ECHILD);
}

// Asks a process group to end, waits, then kills it.
void StopGroup(pid_t pid) {
    // A pid of 0 or -1 would make kill(-pid, ...) address the test's own process group or process
    // 1.
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(-pid, SIGCONT);  // a frozen process cannot act on SIGTERM
    // The group leader is checked every kPollInterval for up to kStopLimit before SIGKILL is sent.
    const auto end = Clock::now() + kStopLimit;
    while (!Reaped(pid)) {
        if (Clock::now() > end) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(-pid, SIGKILL);  // whatever the group left behind
}

// Binding to port 0 on loopback lets the kernel choose an unused port, which is then read back;
// the socket is closed again, and 0 is returned if any call fails.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A driver file that passes jobs through unchanged. Without the supplies line
// the socket backend spends seconds asking the printer's address by SNMP.
std::string ModelFile(const std::string& makeAndModel) {
    // Only bytes below 0x80 count as ASCII: for example, "Maker KV-7000" is declared ISOLatin1,
    // while any name with a multibyte character is declared UTF-8.
    const bool ascii = std::all_of(makeAndModel.begin(), makeAndModel.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // makeAndModel is inserted unescaped inside quoted values; AddQueue rejects quotes and line
    // breaks before it calls this.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: " +
           std::string(ascii ? "ISOLatin1" : "UTF-8") +
           "\n"
           "*PCFileName: \"TEST.PPD\"\n"
           "*Manufacturer: \"Test\"\n"
           "*Product: \"(Test)\"\n"
           "*ModelName: \"" +
           makeAndModel +
           "\"\n"
           "*ShortNickName: \"Test\"\n"
           "*NickName: \"" +
           makeAndModel +
           "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*cupsVersion: 2.4\n"
           "*cupsSNMPSupplies: False\n"
           "*cupsFilter: \"application/vnd.cups-raw 0 -\"\n"
           "*OpenUI *PageSize: PickOne\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4: \"\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*DefaultPageRegion: A4\n"
           "*PageRegion A4: \"\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4: \"595 842\"\n";
}

}  // namespace

// dir_ is declared before socket_, so the temporary directory exists when the socket path is taken
// from it.
CupsSandbox::CupsSandbox() : socket_(dir_.File("cupsd.sock")) {
    // The previous value is kept so that the destructor can restore it, or unset the variable if
    // there was none.
    if (const char* previous = std::getenv("CUPS_SERVER")) {
        hadServer_ = true;
        previousServer_ = previous;
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    platform::ResetSpoolerServer();
    WriteConfiguration();
    // A failed start is recorded as a non-fatal test failure rather than thrown; running() then
    // reports false.
    if (!Start()) ADD_FAILURE() << "the private print scheduler did not start:\n" << ErrorLog();
}

CupsSandbox::~CupsSandbox() {
    // Listeners are stopped first and the scheduler next; CUPS_SERVER is restored only after
    // everything the sandbox started has ended.
    for (const auto& [port, pid] : listeners_) StopGroup(pid);
    Stop();
    if (hadServer_) {
        ::setenv("CUPS_SERVER", previousServer_.c_str(), 1);
    } else {
        ::unsetenv("CUPS_SERVER");
    }
    platform::ResetSpoolerServer();
}

void CupsSandbox::WriteConfiguration() const {
    const std::string d = dir_.path();
    std::filesystem::create_directories(d + "/log");
    std::filesystem::create_directories(d + "/spool/tmp");
    // The scheduler listens only on socket_, the same path that CUPS_SERVER and the client
    // commands use. The default policy's Limit block has no Deny line, so every operation is
    // allowed.
    WriteFile(d + "/cupsd.conf", "Listen " + socket_ +
                                     "\n"
                                     "Browsing Off\n"
                                     "BrowseLocalProtocols none\n"
                                     "DefaultShared No\n"
                                     "WebInterface No\n"
                                     "LogLevel warn\n"
                                     "MaxLogSize 0\n"
                                     "PreserveJobHistory Yes\n"
                                     "PreserveJobFiles No\n"
                                     "<Policy default>\n"
                                     "JobPrivateAccess all\n"
                                     "JobPrivateValues none\n"
                                     "SubscriptionPrivateAccess all\n"
                                     "SubscriptionPrivateValues none\n"
                                     "<Limit All>\n"
                                     "Order Allow,Deny\n"
                                     "</Limit>\n"
                                     "</Policy>\n");
    // Every file the scheduler keeps or writes is placed under the temporary directory.
    WriteFile(d + "/cups-files.conf",
              "ServerRoot " + d + "\nStateDir " + d + "/state\nCacheDir " + d +
                  "/cache\nRequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nErrorLog " +
                  d + "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                  "/log/page_log\nPrintcap " + d + "/printcap\nFileDevice Yes\n");
}

bool CupsSandbox::Start() {
    // A scheduler that is already running is not spawned a second time.
    if (running()) return true;
    const std::string out = dir_.File("log/cupsd.out");
    // O_APPEND makes output from each restart follow the earlier output shown by ErrorLog.
    // O_CLOEXEC applies only to this descriptor; the child's dup2 copies on 1 and 2 stay open
    // across exec.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // -f keeps cupsd in the foreground, so scheduler_ is the scheduler itself and Reaped can see
    // it exit.
    scheduler_ =
        Spawn({"cupsd", "-f", "-c", dir_.File("cupsd.conf"), "-s", dir_.File("cups-files.conf")},
              socket_, fd);
    if (fd >= 0) ::close(fd);
    if (scheduler_ <= 0) return false;
    const auto end = Clock::now() + kStartLimit;
    while (Clock::now() < end) {
        // A scheduler that exits during startup, for example because of its configuration, is
        // reaped and reported as not started.
        if (Reaped(scheduler_)) {
            scheduler_ = -1;
            return false;
        }
        // Its exit code is 0 either way; only the text tells.
        if (Run({"lpstat", "-r"}, 5s).output == "scheduler is running\n") return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    // On timeout scheduler_ stays set, so Stop or the destructor still ends that process.
    return false;
}

void CupsSandbox::Stop() {
    // StopGroup does nothing for a pid of 0 or less, so a second Stop, or a Stop after a failed
    // start, has no effect.
    StopGroup(scheduler_);
    scheduler_ = -1;
}

void CupsSandbox::Freeze() {
    // SIGSTOP goes to the scheduler alone, not to its group; StopGroup sends SIGCONT before
    // waiting, so a frozen scheduler can still be stopped.
    if (scheduler_ > 0) ::kill(scheduler_, SIGSTOP);
}

void CupsSandbox::Thaw() {
    if (scheduler_ > 0) ::kill(scheduler_, SIGCONT);
}

bool CupsSandbox::running() const {
    // Signal 0 only tests whether the process exists; a frozen scheduler still counts as running.
    return scheduler_ > 0 && ::kill(scheduler_, 0) == 0;
}

std::string CupsSandbox::ErrorLog() const {
    // The scheduler's error_log comes first, then its captured stdout and stderr; a missing file
    // adds nothing.
    return ReadFile(dir_.File("log/error_log")) + ReadFile(dir_.File("log/cupsd.out"));
}

std::string CupsSandbox::WriteModelFile(const std::string& makeAndModel) {
    // Each call writes a new file, model-1.ppd, model-2.ppd and so on, so earlier driver files are
    // never overwritten.
    const std::string path = dir_.File("model-" + std::to_string(++modelFiles_) + ".ppd");
    WriteFile(path, ModelFile(makeAndModel));
    return path;
}

bool CupsSandbox::AddQueue(const std::string& name, const std::string& deviceUri,
                           const std::string& makeAndModel,
                           const std::vector<std::string>& lpadminOptions) {
    // A quote or line break would end the quoted value in the generated driver file.
    if (makeAndModel.find_first_of("\"\n\r") != std::string::npos) {
        ADD_FAILURE() << "a model name cannot hold quotes or line breaks: " << makeAndModel;
        return false;
    }
    // -E after -p enables the queue (before it, it would ask for encryption).
    std::vector<std::string> argv{"lpadmin", "-p",      name, "-E",
                                  "-v",      deviceUri, "-P", WriteModelFile(makeAndModel)};
    argv.insert(argv.end(), lpadminOptions.begin(), lpadminOptions.end());
    const CommandResult r = Run(argv);
    if (r.exitCode != 0) ADD_FAILURE() << "lpadmin for " << name << " failed: " << r.output;
    return r.exitCode == 0;
}

bool CupsSandbox::RemoveQueue(const std::string& name) {
    // Unlike AddQueue, a failure here is only returned and is not reported to the test.
    return Run({"lpadmin", "-x", name}).exitCode == 0;
}

CommandResult CupsSandbox::Run(const std::vector<std::string>& argv,
                               std::chrono::milliseconds limit) const {
    CommandResult result;
    int fds[2];
    // Both ends are close-on-exec; the child's dup2 copies of the write end on 1 and 2 survive
    // exec, so end of file arrives only when every process holding them has closed them.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = Spawn(argv, socket_, fds[1]);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return result;
    }
    const auto end = Clock::now() + limit;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        // The remaining time is recomputed on every pass, so EINTR and short reads never extend
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A return of 0 means poll ran out of time; the next pass then finds no time left and sets
        // timedOut.
        if (ready <= 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // 0 means every writer has closed; a read error also ends the collection.
        if (n <= 0) break;  // end of output
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return result;
    }
    int status = 0;
    // The output has ended, so the command is ending; still, wait no longer
    // than the limit.
    while (!Reaped(pid, &status)) {
        if (Clock::now() > end) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return result;
        }
        std::this_thread::sleep_for(1ms);
    }
    // A command ended by a signal reports -1, the same value as a timeout.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int CupsSandbox::AddCapturedQueue(const std::string& name, const std::string& makeAndModel) {
    const int port = StartCaptureListener();
    // If lpadmin fails, the listener stays in listeners_ and is stopped by the destructor.
    return port != 0 && AddQueueToListener(name, makeAndModel, port) ? port : 0;
}

bool CupsSandbox::AddQueueToListener(const std::string& name, const std::string& makeAndModel,
                                     int port) {
    return AddQueue(name, "socket://127.0.0.1:" + std::to_string(port), makeAndModel,
                    {"-o", "printer-error-policy=abort-job"});
}

int CupsSandbox::StartCaptureListener() {
    const int port = FreeLoopbackPort();
    if (port == 0) return 0;
    const std::string file = CaptureFile(port);
    // Truncating the file drops any bytes left from an earlier listener on the same port number.
    WriteFile(file, "");
    // -u copies in one direction only, from connections into the file; fork serves each connection
    // in a child, so successive jobs append to the same file.
    const pid_t pid = Spawn(
        {"socat", "-u", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
         "OPEN:" + file + ",creat,append"},
        socket_, -1);
    if (pid <= 0) return 0;
    // Recorded before the wait so that StopCaptureListener can end socat if the wait fails.
    listeners_[port] = pid;
    const auto end = Clock::now() + kListenerLimit;
    // The probe connection from Accepts reaches socat but sends no bytes, so nothing is added to
    // the capture.
    while (!Accepts(port)) {
        // Also gives up at once when socat has already exited, for example when it could not bind
        // the port.
        if (Clock::now() > end || Reaped(pid)) {
            StopCaptureListener(port);
            return 0;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return port;
}

void CupsSandbox::StopCaptureListener(int port) {
    const auto it = listeners_.find(port);
    if (it == listeners_.end()) return;
    // StopGroup also ends socat's forked per-connection children, which share its process group.
    StopGroup(it->second);
    listeners_.erase(it);
}

std::string CupsSandbox::CaptureFile(int port) const {
    return dir_.File("capture-" + std::to_string(port));
}

std::string CupsSandbox::Captured(int port) const {
    return ReadFile(CaptureFile(port));
}

bool CupsSandbox::WaitForCaptured(int port, std::size_t size,
                                  std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    // Only the size is compared, and the whole file is reread on every poll.
    while (Captured(port).size() < size) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool CupsSandbox::WaitUntilIdle(std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    for (;;) {
        // lpstat -o lists unfinished jobs; only empty output with exit code 0 counts as idle, so
        // an lpstat that failed or timed out (-1) means waiting continues.
        const CommandResult r = Run({"lpstat", "-o"}, 5s);
        if (r.exitCode == 0 && r.output.empty()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace testsupport
