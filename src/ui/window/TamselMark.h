#pragma once

#include <QWidget>

// The app's mark from the bundled vector file, scaled to fit a square of
// size points; draws nothing when the file is missing.
class TamselMark : public QWidget {
    Q_OBJECT

public:
    explicit TamselMark(int size, QWidget* parent = nullptr);
    static bool hasArtwork();
    // The mark as the application's window icon.
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;
};
