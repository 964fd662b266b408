// Reaching the window's widgets by object name and its state through the model, for tests and
// benchmarks alike.
#pragma once

#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"

#include <QComboBox>
#include <QLabel>

#include <stdexcept>
#include <string>

namespace tabulon::testing {

// The window's widget or action of that object name; throws when there is none, so a caller fails
// on the name rather than crashing on a null pointer.
template <class T>
T* child(QObject& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) throw std::runtime_error(std::string("no child named ") + name);
  return found;
}

inline QString status_text(MainWindow& window) { return child<ElidedLabel>(window, "status_label")->text(); }
inline QLabel* preview_label(MainWindow& window) { return child<QLabel>(window, "preview_label"); }
inline MyImageTableWidget* image_table(MainWindow& window) { return child<MyImageTableWidget>(window, "image_table"); }
inline QComboBox* combo(MainWindow& window, const char* name) { return child<QComboBox>(window, name); }
inline const Project& project(MainWindow& window) { return window.model().project(); }
inline const PathList& image_paths(MainWindow& window) { return window.model().project().image_paths; }

}  // namespace tabulon::testing
