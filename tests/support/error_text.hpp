// tests/support/error_text.hpp — the message a call fails with, for tables of refusals.
#pragma once
#include <string>
#include <utility>

namespace testing_support {

// The what() of the E that `call` throws, or "(accepted)" when it returns. Any other
// exception passes through, so a failure of the wrong kind still fails the test.
template <class E, class Call>
std::string error_text(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const E& error) {
    return error.what();
  }
  return "(accepted)";
}

}  // namespace testing_support
