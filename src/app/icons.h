// Icons from resources/icons, scaled to fit a square with their aspect ratio kept.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPushButton;

namespace tabulon {

// A missing or unreadable file gives a null pixmap; nothing is raised or printed.
QPixmap create_icon_pixmap(const QString& icon_path, int max_size = 20);
QIcon load_icon_with_aspect_ratio(const QString& icon_path, int max_size = 20);
void set_icon_with_aspect_ratio(QPushButton* button, const QString& icon_path, int max_size = 20);

// The path of an icon file by its name, as a QString.
QString icon_path(const char* icon_file_name);

}  // namespace tabulon
