/*
 * Shrinks a picture to a JPEG copy in the temp folder and deletes that copy later. The synchronous
 * function does all the work: it reads the file, decodes and scales it, flattens transparency,
 * then writes the result. The coroutine runs that same function on the background pool. The
 * returned path may be the input path itself, so cleanup needs both paths to tell a copy from the
 * original.
 */
#include "core/utils/image_utils.h"
#include "core/utils/background_pool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

Result<QString> ImageUtils::compressImageNow(const QString& path, int maxWidth, int quality)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Camera pictures carry their orientation in EXIF, which the JPEG written below loses.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return path;

    // The longer side decides: with a limit of 1024, 4000 x 3000 becomes 1024 x 768. A smaller
    // picture is never enlarged, though it is still written anew as JPEG.
    if (image.width() > maxWidth || image.height() > maxWidth) {
        image = image.width() >= image.height()
            ? image.scaledToWidth(maxWidth, Qt::SmoothTransformation)
            : image.scaledToHeight(maxWidth, Qt::SmoothTransformation);
    }

    // JPEG has no alpha: put transparent parts on white rather than letting them turn black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }

    const QString target = QDir::tempPath() + QLatin1Char('/')
        + QFileInfo(path).completeBaseName() + QStringLiteral("_optimized.jpg");
    // Nothing appears under the target name until commit() succeeds, so a failed write leaves no
    // half-written picture there and an earlier copy stays as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return Err(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    // The temp folder is shared with other users; a customer's or a store's picture is not theirs.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return Err(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        out.cancelWriting();
        return Err(QStringLiteral("Cannot write %1: %2").arg(target, writer.errorString()));
    }
    if (!out.commit())
        return Err(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    return target;
}

QCoro::Task<Result<QString>> ImageUtils::compressImage(QString path, int maxWidth, int quality)
{
    co_return co_await QtConcurrent::run(backgroundPool(), &ImageUtils::compressImageNow, path, maxWidth, quality);
}

void ImageUtils::removeCompressed(const QString& original, const QString& compressed)
{
    // Compares the files rather than the spelling of their paths, so the user's own picture is
    // kept even when the two are written differently.
    if (compressed.isEmpty() || QFileInfo(compressed) == QFileInfo(original))
        return;
    QFile::remove(compressed);
}
