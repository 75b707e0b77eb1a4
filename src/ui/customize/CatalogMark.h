#pragma once

#include <QString>
#include <QWidget>
#include <optional>

// The logo of a catalog plugin in a square: its artwork when the resources
// hold ":/plugins/plugin-<id>.png", else a symbol. From 28 points up it sits
// on a white tile with a hairline grey border.
class CatalogMark : public QWidget {
public:
    static constexpr int tileThreshold = 28;

    CatalogMark(std::optional<QString> id, int size, QWidget* parent = nullptr);

    static QString artworkPath(const QString& id);
    // The symbol drawn without artwork; empty for the learn grid.
    static QString symbolName(const std::optional<QString>& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_id;
    int m_size;
};
