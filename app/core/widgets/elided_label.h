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
