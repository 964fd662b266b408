// Helpers for driving the real main window in tests: small image files on disk, adding them
// through the scripted file dialog, waiting for background renders, counting rendered pages.
#pragma once

#include "app/image_table.h"
#include "app/main_window.h"
#include "window_access.h"
#include "core/paths.h"
#include "scripted_modal_ui.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace tabulon::testing {

// Writes a small solid JPEG (or PNG, by the name's suffix) and returns its absolute path.
inline QString write_image(const QDir& dir, const QString& name, QColor color = Qt::darkCyan, int width = 40,
                           int height = 30) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(color);
  const QString path = dir.absoluteFilePath(name);
  if (!image.save(path)) throw std::runtime_error("could not write " + path.toStdString());
  return path;
}

inline QStringList write_images(const QDir& dir, const QStringList& names) {
  QStringList paths;
  for (const QString& name : names) paths << write_image(dir, name);
  return paths;
}

// Names img01.jpg ... imgNN.jpg.
inline QStringList numbered_names(int count) {
  QStringList names;
  for (int i = 1; i <= count; ++i) names << QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
  return names;
}

// Spins the event loop until the window's background work (page renders, prefetching) has ended
// and the thumbnail cache is back in image_cache. False on a timeout.
inline bool wait_for_background(MainWindow& window, int timeout_ms = 120000) {
  return QTest::qWaitFor([&] { return window.background_idle(); }, timeout_ms);
}

// Presses "Add Images" (or "Replace Images") with the dialog answering `paths`, and waits until
// the preview has rendered.
inline void choose_images(MainWindow& window, ScriptedModalUi& ui, const QStringList& paths, bool replace = false) {
  ui.open_file_names_answers.push_back(paths);
  window.open_file_dialog(replace);
  wait_for_background(window);
}

inline PathList to_paths(const QStringList& list) {
  PathList paths;
  for (const QString& path : list) paths.push_back(path.toStdString());
  return paths;
}

inline std::vector<std::string> file_names(const PathList& paths) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(file_name_of(path));
  return names;
}

// The file names the list shows, row by row.
inline std::vector<std::string> table_names(const MyImageTableWidget* table) {
  std::vector<std::string> names;
  for (int row = 0; row < table->rowCount(); ++row)
    names.push_back(table->model()->index(row, 0).data().toString().toStdString());
  return names;
}

// Clicks a row's button as the mouse does: pressed and released over where it is drawn.
inline void click_row_button(MyImageTableWidget* table, int row, MyImageTableWidget::RowButton button) {
  table->scrollTo(table->model()->index(row, 1));
  const QRect rect = table->button_rect(row, button);
  if (rect.isEmpty()) throw std::runtime_error("row " + std::to_string(row) + " has no button there");
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Records the number of every page the preview renders (rescaling a cached page is no render).
class RenderLog {
 public:
  explicit RenderLog(MainWindow& window) : spy_(&window.preview(), &PreviewController::page_rendered) {}
  int count() const { return static_cast<int>(spy_.count()); }
  std::vector<int> pages() const {
    std::vector<int> pages;
    for (const auto& arguments : spy_) pages.push_back(arguments.at(0).toInt());
    return pages;
  }
  void clear() { spy_.clear(); }

 private:
  QSignalSpy spy_;
};

}  // namespace tabulon::testing
