/*
 * Turns picture addresses into small decoded images, looking in memory, then on disk, then on the
 * network. A caller asks state(), which starts a load when needed, and reads image() after
 * finished(). A load goes through start() to decodeFile() or download() and ends in done(), which
 * moves the address from the loading set to the images or the failed set. Decoding and file
 * writing run on a background pool; results come back to the cache's own thread, so the sets need
 * no lock while callers stay on it.
 */
#include "core/services/network_image_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "core/utils/background_pool.h"
#include "core/network/wire.h"

namespace {

QString& pictureCacheDirOverride()
{
    static QString dir;
    return dir;
}

// Reads at most the cap and scales to the display size; a null image when it does not decode or
// would be too large to hold.
QImage decodeCachedPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit int holds.
        // The check comes before read(), so an oversized picture is refused without allocating its
        // pixels.
        if (qint64(size.width()) * size.height() > NetworkImageCache::kMaxSourcePixels)
            return {};
        // A 2000 x 1000 source is read as 512 x 256. The bound is square, so a rotation by the
        // auto-transform still fits.
        if (size.width() > NetworkImageCache::kMaxSide || size.height() > NetworkImageCache::kMaxSide)
            reader.setScaledSize(size.scaled(NetworkImageCache::kMaxSide, NetworkImageCache::kMaxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches pictures whose size was not known before reading, which skipped both checks above.
    if (image.width() > NetworkImageCache::kMaxSide || image.height() > NetworkImageCache::kMaxSide)
        image = image.scaled(NetworkImageCache::kMaxSide, NetworkImageCache::kMaxSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

bool writePictureFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never finds half
    // a picture. An earlier write error makes commit() return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

// The path set by setAppCacheDirectory() wins over the environment variable, which wins over the
// platform's location.
QString appCacheDirectory()
{
    if (!pictureCacheDirOverride().isEmpty())
        return pictureCacheDirOverride();
    const QString env = qEnvironmentVariable("QUORVEL_CACHE_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// Call this before the image cache is created: its constructor fixes the folder, and a later
// change does not move it.
void setAppCacheDirectory(const QString& path)
{
    pictureCacheDirOverride() = path;
}

const Provider<std::shared_ptr<NetworkImageCache>> networkImageCacheProvider(
    QStringLiteral("networkImageCacheProvider"), [](Ref&) { return std::make_shared<NetworkImageCache>(appCacheDirectory()); });

NetworkImageCache::NetworkImageCache(QString folder, QObject* parent)
    : QObject(parent), m_folder(QDir(folder).filePath(QStringLiteral("images")))
{
    // Costs are bytes: a 512 x 512 picture at 4 bytes per pixel takes 1 MiB, so about 64 of them
    // fit.
    m_images.setMaxCost(64 * 1024 * 1024);
}

NetworkImageCache::~NetworkImageCache()
{
    *m_alive = false;
}

bool NetworkImageCache::isAllowedUrl(const QString& url)
{
    if (url.trimmed().isEmpty())
        return false;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString NetworkImageCache::filePathFor(const QString& url) const
{
    // Hashing gives a fixed-length name free of characters a file system might reject. The address
    // is trimmed as in download(), so surrounding spaces do not lead to a second file.
    const QByteArray key = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(key) + QStringLiteral(".img"));
}

NetworkImageCache::State NetworkImageCache::state(const QString& url)
{
    if (!isAllowedUrl(url))
        return State::None;
    if (m_images.contains(url))
        return State::Ready;
    // Failures are remembered for the life of this object and not retried. A picture evicted from
    // memory is in none of the three collections, so asking again loads it afresh.
    if (m_failed.contains(url))
        return State::Failed;
    if (!m_loading.contains(url))
        start(url);
    return m_loading.contains(url) ? State::Loading : m_images.contains(url) ? State::Ready : State::Failed;
}

QImage NetworkImageCache::image(const QString& url) const
{
    const QImage* image = m_images.object(url);
    return image ? *image : QImage();
}

void NetworkImageCache::start(const QString& url)
{
    m_loading.insert(url);
    const QString path = filePathFor(url);
    if (QFileInfo::exists(path))
        decodeFile(url, path, true);
    else
        download(url);
}

void NetworkImageCache::download(const QString& url)
{
    WireRequest request;
    request.url = QUrl(url.trimmed());
    request.redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;
    request.maximumRedirects = 3;
    request.transferTimeoutMs = 30000;
    if (!m_wire)
        m_wire = createWireManager(this);
    WireReply* reply = m_wire->send(std::move(request));
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &WireReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->contentLength();
        if (length.isValid() && length.toLongLong() > kMaxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    // Covers replies that announce no length or a wrong one, by counting what has really arrived.
    connect(reply, &WireReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > kMaxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &WireReply::finished, this, [this, reply, url, tooLarge] {
        // Deletion is deferred because this runs inside the reply's own signal and the reply is
        // still read below.
        reply->deleteLater();
        // A redirect may only end on http or https (Qt follows no other scheme); check anyway.
        const QString finalScheme = reply->url().scheme().toLower();
        if (*tooLarge || reply->error() != QNetworkReply::NoError
            || (finalScheme != QLatin1String("http") && finalScheme != QLatin1String("https"))) {
            done(url, QImage());
            return;
        }
        // Asking for one byte beyond the limit tells a body of exactly kMaxBytes, which is
        // accepted, from a longer one.
        const QByteArray bytes = reply->read(kMaxBytes + 1);
        if (bytes.size() > kMaxBytes || bytes.isEmpty()) {
            done(url, QImage());
            return;
        }
        const QString path = filePathFor(url);
        std::weak_ptr<bool> alive = m_alive;
        QPointer<NetworkImageCache> self(this);
        auto future = QtConcurrent::run(backgroundPool(), [path, bytes] {
            // Decode first: a file that is no picture is not kept.
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader probe(&buffer);
            if (!probe.canRead())
                return QImage();
            // The file must be written before the next step, which decodes from the path and not
            // from the bytes in memory.
            if (!writePictureFile(path, bytes))
                qWarning("Picture cache: cannot write %s", qPrintable(path));
            return decodeCachedPicture(path);
        });
        future.then(this, [self, alive, url](QImage image) {
            if (!alive.expired() && self)
                self->done(url, image);
        });
    });
}

void NetworkImageCache::decodeFile(const QString& url, const QString& path, bool removeOnFailure)
{
    std::weak_ptr<bool> alive = m_alive;
    QPointer<NetworkImageCache> self(this);
    auto future = QtConcurrent::run(backgroundPool(), [path, removeOnFailure] {
        QImage image = decodeCachedPicture(path);
        if (image.isNull() && removeOnFailure)
            QFile::remove(path);
        return image;
    });
    // A failed decode leads to download(), which reports its own failure through done() and does
    // not return here, so a bad picture cannot loop.
    future.then(this, [self, alive, url](QImage image) {
        if (alive.expired() || !self)
            return;
        if (image.isNull()) {
            // A damaged cache file: fetch the picture again.
            self->download(url);
            return;
        }
        self->done(url, image);
    });
}

void NetworkImageCache::done(const QString& url, const QImage& image)
{
    // Leaves the loading set before the signal, so a slot that calls state() sees the load as
    // ended.
    m_loading.remove(url);
    if (image.isNull())
        m_failed.insert(url);
    else
        m_images.insert(url, new QImage(image), int(qMin<qint64>(image.sizeInBytes(), m_images.maxCost())));
    Q_EMIT finished(url);
}
