#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {

class FtpUpload;

// A remote file open for writing, made by CFtpConnection::OpenFile. Failures
// throw CInternetException.
class CInternetFile {
public:
    explicit CInternetFile(std::shared_ptr<FtpUpload> upload);
    // A file that was not closed is aborted: the server must not mistake a
    // broken-off upload for a complete file.
    ~CInternetFile();
    CInternetFile(const CInternetFile&) = delete;
    CInternetFile& operator=(const CInternetFile&) = delete;

    // Returns once all count bytes are on their way (in the data connection).
    void Write(const void* buffer, std::size_t count);

    // Fills the start of the span with the next bytes and says how many (0
    // or less: the data cannot be had, the upload is broken off).
    using Source = std::function<std::ptrdiff_t(std::span<std::uint8_t>)>;
    // Writes size bytes that the FTP client's own thread pulls from source,
    // straight into its send buffer, and returns once the server has
    // acknowledged every one. onTaken is told on this thread how many bytes
    // the server has taken so far: at least after every further step bytes,
    // and at the end.
    void WriteFrom(std::int64_t size, const Source& source, std::int64_t step,
                   const std::function<void(std::int64_t)>& onTaken);

    // Waits until the server has taken every byte, ends the file in order and
    // waits for the server's final reply; a reply that reports an error (451,
    // 452, 5xx), or a stored size other than the bytes sent, throws: the
    // upload failed.
    void Close();

    // Breaks the upload off; the server sees a failed transfer.
    void Abort();

private:
    std::shared_ptr<FtpUpload> upload_;
};

}  // namespace platform
