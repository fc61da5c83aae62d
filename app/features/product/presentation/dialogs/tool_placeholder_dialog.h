#pragma once

#include <QDialog>

// A titled dialog that says its tool is not available in this build yet; the catalogue tools
// (price changes, import, labels) replace their subclasses in place when they land.
class ToolPlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    ToolPlaceholderDialog(const QString& title, QWidget* parent = nullptr);
};
