// Shared by the language tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The key of entry n: four digits, zeros on the left.
inline std::string Clave(int n) {
  char clave[16];
  std::snprintf(clave, sizeof clave, "%04d", n);
  return clave;
}

// Entries of the language table that some code of the program reads.
inline const std::vector<int>& EntradasLeidas() {
  static const std::vector<int> entradas = [] {
    std::vector<int> v = {1,   2,   5,   7,   10,  12,  13,  15,  17,  18,  21,  22,  23,
                          24,  25,  37,  39,  45,  46,  72,  85,  86,  92,  138, 139, 140,
                          141, 142, 143, 144, 145, 146, 147, 148, 149, 151, 163, 166, 211,
                          212, 213, 214, 218, 224, 225, 226, 237, 250, 252, 253, 258, 272,
                          273, 274, 275, 276, 277, 280, 282, 300, 319, 320, 341, 367, 381,
                          393, 394, 400};
    for (int n = 402; n <= 428; ++n) v.push_back(n);
    return v;
  }();
  return entradas;
}
