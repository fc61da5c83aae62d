// bench_startup's floors: the smallest Qt Widgets program, one window of the app's size, run the same way
// as the app (a fresh process, offscreen) up to its first painted frame. With --text the window
// also shows one line of text in Qt's default font: what any screen with words pays at least
// (the font configuration, the font list, one font loaded, its glyphs drawn).
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

#include "first_frame.h"

int main(int argc, char** argv)
{
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    FirstPaint watcher;
    QWidget window;
    if (withText) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Selamat Datang Kembali!")), 0, Qt::AlignCenter);
    }
    watcher.watch(&window);
    // The app's rule: 1280x720, within the screen (the offscreen screen is 800x600).
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.resize(screen ? QSize(1280, 720).boundedTo(screen->availableGeometry().size()) : QSize(1280, 720));
    window.show();
    return QApplication::exec();
}
