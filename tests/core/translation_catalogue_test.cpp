// The Japanese catalogue keeps up with the code: lupdate over the sources finds no text that the
// catalogue lacks or leaves unfinished, and every translation keeps the placeholders of its source.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CatalogueMessage {
  QString context;
  QString source;
  QString translation;
  QString type;  // "unfinished", "vanished", "obsolete" or empty
};

std::vector<CatalogueMessage> read_catalogue(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<CatalogueMessage> messages;
  QXmlStreamReader xml(&file);
  QString context;
  CatalogueMessage message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      message = CatalogueMessage{context, {}, {}, {}};
    } else if (xml.name() == QLatin1String("source")) {
      message.source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      message.type = xml.attributes().value(QLatin1String("type")).toString();
      message.translation = xml.readElementText();
      messages.push_back(message);
    }
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return messages;
}

std::string describe(const CatalogueMessage& m) { return (m.context + " / \"" + m.source + "\"").toStdString(); }

TEST(TranslationCatalogue, EveryTextOfTheSourcesIsTranslated) {
  const QString catalogue = QStringLiteral(TABULON_SOURCE_DIR "/translations/japanese.ts");
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString updated = work.filePath(QStringLiteral("japanese.ts"));
  ASSERT_TRUE(QFile::copy(catalogue, updated));
  QFile::setPermissions(updated, QFile::ReadOwner | QFile::WriteOwner);

  // Updating a copy marks every text the catalogue lacks as unfinished and keeps the rest.
  QProcess lupdate;
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(
      QStringLiteral(TABULON_LUPDATE),
      {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-recursive"),
       QStringLiteral(TABULON_SOURCE_DIR "/src"), QStringLiteral("-ts"), updated});
  ASSERT_TRUE(lupdate.waitForFinished(120000));
  ASSERT_EQ(lupdate.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

  const std::vector<CatalogueMessage> messages = read_catalogue(updated);
  ASSERT_FALSE(messages.empty());
  int checked = 0;
  for (const CatalogueMessage& m : messages) {
    if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete")) continue;
    ++checked;
    EXPECT_NE(m.type, QStringLiteral("unfinished")) << "missing or unfinished in japanese.ts: " << describe(m);
    EXPECT_FALSE(m.translation.trimmed().isEmpty()) << "empty translation: " << describe(m);
    // "{}" is filled after translation; a translation that drops one loses a number or a name.
    EXPECT_EQ(m.translation.count(QStringLiteral("{}")), m.source.count(QStringLiteral("{}")))
        << "placeholders differ: " << describe(m);
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
