// Memory-backed CLAP streams for state save and load, with ways to make them
// behave like awkward host streams: small chunks, an early end, errors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "framework/clap/abi/all.h"

namespace tools::clap_host {

struct WriteOptions {
  // Take at most this many bytes per write call (0: take everything).
  uint64_t max_chunk = 0;
  // Once this many bytes have been taken, every further write fails; a
  // write that crosses the mark is cut short at it.
  std::optional<uint64_t> fail_after;
  // A failing write answers 0 (nothing written) instead of -1 (an error).
  bool fail_with_zero = false;
};

// A clap_ostream_t that collects what the plug-in writes.
class MemoryOStream {
 public:
  explicit MemoryOStream(WriteOptions options = {});
  MemoryOStream(const MemoryOStream&) = delete;
  MemoryOStream& operator=(const MemoryOStream&) = delete;

  const clap_ostream_t* clap() const { return &stream_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take_bytes() { return std::move(bytes_); }
  uint32_t write_calls() const { return write_calls_; }

 private:
  static int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, uint64_t size);

  clap_ostream_t stream_;
  WriteOptions options_;
  std::vector<uint8_t> bytes_;
  uint32_t write_calls_ = 0;
};

struct ReadOptions {
  // Hand out at most this many bytes per read call (0: as many as asked).
  uint64_t max_chunk = 0;
  // The stream ends (reads answer 0) after this many bytes.
  std::optional<uint64_t> end_after;
  // Reads answer -1 once this many bytes have been read.
  std::optional<uint64_t> error_after;
};

// A clap_istream_t that hands out a byte buffer. The buffer is not copied and
// must outlive the stream.
class MemoryIStream {
 public:
  explicit MemoryIStream(std::span<const uint8_t> bytes, ReadOptions options = {});
  MemoryIStream(const MemoryIStream&) = delete;
  MemoryIStream& operator=(const MemoryIStream&) = delete;

  const clap_istream_t* clap() const { return &stream_; }
  uint64_t position() const { return position_; }
  uint32_t read_calls() const { return read_calls_; }

 private:
  static int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, uint64_t size);

  clap_istream_t stream_;
  std::span<const uint8_t> bytes_;
  ReadOptions options_;
  uint64_t position_ = 0;
  uint32_t read_calls_ = 0;
};

}  // namespace tools::clap_host
