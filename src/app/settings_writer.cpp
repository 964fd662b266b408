/*
 * Keeps the disk writes of a QSettings object off the thread that uses it: an event filter
 * swallows each update request and queues a sync, made by a second QSettings on the same file, to
 * a worker object on a separate thread.
 */
#include "app/settings_writer.h"

#include <QEvent>
#include <QMetaObject>

namespace tabulon {

SettingsWriter::SettingsWriter(QSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
  settings_.installEventFilter(this);
}

SettingsWriter::~SettingsWriter() {
  // Removed first, so that no further write is queued to a thread about to stop.
  settings_.removeEventFilter(this);
  thread_.quit();
  thread_.wait();
}

bool SettingsWriter::eventFilter(QObject* watched, QEvent* event) {
  // QSettings posts itself this event to write its changes; the write is made on the thread.
  if (watched != &settings_ || event->type() != QEvent::UpdateRequest) return QObject::eventFilter(watched, event);
  QMetaObject::invokeMethod(
      worker_,
      [file = settings_.fileName(), format = settings_.format()] {
        QSettings writer(file, format);
        writer.sync();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace tabulon
