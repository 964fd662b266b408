// Small pictures of the photos for the image list: from the previews the window keeps on disk or
// the photo's EXIF preview when there is one, else decoded on a worker thread through the same
// loader the pages use; kept in a small cache, and announced when ready so the row repaints.
#pragma once

#include <QCache>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <string>

namespace tabulon {

class ListThumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr int SIDE = 48;
  // At most `capacity` pictures are kept; the least recently shown go first.
  explicit ListThumbnails(int capacity = 1000, QObject* parent = nullptr);
  // Waits for the decode under way; the ones still queued are dropped.
  ~ListThumbnails() override;

  // The photo's picture, or a null icon while it is being decoded (or could not be).
  QIcon icon(const std::string& path);
  // True while decodes are queued or running.
  bool busy() const { return !pending_.isEmpty(); }
  // While held, photos with no quick picture (a kept preview or an EXIF preview) wait to be
  // decoded: the window holds them while a page of the preview is being made.
  void set_held(bool held);

 Q_SIGNALS:
  // A picture has been decoded (or failed to be); `icon` now answers for it.
  void ready(const QString& path);

 private:
  void finish(const QString& path, const QImage& picture);
  void decode_later(const QString& path);
  void start_decodes();

  QCache<QString, QIcon> cache_;
  QSet<QString> pending_;
  QSet<QString> failed_;
  QStringList waiting_;  // to be decoded once not held
  bool held_ = false;
  QThreadPool pool_;
};

}  // namespace tabulon
