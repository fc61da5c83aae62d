#pragma once

#include <QWidget>

class QLabel;

// Stands in for a screen whose feature is not available in this build yet.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, QWidget* parent = nullptr);

protected:
    QLabel* m_title;
    QLabel* m_note;
};
