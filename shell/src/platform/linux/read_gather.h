// What one wake of a record stream hands over. The sound server may split what it has
// into several pieces (a few milliseconds each, sometimes a single sample); passed on one
// by one they would become as many tiny chunks, each its own frame on the socket. So the
// pieces of one wake are joined into one block of whole frames, and a piece that ends
// inside a frame keeps that part for the next one.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace rozeviz::platform {

class WakeGather {
 public:
  explicit WakeGather(std::size_t channels) : channels_(channels == 0 ? 1 : channels) {}

  // One piece of raw float bytes; a byte count that is not whole samples keeps the
  // remainder for the next piece.
  void add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + bytes);
  }

  std::size_t pending_bytes() const { return bytes_.size(); }

  // The whole frames gathered since the last call, as one block (empty when there are
  // none); what is left of a frame stays for later.
  template <class Deliver>
  void deliver(Deliver&& fn) {
    const std::size_t frame_bytes = channels_ * sizeof(float);
    const std::size_t whole = bytes_.size() / frame_bytes * frame_bytes;
    if (whole == 0) return;
    block_.resize(whole / sizeof(float));
    std::memcpy(block_.data(), bytes_.data(), whole);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(whole));
    fn(std::span<const float>(block_));
  }

 private:
  std::size_t channels_;
  std::vector<unsigned char> bytes_;
  std::vector<float> block_;
};

}  // namespace rozeviz::platform
