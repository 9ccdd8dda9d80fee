// Frames of the link tests as byte vectors, with the CRC-16 appended by the program.
#pragma once

#include <vector>

#include "link/modbus.h"

namespace link_test {

using Bytes = std::vector<unsigned char>;

// `frame` with its CRC-16 behind it, low byte first.
inline Bytes ConCRC(Bytes frame) {
  const int n = static_cast<int>(frame.size());
  frame.resize(frame.size() + 2);
  Ondu_CalculoCRC_2(frame.data(), n);
  return frame;
}

}  // namespace link_test
