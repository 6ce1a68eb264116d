// A damaged image never leaves the machine: packed updates with and without
// an integrity record, damaged in the image or in the record, and changed
// under a running transfer, through the real wizard (offscreen) to a real FTP
// server on loopback and to a queue of a private CUPS scheduler.

#include <gtest/gtest.h>

#include <QProgressBar>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "package/integrity_record.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "platform/message_box.h"
#include "res/resource_ids.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/queue_selection.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

using testsupport::FtpTestServer;
using testsupport::WizardDriver;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kImageSize = 3 * kMiB + kMiB / 2;  // four chunks, the last one short
constexpr auto kServerLag = std::chrono::seconds(10);
constexpr int kTransferPage = 4;

const std::string kDamagedText =
    "ファーム更新データが壊れています。ファーム更新データをもう一度入手してください。";

package::PackageHeader HeaderOf(const std::string& exe) {
    return package::ReadPackage(exe).header;
}

// Block offset of image byte i.
std::int64_t ImageByte(const std::string& exe, std::int64_t i) {
    return HeaderOf(exe).payloadOffset + i;
}

std::int64_t RecordByte(const std::string& exe, std::int64_t i) {
    return package::IntegrityRecordOffset(HeaderOf(exe)) + i;
}

enum class Outcome {
    Delivered,  // the image arrives whole, no message
    Refused,    // nothing is sent: the damaged-data message, no connection, no job
    BrokenOff,  // the road's own failure, nothing finished on the printer
};

struct IntegrityCase {
    const char* name;
    bool record;  // packed with an integrity record
    // Done to the packed update before Execute.
    std::function<void(const std::string& exe)> before = {};
    // Done once, while the image is being sent, after the first chunk went out.
    std::function<void(const std::string& exe)> whileSending = {};
    Outcome outcome = Outcome::Delivered;
    bool imageChecked = true;  // refused only after reading the whole image
};

void PrintTo(const IntegrityCase& c, std::ostream* out) {
    *out << c.name;
}

void FlipImageByte(const std::string& exe, std::int64_t i) {
    testsupport::FlipPackageBit(exe, ImageByte(exe, i));
}

const IntegrityCase kFtpCases[] = {
    {"intact", true},
    {"no_record_as_before", false},
    {"first_image_byte_flipped",
     true,
     [](const auto& exe) { FlipImageByte(exe, 0); },
     {},
     Outcome::Refused},
    {"middle_image_byte_flipped",
     true,
     [](const auto& exe) { FlipImageByte(exe, kImageSize / 2); },
     {},
     Outcome::Refused},
    {"last_image_byte_flipped",
     true,
     [](const auto& exe) { FlipImageByte(exe, kImageSize - 1); },
     {},
     Outcome::Refused},
    {"digest_in_record_flipped",
     true,
     [](const auto& exe) { testsupport::FlipPackageBit(exe, RecordByte(exe, 16)); },
     {},
     Outcome::Refused},
    {"record_with_unknown_algorithm",
     true,
     [](const auto& exe) { testsupport::FlipPackageBit(exe, RecordByte(exe, 8)); },
     {},
     Outcome::Refused,
     false},
    // Without a record nothing is checked: a flipped bit goes out as today.
    {"no_record_image_byte_flipped",
     false,
     [](const auto& exe) { FlipImageByte(exe, kImageSize / 2); },
     {},
     Outcome::Delivered},
    {"executable_changed_after_the_check",
     true,
     {},
     [](const auto& exe) { FlipImageByte(exe, kImageSize - 1); },
     Outcome::BrokenOff},
};

// Packs the update, applies the case's damage and runs the wizard to the
// result page; whileSending acts once the transfer has begun after the check:
// the bar has the image's range. The FTP road reads ahead of what the printer
// has taken, so a later moment could come after the image's end was read.
class IntegrityRun {
public:
    IntegrityRun(const IntegrityCase& c, const std::string& exeName)
        : exe_(dir_.File(exeName)), image_(testsupport::MakeImage(kImageSize, 9)) {
        packer::PackageContent content = testsupport::DemoContent();
        content.integrityRecord = c.record;
        testsupport::PackUpdate(exe_, content, image_);
        if (c.before) c.before(exe_);
        // How many times the window's events had been processed when the
        // user is told; the recorder below answers the box.
        recorder_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
            ticksAtBox_ = ticks_;
            return recorder_(box);
        });
    }
    ~IntegrityRun() { platform::SetMessageBoxHandler(recorder_); }
    IntegrityRun(const IntegrityRun&) = delete;
    IntegrityRun& operator=(const IntegrityRun&) = delete;

    // whileSending acts once `begun` holds; by default once the bar has moved.
    void Execute(WizardDriver& wizard, const IntegrityCase& c,
                 std::function<bool()> begun = nullptr) {
        const auto* bar = qobject_cast<const QProgressBar*>(
            wizard.dlg().Page(kTransferPage)->GetDlgItem(res::IDC_PROGRESS)->widget());
        if (!begun) begun = [bar] { return bar->value() >= 1; };
        wizard.Execute([&] {
            ++ticks_;
            if (c.whileSending && !acted_ && begun()) {
                acted_ = true;
                c.whileSending(exe_);
            }
        });
        if (c.whileSending) {
            EXPECT_TRUE(acted_) << "the transfer never sent a chunk";
        }
        EXPECT_TRUE(wizard.StayedLocked());
        EXPECT_TRUE(wizard.IsUnlocked());
    }

    const std::string& exe() const { return exe_; }
    const std::vector<std::uint8_t>& image() const { return image_; }
    const testsupport::MessageBoxRecorder& boxes() const { return boxes_; }
    int ticksAtBox() const { return ticksAtBox_; }

