/*
 * Turns delivery events from several worker threads into one of three outputs chosen at
 * construction: bars redrawn in place on stderr, plain lines on stderr, or one JSON object per
 * line on stdout. Each public call takes mutex_, updates the Outcome and start time at its index,
 * then writes in the chosen style, so writes from different threads do not mix. An index is a
 * position in the constructor's targets vector and must be below its size. Interrupted and Summary
 * read every Outcome to close a run.
 */
#include "app/cli_report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>

namespace {

// One chunk is 1 MiB, used to turn Chunk's counts back into bytes.
constexpr std::int64_t kChunk = 1024 * 1024;
constexpr int kBarWidth = 30;

// Formats printf-style into a 256-byte buffer, and snprintf drops anything past 255 characters.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

const char* ResultWord(CliReport::Outcome::Result result) {
    switch (result) {
        case CliReport::Outcome::Result::Pending:
            return "pending";
        case CliReport::Outcome::Result::Delivered:
            return "delivered";
        case CliReport::Outcome::Result::Failed:
            return "FAILED";
        case CliReport::Outcome::Result::NotStarted:
            return "not started";
    }
    return "";
}

}  // namespace

// A negative size is clamped to 0, and chunks_ rounds up: 2.5 MiB gives (2621440 + 1048575) /
// 1048576 = 3 chunks, and 0 bytes gives 0. started_ holds default time points until Start.
CliReport::CliReport(Style style, std::vector<std::string> targets, const char* road,
                     std::int64_t imageSize, std::FILE* out, std::FILE* err)
    : style_(style),
      road_(road),
      imageSize_(std::max<std::int64_t>(imageSize, 0)),
      chunks_(static_cast<int>((imageSize_ + kChunk - 1) / kChunk)),
      out_(out),
      err_(err),
      chunksTaken_(targets.size(), 0),
      started_(targets.size()) {
    // Targets keep their order, so index i names the i-th target in every later call.
    for (std::string& target : targets) {
        Outcome outcome;
        outcome.target = std::move(target);
        outcomes_.push_back(std::move(outcome));
    }
}

std::string CliReport::JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        // The unsigned copy keeps bytes above 0x7F from comparing as negative in the
        // control-character test.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    json += Format("\\u%04x", static_cast<unsigned>(byte));
                } else {
                    json += c;  // UTF-8 passes as it is
                }
        }
    }
    return json + "\"";
}

// Opens an event object without its closing brace. Each caller appends its own fields and the
// brace.
std::string CliReport::Head(const char* event, std::size_t index) const {
    return std::string("{\"event\":\"") + event +
           "\",\"target\":" + JsonString(outcomes_[index].target) + ",\"road\":\"" + road_ + "\"";
}

// A default time point marks a target that never reached Start, such as one marked NotStarted. Its
// time then reads 0 s.
double CliReport::Elapsed(std::size_t index) const {
    if (started_[index] == std::chrono::steady_clock::time_point{}) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_[index])
        .count();
}

// A flush after each line hands every event to a reader of stdout at once, not when the buffer
// fills.
void CliReport::Event(const std::string& json) {
    std::fputs((json + "\n").c_str(), out_);
    std::fflush(out_);
}

// The percentage comes from bytes: with 1 MiB taken of 2.5 MiB it is 1048576 * 100 / 2621440 = 40,
// which fills 40 * 30 / 100 = 12 '#' followed by 18 '.'. An empty image has no chunks and shows 0
// % until it is delivered.
std::string CliReport::BarLine(std::size_t index) const {
    const Outcome& o = outcomes_[index];
    const int percent =
        chunks_ == 0 ? (o.result == Outcome::Result::Delivered ? 100 : 0)
                     : static_cast<int>(o.bytes * 100 / std::max<std::int64_t>(imageSize_, 1));
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::string line = Format("%-15s [%s] %3d%%  ", o.target.c_str(), bar.c_str(), percent);
    // A pending target with no start time has not been picked up by a worker yet.
    if (o.result == Outcome::Result::Pending) {
        line += started_[index] == std::chrono::steady_clock::time_point{} ? "waiting" : "sending";
    } else {
        line += ResultWord(o.result);
        if (!o.reason.empty()) line += ": " + o.reason;
    }
    return line;
}

