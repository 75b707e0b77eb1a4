#pragma once

#include "skins/AppSkin.h"

#include <QScrollArea>
#include <functional>
#include <optional>

class ModuleRegistry;
class SkinsHost;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The skin gallery: categories, a search box and one card per matching skin;
// pressing a card makes its skin the one in use. Drawn in the colours of the
// selected skin; each card's preview in its own skin's.
class AppSkinPage : public QScrollArea {
    Q_OBJECT
public:
    // The host's skin in use (read and written) and its catalogue.
    struct Binding {
        std::function<AppSkin()> selection;
        std::function<void(const AppSkin&)> select;
        std::function<QList<AppSkin>()> catalog;
    };

    explicit AppSkinPage(Binding binding, QWidget* parent = nullptr);
    // The window's skin binding and catalogue.
    static Binding binding(SkinsHost& host);
    // Offers the gallery as the skins area's page.
    static void registerModule(ModuleRegistry& modules);

    // Reads the selection and catalogue again and redraws.
    void refresh();

    std::optional<SkinCategory> category() const { return m_category; }
    void setCategory(std::optional<SkinCategory> category);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // The skins shown, in order.
    const QList<AppSkin>& shown() const { return m_shown; }

    static constexpr int cardWidth = 180;
    static constexpr int cardSpacing = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildToolbar();
    void rebuildResults();
    QWidget* makeCard(const AppSkin& skin, const AppSkin& selected);
    QWidget* makeEmptyState(const AppSkin& selected);
    int columns() const;

    Binding m_binding;
    // What the cards were last drawn for.
    std::optional<AppSkin> m_drawnSelection;
    QList<AppSkin> m_drawnCatalog;
    std::optional<SkinCategory> m_category;
    QString m_query;
    QList<AppSkin> m_shown;
    bool m_narrow = false;
    int m_columns = 0;

    QWidget* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_toolbar = nullptr;
    QWidget* m_search = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_glass = nullptr;
    QList<QPushButton*> m_categoryButtons;
    QWidget* m_results = nullptr;
};
