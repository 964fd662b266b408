// Filling the "{}" placeholders of the program's (translated) texts.
#pragma once

#include <QString>
#include <QStringList>

namespace tabulon {

// Replaces each "{}" of `text` with the next of `values`, in one pass from the left: a value that
// itself holds "{}" is inserted whole, and placeholders beyond the last value stay as they are.
QString fill_placeholders(const QString& text, const QStringList& values);

}  // namespace tabulon
