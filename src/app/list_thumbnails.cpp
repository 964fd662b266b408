// List thumbnails off the GUI thread: one worker, so the page previews keep the other cores.
#include "app/list_thumbnails.h"

#include "core/image/image_loader.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>

namespace tabulon {

ListThumbnails::ListThumbnails(int capacity, QObject* parent) : QObject(parent), cache_(capacity) {
  pool_.setMaxThreadCount(1);
}

ListThumbnails::~ListThumbnails() {
  pool_.clear();
  pool_.waitForDone();
}

QIcon ListThumbnails::icon(const std::string& path) {
  const QString key = QString::fromStdString(path);
  if (QIcon* kept = cache_.object(key)) return *kept;
  if (pending_.contains(key) || failed_.contains(key)) return {};
  pending_.insert(key);
  QPointer<ListThumbnails> self(this);
  pool_.start([self, key, path] {
    QImage picture;
    try {
      const LoadedImage loaded = load_thumbnail(path, SIDE);
      const RgbImage& rgb = loaded.thumbnail;
      if (!rgb.empty())
        picture = QImage(rgb.pixels.data(), rgb.width, rgb.height, static_cast<qsizetype>(rgb.stride()),
                         QImage::Format_RGB888)
                      .copy();
    } catch (const std::exception&) {
      // An unreadable photo keeps no picture; its row says why.
    }
    // Back on the GUI thread, where `self` may be checked.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, key, picture] {
          if (self) self->finish(key, picture);
        },
        Qt::QueuedConnection);
  });
  return {};
}

void ListThumbnails::finish(const QString& path, const QImage& picture) {
  pending_.remove(path);
  if (picture.isNull())
    failed_.insert(path);
  else
    cache_.insert(path, new QIcon(QPixmap::fromImage(picture)));
  Q_EMIT ready(path);
}

}  // namespace tabulon
