/*
 * Runs a python3 helper on the given pid and talks to it over two pipes: a "tree" line goes out,
 * and tab-separated node lines come back until a line "end". Tree parses each line into an
 * AccessibleNode, unescaping its text fields and reading its comma-separated state flags, and
 * Focused and both waits are built on repeated Tree calls. The helper lives as long as the object:
 * the destructor closes its input first, then signals and reaps it.
 */
#include "tests/support/atspi_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// "\n" and "\t" become newline and tab, any other escaped character stands for itself (so a
// doubled backslash gives one), and a lone backslash at the very end is kept.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

// Empty fields are kept, but getline yields nothing after a final tab, so one empty field is added
// back: "a\t\t" gives "a", "", "".
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// Matches whole comma-separated words only, so "enabled" is not found in "disabled,focused".
bool Has(const std::string& flags, const std::string& flag) {
    return ("," + flags + ",").find("," + flag + ",") != std::string::npos;
}

}  // namespace

// Two spaces of indent per depth level; optional parts appear only when set, and "disabled" only
// when enabled is false.
std::ostream& operator<<(std::ostream& out, const AccessibleNode& node) {
    out << std::string(std::size_t(node.depth) * 2, ' ') << node.role << " \"" << node.name << "\"";
    if (!node.description.empty()) out << " described \"" << node.description << "\"";
    if (!node.labelledBy.empty()) out << " labelled by \"" << node.labelledBy << "\"";
    if (!node.value.empty()) out << " value " << node.value;
    if (node.focused) out << " focused";
    if (node.checked) out << " checked";
    if (!node.enabled) out << " disabled";
    return out;
}

AtspiProbe::AtspiProbe(pid_t pid) {
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's ends of both pipes out of the child; dup2 onto stdin and stdout
    // clears the flag on those two copies, so the child still has them.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::string python = "/usr/bin/python3",
                script = KORVANE_SOURCE_DIR "/tests/support/atspi_probe.py",
                pidText = std::to_string(pid);
    char* argv[] = {python.data(), script.data(), pidText.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv[0] is a full path because posix_spawn does not search PATH.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed first, so the parent's reads see end of file once the child
    // exits.
    commands_ = ::fdopen(in[1], "w");
    answers_ = ::fdopen(out[0], "r");
    // With pid_ at -1, Tree returns an empty list instead of writing to a pipe no one reads.
    if (spawned != 0) pid_ = -1;
}

AtspiProbe::~AtspiProbe() {
    if (commands_) std::fclose(commands_);  // the probe ends at the end of its input
    if (answers_) std::fclose(answers_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<AccessibleNode> AtspiProbe::Tree() {
    std::vector<AccessibleNode> nodes;
    // The flush is needed: a command left in the stdio buffer would never reach the helper, and
    // getline below would block.
    if (pid_ <= 0 || std::fputs("tree\n", commands_) < 0 || std::fflush(commands_) != 0) {
        return nodes;
    }
    char* line = nullptr;
    std::size_t size = 0;
    ssize_t length;
    // Fields in order are depth, role, name, description, flags, labelledBy, value; lines with
    // fewer than seven fields are skipped, and reading stops at "end" or end of file.
    while ((length = ::getline(&line, &size, answers_)) > 0) {
        std::string text(line, std::size_t(length));
        if (text.back() == '\n') text.pop_back();
        if (text == "end") break;
        const std::vector<std::string> f = Fields(text);
        if (f.size() < 7) continue;
        nodes.push_back({std::stoi(f[0]), f[1], Unescape(f[2]), Unescape(f[3]),
                         Has(f[4], "focused"), Has(f[4], "checked"), Has(f[4], "enabled"),
                         Unescape(f[5]), f[6]});
    }
    std::free(line);
    return nodes;
}

std::optional<AccessibleNode> AtspiProbe::Focused() {
    for (const AccessibleNode& node : Tree()) {
        if (node.focused) return node;
    }
    return std::nullopt;
}

bool AtspiProbe::WaitFor(const std::function<bool(const std::vector<AccessibleNode>&)>& done,
                         std::chrono::milliseconds limit, std::vector<AccessibleNode>* last) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<AccessibleNode> tree = Tree();
        const bool held = done(tree);
        if (last) *last = std::move(tree);
        // Polls every 50 ms, and the tree is read once even with a zero limit.
        if (held || std::chrono::steady_clock::now() > deadline) return held;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool AtspiProbe::WaitForFocus(const std::string& role, const std::string& name,
                              std::chrono::milliseconds limit) {
    return WaitFor(
        [&](const std::vector<AccessibleNode>& tree) {
            for (const AccessibleNode& node : tree) {
                // Only the first focused node in tree order is tested; a later focused node never
                // matches.
                if (node.focused) return node.role == role && node.name == name;
            }
            return false;
        },
        limit);
}

}  // namespace testsupport