private:
    testsupport::TempDir dir_;
    testsupport::MessageBoxRecorder boxes_;
    std::string exe_;
    std::vector<std::uint8_t> image_;
    bool acted_ = false;
    platform::MessageBoxHandler recorder_;
    int ticks_ = 0;
    int ticksAtBox_ = 0;
};

void ExpectOneBox(const IntegrityRun& run, WizardDriver& wizard, const std::string& text) {
    ASSERT_EQ(run.boxes().boxes().size(), 1u);
    const platform::MessageBoxRequest& box = run.boxes().boxes()[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "コルバネ");
    EXPECT_EQ(box.flags, platform::MB_OK | platform::MB_ICONHAND);
    EXPECT_EQ(box.owner, wizard.dlg().Page(kTransferPage));
}

class FtpIntegrityTest : public ::testing::TestWithParam<IntegrityCase> {};

TEST_P(FtpIntegrityTest, OnlyTheImageTheRecordDescribesIsUploaded) {
    const IntegrityCase& c = GetParam();
    IntegrityRun run(c, "KorvaneUpdate.exe");
    FtpTestServer server;
    testsupport::ScopedFtpSettings settings(server.port());
    WizardDriver wizard(run.exe());
    ASSERT_TRUE(wizard.GoToNotice("127.0.0.1"));
    // The file changes once the check is over and the connection is made:
    // the sending reads ahead, so the bar alone would come too late to catch
    // the last chunk before it was read.
    run.Execute(wizard, c, [&server] {
        for (const std::string& line : server.Lines()) {
            if (line.find("command") != std::string::npos) return true;
        }
        return false;
    });

    switch (c.outcome) {
        case Outcome::Delivered: {
            EXPECT_TRUE(wizard.dlg().GetTransferResult());
            EXPECT_TRUE(run.boxes().boxes().empty());
            EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は正常に終了しました。");
            ASSERT_TRUE(server.WaitForLine("received korvane.dat", kServerLag));
            // What the package holds, flipped bit and all when it has no record.
            std::vector<std::uint8_t> expected(kImageSize);
            package::PayloadReader reader;
            const package::PackageContents p = package::ReadPackage(run.exe());
            ASSERT_TRUE(reader.Open(run.exe()) && reader.Seek(p.blockStart, p.header));
            ASSERT_TRUE(reader.ReadChunk(expected));
            EXPECT_EQ(server.ReadFile("korvane.dat"), expected);
            if (!c.before) {
                EXPECT_EQ(expected, run.image());
            }
            break;
        }
        case Outcome::Refused:
            EXPECT_FALSE(wizard.dlg().GetTransferResult());
            ExpectOneBox(run, wizard, kDamagedText);
            EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は失敗しました。");
            // Not even a connection was made.
            EXPECT_FALSE(server.WaitForLine("command", std::chrono::milliseconds(300)));
            // The window's events were processed after every slice of the
            // check (four chunks' worth), not only before it.
            if (c.imageChecked) {
                EXPECT_GE(run.ticksAtBox(), 5);
            }
            break;
        case Outcome::BrokenOff:
            EXPECT_FALSE(wizard.dlg().GetTransferResult());
            ExpectOneBox(run, wizard, "データの転送に失敗しました。");
            EXPECT_EQ(wizard.ResultText(), "ファーム更新データの転送は失敗しました。");
            // Broken off, never ended in order: the printer has no finished file.
            EXPECT_TRUE(server.WaitForLine("incomplete korvane.dat", kServerLag));
            EXPECT_FALSE(server.WaitForLine("received", std::chrono::milliseconds(0)));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Updates, FtpIntegrityTest, ::testing::ValuesIn(kFtpCases),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr char kQueue[] = "KV7000";

const IntegrityCase kSpoolerCases[] = {
    {"middle_image_byte_flipped",
     true,
     [](const auto& exe) { FlipImageByte(exe, kImageSize / 2); },
     {},
     Outcome::Refused},
    {"executable_changed_after_the_check",
     true,
     {},
     [](const auto& exe) { FlipImageByte(exe, kImageSize - 1); },
     Outcome::BrokenOff},
};

class SpoolerIntegrityTest : public ::testing::TestWithParam<IntegrityCase> {};

TEST_P(SpoolerIntegrityTest, ADamagedImageIsNeverPrinted) {
    const IntegrityCase& c = GetParam();
    testsupport::CupsSandbox cups;
    ASSERT_TRUE(cups.running());
    const int port = cups.AddCapturedQueue(kQueue, "Maker KV-7000 Series");
    ASSERT_NE(port, 0);
    IntegrityRun run(c, "fw.exe");
    WizardDriver wizard(run.exe());
    ASSERT_TRUE(testsupport::GoToNoticeByQueue(wizard, kQueue));
    run.Execute(wizard, c);

    EXPECT_FALSE(wizard.dlg().GetTransferResult());
    EXPECT_EQ(wizard.ResultText(), "ファーム更新データのスプールは失敗しました。");
    const std::vector<testsupport::SpoolerJob> jobs = testsupport::ListJobs(cups, kQueue);
    if (c.outcome == Outcome::Refused) {
        ExpectOneBox(run, wizard, kDamagedText);
        EXPECT_TRUE(jobs.empty()) << "a job was created";
    } else {
        ExpectOneBox(run, wizard, "データのスプールに失敗しました。");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].state, "canceled");
    }
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups, kQueue, port), "");
}

INSTANTIATE_TEST_SUITE_P(Updates, SpoolerIntegrityTest, ::testing::ValuesIn(kSpoolerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
