/*
 * Parses the process arguments with CLI11 and runs one of three subcommands, or --version. Send
 * checks, in order, the targets, licence acceptance, the package, a named queue's driver and the
 * image's integrity. Only after all of these pass does it build a CliReport and a FleetDelivery,
 * which touches the printers. Its exit code comes from the delivery summary, unless a termination
 * signal was requested, in which case the signal decides it. Every error path returns one of
 * CommandLine's exit codes after a "korvane:" line on stderr.
 */
#include "app/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/cli_report.h"
#include "app/fleet_delivery.h"
#include "app/update_package.h"
#include "pages/ip_address_edit.h"
#include "pages/model_key_match.h"
#include "platform/console_session.h"
#include "platform/diagnostics.h"
#include "platform/printer_enumeration.h"
#include "platform/termination_signals.h"

#ifndef KORVANE_VERSION
// Used when the build defines no version.
#define KORVANE_VERSION "unknown"
#endif

namespace {

// Printed after --help. The exit codes listed here are those of CommandLine's constants and of
// TerminationSignals::ExitStatusFor.
constexpr char kFooter[] = R"(Without arguments korvane shows its wizard, which needs a display.
With arguments it never opens a window and needs no display.

Exit codes:
  0    every target received the whole image
  1    at least one delivery failed (see the summary table)
  2    usage error: unknown option or command, bad address, conflicting options
  3    this program carries no usable package, or its image is damaged
  4    the licence was not accepted (--accept-licence missing)
  130  interrupted by SIGINT (Ctrl+C), 143 by SIGTERM, 129 by SIGHUP: uploads in
       flight are broken off and held print jobs cancelled, so no printer keeps
       part of an image as a finished file

Two runs must not target the same printer at the same time: unlike the
wizard, the command line does not guard against a second instance.)";

// Filled in by CLI11 during parsing. json is bound by both info and send, so it holds whichever of
// them was given.
struct Options {
    bool version = false;
    bool json = false;
    std::vector<std::string> to;
    std::string queue;
    bool acceptLicence = false;
    int parallel = CommandLine::kDefaultParallel;
};

// Returns the code it is given, so a caller can write return Fail(...).
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "korvane: %s\n", message.c_str());
    return code;
}

// The user's words stay the same whatever the rule; the log says which.
int NoPackage(const UpdatePackage& package) {
    // The detailed problem goes only to the diagnostics log. The user always sees the same
    // sentence, and the result is kNoPackage.
    platform::Diagnostics::Failure(platform::Diagnostics::Area::Package, "read package",
                                   package.problem().Text());
    return Fail(CommandLine::kNoPackage,
                "this program carries no update package, or it is not well formed");
}

