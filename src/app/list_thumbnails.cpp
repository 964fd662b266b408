// List thumbnails off the GUI thread: one worker, so the page previews keep the other cores.
#include "app/list_thumbnails.h"

#include "core/image/image_loader.h"
#include "core/image/thumbnail_store.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>

namespace tabulon {

namespace {

QImage to_qimage(const RgbImage& rgb) {
  if (rgb.empty()) return {};
  return QImage(rgb.pixels.data(), rgb.width, rgb.height, static_cast<qsizetype>(rgb.stride()), QImage::Format_RGB888)
      .copy();
}

// What can be had in a few milliseconds: the preview the window keeps on disk, else the EXIF
// preview brought to the photo's shape. Null when neither is there.
QImage quick_picture(const std::string& path, int side) {
  if (const std::shared_ptr<ThumbnailStore> store = preview_store())
    if (std::optional<StoredPreview> stored = store->find(path, side))
      return to_qimage(stored->image).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const std::optional<ExifDraft> draft = load_exif_draft(path);
  if (!draft || draft->image.empty() || draft->full_width <= 0 || draft->full_height <= 0) return {};
  const auto [width, height] = thumbnail_size(draft->full_width, draft->full_height, side);
  return to_qimage(draft->image).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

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
    const QImage picture = quick_picture(path, SIDE);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key, picture] {
          if (!self) return;
          if (picture.isNull()) {
            self->decode_later(key);
          } else {
            self->finish(key, picture);
          }
        },
        Qt::QueuedConnection);
  });
  return {};
}

void ListThumbnails::set_held(bool held) {
  held_ = held;
  start_decodes();
}

void ListThumbnails::decode_later(const QString& path) {
  waiting_.append(path);
  start_decodes();
}

void ListThumbnails::start_decodes() {
  if (held_) return;
  QPointer<ListThumbnails> self(this);
  for (const QString& key : std::exchange(waiting_, {})) {
    pool_.start([self, key] {
      QImage picture;
      try {
        picture = to_qimage(load_thumbnail(key.toStdString(), SIDE).thumbnail);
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
  }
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
