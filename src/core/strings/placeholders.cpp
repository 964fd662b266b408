/*
 * Scans the template once and writes to a separate string, so inserted values are not scanned
 * again.
 */
#include "core/strings/placeholders.h"

namespace tabulon {

QString fill_placeholders(const QString& text, const QStringList& values) {
  QString out;
  out.reserve(text.size());
  qsizetype next_value = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'{' && i + 1 < text.size() && text[i + 1] == u'}' && next_value < values.size()) {
      out += values[next_value++];
      // Steps over the closing brace; the loop's own increment passes the opening one.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tabulon
