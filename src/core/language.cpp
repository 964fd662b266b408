#include "core/language.h"

#include <QLocale>

namespace tabulon {

std::string get_default_language() {
  return QLocale::system().language() == QLocale::Japanese ? "ja" : "en";
}

}  // namespace tabulon
