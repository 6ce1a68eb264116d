#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/payload_reader.h"
#include "pages/wizard_frame.h"
#include "platform/progress_ctrl.h"
#include "platform/static.h"
#include "transfer/transfer_progress.h"

// Page 5: while shown, the wizard is locked in the transfer state (Exit and
// Execute hidden, Close greyed). RunTransfer sends the firmware image by one of
// the delivery paths; both run the same payload loop (transfer::PayloadLoop),
// whose progress this page shows: the bar and the percentage move after every
// chunk.
class CTransferPage : public platform::CDialog, public transfer::TransferProgress {
public:
    explicit CTransferPage(WizardFrame* frame);

    // Reads the package header again and runs the chosen delivery path; true
    // when the whole image was delivered.
    bool RunTransfer();

    void ShowPercent(int value);

    // transfer::TransferProgress: the payload loop's steps on the bar and the
    // percentage; PumpMessages lets the window handle what is pending.
    void SetRange(int upper) override;
    void ShowChunk(int chunkCount, int percent) override;
    void PumpMessages() override;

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

    // The spooler path: one RAW print job to the queue chosen on the port
    // selection page.
    bool SpoolTransfer();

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
