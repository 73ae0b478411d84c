// Names for the cases of value-parameterized tests, made from what the
// parameter prints (its PrintTo): "mode 2 pixel 15 variant 0" becomes
// mode_2_pixel_15_variant_0, so that every case says what it is.
#ifndef RTSIM_TESTS_CASE_NAMES_H
#define RTSIM_TESTS_CASE_NAMES_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace rttest {

struct PrintedName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T> &info) const {
    std::string name;
    for (char c : ::testing::PrintToString(info.param)) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        name += c;
      } else if (c == '-') {
        name += "minus";
      } else if (!name.empty() && name.back() != '_') {
        name += '_';
      }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
  }
};

}  // namespace rttest

#endif
