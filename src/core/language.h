// The interface language the system asks for.
#pragma once

#include <string>

namespace tabulon {

// "ja" when the system locale's language is Japanese, else "en".
std::string get_default_language();

}  // namespace tabulon
