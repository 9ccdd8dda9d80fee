// Big-endian register values: the only place where bytes become numbers and back.
// Every reader is bounds-checked; an offset past the end reads as 0 and a write
// past the end is dropped.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vkt1 {

inline uint16_t U16(std::span<const unsigned char> b, std::size_t off) {
  if (off + 2 > b.size()) return 0;
  return static_cast<uint16_t>((b[off] << 8) | b[off + 1]);
}
inline int16_t S16(std::span<const unsigned char> b, std::size_t off) {
  return static_cast<int16_t>(U16(b, off));
}
// Two registers, high word first.
inline uint32_t U32(std::span<const unsigned char> b, std::size_t off) {
  return (static_cast<uint32_t>(U16(b, off)) << 16) | U16(b, off + 2);
}
inline int32_t S32(std::span<const unsigned char> b, std::size_t off) {
  return static_cast<int32_t>(U32(b, off));
}
// IEEE single from its bit pattern, sign-and-exponent byte first.
inline float F32(std::span<const unsigned char> b, std::size_t off) {
  return std::bit_cast<float>(U32(b, off));
}

inline void PutU16(std::span<unsigned char> b, std::size_t off, uint16_t v) {
  if (off + 2 > b.size()) return;
  b[off] = static_cast<unsigned char>(v >> 8);
  b[off + 1] = static_cast<unsigned char>(v & 0xFF);
}
inline void PutU32(std::span<unsigned char> b, std::size_t off, uint32_t v) {
  if (off + 4 > b.size()) return;
  PutU16(b, off, static_cast<uint16_t>(v >> 16));
  PutU16(b, off + 2, static_cast<uint16_t>(v & 0xFFFF));
}
inline void PutF32(std::span<unsigned char> b, std::size_t off, float v) {
  PutU32(b, off, std::bit_cast<uint32_t>(v));
}

// A fixed text field without terminator: ends at its length or at the first zero byte.
inline std::string TextoCampo(std::span<const unsigned char> campo) {
  std::string s;
  for (unsigned char c : campo) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

}  // namespace vkt1
