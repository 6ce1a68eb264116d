#pragma once
// A private CUPS scheduler for tests: its own configuration, spool and socket in
// a temporary directory, started by the test and stopped with everything it
// started when the object goes. No system scheduler is needed or touched.
//
// While the sandbox lives, CUPS_SERVER points at it, for this process (the
// program's spooler calls) and for the client commands it runs; the previous
// value comes back afterwards.
//
//   testsupport::CupsSandbox cups;
//   ASSERT_TRUE(cups.running());
//   ASSERT_TRUE(cups.AddQueue("KV7", "socket://127.0.0.1:" + std::to_string(port),
//                             "Maker KV-7000"));
//
// Every wait is bounded; nothing here can hang a test.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

struct CommandResult {
    int exitCode = -1;   // -1: did not start, was killed, or ran out of time
    std::string output;  // standard output and error together
};

class CupsSandbox {
public:
    // Writes the configuration and starts the scheduler (see running()).
    CupsSandbox();
    ~CupsSandbox();
    CupsSandbox(const CupsSandbox&) = delete;
    CupsSandbox& operator=(const CupsSandbox&) = delete;

    // Starts the scheduler if it is not running and waits until it answers.
    // Queues added before survive a stop and a start. False when it did not
    // come up in time.
    bool Start();
    // Stops the scheduler (asks it, then kills it if it does not end in time).
    // A job under way is cut off as if the machine's spooler went away.
    void Stop();
    // Freezes / thaws the scheduler: frozen, it takes connections but never
    // answers them.
    void Freeze();
    void Thaw();
    bool running() const;

    const std::string& directory() const { return dir_.path(); }
    // What CUPS_SERVER is set to: the scheduler's local socket.
    const std::string& server() const { return socket_; }
    // The scheduler's own log of errors (LogLevel warn).
    std::string ErrorLog() const;

    // Adds an enabled queue that accepts jobs, with a generated driver file
    // whose model name becomes the queue's make and model. The driver passes
    // jobs through unchanged (raw). `lpadminOptions` are passed on as they are
    // (e.g. {"-o", "printer-error-policy=abort-job"}).
    bool AddQueue(const std::string& name, const std::string& deviceUri,
                  const std::string& makeAndModel,
                  const std::vector<std::string>& lpadminOptions = {});
    bool RemoveQueue(const std::string& name);

    // Runs a CUPS client command (lpstat, lp, lpadmin, cupsenable, ...) against
    // this scheduler, for at most `limit`.
    CommandResult Run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // A fake network printer: a listener on 127.0.0.1 that keeps every byte it
    // receives. Returns its port (0 when it could not be started); a queue
    // reaches it with "socket://127.0.0.1:PORT".
    int StartCaptureListener();
    void StopCaptureListener(int port);
    // A queue that prints to a new capture listener, ending a job at once when
    // the printer fails (no retries). Returns the listener's port, 0 on failure.
    int AddCapturedQueue(const std::string& name, const std::string& makeAndModel);
    // The same queue for a listener that runs already (to bring a queue back).
    bool AddQueueToListener(const std::string& name, const std::string& makeAndModel, int port);
    // Everything that reached the listener so far.
    std::string Captured(int port) const;
    // The file the listener appends to (benchmarks watch its size).
    std::string CaptureFile(int port) const;
    // Waits until at least `size` bytes reached the listener; false when they
    // did not arrive within `limit`.
    bool WaitForCaptured(int port, std::size_t size,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // Waits until the scheduler holds no unfinished job; false after `limit`.
    bool WaitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    void WriteConfiguration() const;
    std::string WriteModelFile(const std::string& makeAndModel);

    TempDir dir_;
    std::string socket_;
    pid_t scheduler_ = -1;
    std::map<int, pid_t> listeners_;  // port -> socat
    int modelFiles_ = 0;
    bool hadServer_ = false;
    std::string previousServer_;
};

}  // namespace testsupport
