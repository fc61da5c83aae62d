#pragma once

// Pictures the server names by address (product images, logos): fetched only from http and https
// addresses, never larger than kMaxBytes, decoded off the UI thread, kept on disk under the app's
// cache folder and in memory. No bearer token is sent: the address may be anyone's host.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "core/providers/provider_container.h"

class WireManager;

// The folder for cached files: QUORVEL_CACHE_DIR when set, else the platform's cache location.
QString appCacheDirectory();
void setAppCacheDirectory(const QString& path);

class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kMaxSide = 512;          // decoded pictures are scaled down to this
    static constexpr int kMaxSourcePixels = 40'000'000;

    enum class State { None, Loading, Ready, Failed };

    // `folder`: where files go (its "images" subfolder is used).
    explicit NetworkImageCache(QString folder, QObject* parent = nullptr);
    ~NetworkImageCache() override;

    // Only absolute http and https addresses with a host are ever fetched.
    static bool isAllowedUrl(const QString& url);

    // None for an empty or refused address; else where the picture is, starting a load on first ask.
    State state(const QString& url);
    // The decoded picture (null unless Ready).
    QImage image(const QString& url) const;
    QString folder() const { return m_folder; }
    // The file an address is kept in.
    QString filePathFor(const QString& url) const;

Q_SIGNALS:
    // A load has ended: the state is now Ready or Failed.
    void finished(const QString& url);

private:
    void start(const QString& url);
    void download(const QString& url);
    void decodeFile(const QString& url, const QString& path, bool removeOnFailure);
    void done(const QString& url, const QImage& image);

    QString m_folder;
    WireManager* m_wire = nullptr; // made at the first download
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<std::shared_ptr<NetworkImageCache>> networkImageCacheProvider;
