// The FTP road as its users run it: the real `korvane` executable (packed with
// an image) as its own process on a real X server (Xvfb), clicked through the
// wizard with the mouse and keyboard, uploading to a pyftpdlib server on port
// 21; against `curl -T` of the plain image to the same server, interleaved
// (A B B A), medians of the pairs.
//
//  - time: ours from the release of the Execute button until the server has
//    the whole file; curl by its own time_total (no process start). Beside
//    it the data phase of both as the server sees it (STOR until the file is
//    complete).
//  - a stalled upload (the server stops reading): wake-ups per second of the
//    whole process (voluntary and involuntary context switches of all its
//    threads) and CPU seconds, ours and curl's.
//  - peak resident memory of ours for a small and a large image.
//
// Port 21 needs a network of its own: bench/ftp_display_bench.sh runs this
// inside `unshare -n`.
//
//   ftp_display_bench [--sizes BYTES,...] [--pairs N] [--stall SECONDS]
//                     [--large BYTES] [--program KORVANE] [--record 0|1]
//
// --program packs another build of the program (an older one, to compare);
// --record 0 packs without the integrity record (no image check before and
// while sending: the transfer alone).

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/real_wizard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/xvfb_display.h"
#include "tools/package_writer.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::Ms;
using testsupport::FtpTestServer;
constexpr auto kLimit = std::chrono::seconds(600);

struct Figures {
    std::vector<double> v;
    double Median() const { return bench::Median(v); }
    double Min() const { return *std::min_element(v.begin(), v.end()); }
    double Max() const { return *std::max_element(v.begin(), v.end()); }
};

void Print(const char* what, const Figures& f) {
    std::printf("  %-34s median %9.1f ms  (range %.1f .. %.1f)\n", what, f.Median(), f.Min(),
                f.Max());
}

std::vector<std::int64_t> ParseSizes(const std::string& text) {
    std::vector<std::int64_t> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::stoll(item));
    return sizes;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every "received NAME" and "command STOR NAME" line so far, counted per name.
class ServerCount {
public:
    explicit ServerCount(FtpTestServer& server) : server_(server) {}
    // Waits for the next line of this kind; the moment it arrived.
    Clock::time_point Next(const std::string& prefix) {
        const int nth = ++seen_[prefix];
        if (!server_.WaitForLine(prefix, kLimit, nth)) {
            std::fprintf(stderr, "the server never said: %s\n", prefix.c_str());
            std::exit(1);
        }
        return Clock::now();
    }

private:
    FtpTestServer& server_;
    std::map<std::string, int> seen_;
};

pid_t Spawn(std::vector<std::string> args, int outFd) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The context switches of each thread of pid, and its CPU time in seconds.
struct Usage {
    std::map<std::string, long long> switches;  // by thread id
    double cpu = 0;
};

Usage UsageOf(pid_t pid) {
    Usage u;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream status(base + "/task/" + e->d_name + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    u.switches[e->d_name] += std::atoll(line.c_str() + line.find(':') + 1);
                }
            }
        }
        closedir(tasks);
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    u.cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return u;
}

// CPU time of all threads of pid so far, in milliseconds (nanosecond counts).
double CpuMs(pid_t pid) {
    double ms = 0;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* tasks = opendir(base.c_str())) {
        while (dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream schedstat(base + "/" + e->d_name + "/schedstat");
            long long ns = 0;
            schedstat >> ns;
            ms += double(ns) / 1e6;
        }
        closedir(tasks);
    }
    return ms;
}

long PeakRssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Bench {
    testsupport::TempDir work;
    testsupport::XvfbDisplay display;
    std::string runtimeDir = work.File("runtime");
    std::string program = KORVANE_EXE;
    bool record = true;

    Bench() { ::mkdir(runtimeDir.c_str(), 0700); }

    std::string Pack(std::int64_t size, const std::string& name) {
        const auto image = testsupport::MakeImage(std::size_t(size), 5);
        WriteFile(work.File(name + ".img"), image);
        const std::string error = packer::WritePackedExecutable(program, testsupport::DemoContent(),
                                                                image, work.File(name));
        if (!error.empty()) {
            std::fprintf(stderr, "cannot pack: %s\n", error.c_str());
            std::exit(1);
        }
        return work.File(name);
    }

    // One run of ours: Execute to the file complete, and STOR to complete.
    // peakKiB gets the process's peak RSS when asked for.
    // cpuMs gets the CPU time the program spent from Execute to the end.
    std::pair<double, double> Ours(const std::string& exe, ServerCount& count,
                                   long* peakKiB = nullptr, double* cpuMs = nullptr) {
        testsupport::RealWizard wizard(exe, display.name(), runtimeDir);
        if (!wizard.GoToNotice("127.0.0.1")) {
            std::fprintf(stderr, "the wizard did not appear\n");
            std::exit(1);
        }
        const double cpuBefore = CpuMs(wizard.pid());
        const Clock::time_point start = wizard.Execute();
        const Clock::time_point stor = count.Next("command STOR korvane.dat");
        const Clock::time_point done = count.Next("received korvane.dat");
        if (peakKiB) *peakKiB = PeakRssKiB(wizard.pid());
        if (cpuMs) *cpuMs = CpuMs(wizard.pid()) - cpuBefore;
        ::kill(wizard.pid(), SIGTERM);
        wizard.WaitForExit(std::chrono::seconds(30));
        return {Ms(done - start), Ms(done - stor)};
    }

    // One run of curl: its own time_total, and STOR to complete.
    std::pair<double, double> Curl(const std::string& plain, ServerCount& count,
                                   double* cpuMs = nullptr) {
        int out[2];
        if (pipe(out) != 0) std::exit(1);
        const pid_t pid = Spawn({"/usr/bin/curl", "-s", "--disable-epsv", "-w", "%{time_total}",
                                 "-T", plain, "ftp://username:trelvoxa@127.0.0.1:21/curl.dat"},
                                out[1]);
        close(out[1]);
        const Clock::time_point stor = count.Next("command STOR curl.dat");
        const Clock::time_point done = count.Next("received curl.dat");
        std::string text;
        char buffer[64];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(out[0]);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (cpuMs) {
            *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "curl failed\n");
            std::exit(1);
        }
        return {std::atof(text.c_str()) * 1000, Ms(done - stor)};
    }

    void Speed(std::int64_t size, int pairs) {
        const std::string exe = Pack(size, "speed");
        FtpTestServer::Options options;
        options.port = 21;
        options.digest = false;  // the server's hashing would lengthen both kinds of run
        FtpTestServer server(options);
        ServerCount count(server);
        Figures ours, oursData, curl, curlData, pairRatio, oursCpu, curlCpu;
        for (int pair = 0; pair < pairs; ++pair) {
            for (int k = 0; k < 2; ++k) {
                if ((pair + k) % 2 == 0) {
                    double cpu = 0;
                    const auto [total, data] = Ours(exe, count, nullptr, &cpu);
                    oursCpu.v.push_back(cpu);
                    ours.v.push_back(total);
                    oursData.v.push_back(data);
                } else {
                    double cpu = 0;
                    const auto [total, data] = Curl(exe + ".img", count, &cpu);
                    curlCpu.v.push_back(cpu);
                    curl.v.push_back(total);
                    curlData.v.push_back(data);
                }
            }
            pairRatio.v.push_back(ours.v.back() / curl.v.back());
        }
        std::printf("== %lld bytes, %d pairs (A B B A)\n", static_cast<long long>(size), pairs);
        Print("korvane Execute -> file complete", ours);
        Print("curl -T time_total", curl);
        std::printf("  ratio of medians                   %.3f\n", ours.Median() / curl.Median());
        std::printf("  median of the pairs' ratios        %.3f  (range %.3f .. %.3f)\n",
                    pairRatio.Median(), pairRatio.Min(), pairRatio.Max());
        Print("korvane data phase (server)", oursData);
        Print("curl data phase (server)", curlData);
        std::printf("  ratio of medians                   %.3f\n",
                    oursData.Median() / curlData.Median());
        Print("korvane CPU, Execute -> end", oursCpu);
        Print("curl CPU, whole process", curlCpu);
        std::fflush(stdout);
    }

    // Threads that ended meanwhile are left out; those that started count whole.
    static void Report(const char* who, const Usage& a, const Usage& b, int seconds) {
        long long switches = 0;
        for (const auto& [tid, count] : b.switches) {
            const auto before = a.switches.find(tid);
            switches += count - (before == a.switches.end() ? 0 : before->second);
        }
        std::printf("  %-8s %6.2f wake-ups/s  %.3f CPU s in %d s (%zu threads)\n", who,
                    double(switches) / seconds, b.cpu - a.cpu, seconds, b.switches.size());
    }

    void Stall(int seconds) {
        const std::string exe = Pack(24 * 1024 * 1024, "stall");
        FtpTestServer::Options options;
        options.port = 21;
        options.digest = false;
        options.fault = "stop-reading";
        FtpTestServer server(options);
        std::printf("== stalled upload (the server stops reading), %d s\n", seconds);
        {
            testsupport::RealWizard wizard(exe, display.name(), runtimeDir);
            if (!wizard.GoToNotice("127.0.0.1")) std::exit(1);
            wizard.Execute();
            server.WaitForLine("fault stop-reading", kLimit, 1);
            std::this_thread::sleep_for(std::chrono::seconds(2));  // the buffers fill up
            const Usage a = UsageOf(wizard.pid());
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            Report("korvane", a, UsageOf(wizard.pid()), seconds);
        }
        const pid_t curl = Spawn({"/usr/bin/curl", "-s", "--disable-epsv", "-T", exe + ".img",
                                  "ftp://username:trelvoxa@127.0.0.1:21/curl.dat"},
                                 -1);
        server.WaitForLine("fault stop-reading", kLimit, 2);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Usage a = UsageOf(curl);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        Report("curl", a, UsageOf(curl), seconds);
        ::kill(curl, SIGKILL);
        waitpid(curl, nullptr, 0);
        std::fflush(stdout);
    }

    void Memory(std::int64_t small, std::int64_t large) {
        FtpTestServer::Options options;
        options.port = 21;
        options.digest = false;
        FtpTestServer server(options);
        ServerCount count(server);
        std::printf("== peak RSS of one transfer\n");
        for (const std::int64_t size : {small, large}) {
            const std::string exe = Pack(size, "memory");
            long peak = 0;
            Ours(exe, count, &peak);
            std::printf("  %12lld bytes: %ld KiB\n", static_cast<long long>(size), peak);
            std::remove(exe.c_str());
            std::remove((exe + ".img").c_str());
            std::remove((server.root() + "/korvane.dat").c_str());
        }
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes = {15611414, 256LL * 1024 * 1024};
    int pairs = 15, stall = 30;
    std::int64_t large = 1024LL * 1024 * 1024;
    std::string program = KORVANE_EXE;
    bool record = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes") sizes = ParseSizes(argv[i + 1]);
        if (option == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--stall") stall = std::atoi(argv[i + 1]);
        if (option == "--large") large = std::atoll(argv[i + 1]);
        if (option == "--program") program = argv[i + 1];
        if (option == "--record") record = std::atoi(argv[i + 1]) != 0;
    }
    Bench bench;
    bench.program = program;
    bench.record = record;
    std::printf("packages %s the integrity record\n", record ? "with" : "without");
    for (const std::int64_t size : sizes) bench.Speed(size, pairs);
    if (stall > 0) bench.Stall(stall);
    if (large > 0) bench.Memory(sizes.front(), large);
    return 0;
}
