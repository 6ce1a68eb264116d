#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "platform/termination_signals.h"
#include "transfer/image_verifier.h"
#include "transfer/transfer_page.h"

bool CTransferPage::RunPayloadLoop(package::PayloadReader& reader, const SendStep& send) {
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(kChunkSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!reader.Seek(m_blockStart, m_header)) return false;

    const std::int64_t payloadSize = m_header.payloadSize;
    constexpr auto kChunk = static_cast<std::int64_t>(kChunkSize);
    // The range counts whole MiB while the position counts chunks: with a
    // partial last chunk the bar is full one chunk early (the bar clamps).
    const auto wholeMiB = static_cast<int>(payloadSize / kChunk);
    m_progress.SetRange(0, wholeMiB > 0 ? wholeMiB : 1);

    // The file may change after the image was checked: what is sent is
    // checked again, and a mismatch keeps back the last chunk, so the road
    // ends as a failure that leaves nothing finished on the printer.
    std::optional<ImageVerifier> sentImage;
    if (m_integrityRecord) sentImage.emplace(*m_integrityRecord);

    int chunkCount = 0;
    std::int64_t sent = 0;
    while (sent < payloadSize) {
        const std::int64_t length = std::min(kChunk, payloadSize - sent);
        const std::span<std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(length));
        // The file ends inside the image: what was sent is not the firmware.
        if (!reader.ReadChunk(chunk)) return false;
        if (sentImage) {
            sentImage->Update(chunk);
            if (sent + length == payloadSize && !sentImage->Matches()) return false;
        }
        PumpMessages();
        if (!send(chunk)) return false;
        // The program is asked to end: break off before the next chunk.
        if (platform::TerminationSignals::Requested() != 0) return false;
        ++chunkCount;
        m_progress.SetPos(chunkCount);
        ShowPercent(static_cast<int>((sent + length) * 100 / payloadSize));
        sent += length;
    }
    // An empty image has no last chunk to hold back.
    if (sentImage && payloadSize <= 0 && !sentImage->Matches()) return false;
    return true;
}
