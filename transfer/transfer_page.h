#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/payload_reader.h"
#include "pages/wizard_frame.h"
#include "platform/progress_ctrl.h"
#include "platform/static.h"

namespace platform {
class CInternetFile;
class PrintJob;
}  // namespace platform

// Page 5: while shown, the wizard is locked in the transfer state (Exit and
// Execute hidden, Close greyed). RunTransfer sends the firmware image by one of
// the delivery paths; both run the same payload loop, which moves the bar and
// the percentage after every chunk.
class CTransferPage : public platform::CDialog {
public:
    explicit CTransferPage(WizardFrame* frame);

    // Reads the package header again and runs the chosen delivery path; true
    // when the whole image was delivered.
    bool RunTransfer();

    // A delivery path's send step: hands one descrambled chunk on, false when
    // it could not.
    using SendStep = std::function<bool(std::span<const std::uint8_t>)>;

    static constexpr std::size_t kChunkSize = 1024 * 1024;

    // Streams the image described by m_header out of reader (opened by the
    // calling path) in chunks of kChunkSize: read, descramble, pump the UI,
    // send, show progress. True only when every byte of the image was read and
    // sent; a file that ends inside the image is a failure, so a truncated
    // image is never reported as delivered. With an integrity record, the
    // bytes sent are hashed as they go, and the last chunk goes out only when
    // the whole image still matches the record.
    bool RunPayloadLoop(package::PayloadReader& reader, const SendStep& send);

    void ShowPercent(int value);
    static void PumpMessages();

protected:
    void DoDataExchange() override;
    void OnShowWindow(bool show) override;
    // The focus rests on this page while a transfer runs: Esc and Enter must
    // not act as dialog keys on it (they would hide the page).
    bool PreTranslateMessage(const platform::Message& msg) override;

private:
    // Before anything is sent: when the package has an integrity record, the
    // image is read through once and compared with it, the window kept live
    // meanwhile. A damaged image is refused with a message. True when the
    // transfer may go on; m_integrityRecord is then set for the payload loop.
    bool CheckImageIntegrity();

    // The FTP path: upload to the address typed on the port selection page.
    bool FtpTransfer();
    bool SendToFtp(package::PayloadReader& reader, platform::CInternetFile& file);

    // The spooler path: one RAW print job to the queue chosen on the port
    // selection page. A job is handed on as the PrintJob itself (null: no queue).
    bool SpoolTransfer();
    std::unique_ptr<platform::PrintJob> OpenSpoolJob();
    // Ends the job when the whole image was written, otherwise withdraws it;
    // true only when the spooler accepted the whole image.
    bool CloseSpoolJob(std::unique_ptr<platform::PrintJob> job, bool complete);
    bool SendToSpooler(package::PayloadReader& reader, platform::PrintJob& job);

    WizardFrame* m_pFrame;
    platform::CStatic m_percentText;
    platform::CProgressCtrl m_progress;
    std::string m_szExeFileName;
    std::string m_szDatFileName;
    std::string m_szPrinterName;
    std::string m_szPortName;
    package::PackageHeader m_header;
    std::int64_t m_blockStart = 0;
    std::optional<package::IntegrityRecord> m_integrityRecord;  // of the current transfer
};
