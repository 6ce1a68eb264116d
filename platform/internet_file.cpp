/*
 * Passes writes through to a shared FTP upload for as long as this file holds it; Close finishes
 * the upload and Abort breaks it off, and both let it go. With upload_ empty, writes throw while
 * Close and Abort do nothing, so the destructor's Abort after a Close is harmless.
 */
#include "platform/internet_file.h"

#include <cstdint>
#include <span>

#include "platform/ftp_upload.h"
#include "platform/internet_exception.h"

namespace platform {
namespace {
constexpr int kClosed = 55;  // curl's CURLE_SEND_ERROR
}

CInternetFile::CInternetFile(std::shared_ptr<FtpUpload> upload) : upload_(std::move(upload)) {}

CInternetFile::~CInternetFile() {
    Abort();
}

void CInternetFile::Write(const void* buffer, std::size_t count) {
    if (!upload_) throw CInternetException(kClosed, "the remote file is closed");
    upload_->Write(std::span(static_cast<const std::uint8_t*>(buffer), count));
}

void CInternetFile::WriteFrom(std::int64_t size, const Source& source, std::int64_t step,
                              const std::function<void(std::int64_t)>& onTaken) {
    if (!upload_) throw CInternetException(kClosed, "the remote file is closed");
    upload_->WriteFrom(size, source, step, onTaken);
}

void CInternetFile::Close() {
    if (!upload_) return;
    // Whatever the reply, the file is done with.
    const std::shared_ptr<FtpUpload> upload = std::move(upload_);
    // Because upload_ is already empty here, a Finish that throws still leaves nothing for the
    // destructor to abort.
    upload->Finish();
}

void CInternetFile::Abort() {
    if (!upload_) return;
    upload_->Abort();
    upload_.reset();
}

}  // namespace platform
