#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <array>

// A word-wrapped label that remembers its measured heights. QLabel lays its text out afresh for
// every heightForWidth and minimumSizeHint call, and nested layouts ask for the same widths again
// and again while a page is built (a scroll area alone asks dozens of times); at start-up that
// shaping is a good part of the first frame. Answers are kept per width while the text, font and
// margins stay the same.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

private:
    struct Key {
        QString text;
        QString font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        int format = 0;
        int frame = 0;
        int minimumWidth = 0;
        bool wrap = false;
        bool operator==(const Key&) const = default;
    };
    Key currentKey() const;
    // Pictures, movies and rich text keep QLabel's own answers.
    bool plainText() const;
    // Drops every answer when the label changed in a way the key does not show.
    void checkKey() const;

    struct Height {
        int width = -1;
        int height = 0;
    };
    mutable Key key_;
    mutable std::array<Height, 8> heights_{};
    mutable int next_ = 0;
    mutable QSize minimum_;
    mutable int minimumPolicy_ = -1;
};
