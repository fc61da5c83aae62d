#pragma once

#include <QTextBrowser>

#include <memory>

class NetworkImageCache;

// Markdown from outside (a blog post's content) rendered as formatted text. Its pictures come only
// from the http and https addresses it names, through the image cache; a local path, a file:
// address or a network share (\\host\share would hand the user's credentials to that host) is
// never opened and shows an empty box. HTML inside the text is shown as written, not rendered.
class MarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownView(std::shared_ptr<NetworkImageCache> images, QWidget* parent = nullptr);

    void setMarkdownText(const QString& markdown);

private:
    std::shared_ptr<NetworkImageCache> m_images;
};
