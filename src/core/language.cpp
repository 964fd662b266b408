/*
 * Resolves the interface language from a settings store, falling back to the system locale; the
 * overload without arguments opens the program's own store and delegates to the other.
 */
#include "core/language.h"

#include <QLocale>
#include <QSettings>

namespace tabulon {

std::string get_default_language() {
  return QLocale::system().language() == QLocale::Japanese ? "ja" : "en";
}

QString stored_language(const QSettings& settings) {
  return settings.value(QStringLiteral("language"), QString::fromStdString(get_default_language())).toString();
}

QString stored_language() {
  const QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
  return stored_language(settings);
}

}  // namespace tabulon
