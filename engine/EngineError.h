#pragma once
// The engine's exception: a source that cannot be opened, read or decoded.

#include <stdexcept>
#include <string>

namespace quarnel::engine {

// what() is UTF-8.
class EEngineError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace quarnel::engine
