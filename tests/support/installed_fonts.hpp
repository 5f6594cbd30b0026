// tests/support/installed_fonts.hpp — text laid out with exactly the fonts the reports name.
#pragma once
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// A gtest environment that points fontconfig (FONTCONFIG_FILE) at a configuration holding
// only the regular and bold faces of the families in reports::FONT_FAMILY, as this machine has
// them installed, so a test sees the same fallback on every machine whatever else is there.
// It must be set up before anything in the process lays out text; register it at namespace
// scope:  const auto* fonts = testing::AddGlobalTestEnvironment(new InstalledFontsOnly);
// A family that is not installed fails the set-up with the name to install.
class InstalledFontsOnly : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<TempDir> dir_;
};

}  // namespace testing_support
