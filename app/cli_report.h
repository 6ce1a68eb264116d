#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// What the command line tells while it delivers to several targets at once:
// one progress bar per target on a terminal, plain lines otherwise, or one
// JSON object per event on stdout (--json). Every call may come from any
// delivery thread; output is never interleaved.
class CliReport {
public:
    enum class Style {
        Bars,   // stderr is a terminal: a block of bars redrawn in place
        Lines,  // plain lines on stderr, one per event
        Json,   // one JSON object per line on stdout; stderr stays quiet
    };

    struct Outcome {
        std::string target;
        enum class Result { Pending, Delivered, Failed, NotStarted } result = Result::Pending;
        std::int64_t bytes = 0;  // image bytes the receiver took
        double seconds = 0;
        std::string reason;  // why it failed or did not start
    };

    // targets in the order given; road is "ftp" or "spooler"; imageSize in bytes.
    CliReport(Style style, std::vector<std::string> targets, const char* road,
              std::int64_t imageSize, std::FILE* out = stdout, std::FILE* err = stderr);

    // The target at index begins (its connection or job is being opened).
    void Start(std::size_t index);
    // After each chunk the receiver took: the wizard's steps.
    void Chunk(std::size_t index, int chunkCount, int percent);
    void Delivered(std::size_t index);
    void Failed(std::size_t index, const std::string& reason);
    // The target was never started because the run was asked to end.
    void NotStarted(std::size_t index, const std::string& reason);

    // The run was asked to end by a signal: say what was interrupted (the
    // targets whose delivery was broken off, and how many never started).
    void Interrupted(const std::string& signalName, const std::vector<std::string>& brokenOff);

    // The table at the end (target, result, bytes, time, reason), and with
    // --json a last "summary" event; exitCode is what the run returns.
    void Summary(int exitCode);

    std::vector<Outcome> Outcomes() const;

    // A JSON string literal of text (quotes included).
    static std::string JsonString(const std::string& text);

private:
    void Event(const std::string& json);  // mutex_ held
    void Redraw();                        // mutex_ held
    std::string BarLine(std::size_t index) const;
    std::string Head(const char* event, std::size_t index) const;
    double Elapsed(std::size_t index) const;

    const Style style_;
    const std::string road_;
    const std::int64_t imageSize_;
    const int chunks_;
    std::FILE* const out_;
    std::FILE* const err_;
    mutable std::mutex mutex_;
    std::vector<Outcome> outcomes_;
    std::vector<int> chunksTaken_;
    std::vector<std::chrono::steady_clock::time_point> started_;
    bool drawn_ = false;  // the bar block is on screen
};
