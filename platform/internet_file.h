#pragma once

#include <cstddef>
#include <memory>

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

    // Returns once the server has taken all count bytes.
    void Write(const void* buffer, std::size_t count);

    // Ends the file in order and waits for the server's final reply; a reply
    // that reports an error (451, 452, 5xx) throws: the upload failed.
    void Close();

    // Breaks the upload off; the server sees a failed transfer.
    void Abort();

private:
    std::shared_ptr<FtpUpload> upload_;
};

}  // namespace platform
