/*
 * Presents a shared FtpUpload as a write-only connection. OpenFile starts a store and hands the
 * same upload to a CInternetFile. Close disconnects and drops the reference.
 */
#include "platform/ftp_connection.h"

#include "platform/ftp_upload.h"
#include "platform/internet_exception.h"
#include "platform/internet_file.h"

namespace platform {
namespace {
constexpr int kNotSupported = 4;  // curl's CURLE_NOT_BUILT_IN
}

CFtpConnection::CFtpConnection(std::shared_ptr<FtpUpload> upload) : upload_(std::move(upload)) {}

CFtpConnection::~CFtpConnection() {
    Close();
}

std::unique_ptr<CInternetFile> CFtpConnection::OpenFile(const std::string& fileName,
                                                        unsigned long access, unsigned long flags,
                                                        unsigned long /*context*/) {
    // After Close the upload is gone, so every later open throws.
    if (!upload_) throw CInternetException(kNotSupported, "the connection is closed");
    if (access != GENERIC_WRITE) {
        throw CInternetException(kNotSupported, "only writing a remote file is offered");
    }
    // Any flag other than ASCII gives a binary transfer, so flags 0 is binary.
    upload_->Open(fileName, flags != FTP_TRANSFER_TYPE_ASCII);
    return std::make_unique<CInternetFile>(upload_);
}

void CFtpConnection::Close() {
    // A repeated Close, including the destructor's, does nothing.
    if (!upload_) return;
    upload_->Disconnect();
    upload_.reset();
}

}  // namespace platform
