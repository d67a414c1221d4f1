#pragma once
// What a program says about itself on "--version".

namespace quil::platform {

// The version the tree was built as ("1.0.0").
const char* BuildVersion() noexcept;

} // namespace quil::platform
