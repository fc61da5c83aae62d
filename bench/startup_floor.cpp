// bench_startup's floors: the smallest Qt Widgets program, one window of the app's size, run the same way
// as the app (a fresh process) up to its first painted frame. With --text the window also shows one
// line of text in Qt's default font: what any screen with words pays at least (the font
// configuration, the font list, one font loaded, its glyphs drawn). With --labels it shows a few
// labels and stays up, for a reading of its memory from outside once it has settled.
// bench_startup_floor_https (the same source with Qt Network) --labels --https URL CERTIFICATE
// also makes one GET to URL over TLS, trusting the certificate (PEM) alone, as a till talks to
// its back office; the plain floor does not even load Qt Network.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#if defined(FLOOR_HTTPS)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

#include "first_frame.h"

int main(int argc, char** argv)
{
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const bool withLabels = argc > 1 && std::strcmp(argv[1], "--labels") == 0;
    QApplication app(argc, argv);
    std::unique_ptr<FirstPaint> watcher;
    if (!withLabels)
        watcher = std::make_unique<FirstPaint>();
    QWidget window;
    if (withText || withLabels) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Selamat Datang Kembali!")), 0, Qt::AlignCenter);
        if (withLabels) {
            layout->addWidget(new QLabel(QStringLiteral("Nama Pengguna")), 0, Qt::AlignCenter);
            layout->addWidget(new QLabel(QStringLiteral("Kata Sandi")), 0, Qt::AlignCenter);
            layout->addWidget(new QLabel(QStringLiteral("Masuk")), 0, Qt::AlignCenter);
        }
    }
    if (watcher)
        watcher->watch(&window);
    // The app's rule: 1280x720, within the screen (the offscreen screen is 800x600).
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.resize(screen ? QSize(1280, 720).boundedTo(screen->availableGeometry().size()) : QSize(1280, 720));
    window.show();
#if defined(FLOOR_HTTPS)
    std::unique_ptr<QNetworkAccessManager> network;
    if (withLabels && argc > 4 && std::strcmp(argv[2], "--https") == 0) {
        network = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(QUrl(QString::fromLocal8Bit(argv[3])));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[4]), QSsl::Pem));
        request.setSslConfiguration(tls);
        QNetworkReply* reply = network->get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            // The caller reads this line: the request went through or the reading does not count.
            std::fprintf(stderr, "floor https: %s\n",
                         reply->error() == QNetworkReply::NoError ? "ok" : qPrintable(reply->errorString()));
            reply->deleteLater();
        });
    }
#endif
    return QApplication::exec();
}
