#pragma once

#include <functional>

class QWidget;

// Runs `fn` once, queued behind the next paint of `widget`: work a screen starts "after its first
// frame" (an update check's network request loads TLS) then never delays that frame. Nothing runs
// if the widget is destroyed first.
void runAfterNextPaint(QWidget* widget, std::function<void()> fn);
