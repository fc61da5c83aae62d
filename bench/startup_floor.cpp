// bench_startup's floor: the smallest Qt Widgets program, one 1280x720 window, run the same way
// as the app (a fresh process, offscreen) up to its first painted frame.
#include <QApplication>
#include <QWidget>

#include "first_frame.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    QWidget window;
    window.installEventFilter(&watcher);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
