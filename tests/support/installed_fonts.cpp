/*
 * Gives fontconfig a private configuration holding just the fonts that the reports name, so that
 * other fonts on the machine cannot affect a test. SetUp finds the regular and bold file of each
 * family through the machine's own configuration, links them into a temporary folder and points
 * FONTCONFIG_FILE at a configuration for it. This has to happen before the code under test makes
 * fontconfig load its configuration.
 */
#include "support/installed_fonts.hpp"

#include "reports/cairo_util.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {
namespace {
// Splits at commas without trimming, so a space after a comma would become part of the name.
std::vector<std::string> report_families() {
  std::vector<std::string> families;
  std::istringstream list(reports::FONT_FAMILY);
  for (std::string family; std::getline(list, family, ',');) families.push_back(family);
  return families;
}

// A font can carry several family names; the loop ends at the first index without one.
bool names_family(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (family == reinterpret_cast<const char*>(name)) return true;
  return false;
}

// The font file that the machine's own configuration gives for `family` at `weight`, or an
// empty text when that family is not installed (fontconfig then offers another).
std::string installed_file(FcConfig* config, const std::string& family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  // Both substitutions must be applied before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* path = nullptr;
  // The match may be another family, so its name is checked. The path belongs to the font pattern
  // and is copied before that is destroyed.
  if (font != nullptr && names_family(font, family) &&
      FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (font != nullptr) FcPatternDestroy(font);
  return file;
}
}  // namespace

void InstalledFontsOnly::SetUp() {
  FcConfig* system = FcInitLoadConfigAndFonts();
  ASSERT_NE(system, nullptr) << "fontconfig cannot read this machine's configuration";
  // A set, so a file that serves both weights is linked once.
  std::set<std::string> files;
  std::vector<std::string> missing;
  for (const std::string& family : report_families()) {
    for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
      const std::string file = installed_file(system, family, weight);
      if (file.empty()) {
        missing.push_back(family);
        break;
      }
      files.insert(file);
    }
  }
  // Released before the assertion, which leaves SetUp when it fails.
  FcConfigDestroy(system);
  ASSERT_TRUE(missing.empty()) << "font family not installed (run scripts/install-deps): "
                               << missing.front();

  dir_ = std::make_unique<TempDir>();
  const auto fonts = dir_->path() / "fonts";
  std::filesystem::create_directory(fonts);
  int index = 0;
  for (const std::string& file : files) {
    const std::filesystem::path target(file);
    // The number keeps files of the same name from different folders apart.
    std::filesystem::create_symlink(
        target, fonts / (std::to_string(index++) + "-" + target.filename().string()));
  }
  const auto config = dir_->path() / "fonts.conf";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // variable names it.
  std::ofstream(config)
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      << "  <dir>" << fonts.string() << "</dir>\n"
      << "  <cachedir>" << (dir_->path() / "cache").string() << "</cachedir>\n"
      << "</fontconfig>\n";
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
}

void InstalledFontsOnly::TearDown() { dir_.reset(); }

}  // namespace testing_support
