#pragma once

#include "ui/inspector/PreviewSandbox.h"

#include <QUrl>
#include <QWidget>
#include <optional>

// The live preview of an HTML or SVG file as the inspector's document shows
// it; the web module makes it (InspectorWebPreview) on the first preview.
class InspectorPreview : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QString source;             // the text as the turn wrote it
        std::optional<QUrl> file;   // the file on disk; its folder is the asset root
        bool localAssets = false;
        int refresh = 0;            // raised by the owner to force a reload
    };

    using QWidget::QWidget;

    // A preview under sandbox's rules; null, with the reason in error, when
    // the web module cannot be loaded.
    static InspectorPreview* make(const PreviewSandbox& sandbox, QWidget* parent, QString* error);

    // Loads unless every input equals the last load's.
    virtual void apply(const Inputs& inputs) = 0;
    // Loads done since the view was made.
    virtual int loads() const = 0;
    // What the last load chose: whether assets may load.
    virtual bool servesAssets() const = 0;

signals:
    void loadFinished(bool ok);
};
