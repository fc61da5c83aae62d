#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// Shared pieces of the store and branch settings pages.
namespace settings_ui {

// The title bar of a pushed page: back arrow (pops the page), title, actions on the right.
struct PageBar {
    QWidget* bar = nullptr;
    QToolButton* backButton = nullptr;
    QLabel* title = nullptr;
    QHBoxLayout* actions = nullptr;
};
PageBar buildPageBar(QWidget* page, const QString& title);

// A white rounded card: optional icon, bold title, grey subtitle, then `content()`.
class Card : public QWidget {
public:
    Card(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_content;
};

// A tinted box with a bold title and one "• " line per entry.
QFrame* makeInfoBox(const QString& title, const QStringList& lines, QWidget* parent = nullptr);

// A thin horizontal rule.
QFrame* makeDivider(QWidget* parent = nullptr);

// Holds one child centred and at most `maxWidth` wide from the desktop breakpoint on; below it
// the child takes the full width.
class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget* child, int maxWidth, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    int m_maxWidth;
};

// A snack bar on the page's messenger (none shown when the page has none).
void showMessage(const QWidget* page, const QString& text, bool error = false);

} // namespace settings_ui