// What the wizard's address field accepts and would hold: digits and dots, at
// most 15 of them, read as four numbers from 0 to 255; written plainly.
std::optional<std::string> NormalisedAddress(const std::string& text) {
    // 15 is the length of the longest dotted form, 255.255.255.255. The character filter rejects
    // spaces, signs and letters before the parser runs.
    if (text.empty() || text.size() > 15) return std::nullopt;
    if (text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    const std::optional<std::string> address = CIpAddressEdit::ParseAddress(text);
    // The field ignores what follows the fourth number; here it is a mistake.
    if (!address || std::count(text.begin(), text.end(), '.') != 3) return std::nullopt;
    // The parser's form is returned, so Send's duplicate check compares spellings the parser reads
    // as one address as equal.
    return address;
}

// Only the value is escaped, so name must be a plain literal.
std::string JsonField(const char* name, const std::string& value) {
    return std::string("\"") + name + "\":" + CliReport::JsonString(value);
}

// Succeeds whether or not a package is loaded.
int ShowVersion() {
    std::printf("korvane %s\n", KORVANE_VERSION);
    const UpdatePackage package = UpdatePackage::OfRunningProgram();
    if (package.loaded()) {
        std::printf("update: %s, firmware %s\n", package.printerName().c_str(),
                    package.firmwareVersion().c_str());
    } else {
        std::printf("update: none (this program carries no package)\n");
    }
    return CommandLine::kSuccess;
}

// CheckImage can be stopped by a termination signal, and the run then exits with that signal's
// status. A damaged image is still described, but the result is kNoPackage.
int ShowInfo(bool json) {
    UpdatePackage package = UpdatePackage::OfRunningProgram();
    if (!package.loaded()) return NoPackage(package);
    const UpdatePackage::Integrity integrity = package.CheckImage();
    if (integrity == UpdatePackage::Integrity::Stopped) {
        return platform::TerminationSignals::ExitStatusFor(
            platform::TerminationSignals::Requested());
    }
    const char* state = UpdatePackage::IntegrityText(integrity);
    if (json) {
        std::printf("{%s,%s,%s,\"image_bytes\":%lld,%s}\n",
                    JsonField("printer_name", package.printerName()).c_str(),
                    JsonField("firmware_version", package.firmwareVersion()).c_str(),
                    JsonField("model_key", package.modelKey()).c_str(),
                    static_cast<long long>(package.imageSize()), JsonField("image", state).c_str());
    } else {
        std::printf("printer name:      %s\n", package.printerName().c_str());
        std::printf("firmware version:  %s\n", package.firmwareVersion().c_str());
        std::printf("model key:         %s\n", package.modelKey().c_str());
        std::printf("image size:        %lld bytes\n", static_cast<long long>(package.imageSize()));
        std::printf("image:             %s\n", state);
    }
    std::fflush(stdout);
    return integrity == UpdatePackage::Integrity::Damaged ? CommandLine::kNoPackage
                                                          : CommandLine::kSuccess;
}

// A newline is added when the text lacks one at its end, and empty text prints nothing.
int ShowLicence() {
    const UpdatePackage package = UpdatePackage::OfRunningProgram();
    if (!package.loaded()) return NoPackage(package);
    std::fputs(package.licenceText().c_str(), stdout);
    if (!package.licenceText().empty() && package.licenceText().back() != '\n') {
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return CommandLine::kSuccess;
}

// --queue wins over --to, and the parser already forbids giving both. Every check ends the run
// before anything is sent to a printer.
int Send(const Options& o) {
    std::vector<std::string> targets;
    if (!o.queue.empty()) {
        targets.push_back(o.queue);
    } else {
        // seen holds normalised addresses, so two spellings of one printer count as a duplicate.
        std::set<std::string> seen;
        for (const std::string& text : o.to) {
            const std::optional<std::string> address = NormalisedAddress(text);
            if (!address) {
                return Fail(CommandLine::kUsageError,
                            "--to " + text + ": not an IPv4 address (four numbers 0-255, dotted)");
            }
            if (!seen.insert(*address).second) {
                return Fail(CommandLine::kUsageError,
                            "--to " + *address + " is given twice: one upload per printer");
            }
            targets.push_back(*address);
        }
    }
    if (targets.empty()) {
        return Fail(CommandLine::kUsageError,
                    "send: give --to ADDRESS (repeatable) or --queue NAME");
    }
    // This check comes after the target checks, so a bad address is reported even without
    // --accept-licence.
    if (!o.acceptLicence) {
        return Fail(CommandLine::kLicenceNotAccepted,
                    "the licence must be accepted first: read it with 'korvane licence', then "
                    "run send again with --accept-licence");
    }

    UpdatePackage package = UpdatePackage::OfRunningProgram();
    if (!package.loaded()) return NoPackage(package);
    // Only a queue that the spooler lists can fail here. A name it does not list passes, and the
    // delivery reports the failure.
    if (!o.queue.empty()) {
        // The wizard lists only the queues whose driver is for the update's
        // model; a queue named here is held to the same rule. One the spooler
        // does not list is left to the delivery, which says why it fails.
        for (const platform::PrinterInfo& printer : platform::EnumeratePrinters()) {
            if (printer.printerName == o.queue &&
                !DriverMatchesModelKey(printer.driverName, package.modelKeyBytes())) {
                return Fail(CommandLine::kUsageError,
                            "--queue " + o.queue + ": its driver (" + printer.driverName +
                                ") is not for this update's model (" + package.modelKey() +
                                "): nothing was sent");
            }
        }
    }
    // Nothing is opened towards a printer before the image has been checked.
    const UpdatePackage::Integrity integrity = package.CheckImage();
    // A signal during the check ends the run with that signal's status, not kNoPackage.
    if (integrity == UpdatePackage::Integrity::Stopped) {
        return platform::TerminationSignals::ExitStatusFor(
            platform::TerminationSignals::Requested());
    }
    if (integrity == UpdatePackage::Integrity::Damaged) {
        return Fail(CommandLine::kNoPackage,
                    "the firmware image is damaged (it does not match its integrity record): "
                    "nothing was sent");
    }

    // --json wins. Otherwise bars need stderr to be a terminal, because they move the cursor.
    const CliReport::Style style = o.json                    ? CliReport::Style::Json
                                   : ::isatty(STDERR_FILENO) ? CliReport::Style::Bars
                                                             : CliReport::Style::Lines;
    const bool ftp = o.queue.empty();
    CliReport report(style, targets, ftp ? "ftp" : "spooler", package.imageSize());
    FleetDelivery fleet(package, report);
    // A queue gets one job, so parallel is used only for FTP.
    const FleetDelivery::Summary summary =
        ftp ? fleet.SendByFtp(targets, o.parallel) : fleet.SendToQueue(o.queue);

    int exitCode = summary.allDelivered ? CommandLine::kSuccess : CommandLine::kDeliveryFailed;
    // A requested signal overrides the delivery's exit code, and any signal other than SIGINT or
    // SIGTERM is named SIGHUP.
    if (const int signal = platform::TerminationSignals::Requested()) {
        const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        report.Interrupted(name, summary.brokenOff);
        exitCode = platform::TerminationSignals::ExitStatusFor(signal);
    }
    // The table is written in every case, after the interruption lines.
    report.Summary(exitCode);
    return exitCode;
}

}  // namespace

// ConsoleSession lives for the whole run. require_subcommand(0, 1) allows no subcommand or one, so
// --version works alone.
int CommandLine::Run(int argc, char** argv) {
    platform::ConsoleSession session;

    CLI::App app{"Korvane: updates a printer's firmware with the update this program carries.",
                 "korvane"};
    app.footer(kFooter);
    app.require_subcommand(0, 1);
    Options o;
    app.add_flag("--version", o.version, "the program's version, and the update it carries");

    CLI::App* info = app.add_subcommand(
        "info",
        "printer name, firmware version, model key, image size and whether the image "
        "is intact");
    info->add_flag("--json", o.json, "one JSON object on stdout");

    app.add_subcommand("licence", "print the licence text (UTF-8)");

    CLI::App* send = app.add_subcommand(
        "send",
        "deliver the firmware image: by FTP to printers' addresses, or as a RAW print "
        "job to a print queue");
    CLI::Option* to =
        send->add_option("--to", o.to,
                         "a printer's IPv4 address (FTP to port 21); repeat for several printers")
            ->type_name("ADDRESS");
    CLI::Option* queue =
        send->add_option("--queue", o.queue, "an installed print queue (one RAW print job)")
            ->type_name("NAME");
    // Giving both --to and --queue is a parse error and yields kUsageError.
    to->excludes(queue);
    send->add_flag("--accept-licence", o.acceptLicence,
                   "accept the licence ('korvane licence' shows it); required");
    // A value outside 1 to 64 is a parse error.
    send->add_option("--parallel", o.parallel,
                     "how many printers are updated at the same time (default 4)")
        ->check(CLI::Range(1, 64));
    send->add_flag("--json", o.json,
                   "one JSON object per event on stdout (start, progress, done, failed, "
                   "summary)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // --help exits through CLI11 with status 0 before any other option is acted on.
        return app.exit(e);  // help on stdout, 0
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "korvane: %s\nRun 'korvane --help' for the commands and options.\n",
                     e.what());
        return kUsageError;
    }

    // --version is checked first, so it wins even when a subcommand is also given.
    if (o.version) return ShowVersion();
    if (info->parsed()) return ShowInfo(o.json);
    if (app.got_subcommand("licence")) return ShowLicence();
    if (send->parsed()) return Send(o);
    // Reached with no subcommand and no --version.
    return Fail(kUsageError, "no command given: run 'korvane --help'");
}
