#pragma once

namespace transfer {

// Where the payload loop reports how far a transfer has come: the transfer
// page shows it with its bar and percentage; a run without a window may print
// it or ignore it. Called on the thread that runs the loop.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;

    // Before the first chunk: the bar's range is 0..upper.
    virtual void SetRange(int upper) = 0;
    // After each chunk the receiver has taken: the chunks so far and the
    // whole percentage of the image.
    virtual void ShowChunk(int chunkCount, int percent) = 0;
    // Lets the user interface handle what is pending (paint, input) without
    // waiting for more; once per chunk.
    virtual void PumpMessages() = 0;
};

}  // namespace transfer
