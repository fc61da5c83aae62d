/*
 * Runs ImageUtils::compressImage and removeCompressed on real files and checks what lands on disk.
 * init() gives each test a new source folder and a new temp folder and points TMPDIR at the
 * second, so the tests can work out the output path from QDir::tempPath(). They write a fixture
 * into the source folder, wait for the coroutine with QCoro::waitFor, then read the written file
 * back through QImageReader, QImage or file(1). Input that is no picture comes back as its own
 * path, which is what removeCompressed must tell apart from a copy.
 */
#include <QtTest>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "core/utils/image_utils.h"

namespace {

// file(1) reads the JPEG header itself: an independent judge of what we wrote.
QString describedByFile(const QString& path)
{
    QProcess p;
    // With -b the answer leaves out the path and starts with the type, which outputJudgedByFile()
    // tests with startsWith.
    p.start(QStringLiteral("file"), {QStringLiteral("-b"), path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestImageUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void scaling_data();
    void scaling();
    void outputJudgedByFile();
    void transparentPartsBecomeWhite();
    void notAPictureComesBackUnchanged();
    void missingFileIsAnError();
    void theCopyIsTheOwnersAndGoesAfterUse();

private:
    QString writePicture(const QString& name, int w, int h, const char* format = "PNG");

    // Taken once, before init() first changes TMPDIR; from then on QDir::tempPath() names a folder
    // that lives for one test only.
    QString systemTemp_;
    std::unique_ptr<QTemporaryDir> source_;
    std::unique_ptr<QTemporaryDir> temp_;
};

void TestImageUtils::initTestCase()
{
    systemTemp_ = QDir::tempPath();
}

void TestImageUtils::init()
{
    // Deletes the previous test's outputs. TMPDIR still names that folder until the qputenv below,
    // so the new folders are built from systemTemp_.
    temp_.reset();
    source_ = std::make_unique<QTemporaryDir>(systemTemp_ + QStringLiteral("/img-src-XXXXXX"));
    temp_ = std::make_unique<QTemporaryDir>(systemTemp_ + QStringLiteral("/img-tmp-XXXXXX"));
    QVERIFY(source_->isValid() && temp_->isValid());
    // QDir::tempPath() follows TMPDIR, so outputs land in a directory of this test.
    qputenv("TMPDIR", temp_->path().toLocal8Bit());
}

QString TestImageUtils::writePicture(const QString& name, int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x2B, 0xB3, 0x90));
    const QString path = source_->filePath(name);
    // QVERIFY returns without a value and so cannot be used in a function that returns a QString;
    // qFatal ends the run instead.
    if (!image.save(path, format))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void TestImageUtils::scaling_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("input");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QSize>("output");
    // The longer side sets the scale: 1024 / 4000 = 0.256, and 3000 * 0.256 = 768.
    QTest::newRow("tall picture") << "photo.png" << QSize(3000, 4000) << 1024 << QSize(768, 1024);
    QTest::newRow("wide picture") << "wide.png" << QSize(4000, 3000) << 1024 << QSize(1024, 768);
    QTest::newRow("fits: size kept") << "small.jpg" << QSize(1024, 768) << 1024 << QSize(1024, 768);
    QTest::newRow("square, avatar size") << "me.png" << QSize(1000, 1000) << 512 << QSize(512, 512);
    // maxWidth bounds the height as well: 100 is within 1024, but 2048 is halved, and the width
    // with it.
    QTest::newRow("only height too big") << "strip.png" << QSize(100, 2048) << 1024 << QSize(50, 1024);
    // Only the last suffix is dropped, so the output is my.logo.v2_optimized.jpg.
    QTest::newRow("dots in name") << "my.logo.v2.png" << QSize(10, 10) << 1024 << QSize(10, 10);
}

void TestImageUtils::scaling()
{
    QFETCH(QString, name);
    QFETCH(QSize, input);
    QFETCH(int, maxWidth);
    QFETCH(QSize, output);
    const QString path = writePicture(name, input.width(), input.height(),
                                      name.endsWith(QLatin1String(".jpg")) ? "JPEG" : "PNG");

    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(path, maxWidth));
    // The message may be built on success too, so error() is asked for only when there is one.
    QVERIFY2(result, qPrintable(result ? QString() : result.error()));
    const QString expected = QDir::tempPath() + QLatin1Char('/') + QFileInfo(name).completeBaseName()
        + QStringLiteral("_optimized.jpg");
    QCOMPARE(*result, expected);
    // Shows that TMPDIR took effect and the output is in this test's own folder.
    QVERIFY(expected.startsWith(temp_->path()));

