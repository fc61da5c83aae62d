#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "core/widgets/markdown_view.h"
#include "features/admin/models/admin_models.h"

class ProviderContainer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The platform administrator's blog studio: the posts page by page with a search, and the editor
// of one post (title, slug, picture, summary, Markdown content, published switch) in its place.
class AdminBlogScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminBlogScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AdminBlogScreen() override;

    // The address part of a title: lower case, a to z and digits only, blanks as single hyphens.
    static QString _generateSlug(const QString& title);

    bool isEditorOpen() const { return m_editorOpen; }
    bool isPreview() const { return m_preview; }
    bool isSaving() const { return m_saving; }
    bool isUploading() const { return m_uploading; }
    const std::optional<BlogPost>& editingPost() const { return m_editing; }
    const QString& featuredImage() const { return m_featuredImage; }

    QLineEdit* searchField() const { return m_search; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* slugField() const { return m_slug; }
    QPlainTextEdit* summaryField() const { return m_summary; }
    QPlainTextEdit* contentField() const { return m_content; }
    MarkdownView* previewView() const { return m_previewView; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* imageButton() const { return m_imageButton; }
    QCheckBox* publishSwitch() const { return m_publish; }
    QToolButton* newPostButton() const { return m_newPost; }
    QToolButton* previewToggle() const { return m_previewToggle; }
    QLabel* footerLabel() const { return m_footer; }
    QToolButton* totalStat() const { return m_totalStat; }
    QToolButton* publishedStat() const { return m_publishedStat; }
    QToolButton* draftStat() const { return m_draftStat; }
    QScrollArea* listArea() const { return m_listArea; }

    void _openEditor(std::optional<BlogPost> post = std::nullopt);
    void _closeEditor();
    QCoro::Task<> _save();
    QCoro::Task<> _delete(qint64 id);
    void _togglePublish();
    QCoro::Task<> _pickAndUploadImage();
    // The pull-down refresh: page 1 again with the search in force.
    QCoro::Task<> _refresh();
    // The list footer's next page.
    QCoro::Task<> _loadMore();

Q_SIGNALS:
    void saveFinished(bool ok);
    void deleteFinished(bool ok);
    void uploadFinished(bool ok);
    void loadMoreFinished(bool appended);

private:
    QWidget* _buildList();
    QWidget* _buildEditor();
    void rebuildList();
    void syncEditor();
    void maybeLoadMore();
    bool stillShown() const;
    void clearSearchField();

    ProviderContainer& m_container;
    bool m_editorOpen = false;
    std::optional<BlogPost> m_editing;
    std::optional<BlogPost> m_openedPost; // the post as the editor opened on it
    bool m_preview = false;
    bool m_saving = false;
    bool m_uploading = false;
    bool m_loadingMore = false;
    bool m_noMore = false;
    QString m_featuredImage;
    // The key of a new post's creation, kept for one opening of the editor.
    RepeatKey m_createKey;

    QStackedWidget* m_pages = nullptr;
    // List view
    QWidget* m_headerActions = nullptr;
    QToolButton* m_totalStat = nullptr;
    QToolButton* m_publishedStat = nullptr;
    QToolButton* m_draftStat = nullptr;
    QToolButton* m_newPost = nullptr;
    QLabel* m_refreshStatus = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_listArea = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_footer = nullptr;
    // Editor
    QLineEdit* m_title = nullptr;
    QLineEdit* m_slug = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QPlainTextEdit* m_content = nullptr;
    MarkdownView* m_previewView = nullptr;
    QLabel* m_previewEmpty = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    QToolButton* m_previewToggle = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_imageButton = nullptr;
    QWidget* m_uploadSpinner = nullptr;
    QLabel* m_picture = nullptr;
    QFrame* m_statusCard = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusWord = nullptr;
    QLabel* m_statusLine = nullptr;
    QCheckBox* m_publish = nullptr;
};