// The width is read from the stderr descriptor. If the ioctl fails or reports 0 or 1 columns, 79
// is used.
void CliReport::Redraw() {
    // A line that wrapped would throw the count of lines to go back off.
    winsize size{};
    const std::size_t columns =
        ::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    // The whole block again, from its first line: targets finish in any order.
    if (drawn_) std::fprintf(err_, "\x1b[%zuF", outcomes_.size());
    // After the first draw the cursor has already been moved up to the block's first line. ESC [2K
    // clears each line before it is rewritten, so a shorter line leaves no tail of the old text.
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        std::string line = BarLine(i);
        if (line.size() > columns) {
            // The cut moves back from the limit while the byte there is a UTF-8 continuation byte
            // (10xxxxxx), so no character is split.
            std::size_t cut = columns;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line.resize(cut);
        }
        std::fprintf(err_, "\x1b[2K%s\n", line.c_str());
    }
    drawn_ = true;
    std::fflush(err_);
}

// The start time is set before any drawing, so Bars shows "sending" for this target and Elapsed
// counts from here.
void CliReport::Start(std::size_t index) {
    std::lock_guard lock(mutex_);
    started_[index] = std::chrono::steady_clock::now();
    switch (style_) {
        case Style::Json:
            Event(Head("start", index) +
                  Format(",\"bytes\":%" PRId64 ",\"chunks\":%d}", imageSize_, chunks_));
            break;
        case Style::Lines:
            std::fprintf(err_, "%s: sending %" PRId64 " bytes by %s\n",
                         outcomes_[index].target.c_str(), imageSize_, road_.c_str());
            break;
        case Style::Bars:
            Redraw();
            break;
    }
}

// bytes is capped at the image size because the last chunk may be partial: chunk 3 of 2.5 MiB
// gives min(2621440, 3145728) = 2621440. The caller's percent goes to Json and Lines unchanged,
// while Bars computes its own from bytes.
void CliReport::Chunk(std::size_t index, int chunkCount, int percent) {
    std::lock_guard lock(mutex_);
    chunksTaken_[index] = chunkCount;
    const std::int64_t bytes = std::min(imageSize_, std::int64_t{chunkCount} * kChunk);
    outcomes_[index].bytes = bytes;
    switch (style_) {
        case Style::Json:
            Event(Head("progress", index) +
                  Format(",\"chunk\":%d,\"chunks\":%d,\"percent\":%d,\"bytes\":%" PRId64 "}",
                         chunkCount, chunks_, percent, bytes));
            break;
        case Style::Lines:
            std::fprintf(err_, "%s: %3d%% (chunk %d of %d)\n", outcomes_[index].target.c_str(),
                         percent, chunkCount, chunks_);
            break;
        case Style::Bars:
            Redraw();
            break;
    }
}

// bytes becomes the full image size, whatever the last Chunk reported.
void CliReport::Delivered(std::size_t index) {
    std::lock_guard lock(mutex_);
    Outcome& o = outcomes_[index];
    o.result = Outcome::Result::Delivered;
    o.bytes = imageSize_;
    o.seconds = Elapsed(index);
    switch (style_) {
        case Style::Json:
            Event(Head("done", index) +
                  Format(",\"bytes\":%" PRId64 ",\"seconds\":%.3f}", o.bytes, o.seconds));
            break;
        case Style::Lines:
            std::fprintf(err_, "%s: delivered in %.1f s\n", o.target.c_str(), o.seconds);
            break;
        case Style::Bars:
            Redraw();
            break;
    }
}

