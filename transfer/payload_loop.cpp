#include "transfer/payload_loop.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/termination_signals.h"

namespace transfer {
namespace {
constexpr auto kChunk = static_cast<std::int64_t>(PayloadLoop::kChunkSize);
}  // namespace

bool PayloadLoop::StopFor(std::string step, std::string cause) {
    // The first cause is the one: what follows from it adds nothing.
    if (stop_.step.empty()) stop_ = {std::move(step), std::move(cause)};
    return false;
}

bool PayloadLoop::StopIfEndRequested() {
    const int signal = platform::TerminationSignals::Requested();
    if (signal == 0) return false;
    StopFor("signal", platform::TerminationSignals::Name(signal) + ": broken off after " +
                          std::to_string(read_) + " of " + std::to_string(size_) +
                          " image bytes were read");
    return true;
}

PayloadLoop::PayloadLoop(const PayloadInputs& in)
    : reader_(in.reader), header_(in.header), blockStart_(in.blockStart), progress_(in.progress) {
    if (in.integrity) sent_.emplace(*in.integrity);
}

bool PayloadLoop::Begin() {
    stop_ = {};
    read_ = 0;
    size_ = std::max<std::int64_t>(header_.payloadSize, 0);
    chunksShown_ = 0;
    if (!reader_.Seek(blockStart_, header_)) {
        return StopFor("read image",
                       "the program file ends inside the image, or cannot be read: it does not "
                       "hold the " +
                           std::to_string(size_) + " image bytes from block offset " +
                           std::to_string(header_.payloadOffset));
    }
    // The range counts whole MiB while the position counts chunks: with a
    // partial last chunk the bar is full one chunk early (the bar clamps).
    const auto wholeMiB = static_cast<int>(header_.payloadSize / kChunk);
    progress_.SetRange(wholeMiB > 0 ? wholeMiB : 1);
    // An empty image has no last chunk to hold back.
    if (sent_ && size_ == 0 && !sent_->Matches()) return Mismatch();
    return true;
}

bool PayloadLoop::Mismatch() {
    return StopFor("check image",
                   "the " + std::to_string(size_) +
                       " image bytes read no longer match the package's integrity record "
                       "(the program file changed after it was checked); the last chunk was "
                       "held back");
}

bool PayloadLoop::Read(std::span<std::uint8_t> piece) {
    if (reader_.ReadChunk(piece)) return true;
    return StopFor("read image",
                   "the program file ends inside the image: " + std::to_string(read_) + " of " +
                       std::to_string(size_) + " bytes read, the next " +
                       std::to_string(piece.size()) + " missing");
}

bool PayloadLoop::Verify(std::span<const std::uint8_t> piece) {
    if (!sent_) return true;
    sent_->Update(piece);
    return read_ < size_ || sent_->Matches() || Mismatch();
}

std::int64_t PayloadLoop::ChunkEnd(int chunk) const {
    return std::min(size_, (static_cast<std::int64_t>(chunk) + 1) * kChunk);
}

void PayloadLoop::ShowNextChunk() {
    const std::int64_t end = ChunkEnd(chunksShown_);
    ++chunksShown_;
    progress_.ShowChunk(chunksShown_, static_cast<int>(end * 100 / size_));
}

bool PayloadLoop::Run(const SendStep& send) {
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(kChunkSize);
    } catch (const std::bad_alloc&) {
        return StopFor("read image", "no memory for the 1 MiB chunk buffer");
    }
    if (!Begin()) return false;
    while (read_ < size_) {
        const std::int64_t length = std::min(kChunk, size_ - read_);
        const std::span<std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(length));
        // The file ends inside the image: what was sent is not the firmware.
        if (!Read(chunk)) return false;
        read_ += length;
        if (!Verify(chunk)) return false;
        progress_.PumpMessages();
        if (!send(chunk)) return false;
        // The program is asked to end: break off before the next chunk.
        if (StopIfEndRequested()) return false;
        ShowNextChunk();
    }
    return true;
}

std::ptrdiff_t PayloadLoop::FillNext(std::span<std::uint8_t> out) {
    if (StopIfEndRequested()) return -1;
    // Never across a chunk's end: the file is read chunk by chunk.
    const std::int64_t chunkLeft = std::min(kChunk - read_ % kChunk, size_ - read_);
    const auto length = static_cast<std::size_t>(
        std::min<std::int64_t>(chunkLeft, static_cast<std::int64_t>(out.size())));
    if (length == 0) return 0;
    if (!Read(out.first(length))) return -1;
    read_ += static_cast<std::int64_t>(length);
    if (!Verify(out.first(length))) return -1;
    return static_cast<std::ptrdiff_t>(length);
}

void PayloadLoop::ShowTaken(std::int64_t bytes) {
    // Each chunk is a step of its own, with the user interface pumped after
    // it, even when the receiver's word covers several at once.
    const int chunks = static_cast<int>((size_ + kChunk - 1) / kChunk);
    while (chunksShown_ < chunks && ChunkEnd(chunksShown_) <= bytes) {
        ShowNextChunk();
        progress_.PumpMessages();
    }
}

bool PayloadLoop::Run(const Stream& stream) {
    if (!Begin()) return false;
    const Fill fill = [this](std::span<std::uint8_t> out) { return FillNext(out); };
    const Taken taken = [this](std::int64_t bytes) { ShowTaken(bytes); };
    progress_.PumpMessages();
    if (!stream(size_, fill, taken)) return false;
    // The path says it is done: so must the receiver.
    const int chunks = static_cast<int>((size_ + kChunk - 1) / kChunk);
    return chunksShown_ == chunks && !StopIfEndRequested();
}

}  // namespace transfer
