// Elapsed seconds as the diagnostic lines print them.
#pragma once

#include <string>

namespace tabulon {

// The shortest text that reads back as the same double: plain decimals from 0.0001 up (always
// with a decimal point, "2.0"), exponent form below ("5.1e-05").
std::string format_seconds(double seconds);

}  // namespace tabulon
