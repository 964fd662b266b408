// INT, TERM and HUP stop the window's export as they stop tabulon-render's, in a process of its
// own (stop_signal_probe) that signals itself in the middle of an export; and they end the
// program while a box shown at start-up is open (startup_stop_probe).
#include "core/project/project_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tabulon;

class StopSignalsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { testing::prepare_test_environment(); }

  void a_signal_stops_the_export_keeps_finished_files_and_the_work_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("signal");
    // The fewest files left: the pages finished when the signal came (JPG writes a file a page),
    // or none (a PDF or a TIFF is one file, unfinished).
    QTest::addColumn<int>("pages_left");
    QTest::newRow("PDF, TERM") << "PDF" << int(SIGTERM) << 0;
    QTest::newRow("TIFF, INT") << "TIFF" << int(SIGINT) << 0;
    QTest::newRow("JPG, HUP") << "JPG" << int(SIGHUP) << 2;
  }

  void a_signal_stops_the_export_keeps_finished_files_and_the_work() {
    QFETCH(QString, format);
    QFETCH(int, signal);
    QFETCH(int, pages_left);
    QFile::remove(TEMP_PROJECT_PATH);
    QTemporaryDir photos, out;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QStringLiteral(TABULON_TEST_APP_DIR "/tests/stop_signal_probe"),
                {photos.path(), out.path(), format, QString::number(signal)});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + signal);
    // Hidden entries too: an unfinished file would show here.
    const QStringList entries =
        QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (pages_left == 0) {
      QCOMPARE(entries, QStringList());
    } else {
      // The page being written when the signal arrives may finish before the export stops: the
      // pages left are the first ones, each one whole, and not all 30 of them.
      QVERIFY2(entries.size() >= pages_left && entries.size() < 30, qPrintable(entries.join(' ')));
      for (int page = 1; page <= entries.size(); ++page) {
        const QString name = QStringLiteral("prints_%1.jpg").arg(page);
        QVERIFY2(entries.contains(name), qPrintable(entries.join(' ')));
        QImage image;
        QVERIFY2(image.load(QDir(out.path()).filePath(name), "JPG"), qPrintable(name));
        QVERIFY(!image.isNull());
      }
    }
    // The photos added and not saved are kept for the next start.
    const std::optional<SettingsRecord> kept = read_temporary_project_file(TEMP_PROJECT_PATH);
    QVERIFY(kept.has_value());
    QFile::remove(TEMP_PROJECT_PATH);
  }

  // The box about a project's missing photos runs before the main loop does: the signal must end
  // the program, not only the box.
  void a_signal_while_the_start_up_box_is_open_ends_the_program() {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("missing.tabulon"));
    write_project_file(project, SettingsRecord{{"image_paths", {dir.filePath(QStringLiteral("gone.jpg")).toStdString()}}});
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(TABULON_TEST_APP_DIR "/tests/startup_stop_probe"), {project});
    QVERIFY(probe.waitForStarted());
    QByteArray said;
    while (!said.contains("box shown") && probe.waitForReadyRead(60000)) said += probe.readAllStandardOutput();
    QVERIFY2(said.contains("box shown"), said.constData());
    // A watchdog, not a measure: the program used to run on, deaf to every later signal.
    const bool ended = probe.waitForFinished(30000);
    if (!ended) {
      probe.kill();
      probe.waitForFinished();
    }
    QVERIFY2(ended, "the program ran on after the signal");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + SIGTERM);
  }
};

QTEST_MAIN(StopSignalsTest)
#include "stop_signals_test.moc"
