#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/payload_reader.h"
#include "transfer/image_verifier.h"
#include "transfer/transfer_progress.h"

namespace transfer {

// What a payload loop works from and where it reports, as every road hands it
// on: reader is open on the executable; header and blockStart come from this
// transfer's header read; integrity is the package's record, if any.
struct PayloadInputs {
    package::PayloadReader& reader;
    const package::PackageHeader& header;
    std::int64_t blockStart;
    const package::IntegrityRecord* integrity;
    TransferProgress& progress;
};

// The firmware image's way out of the executable: read in chunks of 1 MiB,
// descrambled, handed to a delivery path, and the progress shown after every
// chunk. Knows neither the window nor the path, so any road (the spooler's,
// FTP) and any front end can run it.
//
// True only when every byte of the image was read and delivered: a file that
// ends inside the image is a failure, so a truncated image is never reported
// as delivered. With an integrity record, the bytes sent are hashed as they
// go, and the last chunk goes out only when the whole image still matches
// the record (the file may change after it was checked). A request to end the
// program breaks it off.
class PayloadLoop {
public:
    static constexpr std::size_t kChunkSize = 1024 * 1024;

    explicit PayloadLoop(const PayloadInputs& in);

    // A send step that returns once its chunk is delivered (false: it could
    // not be). Each chunk is read into one buffer of the loop's own, then the
    // user interface is pumped, then the chunk sent and the progress shown.
    using SendStep = std::function<bool(std::span<const std::uint8_t>)>;
    bool Run(const SendStep& send);

    // For a path that sends on a thread of its own and pulls the image from
    // there straight into its send buffer. fill writes the next bytes of the
    // image into the span (at most up to the end of the current chunk) and
    // says how many, -1 when the file cannot give them; it may be called on
    // any one thread at a time. taken is told, on the loop's thread, how many
    // bytes the receiver has taken so far; the progress follows it chunk by
    // chunk.
    using Fill = std::function<std::ptrdiff_t(std::span<std::uint8_t>)>;
    using Taken = std::function<void(std::int64_t)>;
    // Sends size bytes pulled through fill, reports through taken, and says
    // whether the path delivered them all.
    using Stream = std::function<bool(std::int64_t size, const Fill& fill, const Taken& taken)>;
    bool Run(const Stream& stream);

    // Why the loop itself stopped the image (the file, the integrity record,
    // a request to end), for the delivery's log record: the step and the
    // cause. Empty step when the loop found nothing wrong (a refused send is
    // the path's to explain). Read it once Run has returned.
    struct Stop {
        std::string step;
        std::string cause;
    };
    const Stop& Stopped() const { return stop_; }

private:
    // Seeks to the image and sets the range; false when the image cannot be
    // reached.
    bool Begin();
    std::ptrdiff_t FillNext(std::span<std::uint8_t> out);
    // Takes the next piece read into the hash; false when it ends the image
    // and the image does not match its record.
    bool Verify(std::span<const std::uint8_t> piece);
    void ShowTaken(std::int64_t bytes);
    void ShowNextChunk();
    std::int64_t ChunkEnd(int chunk) const;
    // Each records why the loop stops and answers false.
    bool StopFor(std::string step, std::string cause);
    bool Mismatch();
    bool Read(std::span<std::uint8_t> piece);  // false when the file ends early
    bool StopIfEndRequested();

    package::PayloadReader& reader_;
    const package::PackageHeader& header_;
    std::int64_t blockStart_;
    TransferProgress& progress_;
    std::int64_t size_ = 0;  // image bytes to send (never negative)
    // On the sending thread: image bytes read so far, and their hash.
    std::int64_t read_ = 0;
    std::optional<ImageVerifier> sent_;
    // On the loop's thread: chunks shown so far.
    int chunksShown_ = 0;
    Stop stop_;  // on the sending thread until Run returns
};

}  // namespace transfer
