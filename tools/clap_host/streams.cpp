/*
 * Implements the two memory streams' callbacks. Each callback recovers its object from the ctx
 * pointer set in the constructor and counts the call before any check. Writes append to bytes_,
 * and reads copy from bytes_ at position_, each clipped by its options.
 */
#include "tools/clap_host/streams.h"

#include <algorithm>
#include <cstring>

namespace tools::clap_host {

// stream_ carries this as ctx, which is why copying is deleted: a copy would still point at the
// original.
MemoryOStream::MemoryOStream(WriteOptions options)
    : stream_{this, &MemoryOStream::write}, options_(options) {}

int64_t CLAP_ABI MemoryOStream::write(const clap_ostream_t* stream, const void* buffer,
                                      uint64_t size) {
  auto& self = *static_cast<MemoryOStream*>(stream->ctx);
  ++self.write_calls_;
  // A null buffer is refused only for a nonzero size; a zero-size write answers 0.
  if (!buffer && size > 0) return -1;

  uint64_t take = size;
  if (self.options_.max_chunk > 0) take = std::min(take, self.options_.max_chunk);
  if (self.options_.fail_after) {
    // room is the number of bytes left before fail_after, floored at 0. Example: with fail_after
    // 10, 8 bytes held and a 5-byte write, 2 bytes are taken, and the next nonzero write fails.
    const uint64_t room = *self.options_.fail_after -
                          std::min<uint64_t>(*self.options_.fail_after, self.bytes_.size());
    if (room == 0 && size > 0) return self.options_.fail_with_zero ? 0 : -1;
    take = std::min(take, room);
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  self.bytes_.insert(self.bytes_.end(), bytes, bytes + take);
  return static_cast<int64_t>(take);
}

MemoryIStream::MemoryIStream(std::span<const uint8_t> bytes, ReadOptions options)
    : stream_{this, &MemoryIStream::read}, bytes_(bytes), options_(options) {}

int64_t CLAP_ABI MemoryIStream::read(const clap_istream_t* stream, void* buffer, uint64_t size) {
  auto& self = *static_cast<MemoryIStream*>(stream->ctx);
  ++self.read_calls_;
  if (!buffer && size > 0) return -1;
  // Once position_ reaches error_after, every read fails, even a read of 0 bytes.
  if (self.options_.error_after && self.position_ >= *self.options_.error_after) return -1;

  uint64_t end = self.bytes_.size();
  if (self.options_.end_after) end = std::min(end, *self.options_.end_after);
  if (self.options_.error_after) end = std::min(end, *self.options_.error_after);
  // Example: with 100 bytes, end_after 40 and position 30, asking for 20 takes 10; at position 40
  // every read answers 0.
  uint64_t take = std::min(size, end - std::min(end, self.position_));
  if (self.options_.max_chunk > 0) take = std::min(take, self.options_.max_chunk);

  if (take > 0) std::memcpy(buffer, self.bytes_.data() + self.position_, take);
  self.position_ += take;
  return static_cast<int64_t>(take);
}

}  // namespace tools::clap_host
