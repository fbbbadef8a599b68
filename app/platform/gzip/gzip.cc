#include "platform/gzip/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace klemvora {

namespace {

// zlib counts in uInt: larger buffers go through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

uInt pieceOf(std::size_t remaining) { return static_cast<uInt>(std::min(remaining, kPiece)); }

}  // namespace

std::vector<std::uint8_t> gzipCompress(std::span<const std::uint8_t> data, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw GzipError("gzip: не удалось начать сжатие");
  }
  std::unique_ptr<z_stream, decltype(&deflateEnd)> guard(&stream, &deflateEnd);
  std::vector<std::uint8_t> out;
  out.resize(data.size() <= std::numeric_limits<uLong>::max() ? deflateBound(&stream, static_cast<uLong>(data.size()))
                                                              : data.size());
  std::size_t inDone = 0;
  std::size_t outDone = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() - outDone < 64) out.resize(out.size() + out.size() / 2 + 1024);
    stream.next_in = const_cast<Bytef*>(data.data() + inDone);
    stream.avail_in = pieceOf(data.size() - inDone);
    stream.next_out = out.data() + outDone;
    stream.avail_out = pieceOf(out.size() - outDone);
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    const bool last = data.size() - inDone <= kPiece;
    rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw GzipError("gzip: ошибка сжатия");
    inDone += inBefore - stream.avail_in;
    outDone += outBefore - stream.avail_out;
  }
  out.resize(outDone);
  return out;
}

std::vector<std::uint8_t> gzipDecompress(std::span<const std::uint8_t> data, std::size_t maxOutput) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw GzipError("gzip: не удалось начать распаковку");
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
  std::vector<std::uint8_t> out;
  // A gzip member ends with its size modulo 2^32. For a single member under
  // 4 GiB, which is what we write, that is the exact size, so the buffer is
  // made once instead of doubled and copied (the byte more lets the member's
  // end arrive with room to spare). Deflate packs at most 1032 bytes into
  // one, so a figure beyond that is false and is not allocated; a false figure
  // within it costs only the growth below, and the cap bounds it either way.
  std::size_t guess = std::max<std::size_t>(data.size() * 4, 4096);
  if (constexpr std::size_t kTrailer = 18; data.size() >= kTrailer) {
    const std::uint8_t* size = data.data() + data.size() - 4;
    const std::uint32_t stated = std::uint32_t{size[0]} | std::uint32_t{size[1]} << 8 | std::uint32_t{size[2]} << 16 |
                                 std::uint32_t{size[3]} << 24;
    if (constexpr std::size_t kMaxRatio = 1032; stated > 0 && stated / kMaxRatio <= data.size()) {
      guess = std::size_t{stated} + 1;
    }
  }
  out.resize(std::min(maxOutput, guess));
  std::size_t inDone = 0;
  std::size_t outDone = 0;
  bool inMember = true;
  while (true) {
    if (outDone == out.size()) {
      if (out.size() >= maxOutput) {
        // Full up to the cap: one more byte of content means too much.
        std::uint8_t probe = 0;
        stream.next_in = const_cast<Bytef*>(data.data() + inDone);
        stream.avail_in = pieceOf(data.size() - inDone);
        stream.next_out = &probe;
        stream.avail_out = 1;
        const uInt inBefore = stream.avail_in;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        inDone += inBefore - stream.avail_in;
        if (stream.avail_out == 0) throw GzipError("gzip: содержимое больше допустимого размера");
        if (rc == Z_STREAM_END) {
          if (inDone == data.size()) {
            inMember = false;
            break;
          }
          if (inflateReset(&stream) != Z_OK) throw GzipError("gzip: поврежденные данные");
          continue;
        }
        if (rc == Z_BUF_ERROR && inDone == data.size()) break;  // input ran out
        if (rc != Z_OK) throw GzipError("gzip: поврежденные данные");
        continue;
      }
      out.resize(std::min(maxOutput, out.size() * 2));
    }
    stream.next_in = const_cast<Bytef*>(data.data() + inDone);
    stream.avail_in = pieceOf(data.size() - inDone);
    stream.next_out = out.data() + outDone;
    stream.avail_out = pieceOf(out.size() - outDone);
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    inDone += inBefore - stream.avail_in;
    outDone += outBefore - stream.avail_out;
    if (rc == Z_STREAM_END) {
      if (inDone == data.size()) {
        inMember = false;
        break;
      }
      // Another member follows.
      if (inflateReset(&stream) != Z_OK) throw GzipError("gzip: поврежденные данные");
      continue;
    }
    if (rc == Z_BUF_ERROR && inDone == data.size() && stream.avail_out > 0) break;  // input ran out
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw GzipError("gzip: поврежденные данные");
  }
  if (inMember || inDone != data.size()) throw GzipError("gzip: поток обрывается");
  out.resize(outDone);
  return out;
}

}  // namespace klemvora
