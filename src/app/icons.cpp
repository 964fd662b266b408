/*
 * Loads icon files as pixmaps scaled to a square bound, then wraps them in icons or sets them on
 * buttons.
 */
#include "app/icons.h"

#include "core/app_paths.h"

#include <QPushButton>

namespace tabulon {

QPixmap create_icon_pixmap(const QString& icon_path, int max_size) {
  QPixmap pixmap(icon_path);
  if (pixmap.isNull()) return pixmap;
  return pixmap.scaled(max_size, max_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon load_icon_with_aspect_ratio(const QString& icon_path, int max_size) {
  return QIcon(create_icon_pixmap(icon_path, max_size));
}

void set_icon_with_aspect_ratio(QPushButton* button, const QString& icon_path, int max_size) {
  const QPixmap pixmap = create_icon_pixmap(icon_path, max_size);
  button->setIcon(QIcon(pixmap));
  // The button takes the scaled size, not the square: a 40 by 20 picture bounded to 20 shows at 20
  // by 10.
  button->setIconSize(pixmap.size());
}

QString icon_path(const char* icon_file_name) { return QString::fromStdString(load_icon_path(icon_file_name)); }

}  // namespace tabulon
