/*
 * Renders a file's text in a web view, after the sandbox has turned it into a preview document.
 * apply() records changed inputs and calls load(), which picks the text, settles whether local
 * assets may be served and hands the document to the page. The page then calls back into the rules
 * set up in the constructor, which read the members as the last load left them.
 */
#include "ui/inspector/modules/InspectorWebPreview.h"
#include "ui/kit/modules/WebScene.h"

#include "files/LocalTextFile.h"
#include "ui/inspector/modules/PreviewPage.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineView>

InspectorWebPreview::InspectorWebPreview(PreviewSandbox sandbox, QWidget* parent)
    : InspectorPreview(parent), m_sandbox(std::move(sandbox))
{
    setObjectName(QStringLiteral("InspectorWebPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    webscene::ready();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("InspectorWebView"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    PreviewPage::Rules rules;
    // The rule looks at the members on each call, so it follows a change of file without being
    // rebuilt. For /site/index.html the root passed on is /site. A missing sandbox function
    // refuses the asset.
    rules.asset = [this](const QUrl& url) -> std::optional<QString> {
        // Only with local assets, and only inside the file's own folder.
        if (!m_servesAssets || !m_file)
            return std::nullopt;
        const QUrl root = QUrl::fromLocalFile(QFileInfo(m_file->toLocalFile()).absolutePath());
        const std::optional<QUrl> resolved = m_sandbox.asset ? m_sandbox.asset(url, root) : std::nullopt;
        return resolved ? std::optional<QString>(resolved->toLocalFile()) : std::nullopt;
    };
    rules.mime = [this](const QString& file) {
        // The suffix is lowercased first, so Logo.PNG is looked up as "png".
        return m_sandbox.mime ? m_sandbox.mime(QFileInfo(file).suffix().toLower()) : QByteArray();
    };
    rules.navigation = [this](const QUrl& url, bool mainFrame, bool initial) {
        return m_sandbox.permitsNavigation && m_sandbox.permitsNavigation(url, mainFrame, initial);
    };
    // The view is the page's parent and so its owner; setPage() itself takes no ownership.
    m_page = new PreviewPage(std::move(rules), m_view);
    m_view->setPage(m_page);
    connect(m_view, &QWebEngineView::loadFinished, this, &InspectorWebPreview::loadFinished);
    layout->addWidget(m_view);
}

void InspectorWebPreview::apply(const Inputs& inputs)
{
    // File contents are not compared, so an edit on disk shows up only when the refresh number or
    // another input changes.
    if (m_refresh == inputs.refresh && m_source == inputs.source && m_file == inputs.file &&
        m_localAssets == inputs.localAssets)
        return;
    m_refresh = inputs.refresh;
    m_source = inputs.source;
    m_file = inputs.file;
    m_localAssets = inputs.localAssets;
    load();
}

void InspectorWebPreview::load()
{
    QString text = m_source.value_or(QString());
    bool assets = false;
    if (m_file) {
        try {
            text = LocalFiles::readText(m_file->toLocalFile());
            // Reached only once the read has succeeded; a throw leaves assets off.
            assets = m_localAssets;
        } catch (const std::exception&) {
            // Unreadable now: the recorded text, with nothing fetched beside it.
            text = m_source.value_or(QString());
        }
    }
    // Set before show(), so requests made by the new document meet the new setting.
    m_servesAssets = assets;
    ++m_loads;
    // Without the sandbox's document nothing is shown: the page never sees the raw text.
    m_page->show(m_sandbox.document ? m_sandbox.document(text, assets) : QString());
}

// C linkage keeps the symbol's name unmangled, so it can be looked up by name at run time.
extern "C" Q_DECL_EXPORT InspectorPreview* tamselMakeInspectorPreview(const PreviewSandbox& sandbox, QWidget* parent)
{
    return new InspectorWebPreview(sandbox, parent);
}
