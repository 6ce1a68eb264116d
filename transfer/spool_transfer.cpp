// The spooler road: the image goes to the queue chosen on the port selection
// page as one RAW print job.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "package/payload_reader.h"
#include "platform/message_box.h"
#include "platform/print_job.h"
#include "platform/termination_signals.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "transfer/payload_loop.h"
#include "transfer/transfer_page.h"

namespace {

// What the spooler keeps of a job's name.
constexpr std::size_t kMaxDocumentName = 255;

// "<exe file name>-<dat file name>", cut where it would exceed the limit, but
// never inside a UTF-8 character.
std::string DocumentName(const std::string& exeFileName, const std::string& datFileName) {
    std::string name = exeFileName + "-" + datFileName;
    if (name.size() > kMaxDocumentName) {
        std::size_t cut = kMaxDocumentName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

}  // namespace

bool CTransferPage::SpoolTransfer() {
    // With nothing selected the names of the last run stay (empty at first).
    m_pFrame->GetSelectedPrinterName(m_szPrinterName);
    m_pFrame->GetSelectedPortName(m_szPortName);

    bool ok = false;
    if (std::unique_ptr<platform::PrintJob> job = OpenSpoolJob()) {
        package::PayloadReader exe;
        bool complete = false;
        if (exe.Open(m_pFrame->GetPackageFile())) {
            complete = SendToSpooler(exe, *job);
            exe.Close();
        }
        ok = CloseSpoolJob(std::move(job), complete);
    }
    if (ok) return true;
    if (platform::TerminationSignals::Requested() != 0) return false;  // ending: no box
    // Only after the file and the job are closed: the box waits for the user.
    platform::ShowMessageBox(this, res::LoadString(res::IDS_SPOOL_FAILED_MSG),
                             res::LoadString(res::IDS_APP_NAME),
                             platform::MB_OK | platform::MB_ICONHAND);
    return false;
}

std::unique_ptr<platform::PrintJob> CTransferPage::OpenSpoolJob() {
    std::unique_ptr<platform::PrintJob> job;
    try {
        job = std::make_unique<platform::PrintJob>();
    } catch (const std::system_error&) {
        return nullptr;  // no thread to reach the spooler from
    }
    if (!job->Open(m_szPrinterName)) return nullptr;
    // A job that cannot be started is still handed back: its writes are
    // refused, and that ends the transfer as failed.
    job->StartDocument({DocumentName(m_szExeFileName, m_szDatFileName), m_szPortName, "RAW"});
    return job;
}

bool CTransferPage::CloseSpoolJob(std::unique_ptr<platform::PrintJob> job, bool complete) {
    if (!job) return false;
    // Only a whole image is let through to the printer; anything less is
    // withdrawn before the printer sees a byte of it.
    const bool accepted = complete && job->EndDocument();
    job->Close();
    return accepted;
}

bool CTransferPage::SendToSpooler(package::PayloadReader& exe, platform::PrintJob& job) {
    // The loop fails on a file that ends inside the image, so a true here
    // means the job holds every byte of it.
    transfer::PayloadLoop loop(exe, m_header, m_blockStart, *this,
                               m_integrityRecord ? &*m_integrityRecord : nullptr);
    return loop.Run([&job](std::span<const std::uint8_t> chunk) { return job.Write(chunk); });
}
