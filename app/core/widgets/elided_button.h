#pragma once

#include <QPushButton>

// A button whose text is cut with "…" to the width it is given. It asks for its whole text's
// width, as a plain QPushButton would, but may shrink to its minimum shown text. An "&" in the
// text is shown, not taken as a shortcut mark.
class ElidedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    // What is still shown at the narrowest (default "……").
    void setMinimumShownText(const QString& text);
    // With this set, the tooltip holds the whole text while it is cut, and nothing otherwise.
    void setToolTipWhenCut(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize sizeFor(const QString& text) const;
    void elide();

    QString m_fullText;
    QString m_minimumShown = QStringLiteral("\u2026\u2026");
    bool m_toolTipWhenCut = false;
};
