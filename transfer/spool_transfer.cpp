// The spooler road of the wizard: the job itself is SpoolDelivery's, shared
// with the command line; the page supplies the queue and the names and shows
// the progress and the message.

#include <memory>
#include <string>

#include "package/payload_reader.h"
#include "platform/message_box.h"
#include "platform/print_job.h"
#include "platform/termination_signals.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "transfer/spool_delivery.h"
#include "transfer/transfer_page.h"

bool CTransferPage::SpoolTransfer() {
    // With nothing selected the names of the last run stay (empty at first).
    m_pFrame->GetSelectedPrinterName(m_szPrinterName);
    m_pFrame->GetSelectedPortName(m_szPortName);

    std::string reason;
    const std::string documentName =
        transfer::SpoolDelivery::DocumentName(m_szExeFileName, m_szDatFileName);
    // The file is opened once the job is: the delivery only keeps it in mind.
    package::PayloadReader exe;
    transfer::SpoolDelivery delivery(
        {exe, m_header, m_blockStart, m_integrityRecord ? &*m_integrityRecord : nullptr, *this});
    bool ok = false;
    if (std::unique_ptr<platform::PrintJob> job =
            delivery.OpenSpoolJob(m_szPrinterName, documentName, m_szPortName, reason)) {
        bool complete = false;
        if (exe.Open(m_pFrame->GetPackageFile())) {
            complete = delivery.SendToSpooler(*job, reason);
            exe.Close();
        }
        ok = delivery.CloseSpoolJob(std::move(job), complete, reason);
    }
    if (ok) return true;
    if (platform::TerminationSignals::Requested() != 0) return false;  // ending: no box
    // Only after the file and the job are closed: the box waits for the user.
    platform::ShowMessageBox(this, res::LoadString(res::IDS_SPOOL_FAILED_MSG),
                             res::LoadString(res::IDS_APP_NAME),
                             platform::MB_OK | platform::MB_ICONHAND);
    return false;
}