    QImageReader reader(*result);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), output);
}

void TestImageUtils::outputJudgedByFile()
{
    if (QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty())
        QSKIP("file(1) is not installed");
    const QString path = writePicture(QStringLiteral("scan.png"), 3000, 4000);
    // No limit is passed, so the 768x1024 expected below also pins the default at 1024.
    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(path));
    QVERIFY(result);
    const QString description = describedByFile(*result);
    QVERIFY2(description.startsWith(QLatin1String("JPEG image data")), qPrintable(description));
    QVERIFY2(description.contains(QRegularExpression(QStringLiteral("\\b768x1024\\b"))), qPrintable(description));
}

void TestImageUtils::transparentPartsBecomeWhite()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    // JPEG has no alpha channel, and these pixels have zero in their colour channels too: merely
    // dropping the alpha would give black.
    image.fill(Qt::transparent);
    const QString path = source_->filePath(QStringLiteral("logo.png"));
    QVERIFY(image.save(path, "PNG"));
    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(path));
    QVERIFY(result);
    const QImage written(*result);
    QCOMPARE(written.size(), QSize(40, 20));
    // White is 255; the margin allows for JPEG loss.
    QVERIFY(qGray(written.pixel(20, 10)) > 245);
}

void TestImageUtils::notAPictureComesBackUnchanged()
{
    // The name promises a PNG, so the content has to decide.
    const QString path = source_->filePath(QStringLiteral("notes.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(path));
    QVERIFY(result);
    QCOMPARE(*result, path);
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/notes_optimized.jpg")));
}

void TestImageUtils::missingFileIsAnError()
{
    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(source_->filePath("gone.png")));
    QVERIFY(!result);
    QVERIFY(result.error().contains(QLatin1String("gone.png")));
}

// The shrunk copy sits in a folder other users can list: only its owner may read it, it replaces
// an older copy that others could read, and it is removed after use; a file that was handed back
// unchanged (not a picture) is the user's own and stays.
void TestImageUtils::theCopyIsTheOwnersAndGoesAfterUse()
{
    const QString path = writePicture(QStringLiteral("logo.png"), 40, 40);
    const QString stale = QDir::tempPath() + QStringLiteral("/logo_optimized.jpg");
    QFile old(stale);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older copy");
    old.close();
    // Opens the old copy to others, so the permission check below cannot pass just because of the
    // umask.
    QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const Result<QString> result = QCoro::waitFor(ImageUtils::compressImage(path));
    QVERIFY(result);
    QCOMPARE(*result, stale);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(*result) & others, QFileDevice::Permissions());
    // The old text does not decode and would give width 0, so 40 proves the content was replaced.
    QVERIFY(QImage(*result).width() == 40);

    ImageUtils::removeCompressed(path, *result);
    QVERIFY(!QFile::exists(*result));
    QVERIFY(QFile::exists(path));

    const QString notes = source_->filePath(QStringLiteral("notes.txt"));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    const Result<QString> unchanged = QCoro::waitFor(ImageUtils::compressImage(notes));
    // A failed result shows up here as an empty string and ends the test before *unchanged is
    // used.
    QCOMPARE(unchanged.value_or(QString()), notes);
    ImageUtils::removeCompressed(notes, *unchanged);
    QVERIFY(QFile::exists(notes));
}

QTEST_GUILESS_MAIN(TestImageUtils)
#include "tst_image_utils.moc"
