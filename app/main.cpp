// app/main.cpp — entry point: parse the command line and serve.
#include "app/cli.hpp"
#include "app/startup.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  app::Options options;
  try {
    // argv[0], the program name, is skipped.
    options = app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const app::UsageError& e) {
    std::cerr << app::usage_line() << "\nduneglass: error: " << e.what() << std::endl;
    // Bad usage ends with status 2 before serving starts, whereas a help request prints to
    // standard output and counts as success.
    return 2;
  }
  if (options.help) {
    std::cout << app::help_text() << std::flush;
    return 0;
  }
  return app::serve(options);
}
