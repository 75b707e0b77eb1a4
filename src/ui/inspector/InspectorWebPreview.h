#pragma once

#include "ui/inspector/PreviewSandbox.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class PreviewPage;
class QWebEngineView;

// The live preview of an HTML or SVG file: the sandbox's preview document of
// the file's current text (else the recorded text, without local assets) in
// a page that serves only the file's sibling assets and admits no navigation
// but its own load. It loads again only when one of its inputs changes.
class InspectorWebPreview : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QString source;             // the text as the turn wrote it
        std::optional<QUrl> file;   // the file on disk; its folder is the asset root
        bool localAssets = false;
        int refresh = 0;            // raised by the owner to force a reload
    };

    explicit InspectorWebPreview(PreviewSandbox sandbox, QWidget* parent = nullptr);

    // Loads unless every input equals the last load's.
    void apply(const Inputs& inputs);
    // Loads done since the view was made.
    int loads() const { return m_loads; }
    // What the last load chose: the text shown and whether assets may load.
    bool servesAssets() const { return m_servesAssets; }
    QWebEngineView* view() const { return m_view; }
    PreviewPage* page() const { return m_page; }

signals:
    void loadFinished(bool ok);

private:
    void load();

    PreviewSandbox m_sandbox;
    QWebEngineView* m_view;
    PreviewPage* m_page;
    // The last load's inputs; no source yet means nothing was loaded.
    std::optional<QUrl> m_file;
    bool m_localAssets = false;
    std::optional<QString> m_source;
    int m_refresh = -1;
    bool m_servesAssets = false;
    int m_loads = 0;
};