// bytes keeps the last Chunk's value, so the report shows how far the transfer got.
void CliReport::Failed(std::size_t index, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Outcome& o = outcomes_[index];
    o.result = Outcome::Result::Failed;
    o.reason = reason;
    o.seconds = Elapsed(index);
    switch (style_) {
        case Style::Json:
            Event(Head("failed", index) +
                  Format(",\"bytes\":%" PRId64 ",\"seconds\":%.3f", o.bytes, o.seconds) +
                  ",\"reason\":" + JsonString(reason) + "}");
            break;
        case Style::Lines:
            std::fprintf(err_, "%s: FAILED: %s\n", o.target.c_str(), reason.c_str());
            break;
        case Style::Bars:
            Redraw();
            break;
    }
}

// Lines prints nothing here. The target appears only in Interrupted's count and in the table.
void CliReport::NotStarted(std::size_t index, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Outcome& o = outcomes_[index];
    o.result = Outcome::Result::NotStarted;
    o.reason = reason;
    if (style_ == Style::Json) {
        Event(Head("skipped", index) + ",\"reason\":" + JsonString(reason) + "}");
    } else if (style_ == Style::Bars) {
        Redraw();
    }
}

// Lines go to stderr in every style, Json included, where stdout also gets an event. notStarted
// counts only the outcomes marked so far, so this belongs after the workers end.
void CliReport::Interrupted(const std::string& signalName,
                            const std::vector<std::string>& brokenOff) {
    std::lock_guard lock(mutex_);
    int notStarted = 0;
    for (const Outcome& o : outcomes_) notStarted += o.result == Outcome::Result::NotStarted;
    std::string names;
    std::string jsonNames;
    for (const std::string& target : brokenOff) {
        names += (names.empty() ? "" : ", ") + target;
        jsonNames += (jsonNames.empty() ? "" : ",") + JsonString(target);
    }
    if (style_ == Style::Json) {
        Event("{\"event\":\"interrupted\",\"signal\":\"" + signalName + "\",\"broken_off\":[" +
              jsonNames + Format("],\"not_started\":%d}", notStarted));
    }
    // Any road other than "ftp" is worded as held print jobs.
    const bool ftp = road_ == "ftp";
    std::fprintf(err_, "korvane: interrupted by %s\n", signalName.c_str());
    if (!brokenOff.empty()) {
        std::fprintf(err_, "korvane: %s broken off (%s): %s\n", ftp ? "uploads" : "print jobs",
                     ftp ? "reset, so no printer keeps a finished file"
                         : "cancelled while held, so nothing reaches the printer",
                     names.c_str());
    }
    if (notStarted > 0) std::fprintf(err_, "korvane: %d target(s) not started\n", notStarted);
    std::fflush(err_);
}

// failed counts every target not delivered, including NotStarted and Pending ones: with 5 targets,
// 3 delivered and 1 not started, the line reads 3 of 5 delivered, 2 failed.
void CliReport::Summary(int exitCode) {
    std::lock_guard lock(mutex_);
    int delivered = 0;
    for (const Outcome& o : outcomes_) delivered += o.result == Outcome::Result::Delivered;
    const int failed = static_cast<int>(outcomes_.size()) - delivered;
    // With --json stdout carries only events: the table goes to stderr.
    std::FILE* table = style_ == Style::Json ? err_ : out_;
    std::fprintf(table, "\n%-15s  %-11s  %12s  %8s  %s\n", "TARGET", "RESULT", "BYTES", "TIME",
                 "REASON");
    for (const Outcome& o : outcomes_) {
        std::fprintf(table, "%-15s  %-11s  %12" PRId64 "  %7.1fs  %s\n", o.target.c_str(),
                     ResultWord(o.result), o.bytes, o.seconds, o.reason.c_str());
    }
    std::fprintf(table, "%d of %zu delivered, %d failed\n", delivered, outcomes_.size(), failed);
    std::fflush(table);
    // Under Json the event follows the table on stderr and carries the run's exit code.
    if (style_ == Style::Json) {
        Event(Format("{\"event\":\"summary\",\"delivered\":%d,\"failed\":%d,\"exit\":%d}",
                     delivered, failed, exitCode));
    }
}

// A copy taken under the lock, readable while workers still report.
std::vector<CliReport::Outcome> CliReport::Outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}
