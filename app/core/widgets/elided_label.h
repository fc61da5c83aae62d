#pragma once

#include <QLabel>
#include <QString>

class QFont;

// `text` in at most two lines of `width` pixels in `font` (joined by "\n"), the second cut with "…"
// when the text runs on; a word longer than the line breaks inside itself.
QString twoLinesElided(const QString& text, const QFont& font, int width);

// One line of plain text cut with "…" to the width the label gets; the whole text is then its
// tooltip and accessible name, so nothing is lost to a mouse or a screen reader.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    bool isElided() const { return text() != m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

// Plain text in at most two lines of the width the label gets, the second cut with "…" (a word
// longer than a line breaks inside itself), so a long name never widens its row past the screen.
// The whole text is its accessible name, and its tooltip when cut.
class TwoLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit TwoLineLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString shownAt(int width) const;
    void fit();

    QString m_fullText;
};
