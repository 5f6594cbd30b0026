// core/owned.hpp — the one way a C library handle is owned: a unique_ptr whose deleter is the
// library's release function, so a handle is moved, never copied, and released once.
//
//   using Archive = core::Owned<zip_t, zip_discard>;
//   Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
#pragma once
#include <memory>

namespace core {

template <auto release>
struct Release {
  template <class Handle>
  void operator()(Handle* handle) const noexcept {
    release(handle);
  }
};

template <class Handle, auto release>
using Owned = std::unique_ptr<Handle, Release<release>>;

}  // namespace core
