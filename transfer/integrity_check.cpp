// The check before anything is sent: an image that does not match its
// package's integrity record never leaves the machine.

#include "package/integrity_record.h"
#include "package/payload_reader.h"
#include "platform/diagnostics.h"
#include "platform/message_box.h"
#include "platform/termination_signals.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "transfer/image_verifier.h"
#include "transfer/payload_loop.h"
#include "transfer/transfer_page.h"

namespace {

void LogDamage(const package::PackageProblem& problem) {
    platform::Diagnostics::Failure(platform::Diagnostics::Area::Package, "check image",
                                   problem.Text());
}

}  // namespace

bool CTransferPage::CheckImageIntegrity() {
    m_integrityRecord.reset();
    const package::PackageSource& file = m_pFrame->GetPackageFile();
    const package::IntegrityRecordRead read =
        package::ReadIntegrityRecord(file, m_blockStart, m_header);
    // Packages made without a record go as they always have.
    if (read.state == package::IntegrityState::Absent) return true;

    ImageVerifier::Result result = ImageVerifier::Result::Damaged;
    if (read.state == package::IntegrityState::Present) {
        package::PayloadReader reader;
        if (!reader.Open(file)) {  // as when the header cannot be read: no message
            LogDamage({package::PackageFault::FileUnreadable, "the image cannot be opened"});
            return false;
        }
        // One chunk of the payload loop per slice (about a millisecond of
        // hashing), then the window's events: it keeps painting through a
        // check of any length, and an end request stops the check.
        result = ImageVerifier::Check(reader, m_blockStart, m_header, read.record,
                                      transfer::PayloadLoop::kChunkSize, [this] {
                                          PumpMessages();
                                          return platform::TerminationSignals::Requested() == 0;
                                      });
    }
    if (result == ImageVerifier::Result::Intact) {
        m_integrityRecord = read.record;
        return true;
    }
    if (result == ImageVerifier::Result::Stopped) return false;  // ending: no box
    LogDamage(read.state == package::IntegrityState::Damaged
                  ? read.problem
                  : package::PackageProblem{package::PackageFault::ImageMismatch, {}});
    platform::ShowMessageBox(this, res::LoadString(res::IDS_DATA_DAMAGED),
                             res::LoadString(res::IDS_APP_NAME),
                             platform::MB_OK | platform::MB_ICONHAND);
    return false;
}
