#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The serial and batch tracking help as a bottom sheet over `context`'s window.
QCoro::Task<> showSerialBatchGuide(QWidget* context);
