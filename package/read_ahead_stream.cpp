/*
 * Hands bytes from a helper thread to the reader through a ring of pieces. run() fills the slot
 * just past the counted ones and read() drains the slot at head_, so the copying itself needs no
 * lock; the ring position and the end state change under mutex_. Each side waits on its own
 * condition variable, the helper while the ring is full and the reader while it is empty.
 */
#include "package/read_ahead_stream.h"

#include <cstring>
#include <system_error>

namespace lorvane {

ReadAheadStream::ReadAheadStream(std::unique_ptr<InputStream> source) : source_(std::move(source)) {
  try {
    helper_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: read() falls back to the wrapped stream.
  }
}

ReadAheadStream::~ReadAheadStream() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  emptied_.notify_one();
  helper_.join();
}

// The helper: fills the free pieces in ring order. A piece is filled outside the lock;
// the reader never touches a piece that is not counted as filled.
void ReadAheadStream::run() {
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      emptied_.wait(lock, [this] { return stop_ || count_ < kPieces; });
      if (stop_) return;
      // The slot stays right after unlocking: giving a piece back raises head_ and lowers count_
      // together, so their sum modulo kPieces is unchanged. With head_ 3 and count_ 2 it is slot
      // 1.
      index = (head_ + count_) % kPieces;
    }
    Piece& piece = pieces_[index];
    piece.size = 0;
    std::exception_ptr error;
    bool ended = false;
    try {
      while (piece.size < kPieceSize) {
        std::size_t got = source_->read(piece.bytes.get() + piece.size, kPieceSize - piece.size);
        if (got == 0) {
          ended = true;
          break;
        }
        piece.size += got;
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      // A part-filled last piece is counted in the same locked step that sets finished_, so the
      // reader gets its bytes before the end or the error.
      if (piece.size > 0) ++count_;
      if (error || ended) {
        error_ = error;
        finished_ = true;
      }
    }
    filled_.notify_one();
    if (error || ended) return;
  }
}

std::size_t ReadAheadStream::read(void* buffer, std::size_t n) {
  if (!helper_.joinable()) return source_->read(buffer, n);
  if (n == 0) return 0;
  if (!holding_) {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return count_ > 0 || finished_; });
    // finished_ and error_ stay set, so later calls report the same end or error again.
    if (count_ == 0) {
      if (error_) std::rethrow_exception(error_);
      return 0;
    }
    holding_ = true;
    offset_ = 0;
  }
  Piece& piece = pieces_[head_];
  std::size_t take = std::min(n, piece.size - offset_);
  std::memcpy(buffer, piece.bytes.get() + offset_, take);
  offset_ += take;
  if (offset_ == piece.size) {
    {
      std::lock_guard lock(mutex_);
      head_ = (head_ + 1) % kPieces;
      --count_;
    }
    holding_ = false;
    emptied_.notify_one();
  }
  return take;
}

}  // namespace lorvane
