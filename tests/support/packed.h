// Fields of the packed 16-bit structures may be misaligned: tests compare copies of them, never
// references (EXPECT_EQ(Value(header->dwFlags), ...)).
#pragma once

namespace orvcap_test {

template <class T>
T Value(T v) {
  return v;
}

}  // namespace orvcap_test
