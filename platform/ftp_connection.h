#pragma once

#include <memory>
#include <string>

namespace platform {

class CInternetFile;
class FtpUpload;

inline constexpr unsigned long GENERIC_READ = 0x80000000;
inline constexpr unsigned long GENERIC_WRITE = 0x40000000;
inline constexpr unsigned long FTP_TRANSFER_TYPE_ASCII = 1;
inline constexpr unsigned long FTP_TRANSFER_TYPE_BINARY = 2;

// A logged-in FTP control connection, made by CInternetSession. Failures
// throw CInternetException.
class CFtpConnection {
public:
    explicit CFtpConnection(std::shared_ptr<FtpUpload> upload);
    ~CFtpConnection();  // Close
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    // Opens fileName, relative to the login directory, for writing (STOR)
    // and returns once the server has accepted the store. Only GENERIC_WRITE
    // is offered.
    std::unique_ptr<CInternetFile> OpenFile(const std::string& fileName,
                                            unsigned long access = GENERIC_WRITE,
                                            unsigned long flags = FTP_TRANSFER_TYPE_BINARY,
                                            unsigned long context = 1);

    // Ends the connection (QUIT); an upload still open on it is aborted.
    void Close();

private:
    std::shared_ptr<FtpUpload> upload_;
};

}  // namespace platform
