#pragma once

#include <QProxyStyle>

// The toolkit's style, but the extension arrows of menu and tool bars read
// their pictures when first drawn: reading them at once loads every image
// format plugin while the window is being built.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Makes it the application's style, over the style in use (whatever the
    // desktop or the user chose), unless it is already.
    static void install();
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
