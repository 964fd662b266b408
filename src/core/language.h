// The interface language: the one the system asks for, and the one the user chose.
#pragma once

#include <QString>

#include <string>

class QSettings;

namespace tabulon {

// "ja" when the system locale's language is Japanese, else "en".
std::string get_default_language();

// The settings store's "language", else get_default_language(): every reader of the setting
// goes through here so that they agree on the default.
QString stored_language(const QSettings& settings);
// The same, read from the program's own settings store.
QString stored_language();

}  // namespace tabulon
