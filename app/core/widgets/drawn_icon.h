#pragma once

#include <QIcon>
#include <QString>

#include <functional>

// A screen's own icon, drawn once for the run under `name`. The style keeps what it scales or
// greys from an icon under the pixmap's identity, so an icon drawn afresh each time it is set
// leaves a new entry behind each time.
QIcon drawnIcon(const QString& name, const std::function<QIcon()>& draw);
