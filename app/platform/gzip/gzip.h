#pragma once

// gzip streams (RFC 1952) over zlib.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/errors.h"

namespace klemvora {

// A broken or oversized gzip stream.
class GzipError : public AppError {
 public:
  using AppError::AppError;
};

// One gzip member of `data`: deflate at `level`, window bits 15, memory
// level 8, the default strategy.
[[nodiscard]] std::vector<std::uint8_t> gzipCompress(std::span<const std::uint8_t> data, int level = 6);

// The content of a gzip stream (one member or several in a row). Throws
// GzipError for a broken or truncated stream, bytes after it that are no
// gzip member, or content longer than `maxOutput`: the check runs while
// inflating, so a small hostile file never makes a large buffer.
[[nodiscard]] std::vector<std::uint8_t> gzipDecompress(std::span<const std::uint8_t> data, std::size_t maxOutput);

}  // namespace klemvora
