// A stream that reads another stream ahead on a helper thread, so that inflating a large
// member overlaps with parsing it. The helper fills a small ring of pieces; the reader
// takes them in order. Bytes, their order and the errors are those of the wrapped
// stream: an error is raised by read() after every byte that came before it.
//
// Threading: the stream itself belongs to one thread, like any stream; the wrapped
// stream is read only by the helper. Destroying the stream stops the helper (at the end
// of the piece it is filling) and joins it. When no thread can be started, the wrapped
// stream is read directly.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "package/byte_stream.h"

namespace lorvane {

class ReadAheadStream : public InputStream {
 public:
  static constexpr std::size_t kPieceSize = 65536;
  static constexpr std::size_t kPieces = 4;

  explicit ReadAheadStream(std::unique_ptr<InputStream> source);
  ~ReadAheadStream() override;
  ReadAheadStream(const ReadAheadStream&) = delete;
  ReadAheadStream& operator=(const ReadAheadStream&) = delete;

  std::size_t read(void* buffer, std::size_t n) override;
  // Whether a helper thread reads ahead (false when none could be started).
  bool threaded() const { return helper_.joinable(); }

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes{new char[kPieceSize]};
    std::size_t size = 0;
  };

  void run();

  std::unique_ptr<InputStream> source_;
  Piece pieces_[kPieces];
  std::mutex mutex_;
  std::condition_variable filled_;   // a piece was filled, or the helper finished
  std::condition_variable emptied_;  // a piece was given back, or the helper must stop
  // Guarded by mutex_.
  std::size_t head_ = 0;   // the piece the reader takes next
  std::size_t count_ = 0;  // filled pieces from head_ on
  bool finished_ = false;  // the helper reached the end or an error
  bool stop_ = false;
  std::exception_ptr error_;
  // The reader's own: whether it holds the head piece, and how far it has read it.
  bool holding_ = false;
  std::size_t offset_ = 0;
  std::thread helper_;
};

}  // namespace lorvane
