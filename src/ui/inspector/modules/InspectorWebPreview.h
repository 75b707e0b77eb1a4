#pragma once

#include "ui/inspector/InspectorPreview.h"

#include <QUrl>
#include <optional>

class PreviewPage;
class QWebEngineView;

// The live preview of an HTML or SVG file: the sandbox's preview document of
// the file's current text (else the recorded text, without local assets) in
// a page that serves only the file's sibling assets and admits no navigation
// but its own load. It loads again only when one of its inputs changes.
class InspectorWebPreview : public InspectorPreview {
    Q_OBJECT

public:
    explicit InspectorWebPreview(PreviewSandbox sandbox, QWidget* parent = nullptr);

    void apply(const Inputs& inputs) override;
    int loads() const override { return m_loads; }
    bool servesAssets() const override { return m_servesAssets; }
    QWebEngineView* view() const { return m_view; }
    PreviewPage* page() const { return m_page; }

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
