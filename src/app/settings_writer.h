// The window's settings written to disk on a thread of their own. QSettings writes its file from
// the event loop after each change, and the write ends with an fsync, which on a busy disk held the
// window 15-60 ms in the middle of an action (adding photos remembers their folder).
#pragma once

#include <QObject>
#include <QSettings>
#include <QThread>

namespace tabulon {

// Takes over the automatic writes of `settings` (it must outlive this): each is made by a QSettings
// of the same file on the writer's thread, which writes the changes the window's instance holds, as
// instances of one file share what they have not written yet. Reads and explicit sync() calls on
// `settings` are unchanged; what is still unwritten when this goes, `settings` writes as it goes.
class SettingsWriter : public QObject {
  Q_OBJECT

 public:
  explicit SettingsWriter(QSettings& settings, QObject* parent = nullptr);
  // Waits for a write under way.
  ~SettingsWriter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSettings& settings_;
  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_
};

}  // namespace tabulon
